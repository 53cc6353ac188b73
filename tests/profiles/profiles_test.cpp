// Profile files from the scene menu, on the connected window and the
// simulated unit through the real link: what the file holds, what the unit
// holds after a load, what the window shows, what the user is told, and the
// busy window's count.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QtTest/QTest>
#include <cstring>

#include "app/profile_controller.h"
#include "control/profile_push.h"
#include "control/whole_read.h"
#include "presets/profile_codec.h"
#include "tests/support/editing_fixture.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/post.h"

namespace {

using editing::EditingTest;

bool SameScene(const SimScene& a, const SimScene& b) {
    return std::memcmp(&a, &b, sizeof(SimScene)) == 0;
}

// Settings a push carries, different for every scene number.
void VaryScene(SimScene& s, int n) {
    for (int c = 0; c < kOutputChannels; ++c) {
        SimChannel& ch = s.out[c];
        ch.trim = uint8_t(-(n + c));
        ch.mute = uint8_t((n + c) % 2);
        ch.phase = uint8_t((n * c) % 2);
        ch.delay[0] = uint8_t(n % 4);
        ch.delay[2] = uint8_t(10 * c);
        editing::SimBand(ch, 0, 100 * (n + 1) + c, 2, 500, 13 + n, 5);
        editing::SimFilter(ch, 1, 40 + n, 2, 1, 15000 + 100 * n, 4);
    }
}

// Watches the main window's posted messages as they arrive: the busy
// window's count, and the busy window as it is when it is told to close.
class BusyWatch : public QObject {
  public:
    explicit BusyWatch(CMainWnd& w) : w_(w) { qApp->installEventFilter(this); }
    ~BusyWatch() override { qApp->removeEventFilter(this); }

    struct Shown {
        int done = 0;
        int total = 0;
        int ring = -1;
        QString text;
    };
    std::vector<std::pair<int, int>> progress;  // (done, total) as posted
    std::vector<Shown> atHide;                  // each busy window before it closed

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != &w_ || e->type() != ui::PostedEvent::eventType()) return false;
        const auto* p = static_cast<ui::PostedEvent*>(e);
        if (p->msg == WM_PROFILE_PROGRESS) progress.emplace_back(int(p->wParam), int(p->lParam));
        if (p->msg == WM_HIDE_LOADING && w_.loading().Current() != nullptr) {
            CLoadingWnd* busy = w_.loading().Current();
            Shown s;
            s.done = busy->progressDone();
            s.total = busy->progressTotal();
            if (auto* ring = busy->find<ui::CCircleProgressUI>(QStringLiteral("loading_progress")))
                s.ring = ring->value();
            if (auto* label = busy->find<QLabel>(QStringLiteral("MessageText")))
                s.text = label->text();
            atHide.push_back(s);
        }
        return false;
    }

  private:
    CMainWnd& w_;
};

class ProfileTest : public EditingTest {
  protected:
    Timing TestTiming() const override {
        Timing t = EditingTest::TestTiming();
        t.sceneSettleMs = 5;
        t.wholePushSettleMs = 5;
        t.wholePushCloseMs = closeMs_;
        return t;
    }

