#include "ui/post.h"

#include <QCoreApplication>
#include <map>
#include <mutex>
#include <unordered_set>

#include "base/handoff.h"
#include "base/log.h"
#include "ui/window.h"

namespace ui {
namespace {

// Posting holds this lock from the liveness check to the hand-over to Qt, and
// a window leaves the set under it before it dies, so a worker never posts to
// a destroyed window. Qt frees the events still queued for a window with it.
struct Registry {
    std::mutex mutex;
    std::unordered_set<Window*> live;
    std::map<Target, Window*> targets;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

bool PostLocked(Registry& r, Window* window, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                std::unique_ptr<Record>& record) {
    if (window == nullptr || r.live.count(window) == 0) return false;
    auto* event = new PostedEvent(msg, wParam, lParam, std::move(record));
    HandOverRelease(event);  // what the poster wrote, the receiver may read
    QCoreApplication::postEvent(static_cast<QObject*>(window), event);
    return true;
}

}  // namespace

PostedEvent::PostedEvent(uint32_t m, uintptr_t w, intptr_t l, std::unique_ptr<Record> r)
    : QEvent(eventType()), msg(m), wParam(w), lParam(l), record(std::move(r)) {}

QEvent::Type PostedEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool post(Window* window, uint32_t msg, uintptr_t wParam, intptr_t lParam,
          std::unique_ptr<Record> record) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return PostLocked(r, window, msg, wParam, lParam, record);
}

void bindTarget(Target target, Window* window) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (window == nullptr)
        r.targets.erase(target);
    else
        r.targets[target] = window;
}

void unbindTarget(Target target, Window* window) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.targets.find(target);
    if (it != r.targets.end() && it->second == window) r.targets.erase(it);
}

bool post(Target target, uint32_t msg, uintptr_t wParam, intptr_t lParam,
          std::unique_ptr<Record> record) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.targets.find(target);
    if (it == r.targets.end()) return false;
    return PostLocked(r, it->second, msg, wParam, lParam, record);
}

Sink windowSink() {
    return [](Posted p) {
        if (!post(p.target, p.msg, p.wParam, p.lParam, std::move(p.record)))
            LogPrint("message %u for target %d dropped: no window\n", p.msg,
                     static_cast<int>(p.target));
    };
}

namespace detail {

void registerWindow(Window* window) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.insert(window);
}

void unregisterWindow(Window* window) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.erase(window);
    for (auto it = r.targets.begin(); it != r.targets.end();)
        it = it->second == window ? r.targets.erase(it) : std::next(it);
}

}  // namespace detail
}  // namespace ui
