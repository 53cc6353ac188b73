#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Reads a zip archive that lies in memory (a compiled-in resource), with
// traditional zip password protection. No copy of the archive is made: the
// bytes must outlive the reader. No Qt, so the firmware package unpacking can
// use it too.
namespace zipmem {

enum class ZipResult {
    Ok = 0,
    NoArchive,      // no bytes given
    BadArchive,     // not a zip archive, or damaged
    NotFound,       // no entry of that name
    WrongPassword,  // the entry does not decrypt (bad data or CRC with this password)
    TooLarge,       // an entry larger than the reader accepts
};

const char* ZipResultText(ZipResult result);

class ZipReader {
  public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens the archive in [data, data + size). The password is kept for
    // every later read; empty means the entries are not encrypted.
    ZipResult Open(const void* data, size_t size, const std::string& password);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    // Names of all entries, in archive order ("xml/main.ui", "lan/lan_en.xml"),
    // each at its full length. An entry whose name is longer than
    // kMaxNameSize is left out (logged) and cannot be read.
    std::vector<std::string> Names();

    // The whole uncompressed content of one entry. Names use '/'; a '\\' in
    // the asked name is taken as '/'. Safe to call from several threads.
    ZipResult Read(const std::string& name, std::vector<uint8_t>* out);

    // Entries above this size are refused rather than allocated.
    static constexpr size_t kMaxEntrySize = 64u * 1024u * 1024u;
    // Longest entry name taken; the format allows 65535 bytes.
    static constexpr size_t kMaxNameSize = 4096;

    struct Memory {  // the memory-file state behind the minizip I/O functions
        const uint8_t* data = nullptr;
        size_t size = 0;
        size_t pos = 0;
    };

  private:
    std::mutex mutex_;
    void* handle_ = nullptr;  // unzFile
    Memory memory_;
    std::string password_;
};

}  // namespace zipmem
