#include "simulator/sim_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/log.h"

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when a server already answers on the path.
bool SomeoneListens(const sockaddr_un& addr) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool live = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return live;
}

}  // namespace

SimSocketServer::SimSocketServer(std::shared_ptr<SimUnit> unit) : unit_(std::move(unit)) {
    if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe_[0] = stopPipe_[1] = -1;
}

SimSocketServer::~SimSocketServer() {
    if (listenFd_ >= 0) {
        close(listenFd_);
        RemoveSocketFile();
    }
    for (int fd : stopPipe_)
        if (fd >= 0) close(fd);
}

bool SimSocketServer::Listen(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        LogPrint("SimSocketServer: %s\n", text.c_str());
        return false;
    };
    if (stopPipe_[0] < 0) return fail("cannot create the stop pipe");
    sockaddr_un addr;
    if (!MakeAddress(path, addr)) return fail("socket path is empty or too long: " + path);

    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return fail(path + " exists and is not a socket");
        if (SomeoneListens(addr)) return fail(path + " is in use by another unit");
        unlink(path.c_str());  // left behind by a unit that died
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const std::string why = std::strerror(errno);
        close(fd);
        return fail("bind " + path + ": " + why);
    }
    if (listen(fd, 1) != 0) {
        const std::string why = std::strerror(errno);
        close(fd);
        unlink(path.c_str());
        return fail("listen: " + why);
    }
    listenFd_ = fd;
    path_ = path;
    return true;
}

bool SimSocketServer::Run() {
    if (listenFd_ < 0) return false;
    bool ok = true;
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (fds[1].revents != 0) break;
        if (fds[0].revents == 0) continue;
        const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            ok = false;
            break;
        }
        // A unit restarting is not on the bus: nothing answers the connection.
        if (!unit_->Restarting()) ServeClient(client);
        close(client);
    }
    close(listenFd_);
    listenFd_ = -1;
    RemoveSocketFile();
    return ok;
}

void SimSocketServer::Stop() {
    if (stopPipe_[1] >= 0) {
        const char byte = 'x';
        [[maybe_unused]] ssize_t n = write(stopPipe_[1], &byte, 1);
    }
}

void SimSocketServer::RemoveSocketFile() {
    if (!path_.empty()) unlink(path_.c_str());
}

bool SimSocketServer::SendEmptyDatagram() {
    std::lock_guard<std::mutex> lock(clientMutex_);
    if (clientFd_ < 0) return false;
    return send(clientFd_, "", 0, MSG_NOSIGNAL | MSG_DONTWAIT) == 0;
}

void SimSocketServer::ServeClient(int fd) {
    // A new connection is the unit being plugged in.
    unit_->Replug();
    if (const int n = unplugAfterNext_.exchange(-1); n > 0) unit_->UnplugAfter(n);
    LogPrint("SimSocketServer: client connected\n");

    const SimIdentity id = unit_->Identity();
    std::string hello = "HID1";
    for (const std::string* s : {&id.manufacturer, &id.product, &id.serial, &id.indexed1}) {
        hello += *s;
        hello.push_back('\0');
    }
    if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) return;
    {
        std::lock_guard<std::mutex> lock(clientMutex_);
        clientFd_ = fd;
    }

    // Reports from the unit go out on their own thread, as they come.
    std::atomic<bool> done{false};
    std::thread pump([&] {
        uint8_t report[kSimInReportSize];
        while (!done) {
            const int n = unit_->Read(report, sizeof report, -1, &done);
            if (n < 0) {
                // The unit dropped off the bus (or the client left).
                shutdown(fd, SHUT_RDWR);
                return;
            }
            if (n > 0 && send(fd, report, kSimInReportSize, MSG_NOSIGNAL) < 0) {
                shutdown(fd, SHUT_RDWR);
                return;
            }
        }
    });

    uint8_t buffer[256];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        if (fds[0].revents == 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        if (unit_->Write(buffer, static_cast<size_t>(n)) < 0) break;
    }
    {
        std::lock_guard<std::mutex> lock(clientMutex_);
        clientFd_ = -1;
    }
    done = true;
    unit_->WakeReaders();
    pump.join();
    LogPrint("SimSocketServer: client gone\n");
}
