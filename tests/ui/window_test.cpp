// Window services: posted messages with owned records, the device sink,
// timers, modal runs and the responder, popup menus, sub-layouts and
// running work on the window thread.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "tests/ui/ui_test_env.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/menu.h"
#include "ui/modal.h"
#include "ui/post.h"
#include "ui/thread.h"
#include "ui/window.h"

using uitest::CountedRecord;

namespace {

// One message as the recording handler saw it, copied out so a test can check order and contents
// after the event loop has run.
struct Received {
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
    int value;  // the record's value, -1 without a record
};

class WindowTest : public ::testing::Test {
  protected:
    // The base constructor runs before any derived member, so ModalTest's owner_ window finds the
    // QApplication already created.
    WindowTest() { uitest::EnsureApp(); }  // before any window member of a derived fixture
    void SetUp() override {
        uitest::UseFixtureSkin();
        // Each test counts its records from zero, so the TearDown check only covers records made
        // by that test.
        CountedRecord::live = 0;
    }
    void TearDown() override {
        // An empty responder is installed so that a responder set by one test cannot answer the
        // modal runs of later tests.
        ui::setResponder({});
        EXPECT_EQ(CountedRecord::live.load(), 0);  // every record freed
    }

    // A window that keeps what its message handler received.
    std::unique_ptr<ui::Window> Recording(std::vector<Received>* into) {
        auto w = std::make_unique<ui::Window>("MainWnd");
        w->setMessageHandler(
            [into](uint32_t msg, uintptr_t wp, intptr_t lp, std::unique_ptr<Record> record) {
                // The cast yields null both when no record came and when the record is of another
                // type, so -1 stands for both.
                auto* counted = dynamic_cast<CountedRecord*>(record.get());
                into->push_back({msg, wp, lp, counted != nullptr ? counted->value : -1});
            });
        return w;
    }
};

TEST_F(WindowTest, PostsFromAWorkerArriveInOrderAndTheirRecordsAreFreed) {
    std::vector<Received> got;
    auto window = Recording(&got);
    constexpr int kCount = 200;
    // The worker only queues the messages. They are delivered on this thread's event loop, which
    // does not run until the wait below.
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i)
            ASSERT_TRUE(ui::post(window.get(), WM_READ_DSP_VALUE, i, -i,
                                 std::make_unique<CountedRecord>(i)));
    });
    worker.join();
    // No event loop has run since the posts, so all 200 records are still held by queued messages.
    EXPECT_EQ(CountedRecord::live.load(), kCount);  // queued, not yet handled
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == kCount; }, 5000));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(got[i].msg, WM_READ_DSP_VALUE);
        EXPECT_EQ(got[i].wParam, uintptr_t(i));
        EXPECT_EQ(got[i].lParam, -i);
        EXPECT_EQ(got[i].value, i);
    }
    EXPECT_EQ(CountedRecord::live.load(), 0);

    // A handler that does not take the record still frees it.
    ui::Window silent("Silent");
    // This window has no message handler, so the record's only owner is the posted message.
    ui::post(&silent, 1, 0, 0, std::make_unique<CountedRecord>(1));
    // Delivers the queued message synchronously, so the count can be checked right after without
    // waiting.
    QCoreApplication::sendPostedEvents(&silent);
    EXPECT_EQ(CountedRecord::live.load(), 0);
}

TEST_F(WindowTest, RecordsForAWindowThatIsGoneAreFreed) {
    std::vector<Received> got;
    auto window = Recording(&got);
    ui::Window* gone = window.get();
    for (int i = 0; i < 5; ++i) ui::post(gone, 1234, i, 0, std::make_unique<CountedRecord>(i));
    EXPECT_EQ(CountedRecord::live.load(), 5);
    // The test expects the window's destructor to free the records of its still-queued messages at
    // once.
    window.reset();  // closed before its messages were handled
    EXPECT_EQ(CountedRecord::live.load(), 0);
    // Posting to a destroyed window returns false, and the record handed to post is freed anyway.
    EXPECT_FALSE(ui::post(gone, 1234, 0, 0, std::make_unique<CountedRecord>(9)));
    EXPECT_EQ(CountedRecord::live.load(), 0);
    // Running the loop shows that none of the five messages reaches the handler after the window
    // is gone.
    QCoreApplication::processEvents();
    EXPECT_TRUE(got.empty());
}

