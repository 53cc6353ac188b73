// Language tables and text formatting. The input is one byte (bit 0: the
// table is another language than English, so that texts missing from it fall
// back), a language table (XML), then after the next NUL byte a written text:
// it is resolved ("${key}") and used as a printf-style format with arguments
// of every kind, and with none.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ui/language.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool other = (data[0] & 1) != 0;
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t rest = size - 1;
    const void* nul = std::memchr(bytes, 0, rest);
    const size_t tableSize = nul ? size_t(static_cast<const char*>(nul) - bytes) : rest;
    const QByteArray table(bytes, qsizetype(tableSize));
    const QString written =
        nul ? QString::fromUtf8(bytes + tableSize + 1, qsizetype(rest - tableSize - 1)) : QString();

    ui::registerLanguage(other ? "fuzz" : ui::kLanguageEnglish, table);
    ui::setLanguage(other ? "fuzz" : ui::kLanguageEnglish);

    const QString resolved = ui::resolve(written);
    ui::text(written);
    ui::formatText(written, {});
    ui::formatText(resolved, {QVariant(-42), QVariant(3.25), QVariant(QStringLiteral("text")),
                              QVariant(uint(7)), QVariant(), QVariant(1e300),
                              QVariant(QStringLiteral("${tips}"))});
    return 0;
}