    void SetUp() override {
        EditingTest::SetUp();
        // File dialogs get the next path (cancelled when empty); message boxes
        // are confirmed and their texts kept; the busy window is shown.
        ui::setResponder([this](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
            if (r.kind == QLatin1String("LoadingWnd")) return std::nullopt;
            if (r.kind == QLatin1String(ui::kKindOpenFile) ||
                r.kind == QLatin1String(ui::kKindSaveFile)) {
                dialogs_.push_back(r);
                if (nextPath_.isEmpty()) return ui::ModalAnswer{ui::kCloseCancel, {}};
                return ui::ModalAnswer{ui::kCloseConfirm, nextPath_};
            }
            questions_.push_back(r.text);
            return ui::ModalAnswer{ui::kCloseConfirm, {}};
        });
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    // "p.spf" and "p.wpf" of the model as it stands.
    void WriteProfiles() {
        const ControllerModel& m = Ctrl().model();
        ASSERT_EQ(WriteSceneProfileFile(m.current, Path(QStringLiteral("p.spf")).toStdString()),
                  ProfileWriteResult::Ok);
        ASSERT_EQ(WriteWholeProfileFile(m.current, m.stored, m.sceneNames,
                                        Path(QStringLiteral("p.wpf")).toStdString()),
                  ProfileWriteResult::Ok);
    }
    static QString Resolved(const char* key) { return ui::resolve(QString::fromLatin1(key)); }

    // Clicks a scene-menu item with the file dialog answering `path` (empty:
    // cancelled) and waits until the operation, its worker and its messages are done.
    void Menu(const char* item, const QString& path) {
        nextPath_ = path;
        Find<QAbstractButton>(QStringLiteral("btn_scene"))->click();
        ASSERT_NE(wnd_->menu(), nullptr);
        QAction* action = wnd_->menu()->item(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
        QCoreApplication::sendPostedEvents(wnd_.get());
        ASSERT_TRUE(window_driver::WaitUntil(
            [this] { return !Ctrl().profiles().WorkerRunning() && !wnd_->loading().IsOpen(); },
            20000));
        window_driver::WaitUntil([] { return false; }, 30);
    }

    // Through the link as the scene window would: a name and a save of the
    // scene's working copy into the unit's flash.
    void StoreInUnit(int scene, const char* name) {
        std::array<char, kSceneNameBytes> bytes{};
        std::memcpy(bytes.data(), name, std::min(std::strlen(name), bytes.size()));
        ASSERT_TRUE(Ctrl().link().Submit(
            dspcmd::SetSceneName(uint8_t(scene), bytes.data(), bytes.size()), true));
        ASSERT_TRUE(Ctrl().link().Submit(dspcmd::SaveScene(uint8_t(scene), 1), true));
    }

    void Reconnect() {
        Ctrl().Disconnect();
        Ctrl().Connect(false);
        ASSERT_TRUE(window_driver::WaitUntil([this] { return window_driver::Connected(*wnd_); }));
        Drain();
        unit_->ClearReceived();
        questions_.clear();
    }

    int closeMs_ = 30;
    QString nextPath_;
    std::vector<ui::ModalRequest> dialogs_;
};

// Saved from a unit whose stored scenes all differ, then loaded into the
// same unit after everything in it changed: it holds what it held.
TEST_F(ProfileTest, WholeConfigurationSavedAndLoadedBackRestoresTheUnit) {
    Connect([](SimUnit& u) {
        for (int n = 0; n <= kStoredScenes; ++n)
            u.EditScene(n, [n](SimScene& s) { VaryScene(s, n); });
    });
    for (int n = 1; n <= kStoredScenes; ++n) StoreInUnit(n, ("Scene " + std::to_string(n)).c_str());
    SimScene before[kStoredScenes + 1];
    for (int n = 0; n <= kStoredScenes; ++n) before[n] = unit_->Scene(n);
    const SimFlash flashBefore = unit_->Flash();
    questions_.clear();

    BusyWatch watch(*wnd_);
    Menu("scene_item_save_whole", Path(QStringLiteral("whole")));
    EXPECT_EQ(questions_, QStringList{Resolved("${profile_save_ok}")});
    ASSERT_TRUE(QFile::exists(Path(QStringLiteral("whole.wpf"))));

    for (int n = 1; n <= kStoredScenes; ++n) {
        unit_->EditScene(n, [](SimScene& s) { s = SimUnit::DefaultScene(); });
        StoreInUnit(n, "other");
    }
    unit_->EditScene(0, [](SimScene& s) { s = SimUnit::DefaultScene(); });
    ASSERT_FALSE(SameScene(unit_->Scene(3), before[3]));
    questions_.clear();

    Menu("scene_item_load_whole", Path(QStringLiteral("whole.wpf")));
    EXPECT_TRUE(questions_.isEmpty()) << questions_.join(u'|').toStdString();
    for (int n = 0; n <= kStoredScenes; ++n)
        EXPECT_TRUE(SameScene(unit_->Scene(n), before[n])) << n;
    const SimFlash flash = unit_->Flash();
    for (int n = 0; n < kStoredScenes; ++n) {
        EXPECT_TRUE(SameScene(flash.scenes[n], flashBefore.scenes[n])) << n + 1;
        EXPECT_EQ(0, std::memcmp(flash.names[n], flashBefore.names[n], kSceneNameBytes)) << n + 1;
    }
    EXPECT_EQ(flash.validMask, 0x3FF);
    EXPECT_EQ(Ctrl().model().sceneValidMask, 0x3FF);
    // The busy window said that the unit stores its scenes before it closed.
    ASSERT_EQ(watch.atHide.size(), 2u);
    EXPECT_EQ(watch.atHide[1].text, Resolved("${profile_storing}"));
}

// A scene profile saved from the unit's settings and loaded after the unit
// and the window changed: the unit holds them again and the window shows them.
TEST_F(ProfileTest, SceneProfileRoundTripPushesAndShowsTheLoadedValues) {
    Connect([](SimUnit& u) { u.EditScene(0, [](SimScene& s) { VaryScene(s, 4); }); });
    const SimScene before = unit_->Scene(0);
    const QString volume = Text(QStringLiteral("edit_ch_volume_1"));
    const QString band = Text(QStringLiteral("eq_freq_0"));
    const QString hp = Text(QStringLiteral("hp_freq"));
    ASSERT_EQ(volume, QStringLiteral("-5.0"));
    Menu("scene_item_save_file", Path(QStringLiteral("mine")));
    EXPECT_EQ(questions_, QStringList{Resolved("${profile_save_ok}")});
    ASSERT_TRUE(QFile::exists(Path(QStringLiteral("mine.spf"))));

    unit_->EditScene(0, [](SimScene& s) { s = SimUnit::DefaultScene(); });
    Reconnect();
    ASSERT_EQ(Text(QStringLiteral("edit_ch_volume_1")), QStringLiteral("0.0"));
    ASSERT_FALSE(Find<QAbstractButton>("ch_mute_", 1)->isChecked());

    Menu("scene_item_load_file", Path(QStringLiteral("mine.spf")));
    EXPECT_TRUE(questions_.isEmpty()) << questions_.join(u'|').toStdString();
    EXPECT_TRUE(SameScene(unit_->Scene(0), before));
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_1")), volume);
    EXPECT_EQ(Text(QStringLiteral("eq_freq_0")), band);
    EXPECT_EQ(Text(QStringLiteral("hp_freq")), hp);
    EXPECT_TRUE(Find<QAbstractButton>("ch_mute_", 1)->isChecked());
}

// A file the reader refuses shows its message and changes nothing: not the
// model, not the unit (which is told nothing), not the window.
TEST_F(ProfileTest, RefusedFilesShowTheirMessageAndChangeNothing) {
    Connect();
    ControllerModel& m = Ctrl().model();
    const std::string scene = WriteSceneProfile(m.current);
    const std::string whole = WriteWholeProfile(m.current, m.stored, m.sceneNames);
    auto badModel = [](std::string text) {
        const size_t at = text.find("\"model\":89");
        if (at != std::string::npos) text.replace(at, 10, "\"model\":42");
        return text;
    };
    struct Case {
        const char* item;
        std::string text;
        const char* message;
    } const cases[] = {
        {"scene_item_load_file", badModel(scene), "${software_not_match}"},
        {"scene_item_load_file", scene.substr(0, scene.size() / 2), "${profile_open_error}"},
        {"scene_item_load_whole", badModel(whole), "${software_not_match}"},
        {"scene_item_load_whole", whole.substr(0, whole.size() / 2), "${profile_load_error}"},
        {"scene_item_load_whole", scene, "${profile_load_error}"},
    };
    // Something the file would change if it were taken.
    m.current.channels[2].gain = -7.0f;
    m.sceneNames[0][0] = 'Q';
    const ControllerModel kept = m;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.message);
        QFile f(Path(QStringLiteral("refused")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text.data(), qint64(c.text.size()));
        f.close();
        BusyWatch watch(*wnd_);
        questions_.clear();
        unit_->ClearReceived();
        Menu(c.item, Path(QStringLiteral("refused")));
        EXPECT_EQ(questions_, QStringList{Resolved(c.message)});
        EXPECT_TRUE(m.current == kept.current);
        EXPECT_TRUE(m.stored == kept.stored);
        EXPECT_TRUE(m.sceneNames == kept.sceneNames);
        EXPECT_TRUE(unit_->Received().empty());
        EXPECT_TRUE(watch.atHide.empty()) << "no busy window";
    }
}

// The dialogs start in the current folder with the kind's filter first, in
// the window's language; a typed name without an extension gets the kind's.
TEST_F(ProfileTest, DialogsFollowTheLanguageAndAddTheExtension) {
    Connect();
    struct Case {
        const char* language;
        const char* item;
        const char* typed;  // empty: cancelled
        const char* filter;
        const char* written;
    } const cases[] = {
        {ui::kLanguageEnglish, "scene_item_save_file", "a", "Scene Profile(*.spf);;All Files(*.*)",
         "a.spf"},
        {ui::kLanguageEnglish, "scene_item_save_whole", "b",
         "Whole Config Profile(*.wpf);;All Files(*.*)", "b.wpf"},
        {ui::kLanguageEnglish, "scene_item_save_file", "c.txt",
         "Scene Profile(*.spf);;All Files(*.*)", "c.txt"},
        {ui::kLanguageChinese, "scene_item_save_file", "d", "场景配置文件(*.spf);;所有文件(*.*)",
         "d.spf"},
        {ui::kLanguageChinese, "scene_item_save_whole", "e", "整机配置文件(*.wpf);;所有文件(*.*)",
         "e.wpf"},
        {ui::kLanguageChinese, "scene_item_load_file", "", "场景配置文件(*.spf);;所有文件(*.*)",
         ""},
        {ui::kLanguageChinese, "scene_item_load_whole", "", "整机配置文件(*.wpf);;所有文件(*.*)",
         ""},
        {ui::kLanguageRussian, "scene_item_save_file", "f", "Scene Profile(*.spf);;All Files(*.*)",
         "f.spf"},
        {ui::kLanguageRussian, "scene_item_load_whole", "",
         "Whole Config Profile(*.wpf);;All Files(*.*)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.item + " " + c.typed);
        ui::setLanguage(QString::fromLatin1(c.language));
        dialogs_.clear();
        questions_.clear();
        unit_->ClearReceived();
        const QString typed = QString::fromUtf8(c.typed);
        Menu(c.item, typed.isEmpty() ? QString() : Path(typed));
        ASSERT_EQ(dialogs_.size(), 1u);
        EXPECT_EQ(dialogs_[0].text, QString::fromUtf8(c.filter));
        EXPECT_EQ(dialogs_[0].dir, QDir::currentPath());
        if (*c.written != 0) {
            EXPECT_TRUE(QFile::exists(Path(QString::fromUtf8(c.written))));
            EXPECT_EQ(questions_, QStringList{Resolved("${profile_save_ok}")});
        } else {
            EXPECT_TRUE(questions_.isEmpty()) << "cancelled: nothing happens";
            EXPECT_TRUE(unit_->Received().empty());
        }
    }
    ui::setLanguage(QString::fromLatin1(ui::kLanguageEnglish));
}

// The unit going away stops a push or a read at once and says so (the long
// wait for the unit's flash included); commands it leaves unanswered are
// counted and told; an incomplete read writes no file.
TEST_F(ProfileTest, UnitLostOrSilentDuringAPushOrARead) {
    closeMs_ = 60000;  // a whole push that waited for the flash would not end in time
    struct Case {
        const char* item;
        bool unplug;  // else the command is ignored
        int nth;
    } const cases[] = {
        {"scene_item_load_file", true, 20},   {"scene_item_load_whole", true, 300},
        {"scene_item_save_whole", true, 500}, {"scene_item_load_file", false, 7},
        {"scene_item_save_whole", false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.unplug ? " unplugged after " : " ignores ") +
                     std::to_string(c.nth));
        Connect();
        WriteProfiles();
        const ControllerModel& m = Ctrl().model();
        const int pushed = int(ScenePushCommands(m.current).size());
        QFile::remove(Path(QStringLiteral("s.wpf")));
        const bool save = std::string(c.item) == "scene_item_save_whole";
        const bool whole = std::string(c.item) == "scene_item_load_whole";
        if (c.unplug)
            unit_->UnplugAfter(c.nth);
        else
            unit_->IgnoreCommand(c.nth);
        Menu(c.item, Path(QString::fromLatin1(save ? "s.wpf" : whole ? "p.wpf" : "p.spf")));
        if (save) {
            EXPECT_FALSE(QFile::exists(Path(QStringLiteral("s.wpf"))));
            // Every request but the handshake counts; the unplugged read's counts vary.
            const QString told = Resolved("${profile_read_incomplete}");
            const int asked = WholeReadSteps(BandCounts(m.current)) - 1;
            if (c.unplug)
                EXPECT_TRUE(questions_.join(u'|').contains(told.section(u'%', 0, 0)))
                    << questions_.join(u'|').toStdString();
            else
                EXPECT_EQ(questions_, QStringList{ui::formatText(told, {asked - 1, asked})});
        } else if (c.unplug) {
            EXPECT_TRUE(questions_.contains(Resolved("${profile_push_unit_lost}")))
                << questions_.join(u'|').toStdString();
        } else {
            EXPECT_EQ(questions_, QStringList{ui::formatText(Resolved("${profile_push_incomplete}"),
                                                             {pushed - 1, pushed})});
        }
        if (c.unplug) {
            EXPECT_TRUE(questions_.contains(Resolved("${device_plugout}")));
            EXPECT_EQ(Ctrl().connectState(), ConnectState::Disconnected);
            // Nothing more went out once the unit was gone.
            EXPECT_EQ(int(unit_->Received().size()), c.nth);
        }
        EXPECT_FALSE(wnd_->loading().IsOpen());
        wnd_.reset();
    }
}

// The busy window counts a push's commands and a whole read's requests: the
// count only grows, is posted about once a percent, and ends at the total.
TEST_F(ProfileTest, TheBusyWindowCountsUpToTheTotal) {
    Connect();
    WriteProfiles();
    struct Case {
        const char* item;
        const char* file;
        int total;
    } const cases[] = {
        {"scene_item_load_file", "p.spf", int(ScenePushCommands(Scene()).size())},
        {"scene_item_save_whole", "w.wpf", WholeReadSteps(BandCounts(Scene()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        BusyWatch watch(*wnd_);
        Menu(c.item, Path(QString::fromLatin1(c.file)));
        ASSERT_GT(c.total, 101);
        ASSERT_FALSE(watch.progress.empty());
        EXPECT_LE(watch.progress.size(), 101u);
        for (size_t i = 0; i < watch.progress.size(); ++i) {
            EXPECT_EQ(watch.progress[i].second, c.total);
            if (i > 0) {
                EXPECT_GT(watch.progress[i].first, watch.progress[i - 1].first);
            }
        }
        EXPECT_EQ(watch.progress.back().first, c.total);
        ASSERT_EQ(watch.atHide.size(), 1u);
        EXPECT_EQ(watch.atHide[0].done, c.total);
        EXPECT_EQ(watch.atHide[0].ring, 100);
        EXPECT_TRUE(watch.atHide[0].text.endsWith(QStringLiteral("%1 / %1").arg(c.total)))
            << watch.atHide[0].text.toStdString();
    }
}

// With no unit a loaded profile is shown as an edit made without one (the
// next connection says so), a whole one says that its stored scenes were not
// written, and a whole configuration cannot be saved.
TEST_F(ProfileTest, WithoutAUnitProfilesAreShownAndNothingIsPushed) {
    Connect([](SimUnit& u) { u.EditScene(0, [](SimScene& s) { VaryScene(s, 2); }); });
    WriteProfiles();
    const QString volume = Text(QStringLiteral("edit_ch_volume_1"));
    unit_->EditScene(0, [](SimScene& s) { s = SimUnit::DefaultScene(); });
    Reconnect();
    Ctrl().Disconnect();
    unit_->Unplug();
    unit_->ClearReceived();
    struct Case {
        const char* item;
        const char* file;
        QStringList told;
    } const cases[] = {
        {"scene_item_load_file", "p.spf", {}},
        {"scene_item_load_whole", "p.wpf", {Resolved("${profile_whole_offline}")}},
        {"scene_item_save_whole", "x.wpf", {Resolved("${profile_needs_unit}")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Typed back to 0 dB first, so that the load is what shows the file's value.
        auto* edit = Find<QLineEdit>(QStringLiteral("edit_ch_volume_1"));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("0"));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_EQ(Text(QStringLiteral("edit_ch_volume_1")), QStringLiteral("0.0"));
        questions_.clear();
        dialogs_.clear();
        Menu(c.item, Path(QString::fromLatin1(c.file)));
        EXPECT_EQ(questions_, c.told);
        EXPECT_EQ(unit_->Received().size(), 0u);
        if (std::string(c.item) == "scene_item_save_whole") {
            EXPECT_TRUE(dialogs_.empty());
            EXPECT_FALSE(QFile::exists(Path(QString::fromLatin1(c.file))));
        } else {
            EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_1")), volume);
            EXPECT_FLOAT_EQ(Ctrl().model().current.channels[1].gain, -3.0f);
        }
    }
    // The loaded settings are edits made with no unit: the next connection
    // offers to write them, and once written the unit holds them.
    auto* edit = Find<QLineEdit>(QStringLiteral("edit_ch_volume_1"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("-7"));
    QTest::keyClick(edit, Qt::Key_Return);
    questions_.clear();
    answers_ = {ui::kCloseConfirm};
    unit_->Replug();
    Ctrl().DevicePlugin();
    ASSERT_TRUE(window_driver::WaitUntil([this] { return window_driver::Connected(*wnd_); }));
    Drain();
    EXPECT_EQ(questions_, QStringList{Resolved("${offline_edits_choice}")});
    EXPECT_EQ(int(int8_t(unit_->Scene(0).out[1].trim)), -7);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_1")), QStringLiteral("-7.0"));
}

}  // namespace