TEST_F(WindowTest, DeviceSinkReachesTheWindowBoundToTheTarget) {
    std::vector<Received> got;
    auto window = Recording(&got);
    // Only Main is bound, so a Posted for any other target has no receiving window.
    window->bindTarget(Target::Main);
    const Sink sink = ui::windowSink();
    std::thread worker([&] {
        sink(Posted{Target::Main, WM_READ_MCU_VALUE, 5, 6, std::make_unique<CountedRecord>(42)});
        sink(Posted{Target::Scene, WM_SCENE_ID, 1, 0, std::make_unique<CountedRecord>(7)});
        sink(Posted{Target::Main, WM_CONNECTED, 0, 0, nullptr});
    });
    worker.join();
    // Three posts were made: record 42 waits in the queue, Scene's record 7 was freed at once, and
    // WM_CONNECTED carried none, so the count is 1.
    EXPECT_EQ(CountedRecord::live.load(), 1);  // the Scene record had no window
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 2; }, 5000));
    EXPECT_EQ(got[0].msg, WM_READ_MCU_VALUE);
    EXPECT_EQ(got[0].wParam, 5u);
    EXPECT_EQ(got[0].lParam, 6);
    EXPECT_EQ(got[0].value, 42);
    EXPECT_EQ(got[1].msg, WM_CONNECTED);
    EXPECT_EQ(got[1].value, -1);

    window.reset();  // the binding ends with the window
    // With the window gone, Main has no binding, so this record is freed immediately and the count
    // returns to 0.
    sink(Posted{Target::Main, WM_CONNECTED, 0, 0, std::make_unique<CountedRecord>(1)});
    EXPECT_EQ(CountedRecord::live.load(), 0);
}

TEST_F(WindowTest, TimersAreKeyedByTheirNumbers) {
    ui::Window window("MainWnd");
    std::vector<int> fired;
    window.setTimerHandler([&](int id) {
        fired.push_back(id);
        // Stops timer 4114 from inside its own third firing, which is what ends the wait below.
        if (id == 4114 && std::count(fired.begin(), fired.end(), 4114) == 3)
            window.stopWindowTimer(4114);
    });
    window.startWindowTimer(4114, 1);
    window.startWindowTimer(7, 1);
    // Starting 7 again with a new interval is expected to replace the earlier timer 7 rather than
    // add a second one.
    window.startWindowTimer(7, 2);  // restarting keeps one timer 7
    EXPECT_TRUE(window.windowTimerActive(4114));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.windowTimerActive(4114); }, 5000));
    window.stopWindowTimer(7);
    EXPECT_FALSE(window.windowTimerActive(7));
    const size_t total = fired.size();
    QTest::qWait(20);
    EXPECT_EQ(fired.size(), total);  // both stopped
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 4114), 3);
    // Every entry is either 4114 or 7, and 4114 fired exactly three times, so count(7) + 3 equals
    // total.
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 7) + 3, long(total));
}

class ModalTest : public WindowTest {
  protected:
    // A message window whose buttons close it the common way.
    std::unique_ptr<ui::Window> Message() {
        auto w = std::make_unique<ui::Window>("MsgWnd");
        EXPECT_TRUE(w->loadLayout("XML_MSG"));
        ui::Window* raw = w.get();
        // handleStandardClick maps the message window's buttons to close codes: confirm 1, cancel
        // 0, third 2, close 0.
        w->setNotifyHandler([raw](const ui::Notify& n) { raw->handleStandardClick(n); });
        return w;
    }
    // Clicks a button of the window once its modal run has begun.
    static void ClickWhenShown(ui::Window* w, const char* button) {
        // A zero-delay shot with w as context runs on the first event-loop pass, and that pass is
        // inside runModal. Qt drops the call if w is destroyed first.
        QTimer::singleShot(0, w, [w, button] {
            ASSERT_TRUE(w->inModalRun());
            ASSERT_TRUE(w->isVisible());
            QTest::mouseClick(w->find<QPushButton>(button), Qt::LeftButton);
        });
    }
    // Shared owner for the modal runs. It is built after WindowTest's constructor has created the
    // application.
    ui::Window owner_{"MainWnd"};
};

