#pragma once

#include <atomic>
#include <functional>
#include <thread>

// The one worker thread of a window-side controller (bridging and resets,
// stored scenes): a new one waits for the last, and a worker may hand steps
// to the window thread (ui::runOnWindowThread), so the window thread keeps
// handling its events while it waits for one to end.
class WindowWorker {
  public:
    WindowWorker() = default;
    // The owner joins first, handling events, before what the worker uses goes.
    ~WindowWorker();
    WindowWorker(const WindowWorker&) = delete;
    WindowWorker& operator=(const WindowWorker&) = delete;

    // Waits for the last worker, then runs `body` on a new one after logging
    // `startLog`.
    void Start(const char* startLog, std::function<void()> body);
    // Waits for the worker to end, handling the window's events meanwhile.
    void Join();
    bool Running() const { return busy_.load(); }

  private:
    std::thread thread_;
    std::atomic<bool> busy_{false};
};
