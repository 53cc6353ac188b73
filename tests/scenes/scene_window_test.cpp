// The scene window on the simulated unit, opened from the scene menu and
// used as a person would (row clicks, double clicks, the confirm button);
// questions are answered by the responder. Checked in the window, the
// controller's model and the unit's flash.
#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <string>

#include "../support/editing_fixture.h"
#include "app/scene_wnd.h"
#include "device/command.h"
#include "ui/menu.h"

namespace {

using editing::EditingTest;
using window_driver::WaitUntil;

// The unit takes one command as the tool would frame it; its answer is read
// away, so that the tool connects to a quiet unit.
void Take(SimUnit& unit, const DspCommand& command) {
    const auto report = FrameCommand(command);
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(unit.Write(report->data(), report->size()), int(report->size()));
    uint8_t reply[kSimInReportSize];
    unit.Read(reply, sizeof reply, 200);
}

// Stored scene `scene` of the unit: the current configuration with channel
// 2's gain `trimDb`, named `name` (code page bytes; empty: no name). The
// current configuration keeps its gain of before.
void StoreScene(SimUnit& unit, int scene, const std::string& name, int trimDb = -3) {
    const int8_t before = int8_t(unit.Scene(0).out[1].trim);
    unit.EditScene(0, [&](SimScene& s) { s.out[1].trim = uint8_t(int8_t(trimDb)); });
    Take(unit, dspcmd::SaveScene(uint8_t(scene), 0));
    if (!name.empty()) Take(unit, dspcmd::SetSceneName(uint8_t(scene), name.data(), name.size()));
    unit.EditScene(0, [&](SimScene& s) { s.out[1].trim = uint8_t(before); });
}

std::string FlashName(const SimUnit& unit, int scene) {
    const SimFlash f = unit.Flash();
    const auto* bytes = reinterpret_cast<const char*>(f.names[scene - 1]);
    return std::string(bytes, strnlen(bytes, kSceneNameBytes));
}

struct Question {
    QString kind;
    QString text;
};

class SceneWindowTest : public EditingTest {
  protected:
    Timing TestTiming() const override {
        Timing t = EditingTest::TestTiming();
        t.flashMs = 300;  // an unanswered flash command gives up after this
        return t;
    }

    void SetUp() override {
        EditingTest::SetUp();
        ui::setResponder([this](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
            if (r.kind == QLatin1String("LoadingWnd")) return std::nullopt;
            // The scene window itself (a "MsgWnd" without a message) is shown.
            if (r.kind == QLatin1String("MsgWnd") && r.text.isEmpty()) return std::nullopt;
            asked_.push_back({r.kind, r.text});
            if (r.kind == QLatin1String("NameMsgWnd")) {
                if (names_.empty()) return ui::ModalAnswer{ui::kCloseCancel, {}};
                const QString name = names_.front();
                names_.erase(names_.begin());
                return ui::ModalAnswer{ui::kCloseConfirm, name};
            }
            const int code = answers_.empty() ? ui::kCloseConfirm : answers_.front();
            if (!answers_.empty()) answers_.erase(answers_.begin());
            return ui::ModalAnswer{code, {}};
        });
    }

    // Opens the scene window from the scene menu (item `menuItem`), runs
    // `script` while it is open, lets its worker and busy window finish, and
    // closes it.
    void WithSceneWindow(const char* menuItem, const std::function<void(CSceneWnd&)>& script) {
        bool ran = false;
        // A timer of its own, not a posted call: inside a posted call's
        // handling the window's own posted messages would wait until it ends.
        QTimer::singleShot(1, [&] {
            CSceneWnd* w = Ctrl().scenes().window();
            if (w == nullptr) return;
            ran = true;
            Settle(*w);  // the unit's answer to the window's scene id request
            asked_.clear();
            unit_->ClearReceived();
            script(*w);
            Settle(*w);
            w->closeWith(ui::kCloseCancel);
        });
        wnd_->OpenMenu(Route::OpenSceneMenu, nullptr);
        ASSERT_NE(wnd_->menu(), nullptr);
        QAction* item = wnd_->menu()->item(QString::fromLatin1(menuItem));
        ASSERT_NE(item, nullptr) << menuItem;
        item->trigger();
        // The click reaches the window as its message; the scene window runs
        // modally inside it.
        QCoreApplication::sendPostedEvents(wnd_.get());
        EXPECT_TRUE(ran) << "no scene window";
        EXPECT_EQ(Ctrl().scenes().window(), nullptr);
    }

