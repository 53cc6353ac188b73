// Archives: the skin archive today, firmware packages that users choose
// tomorrow. Every entry the reader names is read, with no password and with
// the password the seed archives were packed with, and a few names that are
// not there are asked for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/zip_reader.h"

namespace {

// The password of the encrypted seeds (fuzz/corpus/zip_reader/skin-*.zip).
constexpr const char* kSeedPassword = "fixture-pass-42";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* password : {"", kSeedPassword}) {
        zipmem::ZipReader reader;
        if (reader.Open(data, size, password) != zipmem::ZipResult::Ok) return 0;
        std::vector<uint8_t> bytes;
        for (const std::string& name : reader.Names()) reader.Read(name, &bytes);
        for (const char* name : {"xml/res.xml", "xml\\main.ui", "", "lan/lan_en.xml"})
            reader.Read(name, &bytes);
    }
    return 0;
}
