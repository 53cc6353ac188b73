// The shared dialogs built from the program's own skin: close codes of every
// button, the responder, the two-choice rule, name entry, the busy window's
// nesting and the about window's texts.
#include <gtest/gtest.h>

#include <chrono>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <thread>

#include "panels/dialogs.h"
#include "ui/controls.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/post.h"
#include "ui/skin.h"

namespace {

// Creates the single QApplication shared by every test in the binary; later calls find the
// instance and return at once. Unless QT_QPA_PLATFORM is already set, it picks the offscreen
// platform so the tests run without a display.
void EnsureApp() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc and argv are static because QApplication keeps referring to them for as long as it
    // exists, and locals would be gone once this function returns.
    static int argc = 1;
    static char name[] = "panels_tests";
    static char* argv[] = {name, nullptr};
    // The application is never deleted, so it lasts until the process ends and serves every suite.
    new QApplication(argc, argv);
}

// The dialog of type W that is running modally now, if any.
template <class W>
W* OpenDialog() {
    // Scans every widget the application knows and returns the first W that is inside its modal
    // run. A W that is only built or shown does not count.
    for (QWidget* w : QApplication::allWidgets()) {
        auto* d = qobject_cast<W*>(w);
        if (d != nullptr && d->inModalRun()) return d;
    }
    return nullptr;
}

// Counts visible widgets of type W, whether or not they are in a modal run; the busy window tests
// use it to see how many copies are on screen.
template <class W>
int CountVisible() {
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<W*>(w) != nullptr && w->isVisible()) ++n;
    return n;
}

// Runs `act` on the open dialog of type W once the modal run has started.
template <class W>
void WhenOpen(std::function<void(W*)> act) {
    // A zero-delay single shot fires only when an event loop next runs, which is the modal loop of
    // the Show call made right after WhenOpen. So act sees the dialog already open, and each test
    // must queue WhenOpen before calling Show.
    QTimer::singleShot(0, [act] {
        W* d = OpenDialog<W>();
        ASSERT_NE(d, nullptr);
        act(d);
    });
}

// Finds the button by object name inside the window and fails with that name instead of
// dereferencing null. click() emits clicked at once, so a closing button ends the modal run before
// Click returns.
void Click(ui::Window* w, const char* name) {
    auto* button = w->find<QAbstractButton>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// A missing label yields a marker text, so a comparison fails with a readable value instead of
// crashing.
QString LabelText(ui::Window* w, const char* name) {
    auto* label = w->find<QLabel>(QLatin1String(name));
    return label != nullptr ? label->text() : QStringLiteral("<missing>");
}

// Every test gets a fresh, shown owner window in English. The skin and its languages are loaded
// once for the whole suite.
class DialogsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        EnsureApp();
        // Every dialog in these tests is built from this skin, so a failed load stops the suite
        // here.
        ASSERT_EQ(ui::loadSkinFromResource(CORVEL_SKIN_PASSWORD), ui::SkinResult::Ok);
        ASSERT_TRUE(ui::registerSkinLanguages());
    }
    void SetUp() override {
        // Some tests switch to Chinese, and resetting here keeps the English expectations of the
        // next test valid.
        ui::setLanguage(ui::kLanguageEnglish);
        owner_ = std::make_unique<ui::Window>(QStringLiteral("MainWnd"));
        // A fixed geometry gives the owner a known centre, which the message box test compares the
        // dialog's centre against.
        owner_->setGeometry(100, 80, 1000, 600);
        owner_->show();
    }
    void TearDown() override {
        // The responder callbacks capture a test's locals by reference, so it is cleared before
        // those locals go away and before the next test could reach it.
        ui::setResponder({});
        owner_.reset();
    }
    std::unique_ptr<ui::Window> owner_;
};

