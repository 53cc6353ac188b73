#pragma once

class QAbstractButton;
class QAbstractItemView;
class QAbstractSlider;
class QComboBox;
class QWidget;

// Turns Qt's signals and input events of a window's controls into toolkit
// notifications. Only the user's actions notify: values set by code raise
// nothing unless a setter below is asked to.
//
//   buttons        "click"; checkable ones also "selectchanged" for every
//                  button whose state the click changed (exclusive siblings
//                  first, then the button itself)
//   sliders        "movevaluechanged" while dragged, "valuechanged" on release
//                  and on key, wheel and page steps; Up/Down keys and the
//                  wheel also raise "valuechangedup"/"valuechangeddown". A
//                  wheel notch moves the single step, with Shift (or Ctrl)
//                  the page step; at the end of the range the wheel is left
//                  to the parent
//   edit fields    "return" on Enter; "valuechangedup"/"valuechangeddown" on
//                  the Up/Down keys and per wheel notch (the field keeps its
//                  text); Page Up/Down and Shift (or Ctrl) with a notch raise
//                  it ten times, ending early when a step leaves the field's
//                  text as it was (the handler is at the range's end);
//                  "valuechangedleft"/"valuechangedright" on Left at the start
//                  or Right at the end of the text (or with all of it
//                  selected), as a request to move the focus
//   combo boxes    "itemselect" when the user picked another item
//   item views     "itemselect" when the user moved the current row,
//                  "itemactivate" on double click or Enter (row in payload)
//   the wheel      counts in notches of 120: the small angles of a
//                  high-resolution wheel or a touchpad add up to one
//   all            "setfocus"/"killfocus" when the focus moves inside the
//                  window, by the user or by code (a field's "killfocus"
//                  commits it when code moves the focus on); not when the
//                  whole window is activated or left, or a popup opens
namespace ui {

// Connects root and every named control below it (again for new children; a
// control is hooked once). Windows call it for the layouts they build.
// Unnamed widgets and Qt's internal "qt_..." parts raise nothing.
void hookControls(QWidget* root);

// Setters that change a control's state and raise its notification only when
// notify is set and the state changed. They return whether it changed.
bool setChecked(QAbstractButton* button, bool checked, bool notify = false);
bool setValue(QAbstractSlider* slider, int value, bool notify = false);
bool selectItem(QComboBox* combo, int index, bool notify = false);
bool selectRow(QAbstractItemView* view, int row, bool notify = false);

}  // namespace ui
