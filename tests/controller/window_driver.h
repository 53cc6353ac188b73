#pragma once

// Driving the main window with its controller from outside, as a person would:
// the window's settings in a folder of its own, the connect button, and the
// connection states as the window shows them. Shared by the controller tests
// and the connect benchmark, so that both measure the same thing. No test
// framework here.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QThread>
#include <functional>
#include <string>

#include "app/equalizer_manager.h"
#include "app/mainwnd.h"
#include "base/timing.h"
#include "curve_view/ui_equalizer.h"
#include "ui/skin.h"

namespace window_driver {

// The process's application with the program's skin and the curve control,
// made by the first call (`name` is its program name); false when the skin
// did not load.
inline bool EnsureSkinnedApp(const char* name) {
    static bool skinLoaded = false;
    if (QApplication::instance() != nullptr) return skinLoaded;
    static std::string program = name;
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    new QApplication(argc, argv);
    skinLoaded = ui::loadSkinFromResource(ui::kDefaultSkinPassword) == ui::SkinResult::Ok;
    UIEqualizer::Register();
    return skinLoaded;
}

// Waits while the window thread handles its events (busy windows included).
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const long long end = TickMs() + timeoutMs;
    while (TickMs() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done()) return true;
        QThread::msleep(1);
    }
    return done();
}

// A window whose settings file and single-instance lock live in `dir`, with no
// device monitor and a fixed scale, which never starts the program again; its
// waits and its link's are `timing`.
inline CMainWnd::Config WindowConfig(const QString& dir, const Timing& timing) {
    CMainWnd::Config c;
    c.timing = timing;
    c.iniPath = QDir(dir).filePath(QStringLiteral("sonavi.ini"));
    c.lockDir = QDir(dir).filePath(QStringLiteral("lock"));
    QDir().mkpath(c.lockDir);
    c.monitorDevices = false;
    c.scale = 96;
    c.restart = [] { return true; };
    return c;
}

// Connected and at rest: the read-back is over and the busy window is gone.
inline bool Connected(CMainWnd& w) {
    return w.controller()->connectState() == ConnectState::Connected &&
           !w.controller()->readBackRunning() && !w.loading().IsOpen();
}
inline bool Disconnected(CMainWnd& w) {
    return w.controller()->connectState() == ConnectState::Disconnected &&
           !w.controller()->readBackRunning() && !w.loading().IsOpen();
}

// The real click on the connect button (the toolkit raises "click" to the
// window); false when the window has no such button.
inline bool ClickConnect(CMainWnd& w) {
    auto* b = w.find<QAbstractButton>(QStringLiteral("btnConnect"));
    if (b == nullptr) return false;
    b->click();
    return true;
}

}  // namespace window_driver
