#pragma once

// Does a text fit its control? Measured the way the control paints it: the
// control's own font (fallback fonts included, as for Chinese glyphs), the
// content rectangle its style gives (style sheet borders and padding, a line
// edit's frame, text margins and inner margin, a combo box's arrow, a check
// box's indicator), nothing elided.
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace fit {

// One text that does not fit, named for the failure message.
struct Misfit {
    QString window;   // "MainWnd", "MsgWnd", ...
    QString control;  // object name
    QString text;     // the text as shown
    QString detail;   // "does not fit: needs 52 x 13 px, has 47 x 20 px", "cut off by ...", ...
    QString Describe(const QString& context) const;
};

// The space a text takes in a font on one line: its natural width and the
// line's height (ascent + descent of every font it draws with).
QSizeF LineSize(const QWidget* control, const QString& text);

// The text a control shows now; empty for controls without text (or whose
// text is a picture).
QString ShownText(const QWidget* control);

// Checks one text as the control would show it. Empty when it fits, else what
// is missing. Understands QLabel, QAbstractButton (push, check and radio
// buttons), QLineEdit and QComboBox (the closed box's text field).
QString CheckText(const QWidget* control, const QString& text);

// A control lies wholly inside every ancestor up to `top` (a child outside
// its parent is cut off). Empty when it does, else which ancestor clips it.
QString CheckInsideAncestors(const QWidget* control, const QWidget* top);

// The text of a push button stands out from its background as drawn: the
// strongest contrast between the button's most common colour inside its
// content rectangle and any other pixel there (WCAG contrast ratio, 1 to 21)
// reaches `minimum`. Empty when it does, else the measured contrast.
QString CheckLegible(QWidget* control, double minimum = 2.0);

// The indicator of a check box or radio button lies inside the control.
QString CheckIndicator(const QWidget* control);

// Extra texts a control shows in other states (a switch's ON text while it
// shows OFF, every speaker type of an output button, ...): written forms,
// resolved by the caller's language.
using Alternatives = std::function<QStringList(const QWidget* control)>;

// Every visible text control below `root` (root included): its shown text,
// every item of a combo box's list that the list shows, the alternatives,
// the check-box indicator and the ancestors' clipping. `skip` names controls
// (and their children) to leave out.
std::vector<Misfit> CheckTree(QWidget* root, const QString& windowName,
                              const Alternatives& alternatives = {}, const QStringList& skip = {});

// Every visible item of a popup menu (and of its submenus) fits its row.
std::vector<Misfit> CheckMenu(QMenu* menu, const QString& menuName);

// Whether the widget and every ancestor up to `top` are shown.
bool ShownIn(const QWidget* control, const QWidget* top);

}  // namespace fit
