#include "panels/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "base/identity.h"
#include "base/log.h"
#include "ui/controls.h"
#include "ui/language.h"
#include "ui/thread.h"

namespace {

// A dialog lives on the heap for one run: the owner becomes its parent while
// it runs, so an owner destroyed during the run takes the dialog with it.
template <class W>
int RunOnce(W* wnd, QWidget* owner) {
    QPointer<W> guard(wnd);
    const int code = wnd->runModal(owner);
    delete guard.data();
    return code;
}

// Windows live on the window thread; a worker that shows a message waits
// there for its answer. Cancel when the window thread is gone.
template <class F>
int OnWindowThread(F show) {
    int code = ui::kCloseCancel;
    ui::runOnWindowThread([&] { code = show(); });
    return code;
}

}  // namespace

// --- common behaviour -------------------------------------------------------------

CDialogWnd::CDialogWnd(const QString& className, const QString& layout) : ui::Window(className) {
    if (!loadLayout(layout))
        LogPrint("%s: layout %s missing\n", className.toUtf8().constData(),
                 layout.toUtf8().constData());
    // The window is titled as the dialog is, not with the layout root's name.
    if (!titleFromLabel(QStringLiteral("MessageTitle")))
        titleFromLabel(QStringLiteral("MessageText"));
}

void CDialogWnd::SetTitle(const QString& title) {
    if (title.isEmpty()) return;
    if (auto* label = find<QLabel>(QStringLiteral("MessageTitle"))) {
        ui::setText(label, title);
        titleFromLabel(QStringLiteral("MessageTitle"));
    }
}

void CDialogWnd::SetText(const QString& text) {
    if (text.isEmpty()) return;
    if (auto* label = find<QLabel>(QStringLiteral("MessageText"))) ui::setText(label, text);
}

void CDialogWnd::setCaption(const char* buttonName, const QString& caption) {
    if (caption.isEmpty()) return;
    if (auto* button = find<QAbstractButton>(QLatin1String(buttonName)))
        ui::setText(button, caption);
}

void CDialogWnd::onNotify(const ui::Notify& n) {
    if (!n.is(ui::nt::kClick)) return;
    if (handleStandardClick(n)) return;
    if (n.name == QLatin1String("maxbtn")) {
        showMaximized();
    } else if (n.name == QLatin1String("restorebtn")) {
        showNormal();
    }
}

// --- message box -----------------------------------------------------------------------

CMsgWnd::CMsgWnd() : CDialogWnd(QStringLiteral("MsgWnd"), QStringLiteral("XML_MSG")) {}

void CMsgWnd::SetButtons(const MsgButtons& buttons) {
    setCaption("confirm_btn", buttons.confirm);
    if (auto* cancel = find<QAbstractButton>(QStringLiteral("cancel_btn"))) {
        if (buttons.count < 2) {
            cancel->hide();
        } else {
            setCaption("cancel_btn", buttons.cancel);
            cancel->show();
        }
    }
    if (buttons.count >= 3) {
        if (auto* third = find<QAbstractButton>(QStringLiteral("third_btn"))) {
            setCaption("third_btn", buttons.third);
            third->show();
        }
    }
}

// --- two-choice message ------------------------------------------------------------------

CMsgCheckBoxWnd::CMsgCheckBoxWnd()
    : CDialogWnd(QStringLiteral("MsgCheckBoxWnd"), QStringLiteral("XML_CHECKBOX_MSG")) {}

void CMsgCheckBoxWnd::SetOptions(const QString& first, const QString& second) {
    if (first.isEmpty() || second.isEmpty()) return;
    setCaption("check_box_0", first);
    setCaption("check_box_1", second);
}

void CMsgCheckBoxWnd::onNotify(const ui::Notify& n) {
    if (n.is(ui::nt::kClick) && n.name == QLatin1String("confirm_btn")) {
        const auto* first = find<QAbstractButton>(QStringLiteral("check_box_0"));
        const auto* second = find<QAbstractButton>(QStringLiteral("check_box_1"));
        if (first != nullptr && first->isChecked()) {
            closeWith(ui::kCloseConfirm);
        } else if (second != nullptr && second->isChecked()) {
            closeWith(ui::kCloseThird);
        }
        // Neither option chosen: the question stays open.
        return;
    }
    CDialogWnd::onNotify(n);
}

// --- name entry ---------------------------------------------------------------------------

