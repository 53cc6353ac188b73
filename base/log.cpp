#include "base/log.h"

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <ctime>
#include <mutex>
#include <vector>

#include "base/identity.h"
#include "base/marker.h"

namespace {

std::mutex g_lock;
FILE* g_file = nullptr;
std::atomic<bool> g_open{false};
int g_counter = 0;        // messages since the last flush, under g_lock
bool g_timestamp = true;  // under g_lock
std::atomic<int> g_offCounter{0};

std::string Timestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d.%03d] ", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

void WriteLocked(const std::string& text) {
    if (g_timestamp) {
        const std::string stamp = Timestamp();
        std::fputs(stamp.c_str(), stderr);
        std::fwrite(stamp.data(), 1, stamp.size(), g_file);
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fwrite(text.data(), 1, text.size(), g_file);
    // Flushed on every eleventh message; the file is closed at exit.
    if (g_counter > 10) {
        std::fflush(g_file);
        g_counter = 0;
    }
    ++g_counter;
}

void Write(const std::string& text) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_file) return;
    WriteLocked(text);
}

}  // namespace

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<unsigned long>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

int LogPrint(const char* format, ...) {
    if (!g_open.load()) {
        ++g_offCounter;
        return 0;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n < 0) {
        va_end(copy);
        return 0;
    }
    if (size_t(n) < sizeof small) {
        text.assign(small, size_t(n));
    } else {
        std::vector<char> big(size_t(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, copy);
        text.assign(big.data(), size_t(n));
    }
    va_end(copy);
    Write(text);
    return n;
}

int LogPrint(const wchar_t* format, ...) {
    if (!g_open.load()) {
        ++g_offCounter;
        return 0;
    }
    std::vector<wchar_t> buf(512);
    int n = -1;
    // vswprintf reports only failure when the buffer is short, so grow it.
    while (buf.size() <= (1u << 20)) {
        va_list args;
        va_start(args, format);
        n = std::vswprintf(buf.data(), buf.size(), format, args);
        va_end(args);
        if (n >= 0) break;
        buf.resize(buf.size() * 4);
    }
    if (n < 0) return 0;
    Write(WideToUtf8(std::wstring(buf.data(), size_t(n))));
    return n;
}

void LogSetTimestamp(bool on) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_timestamp = on;
}

bool LogOpen(const std::string& path) {
    // Non-ASCII wide arguments of narrow formats ("%S", "%ls") are converted
    // through the character-type locale; the log is UTF-8 throughout.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_file) std::fclose(g_file);
    g_counter = 0;
    g_timestamp = true;
    g_file = std::fopen(path.c_str(), "wb");
    g_open.store(g_file != nullptr);
    return g_file != nullptr;
}

void LogClose() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_open.store(false);
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    g_counter = 0;
    g_timestamp = true;
}

bool LogIsOpen() { return g_open.load(); }

void LogStartFromMarker() {
    if (!MarkerPresent(kMarkerSaveLog)) return;
    if (!LogOpen("save.log")) return;
    LogPrint("MODEL_NAME: %s\n", kModelName);
    LogPrint("MODEL_ID: %d\n", kModelNumber);
    LogPrint("VERSION: %s\n", kSoftwareVersion);
    LogPrint("INNER_FW: %d, %d\n", kInnerFwMain, kInnerFwSub);
}
