#include "ui/zip_reader.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "ui/zip_crypto.h"

namespace zipmem {
namespace {

using Memory = ZipReader::Memory;

voidpf ZCALLBACK MemOpen(voidpf opaque, const char*, int mode) {
    // Read-only: the archive is a compiled-in resource.
    if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) return nullptr;
    auto* m = static_cast<Memory*>(opaque);
    m->pos = 0;
    return m;
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* m = static_cast<Memory*>(stream);
    const size_t left = m->pos < m->size ? m->size - m->pos : 0;
    const size_t n = std::min<size_t>(left, size);
    if (n > 0) std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}

long ZCALLBACK MemTell(voidpf, voidpf stream) {
    return static_cast<long>(static_cast<Memory*>(stream)->pos);
}

long ZCALLBACK MemSeek(voidpf, voidpf stream, uLong offset, int origin) {
    auto* m = static_cast<Memory*>(stream);
    size_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = m->pos;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = m->size;
            break;
        default:
            return -1;
    }
    // Offsets are unsigned here; a position past the end is refused rather
    // than left for a later read to run off the buffer.
    if (offset > m->size || base > m->size - offset) return -1;
    m->pos = base + offset;
    return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK MemError(voidpf, voidpf) {
    return 0;
}

std::string Normalise(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Raw deflate data of a known size; false when it is broken or of another size.
bool Inflate(const uint8_t* in, size_t inSize, size_t outSize, std::vector<uint8_t>* out) {
    out->assign(outSize, 0);
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(inSize);
    // One spare byte shows data running past the announced size.
    uint8_t spare = 0;
    zs.next_out = outSize > 0 ? out->data() : &spare;
    zs.avail_out = outSize > 0 ? static_cast<uInt>(outSize) : 1u;
    int rc = inflate(&zs, Z_FINISH);
    if (rc == Z_BUF_ERROR && zs.avail_out == 0 && outSize > 0) {
        zs.next_out = &spare;
        zs.avail_out = 1;
        rc = inflate(&zs, Z_FINISH);
    }
    const bool ok = rc == Z_STREAM_END && zs.total_out == outSize;
    inflateEnd(&zs);
    return ok;
}

// A plain entry, through minizip's own decompression.
ZipResult ReadPlain(unzFile zf, const std::string& name, size_t size, std::vector<uint8_t>* out) {
    if (unzOpenCurrentFile(zf) != UNZ_OK) return ZipResult::BadArchive;
    out->reserve(size);
    uint8_t buf[16384];
    int n = 0;
    bool broken = false;
    while ((n = unzReadCurrentFile(zf, buf, sizeof buf)) > 0) {
        if (out->size() + static_cast<size_t>(n) > size) {
            broken = true;
            break;
        }
        out->insert(out->end(), buf, buf + n);
    }
    if (n < 0) broken = true;
    const int closeRc = unzCloseCurrentFile(zf);  // checks the CRC once all is read
    if (broken || closeRc != UNZ_OK || out->size() != size) {
        out->clear();
        LogPrint("zip: %s is damaged\n", name.c_str());
        return ZipResult::BadArchive;
    }
    return ZipResult::Ok;
}

// The current entry's name at its real length. Names above kMaxNameSize are
// not read (kSkipped): no file of ours has one, and the length is the
// archive's word. An embedded NUL stays part of the name.
enum class NameRead { kOk, kSkipped, kBroken };

NameRead CurrentName(unzFile zf, std::string* name, unsigned long* length) {
    unz_file_info info{};
    if (unzGetCurrentFileInfo(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return NameRead::kBroken;
    *length = info.size_filename;
    if (info.size_filename > ZipReader::kMaxNameSize) return NameRead::kSkipped;
    // minizip writes the terminating NUL only when the buffer has room for it.
    std::vector<char> buffer(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo(zf, &info, buffer.data(), static_cast<uLong>(buffer.size()), nullptr,
                              0, nullptr, 0) != UNZ_OK)
        return NameRead::kBroken;
    name->assign(buffer.data(), std::min<size_t>(info.size_filename, buffer.size() - 1));
    return NameRead::kOk;
}

// Makes the entry called `name` the current one. minizip's unzLocateFile is
// not used: it compares names read into a fixed 256-byte buffer that it leaves
// unterminated for longer names.
bool Locate(unzFile zf, const std::string& name) {
    if (name.size() > ZipReader::kMaxNameSize) return false;
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
        std::string current;
        unsigned long length = 0;
        if (CurrentName(zf, &current, &length) == NameRead::kOk && current == name) return true;
    }
    return false;
}

}  // namespace

const char* ZipResultText(ZipResult result) {
    switch (result) {
        case ZipResult::Ok:
            return "ok";
        case ZipResult::NoArchive:
            return "no archive";
        case ZipResult::BadArchive:
            return "damaged archive";
        case ZipResult::NotFound:
            return "entry not found";
        case ZipResult::WrongPassword:
            return "wrong password";
        case ZipResult::TooLarge:
            return "entry too large";
    }
    return "?";
}

ZipReader::~ZipReader() {
    Close();
}

void ZipReader::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle_ != nullptr) unzClose(static_cast<unzFile>(handle_));
    handle_ = nullptr;
    memory_ = Memory{};
    password_.clear();
}

