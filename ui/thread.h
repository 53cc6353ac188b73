#pragma once

#include <functional>

namespace ui {

// Runs fn on the window (GUI) thread and returns when it has run: a direct
// call on that thread, otherwise a blocking hand-over through the window
// thread's event loop. The window thread must not be waiting for the caller
// (for example joining it) meanwhile, or both wait for ever. When the event
// loop is torn down before it ran fn, the call returns without running it.
// Without a QCoreApplication, fn runs on the calling thread.
void runOnWindowThread(const std::function<void()>& fn);

}  // namespace ui
