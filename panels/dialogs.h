#pragma once

#include <QString>
#include <memory>

#include "ui/window.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The shared modal dialogs: message box, two-choice message, name entry, busy
// window and about window. Each is built from its skin layout and run with
// runModal(owner): a pop-up tool window centred on its owner that returns its
// close code (ui::kCloseCancel 0 for close or cancel, ui::kCloseConfirm 1,
// ui::kCloseThird 2). Enter clicks the confirm button (or the push button the
// user moved the focus to), Escape closes with 0 (not the busy window).
//
// Texts and captions may be language keys ("${tips}"); an empty text leaves
// the label as the layout has it. A dialog's window title is its title text:
// the label "MessageTitle" (the busy window, which has none: "MessageText"),
// resolved in the current language and following SetTitle.

// Common base: class name and layout resource; the standard buttons
// ("closebtn"/"cancel_btn" 0, "confirm_btn" 1, "third_btn" 2) and the labels
// "MessageTitle" and "MessageText".
class CDialogWnd : public ui::Window {
    Q_OBJECT
  public:
    CDialogWnd(const QString& className, const QString& layout);

    void SetTitle(const QString& title);  // label "MessageTitle", and the window title
    void SetText(const QString& text);    // label "MessageText"

  protected:
    void onNotify(const ui::Notify& n) override;
    // Sets a button's caption unless it is empty.
    void setCaption(const char* buttonName, const QString& caption);
};

// Captions of a message box's buttons and how many are shown (1 to 3).
struct MsgButtons {
    QString confirm = QStringLiteral("${confirm}");
    QString cancel = QStringLiteral("${cancel}");
    QString third;
    int count = 1;
};

// Class name "MsgWnd", layout "XML_MSG".
class CMsgWnd : public CDialogWnd {
    Q_OBJECT
  public:
    CMsgWnd();
    // "confirm_btn" gets the first caption; with count < 2 "cancel_btn" is
    // hidden, else captioned; with count 3 "third_btn" is captioned and shown.
    void SetButtons(const MsgButtons& buttons);
};

// Class name "MsgCheckBoxWnd", layout "XML_CHECKBOX_MSG". Confirm closes with
// 1 when "check_box_0" is selected, else 2 when "check_box_1" is, else stays
// open; cancel and close give 0.
class CMsgCheckBoxWnd : public CDialogWnd {
    Q_OBJECT
  public:
    CMsgCheckBoxWnd();
    // Both texts non-empty: the two options get them.
    void SetOptions(const QString& first, const QString& second);

  protected:
    void onNotify(const ui::Notify& n) override;
};

// Class name "NameMsgWnd", layout "XML_MSG_NAME". The edit "name_edt" starts
// with the buffer's text and keeps the focus; Enter or confirm copies it back
// (cut to `capacity` UTF-16 code units, never inside a surrogate pair) and
// closes with 1; cancel/close 0, third 2. A cancelled entry leaves the buffer
// unchanged.
class CNameMsgWnd : public CDialogWnd {
    Q_OBJECT
  public:
    CNameMsgWnd(QString* buffer, int capacity);
    void SetConfirmCaption(const QString& caption);
    void SetCancelCaption(const QString& caption);
    QLineEdit* edit() const { return edit_; }

  protected:
    void onNotify(const ui::Notify& n) override;
    void onResponderAnswer(const ui::ModalAnswer& answer) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void store(const QString& text);
    QString* buffer_;
    int capacity_;
    QLineEdit* edit_ = nullptr;
};

// Text cut to at most `capacity` UTF-16 code units without splitting a
// surrogate pair.
QString CutToCapacity(const QString& text, int capacity);

// Class name "LoadingWnd", layout "XML_LOADING": the busy window with its
// "CircleProgress" ring "loading_progress"; only the standard buttons. Escape
// does not close it (the work it waits for goes on); its close button does.
// Until it is told how far the work has got, the ring runs round.
class CLoadingWnd : public CDialogWnd {
    Q_OBJECT
  public:
    CLoadingWnd();