// Builds each dialog directly, without any modal run, and checks that it has content, the expected
// kind, its English layout title and a closebtn.
TEST_F(DialogsTest, EveryDialogBuildsFromItsLayoutWithItsIdentity) {
    QString buffer;
    CMsgWnd msg;
    CMsgCheckBoxWnd check;
    // The name entry gets the buffer to write into and a capacity of 8.
    CNameMsgWnd name(&buffer, 8);
    CLoadingWnd loading;
    CAboutWnd about(AboutVersion{});
    const struct {
        ui::Window* w;
        const char* kind;
        const char* title;
    } cases[] = {{&msg, "MsgWnd", "Tips"},
                 {&check, "MsgCheckBoxWnd", "Tips"},
                 {&name, "NameMsgWnd", "Scene Name"},
                 {&loading, "LoadingWnd", "Please wait..."},
                 {&about, "AboutWnd", "About"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_NE(c.w->content(), nullptr);
        EXPECT_EQ(c.w->kind(), QLatin1String(c.kind));
        EXPECT_EQ(c.w->windowTitle(), QLatin1String(c.title));
        EXPECT_NE(c.w->find<QAbstractButton>(QStringLiteral("closebtn")), nullptr);
    }
    // Only the busy window and the name entry carry these extra controls.
    EXPECT_NE(loading.find(QStringLiteral("loading_progress")), nullptr);
    EXPECT_NE(name.find<QLineEdit>(QStringLiteral("name_edt")), nullptr);
}

// Each row gives the number of buttons, the button pressed, the expected return code, and whether
// the cancel and third buttons show. Confirm returns 1, cancel and closebtn return 0, and third
// returns 2.
TEST_F(DialogsTest, MessageBoxButtonsAndCloseCodes) {
    const struct {
        int count;
        const char* press;
        int code;
        bool cancelShown;
        bool thirdShown;
    } cases[] = {
        {1, "confirm_btn", 1, false, false}, {1, "closebtn", 0, false, false},
        {2, "cancel_btn", 0, true, false},   {2, "confirm_btn", 1, true, false},
        {3, "third_btn", 2, true, true},     {3, "cancel_btn", 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.press) + " of " + std::to_string(c.count));
        bool checked = false;
        WhenOpen<CMsgWnd>([&](CMsgWnd* d) {
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->parentWidget(), owner_.get());
            EXPECT_TRUE(d->windowFlags() & Qt::Tool);
            // The dialog must sit centred on the owner within 2 pixels of Manhattan distance.
            EXPECT_LE((d->geometry().center() - owner_->geometry().center()).manhattanLength(), 2);
            EXPECT_EQ(LabelText(d, "MessageTitle"), QStringLiteral("Tips"));
            EXPECT_EQ(LabelText(d, "MessageText"), ui::text(QStringLiteral("device_reboot")));
            auto* confirm = d->find<QAbstractButton>(QStringLiteral("confirm_btn"));
            auto* cancel = d->find<QAbstractButton>(QStringLiteral("cancel_btn"));
            auto* third = d->find<QAbstractButton>(QStringLiteral("third_btn"));
            EXPECT_EQ(confirm->text(), QStringLiteral("Save"));
            EXPECT_EQ(cancel->isVisible(), c.cancelShown);
            EXPECT_EQ(third->isVisible(), c.thirdShown);
            if (c.cancelShown) {
                EXPECT_EQ(cancel->text(), QStringLiteral("Exit"));
            }
            if (c.thirdShown) {
                EXPECT_EQ(third->text(), QStringLiteral("Clear All"));
            }
            // Set just before the click, so the later check proves these expectations really ran
            // inside the modal run.
            checked = true;
            Click(d, c.press);
        });
        // The ${...} tokens resolve in the current language; the test expects ${save}, ${exit} and
        // ${emptied} to read Save, Exit and Clear All. The count decides how many of the three
        // buttons are visible.
        MsgButtons buttons{"${save}", "${exit}", "${emptied}", c.count};
        EXPECT_EQ(ShowMessageButtons(owner_.get(), "${tips}", "${device_reboot}", buttons), c.code);
        EXPECT_TRUE(checked);
        // Once the call has returned, no CMsgWnd may still be in a modal run.
        EXPECT_EQ(OpenDialog<CMsgWnd>(), nullptr);
    }
}

