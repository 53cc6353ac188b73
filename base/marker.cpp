#include "base/marker.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

bool MarkerPresent(const std::string& fileName) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return false;
    const std::string path = (cwd / fileName).string();
    if (access(path.c_str(), F_OK) == 0) return true;
    return errno == EACCES;
}
