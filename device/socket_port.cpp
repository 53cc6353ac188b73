#include "device/socket_port.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "base/timing.h"

namespace {

constexpr char kHello[4] = {'H', 'I', 'D', '1'};
constexpr size_t kOutReport = 65;  // report id 0 and 64 bytes
constexpr size_t kInReport = 64;
// Room for the greeting: four strings of at most 254 characters, each up to
// four UTF-8 bytes, with their terminators.
constexpr size_t kHelloRoom = 4 + 4 * (254 * 4 + 1);
// The connection has ended (or failed) when poll reports any of these.
constexpr short kHangUp = POLLHUP | POLLRDHUP | POLLERR | POLLNVAL;

// UTF-8 to wide characters; malformed sequences become U+FFFD.
std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out += wchar_t(0xFFFD);
            ++i;
            continue;
        }
        if (extra > 0 && i + size_t(extra) >= text.size()) {
            out += wchar_t(0xFFFD);
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += wchar_t(0xFFFD);
            ++i;
            continue;
        }
        out += wchar_t(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

}  // namespace

SocketPort::SocketPort(std::string path, const Timing& timing)
    : path_(std::move(path)), helloMs_(timing.socketHelloMs) {}

SocketPort::~SocketPort() {
    Close();
}

void SocketPort::SetError(const std::string& text) {
    std::lock_guard<std::mutex> guard(error_mutex_);
    last_error_ = text;
}

int SocketPort::Gone(const std::string& why) {
    SetError(why);
    if (!gone_.exchange(true)) LogPrint("socket unit: %s\n", why.c_str());
    return -1;
}

bool SocketPort::Open(uint16_t, uint16_t) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (fd_ >= 0) return true;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path_.empty() || path_.size() >= sizeof addr.sun_path) {
        SetError("socket path is empty or too long");
        return false;
    }
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetError(std::strerror(errno));
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        SetError(std::strerror(errno));
        ::close(fd);
        return false;
    }
    // The unit's greeting: "HID1" and exactly four NUL-terminated strings.
    pollfd pfd{fd, POLLIN, 0};
    std::vector<char> hello(kHelloRoom);
    const int ready = ::poll(&pfd, 1, helloMs_);
    const ssize_t n = ready > 0 ? ::recv(fd, hello.data(), hello.size(), MSG_TRUNC) : -1;
    if (n < 4 || std::memcmp(hello.data(), kHello, 4) != 0) {
        SetError("the unit sent no greeting");
        ::close(fd);
        return false;
    }
    std::array<std::string, 4> texts;
    size_t at = 4;
    bool wellFormed = size_t(n) <= hello.size();
    for (std::string& text : texts) {
        if (!wellFormed) break;
        const void* end = std::memchr(hello.data() + at, '\0', size_t(n) - at);
        if (end == nullptr) {
            wellFormed = false;
            break;
        }
        const size_t stop = size_t(static_cast<const char*>(end) - hello.data());
        text.assign(hello.data() + at, stop - at);
        at = stop + 1;
    }
    if (!wellFormed || at != size_t(n)) {
        SetError("the unit's greeting is not \"HID1\" and four NUL-terminated strings");
        ::close(fd);
        return false;
    }
    for (size_t i = 0; i < texts.size(); ++i) strings_[i] = Utf8ToWide(texts[i]);
    fd_ = fd;
    gone_.store(false);
    return true;
}

bool SocketPort::GetString(StringId which, std::wstring& out) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (fd_ < 0) return false;
    out = strings_[size_t(which)];
    return !out.empty();
}

int SocketPort::Write(const uint8_t* report, size_t length) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (fd_ < 0 || gone_.load()) return -1;
    // Every datagram to the unit is one whole output report.
    if (report == nullptr || length != kOutReport || report[0] != 0) {
        SetError("an output report is 65 bytes starting with report id 0");
        return -1;
    }
    const ssize_t n = ::send(fd_, report, length, MSG_NOSIGNAL);
    if (n < 0) {
        const int err = errno;
        if (err == EPIPE || err == ECONNRESET || err == ENOTCONN) return Gone(std::strerror(err));
        SetError(std::strerror(err));
        return -1;
    }
    return int(n);
}

int SocketPort::ReadTimeout(uint8_t* buffer, size_t length, int timeoutMs) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (fd_ < 0 || gone_.load()) return -1;
    const long long deadline = TickMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        const long long left = deadline - TickMs();
        pollfd pfd{fd_, POLLIN | POLLRDHUP, 0};
        const int ready = ::poll(&pfd, 1, int(left > 0 ? left : 0));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Gone(std::strerror(errno));
        }
        if (ready == 0) return 0;
        const bool hangUp = (pfd.revents & kHangUp) != 0;
        // One more byte than a report, and the datagram's true size.
        uint8_t report[kInReport + 1];
        const ssize_t n = ::recv(fd_, report, sizeof report, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            const int err = errno;
            const bool nothingYet = err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
            if (nothingYet && !hangUp) continue;  // another reader took it
            return Gone(nothingYet ? "the unit closed the connection" : std::strerror(err));
        }
        // recv gives 0 both at the end of the stream and for an empty
        // datagram; poll told the two apart. A unit never sends an empty
        // report, so either way it is no longer a unit we can talk to.
        if (n == 0)
            return Gone(hangUp ? "the unit closed the connection"
                               : "the unit sent a zero-length datagram");
        if (size_t(n) != kInReport) {
            LogPrint("socket unit: a datagram of %zd bytes is no input report, dropped\n", n);
            continue;
        }
        const size_t take = kInReport < length ? kInReport : length;
        std::memcpy(buffer, report, take);
        return int(take);
    }
}

bool SocketPort::Alive() {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (fd_ < 0 || gone_.load()) return false;
    pollfd pfd{fd_, POLLIN | POLLRDHUP, 0};
    int ready;
    do {
        ready = ::poll(&pfd, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        Gone(std::strerror(errno));
        return false;
    }
    if (ready == 0) return true;
    if ((pfd.revents & kHangUp) != 0) {
        Gone("the unit closed the connection");
        return false;
    }
    // Something waits: a report stays for its reader; an empty datagram
    // (peeked as 0 bytes with the connection still up) is the unit failing.
    uint8_t first;
    if (::recv(fd_, &first, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC) == 0) {
        Gone("the unit sent a zero-length datagram");
        return false;
    }
    return true;
}

std::wstring SocketPort::LastError() {
    std::lock_guard<std::mutex> guard(error_mutex_);
    return Utf8ToWide(last_error_);
}

void SocketPort::Close() {
    // shutdown() wakes a reader blocked in poll(); the exclusive lock then
    // waits for it to leave before the descriptor is released.
    gone_.store(true);
    const int fd = fd_.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (fd_.load() >= 0) ::close(fd_.load());
    fd_.store(-1);
}