// With a responder set, the dialogs are answered by the callback instead of a modal run, and it
// receives the kind, title and text already resolved. The code seen.size() % 3 gives the three
// calls 1, 2 and 0 in turn.
TEST_F(DialogsTest, ResponderSeesResolvedTextsAndAnswers) {
    std::vector<ui::ModalRequest> seen;
    ui::setResponder([&](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
        seen.push_back(r);
        return ui::ModalAnswer{static_cast<int>(seen.size()) % 3, {}};
    });
    EXPECT_EQ(ShowMessage(owner_.get(), "${device_connect_fail}"), 1);
    // No texts: the layout's own title stays.
    EXPECT_EQ(ShowMessageLayout(owner_.get(), "", ""), 2);
    // The language changes before the third call, so its request must come back resolved in
    // Chinese.
    ui::setLanguage(ui::kLanguageChinese);
    EXPECT_EQ(ShowMessage(owner_.get(), "${mutex_tips}"), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, QStringLiteral("MsgWnd"));
    EXPECT_EQ(seen[0].title, QStringLiteral("Tips"));
    EXPECT_EQ(seen[0].text, QStringLiteral("Could not connect to the device. Check the USB "
                                           "cable and try again."));
    EXPECT_EQ(seen[1].title, QStringLiteral("Tips"));
    EXPECT_TRUE(seen[1].text.isEmpty());
    EXPECT_EQ(seen[2].title, QStringLiteral("提示"));
    EXPECT_TRUE(seen[2].text.startsWith(QStringLiteral("Corvel DSP Audio 已在运行")));
}

// Each row gives the option clicked, the button pressed and the code. The first option confirms as
// 1 and the second as 2, while cancel and closebtn give 0 whichever option is picked.
TEST_F(DialogsTest, TwoChoiceNeedsAnOptionToConfirm) {
    const struct {
        const char* select;  // nullptr: none
        const char* press;
        int code;
    } cases[] = {{"check_box_0", "confirm_btn", 1},
                 {"check_box_1", "confirm_btn", 2},
                 {"check_box_0", "cancel_btn", 0},
                 {"check_box_1", "closebtn", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.select) + " " + c.press);
        WhenOpen<CMsgCheckBoxWnd>([&](CMsgCheckBoxWnd* d) {
            EXPECT_EQ(d->find<QAbstractButton>(QStringLiteral("check_box_0"))->text(),
                      QStringLiteral("Copy left to right"));
            Click(d, c.select);
            Click(d, c.press);
        });
        EXPECT_EQ(ShowTwoChoice(owner_.get(), "${tips}", "${link_tips}", "${copy_left_to_right}",
                                "${copy_right_to_left}"),
                  c.code);
    }

    // Confirm with neither option chosen: still open; closing gives 0.
    bool stayed = false;
    WhenOpen<CMsgCheckBoxWnd>([&](CMsgCheckBoxWnd* d) {
        Click(d, "confirm_btn");
        // Lets any queued close take effect before checking that the dialog is still running and
        // visible.
        QCoreApplication::processEvents();
        stayed = d->inModalRun() && d->isVisible();
        Click(d, "closebtn");
    });
    EXPECT_EQ(ShowTwoChoice(owner_.get(), "${tips}", "${link_tips}", "A", "B"), 0);
    EXPECT_TRUE(stayed);
}

// SetOptions replaces the option texts only when both are non-empty. With one empty text, the
// layout's own texts stay.
TEST_F(DialogsTest, TwoChoiceKeepsLayoutOptionsUnlessBothTextsGiven) {
    CMsgCheckBoxWnd d;
    d.SetOptions("first", "");
    EXPECT_EQ(d.find<QAbstractButton>(QStringLiteral("check_box_0"))->text(),
              QStringLiteral("Copy left to right"));
    d.SetOptions("first", "second");
    EXPECT_EQ(d.find<QAbstractButton>(QStringLiteral("check_box_0"))->text(),
              QStringLiteral("first"));
    EXPECT_EQ(d.find<QAbstractButton>(QStringLiteral("check_box_1"))->text(),
              QStringLiteral("second"));
}

