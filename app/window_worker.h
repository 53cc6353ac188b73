#pragma once

#include <atomic>
#include <functional>
#include <thread>

// One worker thread at a time for a controller of the main window. Its body
// may hand steps to the window thread (ui::runOnWindowThread), so waiting for
// it keeps handling the window's events.
class WindowWorker {
  public:
    WindowWorker() = default;
    ~WindowWorker();  // joins without handling events: the owner joined before
    WindowWorker(const WindowWorker&) = delete;
    WindowWorker& operator=(const WindowWorker&) = delete;

    // Runs `body` on a new thread, after the last one has ended.
    void Start(std::function<void()> body);
    bool Running() const { return busy_.load(); }
    // Waits for the thread to end, handling the window's events meanwhile.
    void Join();

  private:
    std::thread thread_;
    std::atomic<bool> busy_{false};
};
