// Build-time packer: puts every file under a skin folder into one zip archive
// whose entries carry traditional zip password protection. The password comes
// from the environment variable CORVEL_SKIN_PASSWORD so that it stays out of
// the build's command lines.
//
//   corvel-skinpack <skin folder> <output zip>

#include <zip.h>
#include <zlib.h>

#include "ui/zip_crypto.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool ReadAll(const fs::path& path, std::vector<char>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool Hidden(const fs::path& relative) {
    for (const auto& part : relative)
        if (!part.empty() && part.string()[0] == '.') return true;
    return false;
}

// Raw deflate of the whole entry; false when zlib fails.
bool Deflate(const std::vector<char>& data, std::vector<uint8_t>* out) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out->resize(deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out->data();
    zs.avail_out = static_cast<uInt>(out->size());
    const int rc = deflate(&zs, Z_FINISH);
    out->resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// One entry: deflated, then encrypted with the traditional zip encryption
// (12-byte header whose last byte is the CRC's high byte), stored raw.
bool AddEntry(zipFile zf, const std::string& name, const std::vector<char>& data,
              const std::string& password, std::mt19937& random) {
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    std::vector<uint8_t> compressed;
    if (!Deflate(data, &compressed)) return false;

    std::vector<uint8_t> sealed(zipmem::kCryptHeaderSize);
    for (size_t i = 0; i + 2 < zipmem::kCryptHeaderSize; ++i)
        sealed[i] = static_cast<uint8_t>(random() >> 7);
    sealed[zipmem::kCryptHeaderSize - 2] = static_cast<uint8_t>(crc >> 16);
    sealed[zipmem::kCryptHeaderSize - 1] = static_cast<uint8_t>(crc >> 24);
    sealed.insert(sealed.end(), compressed.begin(), compressed.end());
    zipmem::ZipCrypto(password).Encrypt(sealed.data(), sealed.size());

    zip_fileinfo info{};
    // A fixed date (1980-01-01) keeps the archive the same for the same files.
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    // flagBase 1 marks the entry encrypted; raw 1 writes the bytes as given.
    if (zipOpenNewFileInZip4(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                             9, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                             1) != ZIP_OK)
        return false;
    const bool wrote =
        zipWriteInFileInZip(zf, sealed.data(), static_cast<unsigned>(sealed.size())) == ZIP_OK;
    return zipCloseFileInZipRaw(zf, static_cast<uLong>(data.size()), crc) == ZIP_OK && wrote;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvel-skinpack <skin folder> <output zip>\n");
        return 2;
    }
    const char* password = std::getenv("CORVEL_SKIN_PASSWORD");
    if (password == nullptr || *password == '\0') {
        std::fprintf(stderr, "corvel-skinpack: CORVEL_SKIN_PASSWORD is not set\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path output = argv[2];

    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "corvel-skinpack: %s is not a folder\n", root.c_str());
        return 1;
    }
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const fs::path relative = fs::relative(it->path(), root);
        if (!Hidden(relative)) files.push_back(relative);
    }
    if (ec) {
        std::fprintf(stderr, "corvel-skinpack: cannot list %s: %s\n", root.c_str(),
                     ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());

    // Written beside the target and renamed, so a failed run leaves no
    // half-written archive behind for the resource compiler.
    const fs::path temp = output.string() + ".tmp";
    zipFile zf = zipOpen(temp.c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr) {
        std::fprintf(stderr, "corvel-skinpack: cannot create %s\n", temp.c_str());
        return 1;
    }
    std::random_device seed;
    std::mt19937 random(seed());
    bool ok = true;
    for (const auto& relative : files) {
        std::vector<char> data;
        if (!ReadAll(root / relative, &data) ||
            !AddEntry(zf, relative.generic_string(), data, password, random)) {
            std::fprintf(stderr, "corvel-skinpack: cannot pack %s\n", relative.c_str());
            ok = false;
            break;
        }
    }
    if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
    if (ok) fs::rename(temp, output, ec);
    if (!ok || ec) {
        fs::remove(temp, ec);
        return 1;
    }
    std::printf("corvel-skinpack: %zu files into %s\n", files.size(), output.c_str());
    return 0;
}
