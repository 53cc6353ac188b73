#include "ui/window.h"

#include "base/handoff.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "base/log.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/loader.h"
#include "ui/menu.h"
#include "ui/post.h"
#include "ui/skin.h"

namespace ui {

Window::Window(const QString& kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setObjectName(kind);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    detail::registerWindow(this);
}

Window::~Window() {
    // Leave the registry first: from here on nothing can be posted to this
    // window, and Qt frees what is still queued for it.
    detail::unregisterWindow(this);
    if (loop_ != nullptr) loop_->exit(0);
    menu_.reset();
}

Window* Window::owning(QWidget* control) {
    for (QWidget* w = control; w != nullptr; w = w->parentWidget())
        if (auto* window = qobject_cast<Window*>(w)) return window;
    return nullptr;
}

bool Window::loadLayout(const QString& nameOrPath) {
    QByteArray bytes;
    if (!skinFile(nameOrPath, &bytes)) return false;
    return loadLayoutBytes(bytes);
}

bool Window::loadLayoutBytes(const QByteArray& uiXml) {
    QWidget* root = buildLayout(uiXml, this);
    if (root == nullptr) return false;
    delete content_;
    content_ = root;
    layout()->addWidget(root);
    // The layout's root gives the window its title and size.
    const QVariant titleKey = root->property("ui_key_windowTitle");
    ui::setWindowTitle(this, titleKey.isValid() ? titleKey.toString() : root->windowTitle());
    if (!root->size().isEmpty()) resize(root->size());
    hookControls(root);
    return true;
}

QWidget* Window::instantiate(const QString& nameOrPath, QWidget* container,
                             const std::vector<int>& indices) {
    QByteArray bytes;
    if (!skinFile(nameOrPath, &bytes)) return nullptr;
    return instantiateBytes(bytes, container, indices);
}

QWidget* Window::instantiateBytes(const QByteArray& uiXml, QWidget* container,
                                  const std::vector<int>& indices) {
    QWidget* parent = container != nullptr ? container : this;
    QWidget* root = buildLayout(uiXml, parent, indices);
    if (root == nullptr) return nullptr;
    if (parent->layout() != nullptr) parent->layout()->addWidget(root);
    root->show();
    hookControls(root);
    return root;
}

bool Window::handleStandardClick(const Notify& n) {
    if (!n.is(nt::kClick)) return false;
    if (n.name == QLatin1String("closebtn") || n.name == QLatin1String("cancel_btn")) {
        closeWith(kCloseCancel);
    } else if (n.name == QLatin1String("confirm_btn")) {
        closeWith(kCloseConfirm);
    } else if (n.name == QLatin1String("third_btn")) {
        closeWith(kCloseThird);
    } else if (n.name == QLatin1String("minbtn")) {
        showMinimized();
    } else {
        return false;
    }
    return true;
}

void Window::startWindowTimer(int id, int periodMs) {
    stopWindowTimer(id);
    const int qtId = startTimer(periodMs);
    if (qtId != 0) timers_.insert(id, qtId);
}

void Window::stopWindowTimer(int id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    killTimer(it.value());
    timers_.erase(it);
}

int Window::runModal(QWidget* owner) {
    if (loop_ != nullptr) {
        LogPrint("window %s: already running modally\n", kind_.toUtf8().constData());
        return kCloseCancel;
    }
    answerText_.clear();
    if (auto answer = askResponder({kind_, modalTitle(), modalText(), QString()})) {
        closeCode_ = answer->code;
        answerText_ = answer->text;
        onResponderAnswer(*answer);
        return answer->code;
    }
    QWidget* top = owner != nullptr ? owner->window() : nullptr;
    if (top != nullptr && top != this)
        setParent(top, Qt::Tool | Qt::FramelessWindowHint);
    else
        setWindowFlags(Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    // The layout's minimum may still grow the window; settle it before centring.
    if (layout() != nullptr) layout()->activate();
    if (size().isEmpty()) adjustSize();
    resize(size().expandedTo(minimumSizeHint()));
    if (top != nullptr && top != this)
        move(top->geometry().center() - QPoint(width() / 2, height() / 2));
    // Without a focus of the window's choosing Qt would give it to the first
    // control that takes Tab, the title bar's close button, and Enter would
    // close. The confirm button takes it, as a dialog's default button.
    QWidget* focused = focusWidget();
    if (focused == nullptr || focused->objectName() == QLatin1String("closebtn")) {
        auto* confirm = find<QAbstractButton>(QStringLiteral("confirm_btn"));
        if (confirm != nullptr && confirm->isVisibleTo(this) && confirm->isEnabled())
            confirm->setFocus(Qt::OtherFocusReason);
    }

    QEventLoop loop;
    int code = kCloseCancel;
    loop_ = &loop;
    loopCode_ = &code;
    QPointer<Window> self(this);
    show();
    raise();
    activateWindow();
    // Showing may dispatch events that already closed the window (closeWith
    // cleared loop_); exec() would clear that exit request and never return.
    if (loop_ == &loop) loop.exec(QEventLoop::DialogExec);
    if (self != nullptr) {  // the window may have been destroyed inside the run
        loop_ = nullptr;
        loopCode_ = nullptr;
        closeCode_ = code;
        hide();
    }
    return code;
}

void Window::closeWith(int code) {
    closeCode_ = code;
    if (loop_ != nullptr) {
        *loopCode_ = code;
        QEventLoop* loop = loop_;
        loop_ = nullptr;  // a close event during hide() must not end it again
        loop->exit(0);
        hide();
        return;
    }
    close();
}

QAbstractButton* Window::enterButton() const {
    auto usable = [this](QAbstractButton* b) {
        return b != nullptr && b->isVisibleTo(this) && b->isEnabled() && owning(b) == this;
    };
    // A push button the user moved to takes Enter; a check or option box
    // does not (Enter there confirms the choice), nor the title bar's close
    // button, which Qt may focus on its own when the window is activated.
    auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
    if (focused != nullptr && focused->inherits("QPushButton") &&
        focused->objectName() != QLatin1String("closebtn") && usable(focused))
        return focused;
    auto* confirm = find<QAbstractButton>(QStringLiteral("confirm_btn"));
    return usable(confirm) ? confirm : nullptr;
}

bool Window::titleFromLabel(const QString& labelName) {
    const auto* label = find<QLabel>(labelName);
    if (label == nullptr) return false;
    // The written form the language layer keeps beside the text, if any.
    const QVariant written = label->property("ui_key_text");
    ui::setWindowTitle(this, written.isValid() ? written.toString() : label->text());
    return true;
}

PopupMenu* Window::createMenu(const QString& nameOrPath) {
    menu_.reset();
    menu_ = PopupMenu::load(nameOrPath, this);
    return menu_.get();
}

PopupMenu* Window::createMenuBytes(const QByteArray& uiXml) {
    menu_.reset();
    menu_ = PopupMenu::build(uiXml, this);
    return menu_.get();
}

void Window::bindTarget(Target target) {
    ui::bindTarget(target, this);
}

void Window::onNotify(const Notify& n) {
    if (notifyHandler_) notifyHandler_(n);
}

void Window::onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                       std::unique_ptr<Record> record) {
    // Without a handler the record is simply freed here.
    if (messageHandler_) messageHandler_(msg, wParam, lParam, std::move(record));
}

void Window::onTimer(int id) {
    if (timerHandler_) timerHandler_(id);
}

QString Window::modalTitle() const {
    if (QWidget* label = find<QWidget>(QStringLiteral("MessageTitle")))
        return label->property("text").toString();
    return windowTitle();
}

QString Window::modalText() const {
    if (QWidget* label = find<QWidget>(QStringLiteral("MessageText")))
        return label->property("text").toString();
    return {};
}

void Window::onResponderAnswer(const ModalAnswer&) {}

bool Window::event(QEvent* event) {
    if (event->type() == PostedEvent::eventType()) {
        auto* posted = static_cast<PostedEvent*>(event);
        HandOverAcquire(posted);
        onMessage(posted->msg, posted->wParam, posted->lParam, std::move(posted->record));
        return true;
    }
    return QWidget::event(event);
}

void Window::keyPressEvent(QKeyEvent* event) {
    // Keypad Enter carries the keypad modifier; other modifiers make it
    // another key.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (loop_ != nullptr && plain) {
        const int key = event->key();
        if (key == Qt::Key_Escape && escapeCloses_) {
            event->accept();
            closeWith(kCloseCancel);
            return;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QAbstractButton* button = enterButton()) {
                event->accept();
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void Window::timerEvent(QTimerEvent* event) {
    for (auto it = timers_.cbegin(); it != timers_.cend(); ++it) {
        if (it.value() == event->timerId()) {
            onTimer(it.key());
            return;
        }
    }
    QWidget::timerEvent(event);
}

void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Notify n;
    n.type = QString::fromLatin1(nt::kWindowSize);
    n.sender = this;
    n.name = objectName();
    n.userData = userData(this);
    notify(n);
}

void Window::closeEvent(QCloseEvent* event) {
    if (loop_ != nullptr) closeWith(kCloseCancel);
    QWidget::closeEvent(event);
}

}  // namespace ui