QString CutToCapacity(const QString& text, int capacity) {
    if (capacity <= 0) return {};
    if (text.size() <= capacity) return text;
    qsizetype n = capacity;
    // Half a surrogate pair would be a broken character in the stored name.
    if (text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

CNameMsgWnd::CNameMsgWnd(QString* buffer, int capacity)
    : CDialogWnd(QStringLiteral("NameMsgWnd"), QStringLiteral("XML_MSG_NAME")),
      buffer_(buffer),
      capacity_(capacity) {
    edit_ = find<QLineEdit>(QStringLiteral("name_edt"));
    if (edit_ != nullptr) {
        if (buffer_ != nullptr) edit_->setText(*buffer_);
        edit_->setFocus();
    }
}

void CNameMsgWnd::SetConfirmCaption(const QString& caption) {
    setCaption("confirm_btn", caption);
}

void CNameMsgWnd::SetCancelCaption(const QString& caption) {
    setCaption("cancel_btn", caption);
}

void CNameMsgWnd::store(const QString& text) {
    if (buffer_ != nullptr) *buffer_ = CutToCapacity(text, capacity_);
}

void CNameMsgWnd::onNotify(const ui::Notify& n) {
    const bool confirm = (n.is(ui::nt::kReturn) && n.name == QLatin1String("name_edt")) ||
                         (n.is(ui::nt::kClick) && n.name == QLatin1String("confirm_btn"));
    if (confirm) {
        store(edit_ != nullptr ? edit_->text() : QString());
        closeWith(ui::kCloseConfirm);
        return;
    }
    CDialogWnd::onNotify(n);
}

void CNameMsgWnd::onResponderAnswer(const ui::ModalAnswer& answer) {
    if (answer.code == ui::kCloseConfirm) store(answer.text);
}

void CNameMsgWnd::keyPressEvent(QKeyEvent* event) {
    // Typing anywhere in the window goes to the name. Enter and Escape stay
    // where they are: Enter on a button the user moved to clicks that button.
    const int key = event->key();
    const bool dialogKey = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
    if (edit_ != nullptr && !dialogKey) edit_->setFocus();
    CDialogWnd::keyPressEvent(event);
}

void CNameMsgWnd::showEvent(QShowEvent* event) {
    CDialogWnd::showEvent(event);
    if (edit_ != nullptr) {
        edit_->setFocus();
        edit_->selectAll();
    }
}

// --- busy window --------------------------------------------------------------------------

CLoadingWnd::CLoadingWnd()
    : CDialogWnd(QStringLiteral("LoadingWnd"), QStringLiteral("XML_LOADING")) {
    // The busy window stands for work under way: Escape does not end it.
    setEscapeCloses(false);
}

void CLoadingWnd::showEvent(QShowEvent* event) {
    CDialogWnd::showEvent(event);
    if (spinTimer_ == 0) spinTimer_ = startTimer(40);
}

void CLoadingWnd::hideEvent(QHideEvent* event) {
    if (spinTimer_ != 0) killTimer(spinTimer_);
    spinTimer_ = 0;
    CDialogWnd::hideEvent(event);
}

void CLoadingWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() != spinTimer_) {
        CDialogWnd::timerEvent(event);
        return;
    }
    // Without a count the ring runs round: it shows activity, not a share.
    if (total_ > 0) return;
    if (auto* ring = find<ui::CCircleProgressUI>(QStringLiteral("loading_progress")))
        ring->setValue(ring->value() >= ring->maximum() ? ring->minimum() : ring->value() + 2);
}

void CLoadingWnd::SetProgress(int done, int total) {
    total_ = std::max(total, 0);
    done_ = std::clamp(done, 0, total_);
    ShowProgress();
}

void CLoadingWnd::SetMessage(const QString& text) {
    message_ = text;
    total_ = done_ = 0;
    ShowProgress();
}

void CLoadingWnd::ShowProgress() {
    auto* ring = find<ui::CCircleProgressUI>(QStringLiteral("loading_progress"));
    if (total_ <= 0) {
        if (ring != nullptr) ring->setShowText(false);
        SetText(message_);
        return;
    }
    if (ring != nullptr) {
        ring->setMinimum(0);
        ring->setMaximum(100);
        ring->setValue(int(qint64(done_) * 100 / total_));
        ring->setShowText(true);
    }
    SetText(QStringLiteral("%1\n%2 / %3").arg(message_).arg(done_).arg(total_));
}

LoadingSlot::~LoadingSlot() {
    Hide();
}

int LoadingSlot::Show(QWidget* owner) {
    Hide();
    auto* wnd = new CLoadingWnd();
    current_ = wnd;
    QPointer<CLoadingWnd> guard(wnd);
    const int code = wnd->runModal(owner);
    if (current_ == wnd) current_ = nullptr;
    delete guard.data();
    return code;
}

void LoadingSlot::Hide() {
    CLoadingWnd* wnd = current_;
    current_ = nullptr;
    if (wnd != nullptr) wnd->closeWith(ui::kCloseConfirm);
}

void LoadingSlot::SetProgress(int done, int total) {
    if (current_ != nullptr) current_->SetProgress(done, total);
}

void LoadingSlot::SetMessage(const QString& text) {
    if (current_ != nullptr) current_->SetMessage(text);
}