    // Until the worker has ended and the busy window is gone.
    void Settle(CSceneWnd& w) {
        auto quiet = [&] {
            return !Ctrl().scenes().WorkerRunning() && !w.Loading().IsOpen() &&
                   Ctrl().link().queue_idle() == 1;
        };
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(WaitUntil(quiet));
            WaitUntil([] { return false; }, 20);  // what the worker posted last
        }
    }

    static QPoint RowCentre(CSceneWnd& w, int row) {
        return w.List()->visualItemRect(w.List()->item(row)).center();
    }
    static void ClickRow(CSceneWnd& w, int row) {
        QTest::mouseClick(w.List()->viewport(), Qt::LeftButton, {}, RowCentre(w, row));
    }
    // As the mouse sends it: a click, then the second press as a double click.
    static void DoubleClickRow(CSceneWnd& w, int row) {
        ClickRow(w, row);
        QTest::mouseDClick(w.List()->viewport(), Qt::LeftButton, {}, RowCentre(w, row));
    }
    static void Confirm(CSceneWnd& w) {
        auto* b = w.find<QAbstractButton>(QStringLiteral("confirm_btn"));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Valid flash commands the unit received that change its flash.
    std::vector<SimReceived> FlashSets() const {
        std::vector<SimReceived> out;
        for (const SimReceived& r : Sent(-1, simwire::kCmdFlash))
            if (r.optype == simwire::kOpSet) out.push_back(r);
        return out;
    }

    QStringList Texts() const {
        QStringList texts;
        for (const Question& q : asked_)
            texts << (q.kind == QLatin1String("NameMsgWnd") ? QStringLiteral("<name>") : q.text);
        return texts;
    }

    std::vector<Question> asked_;
    std::vector<QString> names_;  // answers of the name entry, in order
};

// --- save ---------------------------------------------------------------------------------------

TEST_F(SceneWindowTest, SaveAsksToOverwriteOnlyANamedSceneAndTheUnitKeepsSceneAndName) {
    const struct {
        const char* what;
        int scene;
        int overwrite;  // answer to the overwrite question
        QStringList questions;
        bool stored;
    } cases[] = {
        {"empty slot",
         3,
         ui::kCloseConfirm,
         {QStringLiteral("<name>"), QStringLiteral("The scene has been saved.")},
         true},
        {"named slot, yes",
         2,
         ui::kCloseConfirm,
         {QStringLiteral("Scene 2 already holds settings. Overwrite it?"), QStringLiteral("<name>"),
          QStringLiteral("The scene has been saved.")},
         true},
        {"named slot, no",
         2,
         ui::kCloseCancel,
         {QStringLiteral("Scene 2 already holds settings. Overwrite it?")},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Connect([](SimUnit& u) {
            StoreScene(u, 2, "Old", -20);
            u.EditScene(0, [](SimScene& s) { s.out[1].trim = uint8_t(int8_t(-9)); });
        });
        answers_ = {c.overwrite};
        names_ = {QStringLiteral("Live")};
        WithSceneWindow("scene_item_saveas_scene", [&](CSceneWnd& w) {
            EXPECT_EQ(w.RowName(1), QStringLiteral("Old"));
            ClickRow(w, c.scene - 1);
            Confirm(w);
        });
        EXPECT_EQ(Texts(), c.questions);
        const SimFlash flash = unit_->Flash();
        if (c.stored) {
            EXPECT_EQ(FlashName(*unit_, c.scene), "Live");
            EXPECT_EQ(int8_t(flash.scenes[c.scene - 1].out[1].trim), -9);
            EXPECT_TRUE(flash.validMask & (1u << (c.scene - 1)));
            EXPECT_EQ(Ctrl().scenes().sceneId(), c.scene);
            EXPECT_TRUE(Ctrl().model().sceneValidMask & (1 << (c.scene - 1)));
        } else {
            EXPECT_TRUE(FlashSets().empty());
            EXPECT_EQ(FlashName(*unit_, 2), "Old");
            EXPECT_EQ(int8_t(flash.scenes[1].out[1].trim), -20);
        }
        wnd_.reset();
    }
}

TEST_F(SceneWindowTest, ANameIsCutToEightCodeUnitsAndSentInTheCodePage) {
    const struct {
        QString typed;
        QString shown;
        std::string sent;  // GBK
    } cases[] = {
        {QStringLiteral("ABCDEFGHIJK"), QStringLiteral("ABCDEFGH"), "ABCDEFGH"},
        {QStringLiteral("一二三四五六七八九"), QStringLiteral("一二三四五六七八"),
         "\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB"},
    };
    Connect();
    for (const auto& c : cases) {
        names_ = {c.typed};
        QString shown;
        WithSceneWindow("scene_item_saveas_scene", [&](CSceneWnd& w) {
            DoubleClickRow(w, 4);
            shown = w.RowName(4);
            EXPECT_EQ(w.RowColor(4), kCurrentSceneColor);
        });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(FlashName(*unit_, 5), c.sent);
        const auto sets = FlashSets();
        ASSERT_FALSE(sets.empty());
        // The name goes out as 16 bytes, zero-padded, before the save.
        EXPECT_EQ(sets.front().payload.size(), 2u + kSceneNameBytes);
        EXPECT_EQ(sets.front().payload[1], kSceneNameBytes);
    }
}

TEST_F(SceneWindowTest, ANameAnotherSceneHasIsRefusedAndTheSceneKeepsItsName) {
    Connect([](SimUnit& u) {
        StoreScene(u, 3, "B");
        StoreScene(u, 7, "A");
    });
    names_ = {QStringLiteral("A")};
    WithSceneWindow("scene_item_saveas_scene", [&](CSceneWnd& w) {
        ClickRow(w, 2);
        Confirm(w);
        EXPECT_EQ(w.RowName(2), QStringLiteral("B"));
    });
    EXPECT_EQ(Texts(), QStringList({QStringLiteral("Scene 3 already holds settings. Overwrite it?"),
                                    QStringLiteral("<name>"),
                                    QStringLiteral("The name \"A\" is already used by scene 7 "
                                                   "(\"A\"). Please choose another name.")}));
    EXPECT_EQ(scene_edits::NameUnits(Ctrl().model().sceneNames[2]), u"B");
    EXPECT_TRUE(FlashSets().empty());
    EXPECT_EQ(FlashName(*unit_, 3), "B");
}

// --- load ---------------------------------------------------------------------------------------

TEST_F(SceneWindowTest, LoadAsksThenTheUnitAndTheWindowHoldTheScene) {
    const struct {
        const char* what;
        int scene;
        int answer;
        QString question;
        int gainAfter;  // channel 2 in the unit and the window
    } cases[] = {
        {"named, yes", 4, ui::kCloseConfirm,
         QStringLiteral("Load scene 4 \"Club\" into the device?"), -12},
        {"unnamed, no", 5, ui::kCloseCancel, QStringLiteral("Load scene 5 into the device?"), -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Connect([](SimUnit& u) {
            u.EditScene(0, [](SimScene& s) { s.out[1].trim = uint8_t(int8_t(-3)); });
            StoreScene(u, 4, "Club", -12);
            StoreScene(u, 5, "", -25);
        });
        ASSERT_EQ(Text(QStringLiteral("edit_ch_volume_1")), QStringLiteral("-3.0"));
        answers_ = {c.answer};
        WithSceneWindow("scene_item_load_scene",
                        [&](CSceneWnd& w) { DoubleClickRow(w, c.scene - 1); });
        EXPECT_EQ(Texts(), QStringList({c.question}));
        EXPECT_EQ(int8_t(unit_->Scene(0).out[1].trim), c.gainAfter);
        EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_1")),
                  QString::asprintf("%.1f", double(c.gainAfter)));
        EXPECT_EQ(FlashSets().size(), c.answer == ui::kCloseConfirm ? 1u : 0u);
        EXPECT_TRUE(Ctrl().link().queue_enabled());
        wnd_.reset();
    }
}

TEST_F(SceneWindowTest, ALoadWhoseReadBackIsLeftUnansweredSaysSo) {
    Connect([](SimUnit& u) { StoreScene(u, 4, "Club", -12); });
    answers_ = {ui::kCloseConfirm, ui::kCloseConfirm};
    WithSceneWindow("scene_item_load_scene", [&](CSceneWnd& w) {
        // A switch request early in the read-back (the queued scene-id
        // request may or may not come first), never the channel trims.
        unit_->IgnoreCommand(7);
        DoubleClickRow(w, 3);
        Settle(w);
    });
    EXPECT_EQ(Texts(), QStringList({QStringLiteral("Load scene 4 \"Club\" into the device?"),
                                    ui::resolve(QStringLiteral("${readback_incomplete}"))}));
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_1")), QStringLiteral("-12.0"));
}

TEST_F(SceneWindowTest, EnterOnARowChoosesItOnce) {
    Connect();
    answers_ = {ui::kCloseCancel};
    WithSceneWindow("scene_item_load_scene", [&](CSceneWnd& w) {
        ClickRow(w, 1);
        QTest::keyClick(w.List(), Qt::Key_Return);
    });
    EXPECT_EQ(Texts(), QStringList({QStringLiteral("Load scene 2 into the device?")}));
}

// --- delete -------------------------------------------------------------------------------------

TEST_F(SceneWindowTest, DeleteClearsTheRowAtOnceAndTheUnitsSlot) {
    Connect([](SimUnit& u) { StoreScene(u, 6, "Gone"); });
    WithSceneWindow("scene_item_delete_scene", [&](CSceneWnd& w) {
        EXPECT_EQ(w.RowName(5), QStringLiteral("Gone"));
        ClickRow(w, 5);
        Confirm(w);
        EXPECT_EQ(w.RowName(5), QString());  // before the unit answers
    });
    EXPECT_TRUE(asked_.empty());  // no question
    const SimFlash flash = unit_->Flash();
    EXPECT_EQ(flash.validMask & (1u << 5), 0u);
    EXPECT_EQ(flash.names[5][0], 0xFF);  // erased
    EXPECT_FALSE(scene_edits::HasName(Ctrl().model(), 6));
    EXPECT_EQ(Ctrl().scenes().sceneId(), 6);
}

TEST_F(SceneWindowTest, AnUnconfirmedDeleteEndsAfterTheFlashWaitWithAMessage) {
    Connect([](SimUnit& u) { StoreScene(u, 6, "Kept"); });
    long long waited = 0;
    WithSceneWindow("scene_item_delete_scene", [&](CSceneWnd& w) {
        unit_->IgnoreCommand(1);
        ClickRow(w, 5);
        const long long start = TickMs();
        Confirm(w);
        Settle(w);
        waited = TickMs() - start;
    });
    EXPECT_GE(waited, TestTiming().flashMs);
    EXPECT_EQ(Texts(), QStringList({QStringLiteral(
                           "The device did not confirm the deletion. The scene may still be "
                           "stored; check the list after reconnecting.")}));
    EXPECT_EQ(FlashName(*unit_, 6), "Kept");
}

TEST_F(SceneWindowTest, AnUnconfirmedSaveIsToldNotPassedOverInSilence) {
    Connect();
    names_ = {QStringLiteral("Live")};
    WithSceneWindow("scene_item_saveas_scene", [&](CSceneWnd& w) {
        unit_->IgnoreCommand(2);  // the name is taken, the save never answered
        ClickRow(w, 4);
        Confirm(w);
        Settle(w);
    });
    EXPECT_EQ(Texts(), QStringList({QStringLiteral("<name>"),
                                    QStringLiteral("The device did not confirm the save. The scene "
                                                   "may not be stored; check the list after "
                                                   "reconnecting.")}));
    EXPECT_FALSE(unit_->Flash().validMask & (1u << 4));
}

// --- the current scene --------------------------------------------------------------------------

TEST_F(SceneWindowTest, TheUnitsCurrentSceneIsHighlighted) {
    // Storing scene 4 last makes it the unit's current scene.
    Connect([](SimUnit& u) {
        StoreScene(u, 2, "Two");
        StoreScene(u, 4, "Four");
    });
    WithSceneWindow("scene_item_load_scene", [&](CSceneWnd& w) {
        for (int row = 0; row < kStoredScenes; ++row)
            EXPECT_EQ(w.RowColor(row), row == 3 ? kCurrentSceneColor : 0u) << row;
        EXPECT_EQ(w.RowName(1), QStringLiteral("Two"));
        EXPECT_EQ(w.RowName(0), QString());
        EXPECT_EQ(w.find<QWidget>(QStringLiteral("list_header"))->height(), 25);
    });
    EXPECT_EQ(Ctrl().scenes().sceneId(), 4);
}

}  // namespace