TEST_F(ModalTest, ButtonsAndClosingGiveTheirCloseCodes) {
    owner_.resize(600, 400);
    owner_.show();
    const struct {
        const char* button;
        int code;
    } cases[] = {{"confirm_btn", 1}, {"cancel_btn", 0}, {"third_btn", 2}, {"closebtn", 0}};
    for (const auto& c : cases) {
        auto w = Message();
        ClickWhenShown(w.get(), c.button);
        // runModal blocks until the queued click closes the window, then returns that button's
        // code.
        EXPECT_EQ(w->runModal(&owner_), c.code) << c.button;
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(w->windowFlags() & Qt::Tool);
        const QPoint off = w->geometry().center() - owner_.geometry().center();
        // The modal window is expected to be centred on its owner, allowing 2 pixels of rounding.
        EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();  // centred
    }

    auto w = Message();  // closed by the user (window manager)
    // close() stands in for a close from the window manager, which must give the same code as
    // cancel.
    QTimer::singleShot(0, w.get(), [&] { w->close(); });
    EXPECT_EQ(w->runModal(&owner_), 0);

    // Closed by code, from a posted message handled inside the run.
    w->setMessageHandler([&](uint32_t msg, uintptr_t code, intptr_t, std::unique_ptr<Record>) {
        // The close code travels in wParam, so posting 77 with 2 must end the run with 2.
        if (msg == 77) w->closeWith(int(code));
    });
    // Queued before the run starts, so it is delivered by the run's own event loop.
    ui::post(w.get(), 77, 2);
    EXPECT_EQ(w->runModal(&owner_), 2);
}

TEST_F(ModalTest, BusyWindowPatternLeavesOneWindowAndNests) {
    // The main window's handler runs the busy window modally on "show" and
    // closes it on "hide"; a second "show" replaces the first.
    std::unique_ptr<ui::Window> busy;
    int opened = 0;
    std::vector<int> codes;
    owner_.setMessageHandler([&](uint32_t msg, uintptr_t, intptr_t, std::unique_ptr<Record>) {
        if (msg == WM_SHOW_LOADING) {
            // A second show arrives while the first run is still on the stack; closing the first
            // with 1 lets its run return 1 once the nested run ends.
            if (busy) busy->closeWith(1);
            auto mine = std::make_unique<ui::Window>("LoadingWnd");
            ui::Window* raw = mine.get();
            busy = std::move(mine);
            ++opened;
            // runModal blocks inside this handler, so the later posted messages are handled in its
            // nested event loop.
            codes.push_back(raw->runModal(&owner_));
        } else if (msg == WM_HIDE_LOADING && busy) {
            busy->closeWith(1);
            busy.reset();
        }
    });
    ui::post(&owner_, WM_SHOW_LOADING);
    ui::post(&owner_, WM_SHOW_LOADING);
    ui::post(&owner_, WM_HIDE_LOADING);
    ASSERT_TRUE(QTest::qWaitFor([&] { return codes.size() == 2; }, 5000));
    EXPECT_EQ(opened, 2);
    // Both runs end through closeWith(1): the first because of the second show, the second because
    // of the hide.
    EXPECT_EQ(codes, (std::vector<int>{1, 1}));
    EXPECT_EQ(busy, nullptr);
}