    // `done` of `total` steps: the ring stops running round and shows the
    // share in percent, "MessageText" gets the line "done / total" below its
    // message. A total of 0 or less goes back to running round.
    void SetProgress(int done, int total);
    // The message above the count (a language key or a text); the ring runs
    // round again until the next SetProgress.
    void SetMessage(const QString& text);
    int progressDone() const { return done_; }
    int progressTotal() const { return total_; }

  protected:
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void ShowProgress();
    int spinTimer_ = 0;
    QString message_ = QStringLiteral("${loading}");
    int done_ = 0;
    int total_ = 0;  // 0: no count, the ring runs round
};

// The busy window a window keeps between WM_SHOW_LOADING and WM_HIDE_LOADING.
// Show() closes a busy window that is still open (code 1), then runs a new
// one modally over the owner and returns its close code when it closes; the
// owner's messages go on being handled inside that run, so a second Show()
// or a Hide() arrives while the first is still on the stack. Hide() closes
// the current one (code 1); without one it does nothing.
class LoadingSlot {
  public:
    LoadingSlot() = default;
    ~LoadingSlot();
    LoadingSlot(const LoadingSlot&) = delete;
    LoadingSlot& operator=(const LoadingSlot&) = delete;

    int Show(QWidget* owner);
    void Hide();
    // The current busy window's progress and message (CLoadingWnd); nothing
    // without one.
    void SetProgress(int done, int total);
    void SetMessage(const QString& text);
    bool IsOpen() const { return current_ != nullptr; }
    CLoadingWnd* Current() const { return current_; }

  private:
    CLoadingWnd* current_ = nullptr;
};

// Version record of the current scene as the about window reads it: the
// unit's model number (-1: no unit read) and its firmware main and sub
// version.
struct AboutVersion {
    int model = -1;
    int mainVersion = -1;
    int slaveVersion = -1;
};

// Class name "AboutWnd", layout "XML_ABOUT".
// "fw_version", "soft_version" and "inner_fw_version" show the versions;
// "company_title" is hidden; "web_btn" opens the address in its layout
// property "url" with the desktop's default handler.
class CAboutWnd : public CDialogWnd {
    Q_OBJECT
  public:
    explicit CAboutWnd(const AboutVersion& version);
    // Re-formats the version labels (after a language switch, too).
    void UpdateTexts();
    QString WebAddress() const;

  protected:
    void onNotify(const ui::Notify& n) override;

  private:
    AboutVersion version_;
};

// The texts of the version labels, formatted from the current language.
QString FormatFwVersion(const AboutVersion& version);
QString FormatSoftVersion();
QString FormatInnerFwVersion();

// --- convenience calls ----------------------------------------------------------
// Callable from any thread: a worker's call runs the window on the window
// thread and waits for its close code (0 when the window thread has ended).

// Message box with title "${tips}" and the single button "${confirm}" (or
// the given title).
int ShowMessage(QWidget* owner, const QString& text,
                const QString& title = QStringLiteral("${tips}"));
// Message box with a button set.
int ShowMessageButtons(QWidget* owner, const QString& title, const QString& text,
                       const MsgButtons& buttons);
// Message box with the buttons and captions of its layout.
int ShowMessageLayout(QWidget* owner, const QString& title, const QString& text);
// Two-choice message: 0 cancelled, 1 first option, 2 second option.
int ShowTwoChoice(QWidget* owner, const QString& title, const QString& text, const QString& first,
                  const QString& second);
// Name entry over `buffer` (capacity in UTF-16 code units); empty captions
// and texts keep the layout's.
int ShowNameEntry(QWidget* owner, QString& buffer, int capacity, const QString& title = {},
                  const QString& text = {}, const QString& confirm = {},
                  const QString& cancel = {});
// About window with the current scene's version record.
int ShowAbout(QWidget* owner, const AboutVersion& version);

// Closes every open message box ("MsgWnd") of this process with code 0, as a
// device arrival or removal does; returns how many were closed.
int CloseOpenMessageBoxes();
