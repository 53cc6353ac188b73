#pragma once

#include <QRgb>
#include <QString>
#include <cstdint>
#include <memory>

#include "control/controller_model.h"
#include "control/scene_edits.h"
#include "panels/dialogs.h"

class QListWidget;
class SceneController;

// The scene window's own messages beside the program's WM_* numbers: the
// delete or save worker's command has come back (wParam: the scene),
// acknowledged or not.
enum : uint32_t {
    WM_SCENE_DELETE_DONE = 1310,
    WM_SCENE_SAVE_DONE = 1311,
};

// Background of the row of the unit's current scene (ARGB); other rows have
// none.
inline constexpr QRgb kCurrentSceneColor = 0xFFF6CE1D;

// The list of the ten scenes stored in the unit, in one of three modes (load,
// save as, delete): class name "MsgWnd", layout "XML_SENCE_PROFILE". Controls:
// "MessageTitle", "list_header", "listview" with ten rows (each a "listitem"
// with the scene's number in "number" and its name in "value"),
// "confirm_btn", "cancel_btn" and "closebtn". A double click (or Enter) on a
// row and "confirm_btn" hand the row to the scene controller; the device's
// scene replies and the workers' messages arrive here while the window is
// bound to Target::Scene, and go to the controller too. Its busy window is
// its own LoadingSlot.
class CSceneWnd : public CDialogWnd {
    Q_OBJECT
  public:
    using SceneMode = scene_edits::SceneMode;

    explicit CSceneWnd(SceneController& controller);

    // The main window's display scale value (96 = 100 %): fonts, sizes, the
    // header's 25 px and the rows; the window then fits all ten rows.
    void ApplyDisplayScale(int value);
    // Title and confirm button of the mode.
    void SetMode(SceneMode mode);
    SceneMode mode() const { return mode_; }

    // Every row's name from the model's name table, or one row's.
    void ShowNames(const ControllerModel& model);
    void ShowName(int row, const SceneName& name);
    // Highlights `row` alone (-1: none).
    void HighlightRow(int row);

    // The row the user selected; -1 when none is.
    int SelectedRow() const;
    int HighlightedRow() const { return highlighted_; }
    // The row's background colour: kCurrentSceneColor or 0 (none).
    QRgb RowColor(int row) const;
    QString RowName(int row) const;
    QWidget* Row(int row) const;
    QListWidget* List() const { return list_; }
    LoadingSlot& Loading() { return loading_; }

  protected:
    void onNotify(const ui::Notify& n) override;
    void onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                   std::unique_ptr<Record> record) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildRows();
    void RestyleRows();

    SceneController& controller_;
    SceneMode mode_ = SceneMode::Load;
    QListWidget* list_ = nullptr;
    int highlighted_ = -1;
    int scale_ = 96;
    QString baseStyle_;  // the layout's style sheet at scale 96
    LoadingSlot loading_;
};