TEST_F(ModalTest, ResponderAnswersWithoutShowingAnything) {
    std::vector<ui::ModalRequest> asked;
    ui::setResponder([&](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
        asked.push_back(r);
        // The answer is chosen by request kind; the message window's kind is its layout name,
        // which falls to the last branch.
        if (r.kind == ui::kKindOpenFile) return ui::ModalAnswer{1, "/tmp/scene.spf"};
        if (r.kind == ui::kKindSaveFile) return ui::ModalAnswer{0, "ignored"};
        return ui::ModalAnswer{2, "Scene A"};
    });
    auto w = Message();
    ui::setText(w->find<QLabel>("MessageText"), "${cancel}?");
    bool shown = false;
    QTimer::singleShot(0, w.get(), [&] { shown = w->isVisible(); });
    // The responder's answer becomes the run's result, here code 2 with the text "Scene A", and
    // the window is never shown.
    EXPECT_EQ(w->runModal(&owner_), 2);
    EXPECT_EQ(w->answerText(), "Scene A");
    QCoreApplication::processEvents();
    // The zero-delay shot only runs in this processEvents, after the run returned, and it finds
    // the window hidden.
    EXPECT_FALSE(shown);
    EXPECT_EQ(ui::chooseOpenFile(&owner_, "${tips}", "", "*.spf"), "/tmp/scene.spf");
    // The answer's code is 0, so the chooser returns an empty path and ignores the answer's text.
    EXPECT_EQ(ui::chooseSaveFile(&owner_, "${tips}", "/tmp", "*.spf"), "");  // cancelled
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, "MsgWnd");
    // The responder gets texts after ${...} is resolved in the current language, so "${cancel}?"
    // arrives as "Cancel?".
    EXPECT_EQ(asked[0].title, "Tips");  // resolved, as shown
    EXPECT_EQ(asked[0].text, "Cancel?");
    EXPECT_EQ(asked[1].kind, ui::kKindOpenFile);
    EXPECT_EQ(asked[1].title, "Tips");
    EXPECT_EQ(asked[1].text, "*.spf");  // a file dialog's text is its filter
    EXPECT_EQ(asked[2].dir, "/tmp");

    // Without an answer (nullopt) the window runs as usual.
    ui::setResponder([](const ui::ModalRequest&) { return std::optional<ui::ModalAnswer>(); });
    ClickWhenShown(w.get(), "confirm_btn");
    EXPECT_EQ(w->runModal(&owner_), 1);
}

TEST_F(ModalTest, EnterAndEscapeAsInEveryDialog) {
    owner_.resize(600, 400);
    owner_.show();
    const struct {
        const char* what;
        const char* focus;  // nullptr: where the run put it
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool escapeCloses;
        bool confirmShown;
        int code;  // -1: the window stays open
    } cases[] = {
        {"Return confirms", nullptr, Qt::Key_Return, {}, true, true, 1},
        {"keypad Enter confirms", nullptr, Qt::Key_Enter, Qt::KeypadModifier, true, true, 1},
        {"Escape cancels", nullptr, Qt::Key_Escape, {}, true, true, 0},
        {"Return on the cancel button the user moved to",
         "cancel_btn",
         Qt::Key_Return,
         {},
         true,
         true,
         0},
        {"Return on the third button", "third_btn", Qt::Key_Return, {}, true, true, 2},
        {"Return on the close button Qt focused: confirms",
         "closebtn",
         Qt::Key_Return,
         {},
         true,
         true,
         1},
        {"Return in an edit field is the field's", "name_edt", Qt::Key_Return, {}, true, true, -1},
        {"Escape in an edit field cancels", "name_edt", Qt::Key_Escape, {}, true, true, 0},
        {"Ctrl+Return is another key", nullptr, Qt::Key_Return, Qt::ControlModifier, true, true,
         -1},
        {"no confirm button: Return does nothing", nullptr, Qt::Key_Return, {}, true, false, -1},
        {"a window that Escape must not close", nullptr, Qt::Key_Escape, {}, false, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = Message();
        // Set before the run, so the run's key handling sees each case's setting from the start.
        w->setEscapeCloses(c.escapeCloses);
        // A hidden confirm button must not be triggered by Return, and the run must not put focus
        // on it.
        if (!c.confirmShown) w->find<QPushButton>("confirm_btn")->hide();
        bool stillOpen = false;
        QWidget* focusAtStart = nullptr;
        // All key handling happens inside the run. A case that leaves the window open is ended
        // with 7, so runModal still returns.
        QTimer::singleShot(0, w.get(), [&] {
            ASSERT_TRUE(w->inModalRun());
            focusAtStart = w->focusWidget();
            if (c.focus != nullptr) w->find<QWidget>(c.focus)->setFocus(Qt::TabFocusReason);
            // When nothing has focus, the key goes to the window itself.
            QWidget* target = w->focusWidget() != nullptr ? w->focusWidget() : w.get();
            QTest::keyClick(target, c.key, c.modifiers);
            QCoreApplication::processEvents();
            stillOpen = w->inModalRun();
            // 7 is no real close code, so it marks the cases where the key did not close the
            // window.
            if (stillOpen) w->closeWith(7);
        });
        const int code = w->runModal(&owner_);
        EXPECT_EQ(stillOpen, c.code == -1);
        // For example, "Ctrl+Return is another key" has code -1, so it must see stillOpen and get
        // 7 back.
        EXPECT_EQ(code, c.code == -1 ? 7 : c.code);
        // The run starts on the confirm button, not on the title bar's close button.
        if (c.confirmShown) {
            EXPECT_EQ(focusAtStart, w->find<QPushButton>("confirm_btn"));
        } else {
            // With confirm hidden, the test only requires that the run did not start on the title
            // bar's close button.
            EXPECT_NE(focusAtStart, w->find<QPushButton>("closebtn"));
        }
    }
}

TEST_F(ModalTest, TitleFollowsALabelAndTheLanguage) {
    auto w = Message();
    // An unknown label name returns false.
    EXPECT_FALSE(w->titleFromLabel("no_such_label"));
    ASSERT_TRUE(w->titleFromLabel("MessageTitle"));
    EXPECT_EQ(w->windowTitle(), "Tips");
    // The title stays tied to the label, so changing the language re-resolves it without another
    // call.
    ui::setLanguage(ui::kLanguageChinese);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("提示"));
    ui::setLanguage(ui::kLanguageEnglish);
    // English again, so the plain text set next is compared under the language the other tests
    // expect.
    ui::setText(w->find<QLabel>("MessageText"), "plain words");
    ASSERT_TRUE(w->titleFromLabel("MessageText"));
    EXPECT_EQ(w->windowTitle(), "plain words");
}

