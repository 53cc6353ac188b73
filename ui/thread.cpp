#include "ui/thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/handoff.h"

namespace ui {
namespace {

struct Handoff {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

}  // namespace

void runOnWindowThread(const std::function<void()>& fn) {
    if (!fn) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // The caller waits until the queued call is gone: run and destroyed, or
    // destroyed unrun when the event loop is torn down first (the token's
    // deleter fires either way), so it never waits for ever on a dead loop.
    // The hand-over uses our own lock so that thread checkers see it.
    auto handoff = std::make_shared<Handoff>();
    std::shared_ptr<void> token(nullptr, [handoff](void*) {
        {
            std::lock_guard<std::mutex> lock(handoff->mutex);
            handoff->done = true;
        }
        handoff->cv.notify_all();
    });
    HandOverRelease(handoff.get());
    QMetaObject::invokeMethod(
        app,
        [&fn, token, h = handoff.get()] {
            HandOverAcquire(h);
            fn();
        },
        Qt::QueuedConnection);
    token.reset();
    std::unique_lock<std::mutex> lock(handoff->mutex);
    handoff->cv.wait(lock, [&] { return handoff->done; });
}

}  // namespace ui
