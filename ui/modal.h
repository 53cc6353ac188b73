#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Modal runs and their test seam.
//
// Every modal window returns a close code: 0 close or cancel, 1 confirm, 2 the
// third button. Before a modal window is shown, and before a file dialog
// opens, the process-wide responder is asked; when it answers, nothing is
// shown and its answer is the result. Tests install one so that no test needs
// a person; the program never does.
namespace ui {

enum CloseCode : int { kCloseCancel = 0, kCloseConfirm = 1, kCloseThird = 2 };

// Kinds of the file dialogs (windows use their own kind, e.g. "MsgWnd").
inline constexpr const char* kKindOpenFile = "OpenFile";
inline constexpr const char* kKindSaveFile = "SaveFile";

struct ModalRequest {
    QString kind;   // the window's kind, or a file dialog's
    QString title;  // resolved texts, as they would be shown
    QString text;   // a file dialog's: its filter
    QString dir;    // a file dialog's starting folder
};

struct ModalAnswer {
    int code = kCloseCancel;
    QString text;  // the entered name, or the chosen path
};

using Responder = std::function<std::optional<ModalAnswer>(const ModalRequest&)>;

// Installs (or, with an empty function, removes) the responder.
void setResponder(Responder responder);
std::optional<ModalAnswer> askResponder(const ModalRequest& request);

// File dialogs; an empty path when cancelled. The responder answers with
// code 1 and the path in text.
QString chooseOpenFile(QWidget* owner, const QString& title, const QString& dir,
                       const QString& filter);
QString chooseSaveFile(QWidget* owner, const QString& title, const QString& dir,
                       const QString& filter);

}  // namespace ui