TEST_F(WindowTest, MenuItemsPostTheirNameUserDataAndText) {
    std::vector<Received> got;
    std::vector<QString> names, data, texts;
    ui::Window window("MainWnd");
    window.setMessageHandler([&](uint32_t msg, uintptr_t, intptr_t, std::unique_ptr<Record> r) {
        // Menu clicks arrive as WM_MENU_CLICK, with a MenuClick record carrying the item's name,
        // user data and text.
        auto* click = dynamic_cast<ui::MenuClick*>(r.get());
        ASSERT_EQ(msg, WM_MENU_CLICK);
        ASSERT_NE(click, nullptr);
        names.push_back(click->name);
        data.push_back(click->userData);
        texts.push_back(click->text);
    });
    ASSERT_TRUE(window.loadLayout("XML_TEST_MAIN"));
    window.resize(500, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ui::PopupMenu* first = window.createMenu("xml/test_menu.ui");
    ASSERT_NE(first, nullptr);
    QPointer<QMenu> firstMenu = first->menu();
    // Creating a menu again destroys the window's earlier QMenu, which the QPointer shows by
    // turning null.
    ui::PopupMenu* menu = window.createMenu("xml/test_menu.ui");  // replaces the first
    EXPECT_TRUE(firstMenu.isNull());
    // Item changes return false for a name the menu does not have.
    EXPECT_FALSE(menu->setItemEnabled("no_such_item", false));
    ASSERT_TRUE(menu->setItemVisible("item_hidden", false));
    ASSERT_TRUE(menu->setItemEnabled("item_reset", false));
    ASSERT_TRUE(menu->removeItem("item_about"));
    // removeItem takes the action out of the QMenu, not just hides it.
    EXPECT_FALSE(menu->menu()->actions().contains(menu->item("item_about")));

    QWidget* anchor = window.find<QWidget>("edit_main_volume");
    menu->popupAt(anchor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->menu()));
    // popupAt puts the menu's top-left corner on the anchor's top-left corner, in global
    // coordinates.
    EXPECT_EQ(menu->menu()->pos(), anchor->mapToGlobal(QPoint(0, 0)));
    // The hidden item must have no usable position in the open menu.
    EXPECT_FALSE(menu->menu()->actionGeometry(menu->item("item_hidden")).isValid() &&
                 menu->item("item_hidden")->isVisible());

    // A disabled item does nothing; an enabled one posts and closes the menu.
    QMenu* m = menu->menu();
    // The click on the disabled item must post nothing; the single entry in names proves that.
    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(menu->item("item_reset")).center());
    QTest::mouseClick(m, Qt::LeftButton, {},
                      m->actionGeometry(menu->item("link_group_2")).center());
    // The click is posted, so it arrives only once the wait runs the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !names.empty(); }, 5000));
    EXPECT_EQ(names, (std::vector<QString>{"link_group_2"}));
    EXPECT_EQ(data, (std::vector<QString>{"2"}));
    EXPECT_EQ(texts, (std::vector<QString>{"Group 2"}));
    EXPECT_FALSE(m->isVisible());

    // Items of a submenu post the same way.
    menu->item("item_language_en")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return names.size() == 2; }, 5000));
    EXPECT_EQ(names.back(), "item_language_en");
    EXPECT_EQ(texts.back(), "English");
}