// --- about window ---------------------------------------------------------------------------

QString FormatFwVersion(const AboutVersion& version) {
    const QByteArray model = QByteArray(kModelName) + ' ';
    if (version.model == -1) return QString::fromUtf8(model);
    return QString::asprintf("%s%s v%d.%d", model.constData(),
                             ui::text(QStringLiteral("version")).toUtf8().constData(),
                             version.mainVersion, version.slaveVersion);
}

QString FormatSoftVersion() {
    return QString::asprintf("%s %s", ui::text(QStringLiteral("soft_version")).toUtf8().constData(),
                             kSoftwareVersion);
}

QString FormatInnerFwVersion() {
    return QString::asprintf("%s v%d.%d",
                             ui::text(QStringLiteral("inner_fw_version")).toUtf8().constData(),
                             kInnerFwMain, kInnerFwSub);
}

CAboutWnd::CAboutWnd(const AboutVersion& version)
    : CDialogWnd(QStringLiteral("AboutWnd"), QStringLiteral("XML_ABOUT")), version_(version) {
    if (auto* company = find(QStringLiteral("company_title"))) company->hide();
    UpdateTexts();
}

void CAboutWnd::UpdateTexts() {
    if (auto* fw = find<QLabel>(QStringLiteral("fw_version"))) {
        ui::setText(fw, FormatFwVersion(version_));
        fw->show();
    }
    if (auto* soft = find<QLabel>(QStringLiteral("soft_version")))
        ui::setText(soft, FormatSoftVersion());
    if (auto* inner = find<QLabel>(QStringLiteral("inner_fw_version"))) {
        ui::setText(inner, FormatInnerFwVersion());
        inner->show();
    }
}

QString CAboutWnd::WebAddress() const {
    const QWidget* web = find(QStringLiteral("web_btn"));
    return web != nullptr ? web->property("url").toString() : QString();
}

void CAboutWnd::onNotify(const ui::Notify& n) {
    if (n.is(ui::nt::kClick) && n.name == QLatin1String("web_btn")) {
        const QString address = WebAddress();
        if (!address.isEmpty() && !QDesktopServices::openUrl(QUrl(address)))
            LogPrint("CAboutWnd: cannot open %s\n", address.toUtf8().constData());
        return;
    }
    CDialogWnd::onNotify(n);
}

// --- convenience calls ----------------------------------------------------------------------

int ShowMessage(QWidget* owner, const QString& text, const QString& title) {
    MsgButtons buttons;
    buttons.count = 1;
    return ShowMessageButtons(owner, title, text, buttons);
}

int ShowMessageButtons(QWidget* owner, const QString& title, const QString& text,
                       const MsgButtons& buttons) {
    return OnWindowThread([&] {
        auto* wnd = new CMsgWnd();
        wnd->SetTitle(title);
        wnd->SetText(text);
        wnd->SetButtons(buttons);
        return RunOnce(wnd, owner);
    });
}

int ShowMessageLayout(QWidget* owner, const QString& title, const QString& text) {
    return OnWindowThread([&] {
        auto* wnd = new CMsgWnd();
        wnd->SetTitle(title);
        wnd->SetText(text);
        return RunOnce(wnd, owner);
    });
}

int ShowTwoChoice(QWidget* owner, const QString& title, const QString& text, const QString& first,
                  const QString& second) {
    return OnWindowThread([&] {
        auto* wnd = new CMsgCheckBoxWnd();
        wnd->SetTitle(title);
        wnd->SetText(text);
        wnd->SetOptions(first, second);
        return RunOnce(wnd, owner);
    });
}

int ShowNameEntry(QWidget* owner, QString& buffer, int capacity, const QString& title,
                  const QString& text, const QString& confirm, const QString& cancel) {
    return OnWindowThread([&] {
        auto* wnd = new CNameMsgWnd(&buffer, capacity);
        wnd->SetTitle(title);
        wnd->SetText(text);
        wnd->SetConfirmCaption(confirm);
        wnd->SetCancelCaption(cancel);
        return RunOnce(wnd, owner);
    });
}

int ShowAbout(QWidget* owner, const AboutVersion& version) {
    return OnWindowThread([&] { return RunOnce(new CAboutWnd(version), owner); });
}

int CloseOpenMessageBoxes() {
    int closed = 0;
    if (QThread::currentThread() != qApp->thread()) {
        ui::runOnWindowThread([&] { closed = CloseOpenMessageBoxes(); });
        return closed;
    }
    for (QWidget* w : QApplication::allWidgets()) {
        auto* msg = qobject_cast<CMsgWnd*>(w);
        if (msg != nullptr && msg->inModalRun()) {
            msg->closeWith(ui::kCloseCancel);
            ++closed;
        }
    }
    return closed;
}
