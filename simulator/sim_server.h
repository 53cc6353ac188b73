#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "simulator/sim_unit.h"

// Serves one SimUnit on a Unix socket (SOCK_SEQPACKET), one client at a time.
// On connect the unit sends "HID1" and four NUL-terminated UTF-8 strings
// (manufacturer, product, serial number, indexed string 1; empty = failed
// read); then every datagram in is one 65-byte output report and every
// datagram out one 64-byte input report. A client leaving is the unit being
// unplugged; the next client plugs it in again. The unit dropping off the
// bus (a fault) closes the connection.
class SimSocketServer {
  public:
    explicit SimSocketServer(std::shared_ptr<SimUnit> unit);
    ~SimSocketServer();
    SimSocketServer(const SimSocketServer&) = delete;
    SimSocketServer& operator=(const SimSocketServer&) = delete;

    // Creates and binds the socket. A stale socket file (nobody listening)
    // is replaced; a live one is an error.
    bool Listen(const std::string& path, std::string* error);
    // Accepts and serves clients until Stop(). Returns false on a socket error.
    bool Run();
    // Ends Run() from any thread; async-signal-safe.
    void Stop();
    // Removes the socket file (Run does it when it ends).
    void RemoveSocketFile();
    // Fault: a zero-length datagram to the connected client, which no real
    // unit sends. False when no client is connected.
    bool SendEmptyDatagram();
    // Fault: the next client's unit disappears once it has taken n commands
    // (a connection plugs the unit in afresh, which clears the unit's own).
    void UnplugAfterOnNextClient(int commands) { unplugAfterNext_.store(commands); }
    const std::string& Path() const { return path_; }

  private:
    void ServeClient(int fd);

    std::shared_ptr<SimUnit> unit_;
    std::string path_;
    int listenFd_ = -1;
    std::atomic<int> unplugAfterNext_{-1};
    std::mutex clientMutex_;  // the served client's descriptor against its closing
    int clientFd_ = -1;       // under clientMutex_
    int stopPipe_[2] = {-1, -1};
};
