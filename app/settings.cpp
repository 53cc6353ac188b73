#include "app/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "base/log.h"

void InitProgramIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Corvel"));
    QCoreApplication::setApplicationName(QStringLiteral("corvel-dsp"));
}

QString SettingsPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        LogPrint("settings folder not available, using the current directory\n");
        folder = QDir::currentPath();
    }
    return folder + QLatin1Char('/') + QLatin1String(kSettingsFileName);
}
