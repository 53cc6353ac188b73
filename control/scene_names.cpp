#include "control/scene_names.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "base/log.h"

bool SceneNameFromCodepage(const uint8_t* bytes, size_t length, SceneName& out,
                           const char* codepage) {
    out.fill(0);
    if (codepage == nullptr || *codepage == '\0') codepage = "GBK";
    iconv_t cd = iconv_open("UTF-16LE", codepage);
    if (cd == iconv_t(-1)) {
        LogPrint("scene name: code page %s is not known\n", codepage);
        return false;
    }
    size_t inLeft = 0;
    while (bytes != nullptr && inLeft < length && bytes[inLeft] != 0) ++inLeft;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    char buffer[kSceneNameBytes] = {};
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    // A name longer than 8 code units stops with E2BIG once the buffer is
    // full; an invalid or cut sequence stops where it starts. Either way what
    // was converted so far is the name.
    if (inLeft > 0) iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    const size_t written = sizeof(buffer) - outLeft;
    for (size_t i = 0; i < written; ++i) out[i] = uint8_t(buffer[i]);
    return true;
}

bool SceneNameToCodepage(const SceneName& name, std::array<uint8_t, kSceneNameBytes>& out,
                         const char* codepage) {
    out.fill(0);
    if (codepage == nullptr || *codepage == '\0') codepage = "GBK";
    iconv_t cd = iconv_open(codepage, "UTF-16LE");
    if (cd == iconv_t(-1)) {
        LogPrint("scene name: code page %s is not known\n", codepage);
        return false;
    }
    size_t inLeft = 0;
    while (inLeft + 1 < name.size() && (name[inLeft] != 0 || name[inLeft + 1] != 0)) inLeft += 2;
    char source[kSceneNameBytes];
    for (size_t i = 0; i < name.size(); ++i) source[i] = char(name[i]);
    char* in = source;
    // Converted into a larger buffer and cut afterwards, so that a name of
    // eight wide characters that take more than two bytes each still sends
    // its first 16 bytes.
    char buffer[kSceneNameBytes * 2] = {};
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    if (inLeft > 0) iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    const size_t written = std::min(sizeof(buffer) - outLeft, size_t(kSceneNameBytes));
    for (size_t i = 0; i < written; ++i) out[i] = uint8_t(buffer[i]);
    return true;
}

std::string SceneNameToUtf8(const SceneName& name) {
    std::string text;
    for (size_t i = 0; i + 1 < name.size(); i += 2) {
        uint32_t unit = uint32_t(name[i]) | (uint32_t(name[i + 1]) << 8);
        if (unit == 0) break;
        // A surrogate pair takes two units.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < name.size()) {
            const uint32_t low = uint32_t(name[i + 2]) | (uint32_t(name[i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (unit < 0x80) {
            text += char(unit);
        } else if (unit < 0x800) {
            text += char(0xC0 | (unit >> 6));
            text += char(0x80 | (unit & 0x3F));
        } else if (unit < 0x10000) {
            text += char(0xE0 | (unit >> 12));
            text += char(0x80 | ((unit >> 6) & 0x3F));
            text += char(0x80 | (unit & 0x3F));
        } else {
            text += char(0xF0 | (unit >> 18));
            text += char(0x80 | ((unit >> 12) & 0x3F));
            text += char(0x80 | ((unit >> 6) & 0x3F));
            text += char(0x80 | (unit & 0x3F));
        }
    }
    return text;
}