// The edit starts with the buffer's text and holds the focus. A key typed on another control sends
// the focus back to it, and Return there confirms.
TEST_F(DialogsTest, NameEntryEnterConfirmsWithTheTypedName) {
    QString buffer = QStringLiteral("Old");
    WhenOpen<CNameMsgWnd>([&](CNameMsgWnd* d) {
        QLineEdit* edit = d->edit();
        EXPECT_EQ(edit->text(), QStringLiteral("Old"));
        EXPECT_EQ(d->focusWidget(), edit);
        // A key pressed elsewhere in the window brings the focus back.
        auto* cancel = d->find<QAbstractButton>(QStringLiteral("cancel_btn"));
        cancel->setFocus();
        ASSERT_EQ(d->focusWidget(), cancel);
        QTest::keyClick(cancel, Qt::Key_A);
        EXPECT_EQ(d->focusWidget(), edit);
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("Bass Boost"));
        // Return confirms with code 1. The typed "Bass Boost" is 10 units, and the buffer keeps
        // only its first 8, giving "Bass Boo".
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(ShowNameEntry(owner_.get(), buffer, 8), 1);
    EXPECT_EQ(buffer, QStringLiteral("Bass Boo"));  // cut to the capacity
}

// Only confirm writes the typed text into the buffer. Cancel and closebtn return 0 and third
// returns 2, and all three leave "Keep" untouched.
TEST_F(DialogsTest, NameEntryButtonsAndCancelKeepTheBuffer) {
    const struct {
        const char* press;
        int code;
        const char* after;
    } cases[] = {{"confirm_btn", 1, "Typed"},
                 {"cancel_btn", 0, "Keep"},
                 {"closebtn", 0, "Keep"},
                 {"third_btn", 2, "Keep"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        QString buffer = QStringLiteral("Keep");
        WhenOpen<CNameMsgWnd>([&](CNameMsgWnd* d) {
            d->edit()->setText(QStringLiteral("Typed"));
            Click(d, c.press);
        });
        EXPECT_EQ(
            ShowNameEntry(owner_.get(), buffer, 8, "${save_as_scene}", "", "${save}", "${cancel}"),
            c.code);
        EXPECT_EQ(buffer, QString::fromUtf8(c.after));
    }
}

// The responder's code and text decide the result. Code 1 writes the text cut to 8 units, so
// "Front stage wide" becomes "Front st"; code 0 leaves the buffer as it was, even though that
// answer carries a text.
TEST_F(DialogsTest, NameEntryAnsweredByTheResponder) {
    ui::ModalRequest asked;
    ui::ModalAnswer answer{1, QStringLiteral("Front stage wide")};
    ui::setResponder([&](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
        asked = r;
        return answer;
    });
    QString buffer = QStringLiteral("A");
    EXPECT_EQ(ShowNameEntry(owner_.get(), buffer, 8, "${save_as_scene}"), 1);
    EXPECT_EQ(asked.kind, QStringLiteral("NameMsgWnd"));
    // The title token ${save_as_scene} is expected to reach the responder already resolved.
    EXPECT_EQ(asked.title, QStringLiteral("Save Scene As"));
    EXPECT_EQ(buffer, QStringLiteral("Front st"));
    answer = {0, QStringLiteral("ignored")};
    EXPECT_EQ(ShowNameEntry(owner_.get(), buffer, 8), 0);
    EXPECT_EQ(buffer, QStringLiteral("Front st"));
}

// The window title is the dialog's title text, as the window list and the
// window manager show it, and follows SetTitle and the language.
TEST_F(DialogsTest, WindowTitleIsTheDialogsTitleText) {
    // The title is read inside the modal run, after the dialog has taken its texts.
    QString title;
    WhenOpen<CMsgWnd>([&](CMsgWnd* d) {
        title = d->windowTitle();
        Click(d, "confirm_btn");
    });
    ShowMessage(owner_.get(), "${device_reboot}");
    EXPECT_EQ(title, QStringLiteral("Tips"));

    WhenOpen<CNameMsgWnd>([&](CNameMsgWnd* d) {
        title = d->windowTitle();
        Click(d, "cancel_btn");
    });
    QString buffer;
    ShowNameEntry(owner_.get(), buffer, 8, "${save_as_scene}");
    EXPECT_EQ(title, QStringLiteral("Save Scene As"));

    CMsgWnd msg;
    // After a language switch, the window title follows without another SetTitle call, so the
    // token is kept and resolved again.
    msg.SetTitle("${save_as_scene}");
    ui::setLanguage(ui::kLanguageChinese);
    EXPECT_EQ(msg.windowTitle(), QString::fromUtf8("场景另存为"));
    msg.SetTitle("");  // keeps the title
    EXPECT_EQ(msg.windowTitle(), QString::fromUtf8("场景另存为"));
}

// Keys sent where the user's focus is, once the run has begun.
void PressWhenOpen(ui::Window* d, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Falls back to the window itself when nothing inside has focus, so the key still reaches the
    // dialog.
    QWidget* target = d->focusWidget() != nullptr ? d->focusWidget() : d;
    QTest::keyClick(target, key, modifiers);
}

// Each row gives a dialog kind, a key and the expected code, where -1 means the dialog must stay
// open. For those rows the lambda closes the dialog with kCloseThird itself, and that value
// becomes the expected return.
TEST_F(DialogsTest, EnterConfirmsAndEscapeCancelsEveryDialog) {
    enum Kind { Message, TwoButtons, TwoChoiceFirst, TwoChoiceSecond, TwoChoiceNone, Name, About };
    const struct {
        const char* what;
        Kind kind;
        Qt::Key key;
        int code;  // -1: stays open
    } cases[] = {
        {"message: Return", Message, Qt::Key_Return, 1},
        {"message: keypad Enter", Message, Qt::Key_Enter, 1},
        {"message: Escape", Message, Qt::Key_Escape, 0},
        {"two buttons: Return", TwoButtons, Qt::Key_Return, 1},
        {"two buttons: Escape", TwoButtons, Qt::Key_Escape, 0},
        {"two-choice, first chosen: Return", TwoChoiceFirst, Qt::Key_Return, 1},
        {"two-choice, second chosen: Return", TwoChoiceSecond, Qt::Key_Return, 2},
        {"two-choice, none chosen: Return asks on", TwoChoiceNone, Qt::Key_Return, -1},
        {"two-choice: Escape", TwoChoiceFirst, Qt::Key_Escape, 0},
        {"name entry: Escape", Name, Qt::Key_Escape, 0},
        {"about: Return", About, Qt::Key_Return, 1},
        {"about: Escape", About, Qt::Key_Escape, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool stayed = false;
        auto press = [&](ui::Window* d) {
            // For the two-choice rows, an option is picked before the key is sent.
            if (c.kind == TwoChoiceFirst) d->find<QAbstractButton>("check_box_0")->click();
            if (c.kind == TwoChoiceSecond) d->find<QAbstractButton>("check_box_1")->click();
            // Key_Enter is the keypad key, so it is sent with KeypadModifier, as a real keypad
            // press would be.
            PressWhenOpen(d, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QCoreApplication::processEvents();
            // A dialog still in its run after the key is closed with kCloseThird, so the Show call
            // returns and the loop can go on.
            stayed = d->inModalRun();
            if (stayed) d->closeWith(ui::kCloseThird);
        };
        // -2 matches no expected code, so a kind that the switch missed fails.
        int code = -2;
        QString buffer = QStringLiteral("Keep");
        switch (c.kind) {
            case Message:
                WhenOpen<CMsgWnd>(press);
                code = ShowMessage(owner_.get(), "${device_reboot}");
                break;
            case TwoButtons:
                WhenOpen<CMsgWnd>(press);
                code = ShowMessageButtons(owner_.get(), "${tips}", "${device_reboot}",
                                          MsgButtons{"${save}", "${exit}", "", 2});
                break;
            case TwoChoiceFirst:
            case TwoChoiceSecond:
            case TwoChoiceNone:
                WhenOpen<CMsgCheckBoxWnd>(press);
                code = ShowTwoChoice(owner_.get(), "${tips}", "${link_tips}", "A", "B");
                break;
            case Name:
                WhenOpen<CNameMsgWnd>([&](CNameMsgWnd* d) {
                    // Text is typed but then Escape is pressed, so the buffer must still read
                    // "Keep" afterwards.
                    d->edit()->setText(QStringLiteral("Typed"));
                    press(d);
                });
                code = ShowNameEntry(owner_.get(), buffer, 8);
                EXPECT_EQ(buffer, QStringLiteral("Keep"));
                break;
            case About:
                WhenOpen<CAboutWnd>(press);
                code = ShowAbout(owner_.get(), AboutVersion{});
                break;
        }
        // stayed must be true only for the rows marked -1.
        EXPECT_EQ(stayed, c.code == -1);
        EXPECT_EQ(code, c.code == -1 ? ui::kCloseThird : c.code);
    }
}

// The name field's own Enter confirms once: the window's Enter does not
// confirm a second time behind it. Enter on a button the user moved to is
// that button's.
TEST_F(DialogsTest, NameEntryConfirmsOnceAndEnterOnAButtonIsThatButtons) {
    // Counts both the confirm button's clicked signal and the field's returnPressed, as connected
    // here inside the run. The test expects Return in the field to return 1 with the new name
    // while neither counter moves.
    int confirms = 0;
    QString buffer = QStringLiteral("Old");
    WhenOpen<CNameMsgWnd>([&](CNameMsgWnd* d) {
        QObject::connect(d->find<QAbstractButton>(QStringLiteral("confirm_btn")),
                         &QAbstractButton::clicked, [&] { ++confirms; });
        QObject::connect(d->edit(), &QLineEdit::returnPressed, [&] { ++confirms; });
        d->edit()->setText(QStringLiteral("New"));
        ASSERT_EQ(d->focusWidget(), d->edit());
        QTest::keyClick(d->edit(), Qt::Key_Return);
    });
    EXPECT_EQ(ShowNameEntry(owner_.get(), buffer, 8), 1);
    EXPECT_EQ(buffer, QStringLiteral("New"));
    EXPECT_EQ(confirms, 0) << "the field's Enter is the only confirmation";

    buffer = QStringLiteral("Old");
    WhenOpen<CNameMsgWnd>([&](CNameMsgWnd* d) {
        d->edit()->setText(QStringLiteral("New"));
        auto* cancel = d->find<QAbstractButton>(QStringLiteral("cancel_btn"));
        // Moves the focus to cancel with the tab reason, as a user would. Return there then acts
        // as cancel, giving 0 and leaving the buffer at "Old".
        cancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cancel, Qt::Key_Return);
    });
    EXPECT_EQ(ShowNameEntry(owner_.get(), buffer, 8), 0);
    EXPECT_EQ(buffer, QStringLiteral("Old"));
}

// Capacity counts UTF-16 units, and a two-unit character that would end past the limit is dropped
// whole. Seven units plus the pair make 9 and give 7, six plus the pair make exactly 8 and are
// kept, and capacity 0 gives an empty string.
TEST(CutToCapacity, NeverSplitsACharacter) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5");  // two code units
    EXPECT_EQ(CutToCapacity(QStringLiteral("12345678"), 8), QStringLiteral("12345678"));
    EXPECT_EQ(CutToCapacity(QStringLiteral("123456789"), 8), QStringLiteral("12345678"));
    EXPECT_EQ(CutToCapacity(QStringLiteral("1234567") + emoji, 8), QStringLiteral("1234567"));
    EXPECT_EQ(CutToCapacity(QStringLiteral("123456") + emoji, 8), QStringLiteral("123456") + emoji);
    EXPECT_EQ(CutToCapacity(QStringLiteral("abc"), 0), QString());
}

// The main window's handling of WM_SHOW_LOADING / WM_HIDE_LOADING, through
// posted messages and the nested modal runs they cause.
TEST_F(DialogsTest, BusyWindowTwiceLeavesExactlyOneOpen) {
    // Two custom message ids, handled next to the busy messages, that mark the moment to check and
    // the end of the test.
    constexpr uint32_t kCheck = 5001, kDone = 5002;
    LoadingSlot slot;
    int visibleAtCheck = -1, leftOpen = -1;
    bool openAtCheck = false, done = false;
    std::vector<int> codes;
    // Each WM_SHOW_LOADING calls slot.Show, which blocks in a modal run, so the second show
    // arrives through the first run's loop and nests inside it. At kCheck exactly one busy window
    // is expected on screen, and the two hides must end both runs with code 1.
    owner_->setMessageHandler([&](uint32_t msg, uintptr_t, intptr_t, std::unique_ptr<Record>) {
        if (msg == WM_SHOW_LOADING) codes.push_back(slot.Show(owner_.get()));
        if (msg == WM_HIDE_LOADING) slot.Hide();
        if (msg == kCheck) {
            visibleAtCheck = CountVisible<CLoadingWnd>();
            openAtCheck = slot.IsOpen();
        }
        if (msg == kDone) {
            // Whatever is still open is a fault; closing it unwinds the runs.
            leftOpen = CountVisible<CLoadingWnd>();
            while (auto* open = OpenDialog<CLoadingWnd>()) open->closeWith(ui::kCloseCancel);
            done = true;
        }
    });
    // All six messages are posted up front, in order, and the nested modal loops deliver them one
    // at a time.
    for (uint32_t msg : {uint32_t(WM_SHOW_LOADING), uint32_t(WM_SHOW_LOADING), kCheck,
                         uint32_t(WM_HIDE_LOADING), uint32_t(WM_HIDE_LOADING), kDone})
        ui::post(owner_.get(), msg, 0, 0);
    // Pumps events in 20 ms slices for at most 200 rounds, so a hang ends as a failed assertion
    // instead of blocking the test.
    for (int i = 0; i < 200 && !done; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(done);
    EXPECT_EQ(visibleAtCheck, 1);
    EXPECT_EQ(leftOpen, 0);
    EXPECT_TRUE(openAtCheck);
    EXPECT_EQ(codes, (std::vector<int>{1, 1}));  // both closed by the slot
    EXPECT_FALSE(slot.IsOpen());
    EXPECT_EQ(CountVisible<CLoadingWnd>(), 0);
}

// Gives the focus to closebtn, where an activated window's focus would land. Escape, Return and
// Enter sent there must not close the window; only slot.Hide ends the run, with 1.
TEST_F(DialogsTest, BusyWindowIgnoresEscapeAndEnter) {
    LoadingSlot slot;
    bool stayed = false;
    WhenOpen<CLoadingWnd>([&](CLoadingWnd* d) {
        // Where an activated window's focus lands: its only control.
        d->find(QStringLiteral("closebtn"))->setFocus(Qt::ActiveWindowFocusReason);
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) PressWhenOpen(d, key);
        QCoreApplication::processEvents();
        stayed = d->inModalRun() && d->isVisible();
        slot.Hide();
    });
    EXPECT_EQ(slot.Show(owner_.get()), 1);  // closed by the slot, not by a key
    EXPECT_TRUE(stayed);
}

// While the run lasts, Current() is the open window. closebtn closes it with 0, and afterwards the
// slot reports nothing open.
TEST_F(DialogsTest, BusyWindowClosesWithTheStandardButtons) {
    LoadingSlot slot;
    WhenOpen<CLoadingWnd>([&](CLoadingWnd* d) {
        EXPECT_EQ(slot.Current(), d);
        Click(d, "closebtn");
    });
    EXPECT_EQ(slot.Show(owner_.get()), 0);
    EXPECT_FALSE(slot.IsOpen());
    slot.Hide();  // without a busy window: nothing
}

// Told how far the work has got, the ring stops running round and shows the
// share, the text counts; a new message runs the ring again.
TEST_F(DialogsTest, BusyWindowCountsAndGoesBackToRunningRound) {
    LoadingSlot slot;
    slot.SetProgress(1, 2);  // without a busy window: nothing
    WhenOpen<CLoadingWnd>([&](CLoadingWnd* d) {
        auto* ring = d->find<ui::CCircleProgressUI>(QStringLiteral("loading_progress"));
        auto* label = d->find<QLabel>(QStringLiteral("MessageText"));
        ASSERT_NE(ring, nullptr);
        // 37 of 111 is about 33.3 percent, and the ring is expected to show 33 with its text on.
        slot.SetProgress(37, 111);
        QTest::qWait(120);  // the spin timer's period, three times over
        EXPECT_EQ(ring->value(), 33);
        EXPECT_TRUE(ring->showText());
        // The label shows the base text, then a newline, then the done and total counts.
        EXPECT_EQ(label->text(), QStringLiteral("Please wait...\n37 / 111"));
        // A new message replaces the label with the resolved text and turns the ring's text off.
        // Its value must then change again within the next 120 ms.
        slot.SetMessage(QStringLiteral("${profile_storing}"));
        EXPECT_EQ(label->text(), ui::resolve(QStringLiteral("${profile_storing}")));
        EXPECT_FALSE(ring->showText());
        const int before = ring->value();
        QTest::qWait(120);
        EXPECT_NE(ring->value(), before) << "running round again";
        slot.Hide();
    });
    slot.Show(owner_.get());
}

// Registered below as the https handler, so QDesktopServices delivers each opened URL to the open
// slot instead of launching a browser. Q_OBJECT needs moc, which is why the generated moc file is
// included at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(DialogsTest, AboutWindowShowsTheVersions) {
    {
        // With no values read from the unit, the firmware label ends in a space and shows no
        // version.
        CAboutWnd d(AboutVersion{});  // no unit read
        EXPECT_EQ(LabelText(&d, "fw_version"), QStringLiteral("VELDORAN-6.8 "));
        EXPECT_EQ(LabelText(&d, "soft_version"), QStringLiteral("Software version v6.8.7"));
        EXPECT_EQ(LabelText(&d, "inner_fw_version"), QStringLiteral("Built-in firmware v1.20"));
        // The company title is hidden, while both firmware labels stay visible.
        EXPECT_TRUE(d.find(QStringLiteral("company_title"))->isHidden());
        EXPECT_FALSE(d.find(QStringLiteral("fw_version"))->isHidden());
        EXPECT_FALSE(d.find(QStringLiteral("inner_fw_version"))->isHidden());
    }
    ui::setLanguage(ui::kLanguageChinese);
    CAboutWnd d(AboutVersion{89, 1, 21});
    // With the values {89, 1, 21}, the label ends in v1.21, and the fixed texts come out in
    // Chinese.
    EXPECT_EQ(LabelText(&d, "fw_version"), QStringLiteral("VELDORAN-6.8 版本 v1.21"));
    EXPECT_EQ(LabelText(&d, "soft_version"), QStringLiteral("软件版本 v6.8.7"));
    EXPECT_EQ(LabelText(&d, "inner_fw_version"), QStringLiteral("内置固件 v1.20"));
}

TEST_F(DialogsTest, AboutWebButtonOpensTheLayoutsAddress) {
    UrlCatcher catcher;
    // Sends https opens to catcher.open for the rest of this test; the handler is removed once the
    // dialog has returned.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    WhenOpen<CAboutWnd>([&](CAboutWnd* d) {
        Click(d, "web_btn");
        EXPECT_TRUE(d->inModalRun());  // the link leaves the window open
        Click(d, "confirm_btn");
    });
    // The confirm button ends the run with 1, after the web button has opened exactly one https
    // address.
    EXPECT_EQ(ShowAbout(owner_.get(), AboutVersion{89, 1, 20}), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_TRUE(catcher.opened[0].isValid());
    EXPECT_EQ(catcher.opened[0].scheme(), QStringLiteral("https"));
}

