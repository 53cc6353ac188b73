#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <string>

// The skin: layouts, pictures and language tables, all inside one
// password-protected zip archive compiled into the program. Loaded once at
// start, read from any thread afterwards.
namespace ui {

// Default of the setting "skin_password" (section "config" of "sonavi.ini");
// the build packs the archive with the same value unless told otherwise.
inline constexpr const char* kDefaultSkinPassword = "tiqmar-velo-skinpk";
// Where the build puts the archive among the program's resources.
inline constexpr const char* kSkinResource = ":/zipres/IDR_ZIPRES";
// The resource index inside the archive: layout names such as "XML_MAIN"
// mapped to files such as "xml/main.ui".
inline constexpr const char* kSkinIndex = "xml/res.xml";

enum class SkinResult {
    Ok = 0,
    Missing,        // no archive (resource absent or empty)
    BadArchive,     // not a zip archive, or a damaged one
    WrongPassword,  // the entries do not decrypt with the password given
};
const char* SkinResultText(SkinResult result);

// The password the settings file at iniPath names ("skin_password" in
// section "config"), the default when absent.
std::string skinPasswordSetting(const QString& iniPath);

// Opens an archive held in memory. The bytes are kept (shared, not copied)
// for later reads. On failure no skin is loaded, a line is logged and the
// reason returned; nothing is shown.
SkinResult loadSkin(const QByteArray& archive, const std::string& password);
// The same for the archive among the program's resources.
SkinResult loadSkinFromResource(const std::string& password,
                                const QString& resourcePath = QString::fromLatin1(kSkinResource));
void unloadSkin();
bool skinLoaded();

// The archive path of a layout: a name from the index, or the path itself.
QString skinPath(const QString& nameOrPath);
// The bytes of one file of the skin; false (and a log line) when it is not
// there or cannot be read.
bool skinFile(const QString& nameOrPath, QByteArray* out);
// A picture of the skin (PNG, JPEG, SVG, ...); null when missing.
QPixmap skinPixmap(const QString& path);

}  // namespace ui
