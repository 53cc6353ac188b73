#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "device/sink.h"
#include "ui/modal.h"
#include "ui/notify.h"

class QAbstractButton;
class QEventLoop;

namespace ui {

class PopupMenu;

// A window of the program: its content built from a skin layout, its
// controls found by name, one handler for all their notifications, one for
// posted messages, timers keyed by number, modal runs with close codes and
// popup menus. Subclasses override the on...() operations; simple windows and
// tests set the handler functions instead.
class Window : public QWidget {
    Q_OBJECT
  public:
    using NotifyHandler = std::function<void(const Notify&)>;
    using MessageHandler = std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                                              std::unique_ptr<Record> record)>;
    using TimerHandler = std::function<void(int id)>;

    // kind: the window class name ("MainWnd", "MsgWnd"), which the responder
    // sees and which names the window object.
    explicit Window(const QString& kind, QWidget* parent = nullptr);
    ~Window() override;

    const QString& kind() const { return kind_; }

    // The window that holds a control (the control itself when it is one).
    static Window* owning(QWidget* control);

    // --- content -----------------------------------------------------------
    // Builds the content from a skin layout (index name or path), replacing
    // the previous content; false (and a log line) when it cannot be built.
    bool loadLayout(const QString& nameOrPath);
    bool loadLayoutBytes(const QByteArray& uiXml);
    QWidget* content() const { return content_; }
    // Builds a sub-layout into a container (appended to its layout when it
    // has one), with "%d" in names replaced by the indices and the first
    // index as user data; its controls notify this window.
    QWidget* instantiate(const QString& nameOrPath, QWidget* container,
                         const std::vector<int>& indices);
    QWidget* instantiateBytes(const QByteArray& uiXml, QWidget* container,
                              const std::vector<int>& indices);

    // A control by name, of the asked type (null when absent or of another
    // type).
    template <class T = QWidget>
    T* find(const QString& name) const {
        return findChild<T*>(name);
    }
    // A member of a family: find<QLineEdit>("eq_freq_", 3) is "eq_freq_3".
    template <class T = QWidget>
    T* find(const char* prefix, int index) const {
        return findChild<T*>(QLatin1String(prefix) + QString::number(index));
    }

    // --- notifications ------------------------------------------------------
    void setNotifyHandler(NotifyHandler handler) { notifyHandler_ = std::move(handler); }
    // Delivers a notification to this window's handler, synchronously.
    void notify(const Notify& n) { onNotify(n); }
    // The common buttons of modal windows: "closebtn" and "cancel_btn" close
    // with 0, "confirm_btn" with 1, "third_btn" with 2, "minbtn" minimises.
    // True when the click was one of them.
    bool handleStandardClick(const Notify& n);

    // --- messages -------------------------------------------------------------
    void setMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }

    // --- timers, keyed by the program's timer numbers --------------------------
    void setTimerHandler(TimerHandler handler) { timerHandler_ = std::move(handler); }
    // Starts (or restarts with the new period) timer `id`.
    void startWindowTimer(int id, int periodMs);
    void stopWindowTimer(int id);
    bool windowTimerActive(int id) const { return timers_.contains(id); }

    // --- modal runs -------------------------------------------------------------
    // Shows the window modally over its owner (a pop-up tool window centred
    // on it) and returns the close code. The responder is asked first; when
    // it answers, the window is not shown and answerText() holds its text.
    int runModal(QWidget* owner);
    bool inModalRun() const { return loop_ != nullptr; }
    // Closes the window with a code: ends a modal run, else hides it.
    void closeWith(int code);
    int closeCode() const { return closeCode_; }
    const QString& answerText() const { return answerText_; }

    // Keys of a modal run, as in every desktop dialog:
    //   Escape        closes with kCloseCancel (unless switched off here, as
    //                 the busy window does)
    //   Enter/Return  clicks the focused push button (not "closebtn"), else
    //                 "confirm_btn" when it is shown and enabled (the click is
    //                 the user's: it notifies, and the window's handler decides)
    // A control that takes the key itself (an edit field's Enter raises
    // "return") keeps it. The run starts with the focus on "confirm_btn"
    // unless the window put it elsewhere (not on "closebtn").
    void setEscapeCloses(bool closes) { escapeCloses_ = closes; }
    bool escapeCloses() const { return escapeCloses_; }
    // The button Enter clicks now; null when Enter does nothing.
    QAbstractButton* enterButton() const;

    // Makes the window's title the text of one of its labels, kept in its
    // written form ("${tips}") so that a language switch re-resolves it.
    // False when there is no such label.
    bool titleFromLabel(const QString& labelName);

    // --- popup menus --------------------------------------------------------------
    // Builds a menu owned by this window from a skin layout; it replaces (and
    // destroys) the previous one. Null when the layout cannot be built.
    PopupMenu* createMenu(const QString& nameOrPath);
    PopupMenu* createMenuBytes(const QByteArray& uiXml);
    PopupMenu* menu() const { return menu_.get(); }

    // --- device targets ---------------------------------------------------------
    // This window receives the device layer's messages for a target while it
    // lives.
    void bindTarget(Target target);

  protected:
    virtual void onNotify(const Notify& n);
    virtual void onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                           std::unique_ptr<Record> record);
    virtual void onTimer(int id);
    // What the responder is told: by default the texts of the labels
    // "MessageTitle" and "MessageText", else the window title.
    virtual QString modalTitle() const;
    virtual QString modalText() const;
    // A responder answered a modal run instead of the user.
    virtual void onResponderAnswer(const ModalAnswer& answer);

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QString kind_;
    QWidget* content_ = nullptr;
    NotifyHandler notifyHandler_;
    MessageHandler messageHandler_;
    TimerHandler timerHandler_;
    QHash<int, int> timers_;  // program timer number -> Qt timer id
    QEventLoop* loop_ = nullptr;
    int* loopCode_ = nullptr;
    int closeCode_ = kCloseCancel;
    QString answerText_;
    bool escapeCloses_ = true;
    std::unique_ptr<PopupMenu> menu_;
};

}  // namespace ui