ZipResult ZipReader::Open(const void* data, size_t size, const std::string& password) {
    Close();
    if (data == nullptr || size == 0) return ZipResult::NoArchive;
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.data = static_cast<const uint8_t*>(data);
    memory_.size = size;
    memory_.pos = 0;
    zlib_filefunc_def io{};
    io.zopen_file = MemOpen;
    io.zread_file = MemRead;
    io.zwrite_file = MemWrite;
    io.ztell_file = MemTell;
    io.zseek_file = MemSeek;
    io.zclose_file = MemClose;
    io.zerror_file = MemError;
    io.opaque = &memory_;
    handle_ = unzOpen2("memory", &io);
    if (handle_ == nullptr) {
        memory_ = Memory{};
        LogPrint("zip: not a zip archive (%zu bytes)\n", size);
        return ZipResult::BadArchive;
    }
    password_ = password;
    return ZipResult::Ok;
}

std::vector<std::string> ZipReader::Names() {
    std::vector<std::string> names;
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle_ == nullptr) return names;
    auto* zf = static_cast<unzFile>(handle_);
    int index = 0;
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf), ++index) {
        std::string name;
        unsigned long length = 0;
        switch (CurrentName(zf, &name, &length)) {
            case NameRead::kOk:
                names.push_back(std::move(name));
                break;
            case NameRead::kSkipped:
                LogPrint("zip: entry %d has a name of %lu bytes, skipped\n", index, length);
                break;
            case NameRead::kBroken:
                LogPrint("zip: entry %d cannot be read, skipped\n", index);
                break;
        }
    }
    return names;
}

ZipResult ZipReader::Read(const std::string& asked, std::vector<uint8_t>* out) {
    out->clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle_ == nullptr) return ZipResult::NoArchive;
    auto* zf = static_cast<unzFile>(handle_);
    const std::string name = Normalise(asked);
    if (!Locate(zf, name)) return ZipResult::NotFound;

    unz_file_info info{};
    if (unzGetCurrentFileInfo(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return ZipResult::BadArchive;
    if (info.uncompressed_size > kMaxEntrySize) {
        LogPrint("zip: %s is %lu bytes, refused\n", name.c_str(), info.uncompressed_size);
        return ZipResult::TooLarge;
    }
    const bool encrypted = (info.flag & 1u) != 0;
    if (!encrypted) return ReadPlain(zf, name, info.uncompressed_size, out);
    if (password_.empty()) return ZipResult::WrongPassword;
    if (info.compressed_size > kMaxEntrySize + kCryptHeaderSize) return ZipResult::TooLarge;
    if (info.compressed_size > memory_.size)
        return ZipResult::BadArchive;  // claims more than there is

    // The entry's stored bytes, still encrypted and compressed.
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(zf, &method, &level, 1) != UNZ_OK) return ZipResult::BadArchive;
    std::vector<uint8_t> raw(info.compressed_size);
    const int n =
        raw.empty() ? 0 : unzReadCurrentFile(zf, raw.data(), static_cast<unsigned>(raw.size()));
    unzCloseCurrentFile(zf);
    if (n != static_cast<int>(raw.size()) || raw.size() < kCryptHeaderSize ||
        (method != 0 && method != Z_DEFLATED))
        return ZipResult::BadArchive;

    ZipCrypto crypto(password_);
    crypto.Decrypt(raw.data(), raw.size());
    // The header's last byte is the CRC's high byte, or the time's high byte
    // when sizes and CRC follow the data (flag bit 3).
    const uint8_t check = (info.flag & 8u) != 0 ? static_cast<uint8_t>(info.dosDate >> 8)
                                                : static_cast<uint8_t>(info.crc >> 24);
    if (raw[kCryptHeaderSize - 1] != check) return ZipResult::WrongPassword;

    const uint8_t* body = raw.data() + kCryptHeaderSize;
    const size_t bodySize = raw.size() - kCryptHeaderSize;
    bool ok = false;
    if (method == 0) {
        ok = bodySize == info.uncompressed_size;
        if (ok) out->assign(body, body + bodySize);
    } else {
        ok = Inflate(body, bodySize, info.uncompressed_size, out);
    }
    // One password in 256 passes the check byte; the CRC catches the rest.
    if (!ok || crc32(0L, out->data(), static_cast<uInt>(out->size())) != info.crc) {
        out->clear();
        return ZipResult::WrongPassword;
    }
    return ZipResult::Ok;
}

}  // namespace zipmem
