#include "app/window_worker.h"

#include <QCoreApplication>
#include <QThread>

WindowWorker::~WindowWorker() {
    if (thread_.joinable()) thread_.join();
}

void WindowWorker::Start(std::function<void()> body) {
    Join();
    busy_.store(true);
    thread_ = std::thread([this, body = std::move(body)] {
        body();
        busy_.store(false);
    });
}

void WindowWorker::Join() {
    if (!thread_.joinable()) return;
    // The worker may be waiting for the window thread to run its steps.
    while (busy_.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    thread_.join();
}
