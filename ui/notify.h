#pragma once

#include <QString>
#include <QVariant>

class QObject;
class QWidget;

namespace ui {

// One notification of a control to its window. The type strings are the
// toolkit's: "click", "selectchanged", "valuechanged", "movevaluechanged",
// "valuechangedup", "valuechangeddown", "valuechangedleft",
// "valuechangedright", "return", "killfocus", "setfocus", "itemselect",
// "itemactivate", "windowsize", and the "equalizer_*" types of the curve
// editor.
struct Notify {
    QString type;
    QWidget* sender = nullptr;
    QString name;      // the sender's objectName
    QString userData;  // the sender's dynamic property "userdata", as text
    int payload = -1;  // extra index: the band of "equalizer_*", the row of item types

    bool is(const char* t) const { return type == QLatin1String(t); }
    // The user data read as a decimal integer, fallback when it is not one.
    int userDataInt(int fallback = -1) const;
};

// Notification type strings, spelled once.
namespace nt {
inline constexpr const char* kClick = "click";
inline constexpr const char* kSelectChanged = "selectchanged";
inline constexpr const char* kValueChanged = "valuechanged";
inline constexpr const char* kMoveValueChanged = "movevaluechanged";
inline constexpr const char* kValueUp = "valuechangedup";
inline constexpr const char* kValueDown = "valuechangeddown";
inline constexpr const char* kValueLeft = "valuechangedleft";
inline constexpr const char* kValueRight = "valuechangedright";
inline constexpr const char* kReturn = "return";
inline constexpr const char* kKillFocus = "killfocus";
inline constexpr const char* kSetFocus = "setfocus";
inline constexpr const char* kItemSelect = "itemselect";
inline constexpr const char* kItemActivate = "itemactivate";
inline constexpr const char* kWindowSize = "windowsize";
}  // namespace nt

// A control's user data (dynamic property "userdata").
QString userData(const QObject* object);
int userDataInt(const QObject* object, int fallback = -1);
void setUserData(QObject* object, const QVariant& value);

// Families: "ch_enable_3" belongs to the family "ch_enable_" with index 3.
// Returns the index, or -1 when the name is not prefix + decimal number.
int familyIndex(const QString& name, const char* prefix);

// Raises a notification from a control, as the control itself would (custom
// controls such as the curve editor use it). It goes to the window that holds
// the sender; a control outside every window raises nothing.
void raiseNotify(QWidget* sender, const QString& type, int payload = -1);

}  // namespace ui
