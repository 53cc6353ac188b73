// A socket unit lost while the window is idle: nothing is being read, so the
// watcher asks the connection itself. A unit killed outright leaves its socket
// file behind; one that sends an empty datagram breaks the framing. Either way
// the window shows the removal, and a unit listening on the same path again is
// connected and read back without a click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/equalizer_manager.h"
#include "base/log.h"
#include "base/timing.h"
#include "curve_view/ui_equalizer.h"
#include "device/socket_port.h"
#include "simulator/sim_server.h"
#include "simulator/sim_unit.h"
#include "tests/cli/sim_process.h"
#include "tests/controller/window_driver.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/skin.h"

namespace {

using window_driver::WaitUntil;

void EnsureApp() {
    ASSERT_TRUE(window_driver::EnsureSkinnedApp("unit_watch_tests"));
}

class UnitWatchTest : public ::testing::Test {
  protected:
    UnitWatchTest() { EnsureApp(); }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        timing_.replyMs = 400;
        timing_.workerShortMs = 20;
        timing_.workerLongMs = 500;
        timing_.writeFlagMs = 200;
        timing_.unitWatchMs = 20;
        timing_.socketHelloMs = 1000;
        ui::setLanguage(QString::fromLatin1(ui::kLanguageEnglish));
        ui::setResponder([this](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
            if (r.kind == QLatin1String("LoadingWnd")) return std::nullopt;
            messages_.push_back(r.text);
            // The watcher connects again within a few of its ticks, so the
            // link's state is taken when the removal is told, not after.
            if (wnd_ && r.text == ui::resolve(QStringLiteral("${device_plugout}")))
                linkOpenAtRemoval_ = Ctrl().link().IsConnected();
            return ui::ModalAnswer{ui::kCloseConfirm, {}};
        });
        path_ = dir_.filePath(QStringLiteral("unit.sock")).toStdString();
    }
    void TearDown() override {
        wnd_.reset();
        ui::setResponder({});
    }

    // The window on the socket unit at path_, watched like the program does.
    void MakeWindow() {
        wnd_ = std::make_unique<CMainWnd>(window_driver::WindowConfig(dir_.path(), timing_));
        ASSERT_TRUE(
            wnd_->CreateWithController(std::make_unique<SocketPort>(path_, timing_), path_));
    }
    EqualizerManager& Ctrl() { return *wnd_->controller(); }
    bool Connected() { return window_driver::Connected(*wnd_); }
    bool Disconnected() { return window_driver::Disconnected(*wnd_); }
    bool RemovalShown() const {
        return messages_.contains(ui::resolve(QStringLiteral("${device_plugout}")));
    }

    QTemporaryDir dir_;
    Timing timing_;
    std::string path_;
    std::unique_ptr<CMainWnd> wnd_;
    QStringList messages_;
    std::optional<bool> linkOpenAtRemoval_;
};

TEST_F(UnitWatchTest, KilledUnitIsNoticedAndItsSuccessorConnected) {
    auto sim = std::make_unique<SimProcess>(std::vector<std::string>{}, path_);
    ASSERT_TRUE(sim->ready());
    MakeWindow();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    WaitUntil([] { return false; }, 100);  // idle: nothing queued, nothing read
    ASSERT_TRUE(Connected());

    sim->Kill(SIGKILL);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(path_))) << "a killed unit leaves its file";
    ASSERT_TRUE(WaitUntil([&] { return RemovalShown(); }));
    EXPECT_EQ(linkOpenAtRemoval_, false);
    EXPECT_TRUE(WaitUntil([&] { return Disconnected(); }));
    EXPECT_EQ(Ctrl().model().current.model, -1);

    // A new unit on the same path (it replaces the stale file).
    sim = std::make_unique<SimProcess>(std::vector<std::string>{}, path_);
    ASSERT_TRUE(sim->ready());
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    EXPECT_EQ(Ctrl().model().current.model, 89);
    EXPECT_EQ(messages_.size(), 1) << messages_.join(u'|').toStdString();
    wnd_.reset();
}

// The in-process server sends a zero-length datagram to the idle window: no
// unit sends one, so the unit counts as removed; the server then takes the
// window's next connection.
TEST_F(UnitWatchTest, EmptyDatagramIsRemovalAndTheUnitComesBack) {
    auto unit = std::make_shared<SimUnit>();
    SimSocketServer server(unit);
    std::string error;
    ASSERT_TRUE(server.Listen(path_, &error)) << error;
    std::thread serving([&] { server.Run(); });
    MakeWindow();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));

    ASSERT_TRUE(server.SendEmptyDatagram());
    ASSERT_TRUE(WaitUntil([&] { return RemovalShown(); }));
    EXPECT_EQ(linkOpenAtRemoval_, false);
    // The socket file is still there and the server listens: the watcher
    // connects again by itself.
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    EXPECT_TRUE(Ctrl().link().IsConnected());

    wnd_.reset();
    server.Stop();
    serving.join();
}

}  // namespace
