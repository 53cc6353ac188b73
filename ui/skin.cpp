#include "ui/skin.h"

#include <QHash>
#include <QPainter>
#include <QResource>
#include <QSettings>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <memory>
#include <mutex>

#include "base/log.h"
#include "ui/zip_reader.h"

namespace ui {
namespace {

struct SkinState {
    std::mutex mutex;
    QByteArray bytes;  // keeps the archive alive while the reader uses it
    std::unique_ptr<zipmem::ZipReader> reader;
    QHash<QString, QString> index;
};

SkinState& State() {
    static SkinState state;
    return state;
}

QHash<QString, QString> ParseIndex(const QByteArray& xml) {
    // <resources><res name="XML_MAIN" file="xml/main.ui"/>...</resources>
    QHash<QString, QString> index;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("res")) {
            const QString name = reader.attributes().value("name").toString();
            const QString file = reader.attributes().value("file").toString();
            if (!name.isEmpty() && !file.isEmpty()) index.insert(name, file);
        }
    }
    if (reader.hasError())
        LogPrint("skin: index unreadable: %s\n", reader.errorString().toUtf8().constData());
    return index;
}

SkinResult FromZip(zipmem::ZipResult r) {
    switch (r) {
        case zipmem::ZipResult::Ok:
            return SkinResult::Ok;
        case zipmem::ZipResult::NoArchive:
            return SkinResult::Missing;
        case zipmem::ZipResult::WrongPassword:
            return SkinResult::WrongPassword;
        default:
            return SkinResult::BadArchive;
    }
}

}  // namespace

const char* SkinResultText(SkinResult result) {
    switch (result) {
        case SkinResult::Ok:
            return "ok";
        case SkinResult::Missing:
            return "no skin archive";
        case SkinResult::BadArchive:
            return "damaged skin archive";
        case SkinResult::WrongPassword:
            return "wrong skin password";
    }
    return "?";
}

std::string skinPasswordSetting(const QString& iniPath) {
    QSettings settings(iniPath, QSettings::IniFormat);
    return settings.value("config/skin_password", QString::fromLatin1(kDefaultSkinPassword))
        .toString()
        .toStdString();
}

SkinResult loadSkin(const QByteArray& archive, const std::string& password) {
    unloadSkin();
    if (archive.isEmpty()) {
        LogPrint("skin: no archive\n");
        return SkinResult::Missing;
    }
    auto reader = std::make_unique<zipmem::ZipReader>();
    SkinResult result = FromZip(reader->Open(archive.constData(), archive.size(), password));
    QHash<QString, QString> index;
    if (result == SkinResult::Ok) {
        // Reading one whole entry proves the password: traditional zip
        // encryption has no other check. The index is the first choice.
        std::vector<uint8_t> data;
        zipmem::ZipResult r = reader->Read(kSkinIndex, &data);
        if (r == zipmem::ZipResult::NotFound) {
            LogPrint("skin: no %s in the archive\n", kSkinIndex);
            const auto names = reader->Names();
            r = names.empty() ? zipmem::ZipResult::BadArchive : reader->Read(names.front(), &data);
        } else if (r == zipmem::ZipResult::Ok) {
            index = ParseIndex(QByteArray(reinterpret_cast<const char*>(data.data()),
                                          static_cast<qsizetype>(data.size())));
        }
        result = FromZip(r);
    }
    if (result != SkinResult::Ok) {
        LogPrint("skin: not loaded: %s\n", SkinResultText(result));
        return result;
    }
    SkinState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.bytes = archive;
    s.reader = std::move(reader);
    s.index = std::move(index);
    return SkinResult::Ok;
}

SkinResult loadSkinFromResource(const std::string& password, const QString& resourcePath) {
    QResource resource(resourcePath);
    if (!resource.isValid() || resource.size() == 0) {
        LogPrint("skin: resource %s missing\n", resourcePath.toUtf8().constData());
        return SkinResult::Missing;
    }
    // Stored uncompressed, the resource is read in place.
    const QByteArray bytes =
        resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                      static_cast<qsizetype>(resource.size()))
            : resource.uncompressedData();
    return loadSkin(bytes, password);
}

void unloadSkin() {
    SkinState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.reader.reset();
    s.bytes.clear();
    s.index.clear();
}

bool skinLoaded() {
    SkinState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.reader != nullptr;
}

QString skinPath(const QString& nameOrPath) {
    SkinState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    QString path = s.index.value(nameOrPath, nameOrPath);
    path.replace(u'\\', u'/');
    return path;
}

bool skinFile(const QString& nameOrPath, QByteArray* out) {
    out->clear();
    const QString path = skinPath(nameOrPath);
    SkinState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.reader == nullptr) {
        LogPrint("skin: %s asked with no skin loaded\n", path.toUtf8().constData());
        return false;
    }
    std::vector<uint8_t> data;
    const zipmem::ZipResult r = s.reader->Read(path.toStdString(), &data);
    if (r != zipmem::ZipResult::Ok) {
        LogPrint("skin: %s: %s\n", path.toUtf8().constData(), zipmem::ZipResultText(r));
        return false;
    }
    *out =
        QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    return true;
}

QPixmap skinPixmap(const QString& path) {
    QByteArray bytes;
    if (!skinFile(path, &bytes)) return {};
    QPixmap pixmap;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(bytes);
        if (!renderer.isValid()) return {};
        QPixmap image(renderer.defaultSize());
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }
    pixmap.loadFromData(bytes);
    return pixmap;
}

}  // namespace ui
