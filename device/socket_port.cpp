#include "device/socket_port.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/timing.h"

namespace {

constexpr char kHello[4] = {'H', 'I', 'D', '1'};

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

SocketPort::SocketPort(std::string path) : path_(std::move(path)) {}

SocketPort::~SocketPort() {
    Close();
}

void SocketPort::SetError(const std::string& text) {
    std::lock_guard<std::mutex> guard(error_mutex_);
    last_error_ = text;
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
    // The unit's greeting: "HID1" and four NUL-terminated strings.
    pollfd pfd{fd, POLLIN, 0};
    std::vector<char> hello(4096);
    const int ready = ::poll(&pfd, 1, Timing().socketHelloMs);
    const ssize_t n = ready > 0 ? ::recv(fd, hello.data(), hello.size(), 0) : -1;
    if (n < 4 || std::memcmp(hello.data(), kHello, 4) != 0) {
        SetError("the unit sent no greeting");
        ::close(fd);
        return false;
    }
    size_t at = 4;
    for (std::wstring& s : strings_) {
        s.clear();
        std::string text;
        while (at < size_t(n) && hello[at] != '\0') text += hello[at++];
        if (at < size_t(n)) ++at;  // the terminator
        s = Utf8ToWide(text);
    }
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
    const ssize_t n = ::send(fd_, report, length, MSG_NOSIGNAL);
    if (n < 0) {
        SetError(std::strerror(errno));
        if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) gone_.store(true);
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
        pollfd pfd{fd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(left > 0 ? left : 0));
        if (ready < 0) {
            if (errno == EINTR) continue;
            SetError(std::strerror(errno));
            return -1;
        }
        if (ready == 0) return 0;
        uint8_t report[256];
        const ssize_t n = ::recv(fd_, report, sizeof report, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) {
            // End of stream or a reset: the unit was removed.
            SetError(n == 0 ? "the unit closed the connection" : std::strerror(errno));
            gone_.store(true);
            return -1;
        }
        const size_t take = size_t(n) < length ? size_t(n) : length;
        std::memcpy(buffer, report, take);
        return int(take);
    }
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
