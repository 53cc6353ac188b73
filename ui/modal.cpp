#include "ui/modal.h"

#include <QFileDialog>
#include <mutex>

#include "ui/language.h"

namespace ui {
namespace {

struct ResponderState {
    std::mutex mutex;
    Responder responder;
};

ResponderState& State() {
    static ResponderState state;
    return state;
}

std::optional<QString> AskForPath(const char* kind, const QString& title, const QString& dir,
                                  const QString& filter) {
    const auto answer =
        askResponder({QString::fromLatin1(kind), resolve(title), resolve(filter), dir});
    if (!answer) return std::nullopt;
    return answer->code == kCloseConfirm ? answer->text : QString();
}

}  // namespace

void setResponder(Responder responder) {
    ResponderState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.responder = std::move(responder);
}

std::optional<ModalAnswer> askResponder(const ModalRequest& request) {
    Responder responder;
    {
        ResponderState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        responder = s.responder;
    }
    // Called outside the lock: a responder may itself open windows.
    if (!responder) return std::nullopt;
    return responder(request);
}

QString chooseOpenFile(QWidget* owner, const QString& title, const QString& dir,
                       const QString& filter) {
    if (auto path = AskForPath(kKindOpenFile, title, dir, filter)) return *path;
    return QFileDialog::getOpenFileName(owner, resolve(title), dir, resolve(filter));
}

QString chooseSaveFile(QWidget* owner, const QString& title, const QString& dir,
                       const QString& filter) {
    if (auto path = AskForPath(kKindSaveFile, title, dir, filter)) return *path;
    return QFileDialog::getSaveFileName(owner, resolve(title), dir, resolve(filter));
}

}  // namespace ui