// Profile workers show their results from their own thread.
TEST_F(DialogsTest, WorkerMessagesRunOnTheWindowThread) {
    // Records which thread runs the responder. Although ShowMessage is called from the worker, the
    // call must be served on the application's thread.
    QThread* askedOn = nullptr;
    ui::setResponder([&](const ui::ModalRequest&) -> std::optional<ui::ModalAnswer> {
        askedOn = QThread::currentThread();
        return ui::ModalAnswer{ui::kCloseConfirm, {}};
    });
    // Atomic because the worker writes it while this thread polls it; -1 means no answer yet.
    std::atomic<int> code{-1};
    std::thread worker([&] { code = ShowMessage(owner_.get(), "${profile_save_ok}"); });
    // The worker waits for this thread, so keep serving events until it has its
    // answer; processEvents returns at once when nothing is queued yet.
    while (code.load() < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // By now code is set, so the worker has finished its call and joins at once.
    worker.join();
    EXPECT_EQ(code.load(), 1);
    EXPECT_EQ(askedOn, qApp->thread());
}

TEST_F(DialogsTest, OpenMessageBoxesCloseOnRequest) {
    int closed = -1;
    // Called inside the run, CloseOpenMessageBoxes reports one box closed, and the closed box
    // makes ShowMessage return 0. A second call with nothing open returns 0.
    WhenOpen<CMsgWnd>([&](CMsgWnd*) { closed = CloseOpenMessageBoxes(); });
    EXPECT_EQ(ShowMessage(owner_.get(), "${device_plugout}"), 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(CloseOpenMessageBoxes(), 0);
}

}  // namespace

#include "dialogs_test.moc"
