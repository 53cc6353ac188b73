#pragma once

#include <QEvent>
#include <cstdint>
#include <memory>

#include "device/sink.h"

// Window messages: posting a message with an owned record to a window from
// any thread. The message is handled on the window's thread by its message
// handler, which receives the record and owns it; a record whose window is
// gone (before posting or before delivery) is freed with its message.
namespace ui {

class Window;

bool post(Window* window, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0,
          std::unique_ptr<Record> record = nullptr);
inline bool post(Window* window, uint32_t msg, uintptr_t wParam, std::unique_ptr<Record> record) {
    return post(window, msg, wParam, 0, std::move(record));
}

// Windows that stand for the device layer's targets. A window binds itself
// (for as long as it lives, or until another window takes the target).
void bindTarget(Target target, Window* window);
void unbindTarget(Target target, Window* window);
bool post(Target target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0,
          std::unique_ptr<Record> record = nullptr);

// The device layer's sink, delivering every notification to the window bound
// to its target; one without a window is dropped (and its record freed).
Sink windowSink();

// The event that carries one message; Window handles it.
class PostedEvent : public QEvent {
  public:
    PostedEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam, std::unique_ptr<Record> record);
    static QEvent::Type eventType();

    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
    std::unique_ptr<Record> record;
};

namespace detail {
// Window's own bookkeeping: only registered windows receive messages.
void registerWindow(Window* window);
void unregisterWindow(Window* window);
}  // namespace detail

}  // namespace ui