TEST_F(WindowTest, SubLayoutsTakeTheirIndexAndNotifyTheWindow) {
    ui::Window window("MainWnd");
    ASSERT_TRUE(window.loadLayout("XML_TEST_MAIN"));
    std::vector<QString> clicks;
    window.setNotifyHandler([&](const ui::Notify& n) {
        if (n.is("click")) clicks.push_back(n.name + "=" + n.userData);
    });
    QWidget* rows = window.find<QWidget>("rows");
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(window.instantiate("xml/band_row.ui", rows, {i, 10 + i}), nullptr);
    EXPECT_EQ(rows->layout()->count(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* gain = window.find<QLineEdit>(QString("eq_gain_%1").arg(i));
        ASSERT_NE(gain, nullptr);
        EXPECT_EQ(ui::userDataInt(gain), i);
        // Two markers take the indices in order; a "%d" user data its own.
        auto* cell = window.find<QWidget>(QString("option_ch_in%1_%2").arg(i).arg(10 + i));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(ui::userData(cell), QString::number(i));
    }
    // The index form of find appends the number to the prefix; three rows make 0..2, so index 3
    // finds nothing.
    EXPECT_EQ(window.find<QPushButton>("pt_enable_", 1)->text(), "OK");
    EXPECT_EQ(window.find<QPushButton>("pt_enable_", 3), nullptr);
    window.show();
    // The click reaches the notify handler synchronously, as the name and user data joined by "=".
    QTest::mouseClick(window.find<QPushButton>("pt_enable_2"), Qt::LeftButton);
    EXPECT_EQ(clicks, (std::vector<QString>{"pt_enable_2=2"}));
}

TEST_F(WindowTest, RunOnWindowThreadRunsThereAndWaits) {
    QLabel label;
    bool direct = false;
    // Called on the GUI thread, the function runs at once and in place.
    ui::runOnWindowThread([&] { direct = QThread::currentThread() == qApp->thread(); });
    EXPECT_TRUE(direct);

    std::atomic<bool> done{false};
    std::atomic<bool> onGuiThread{false};
    QString seenAfterReturn;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            // Each call from the worker runs on the GUI thread and returns only when the function
            // has finished there.
            ui::runOnWindowThread([&, i] {
                onGuiThread = QThread::currentThread() == qApp->thread();
                label.setText(QString::number(i));
            });
        }
        // The last change is in place when the call returns.
        ui::runOnWindowThread([&] { seenAfterReturn = label.text(); });
        done = true;
    });
    // The GUI thread must keep running its event loop here, or the worker's waiting calls would
    // never be served.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
    worker.join();
    EXPECT_TRUE(onGuiThread);
    // The calls ran in order and each waited for its function, so the label's last text, "2", is
    // in place.
    EXPECT_EQ(seenAfterReturn, "2");
}

}  // namespace
