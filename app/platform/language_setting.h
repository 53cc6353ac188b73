#pragma once

#include <QString>

// The user-interface language in "sonavi.ini", key "lan" of section
// "config": 0 English ("en"), 1 Chinese ("cn_zh"), 2 Russian ("ru").

// The stored value; 0 when the file or key is absent or not a number. Other
// numbers are returned as they stand (they leave the default language).
int ReadLanguageSetting(const QString& iniPath);
int ReadLanguageSetting();  // at SettingsPath()

// Writes "0", "1" or "2"; false (nothing written) for another value or when
// the file cannot be written.
bool WriteLanguageSetting(const QString& iniPath, int value);
bool WriteLanguageSetting(int value);

// "en", "cn_zh", "ru" for 0, 1, 2; empty for any other value.
QString LanguageForSetting(int value);
// 0, 1, 2 for "en", "cn_zh", "ru"; -1 for any other name.
int SettingForLanguage(const QString& language);
