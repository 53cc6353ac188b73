/*
 * Reads and writes the interface language number under the ini key config/lan and maps it to and
 * from the language codes.
 */
#include "app/platform/language_setting.h"

#include <QSettings>

#include "app/settings.h"
#include "base/log.h"

namespace {
constexpr const char* kLanKey = "config/lan";
}

int ReadLanguageSetting(const QString& iniPath) {
    const QSettings settings(iniPath, QSettings::IniFormat);
    bool ok = false;
    // The value is read as text and trimmed, so " 2 " counts as 2; unparsable text gives 0.
    const int value = settings.value(QLatin1String(kLanKey)).toString().trimmed().toInt(&ok);
    return ok ? value : 0;
}

int ReadLanguageSetting() {
    return ReadLanguageSetting(SettingsPath());
}

bool WriteLanguageSetting(const QString& iniPath, int value) {
    // The range is checked before the file is opened, so a refused value writes nothing.
    if (value < 0 || value > 2) return false;
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.setValue(QLatin1String(kLanKey), QString::number(value));
    // sync writes now, so status reports a failure here rather than being lost at destruction.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        LogPrint("cannot write lan to %s\n", iniPath.toUtf8().constData());
        return false;
    }
    return true;
}

bool WriteLanguageSetting(int value) {
    return WriteLanguageSetting(SettingsPath(), value);
}

QString LanguageForSetting(int value) {
    switch (value) {
        case 0:
            return QStringLiteral("en");
        case 1:
            return QStringLiteral("cn_zh");
        case 2:
            return QStringLiteral("ru");
        default:
            return {};
    }
}

int SettingForLanguage(const QString& language) {
    // Trying 0 to 2 through LanguageForSetting keeps the two mappings from diverging; the
    // comparison is exact and case-sensitive.
    for (int v = 0; v <= 2; ++v)
        if (LanguageForSetting(v) == language) return v;
    return -1;
}
