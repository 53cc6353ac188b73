/*
 * The scene window: a fixed list of kStoredScenes rows, each built from a row layout, whose title
 * and confirm caption follow the mode. A double click or Enter on a row, or the confirm button,
 * hands a row to SceneController::Choose; the unit's and the workers' messages go to the
 * controller's handlers, and posted messages show and hide the busy window. ApplyDisplayScale
 * rescales fonts, style-sheet pixels, header and list height; RestyleRows reapplies the current
 * row's look whenever the selection, the scale or the highlighted row changes.
 */
#include "app/scene_wnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>

#include "app/platform/display_scale.h"
#include "app/scene_controller.h"
#include "base/log.h"
#include "model/scene_config.h"
#include "ui/language.h"
#include "ui/notify.h"

namespace se = scene_edits;

namespace {

constexpr const char* kRowLayout = "xml/scene_item.ui";
constexpr int kHeaderHeight = 25;  // at scale 96

// The row of the current scene; selected, it keeps the selection's edge (of
// the same width either way, so that its texts stay in place).
const char* const kCurrentRowStyle =
    "QFrame#listitem { background-color: rgba(246, 206, 29, 255);"
    " border: 2px solid rgba(246, 206, 29, 255); }"
    "QLabel#number, QLabel#value { color: #1c1f26; }";
const char* const kCurrentSelectedRowStyle =
    "QFrame#listitem { background-color: rgba(246, 206, 29, 255); border: 2px solid #026df9; }"
    "QLabel#number, QLabel#value { color: #1c1f26; }";

struct ModeTexts {
    const char* title;
    const char* confirm;
};
// Load also serves as the default, so an unlisted mode gets the load texts.
ModeTexts TextsOf(se::SceneMode mode) {
    switch (mode) {
        case se::SceneMode::Save:
            return {"${save_as_scene}", "${save}"};
        case se::SceneMode::Delete:
            return {"${delete_scene}", "${delete}"};
        case se::SceneMode::Load:
        default:
            return {"${load_scene}", "${load}"};
    }
}

// A row's size: its layout's, at least the height the skin gives it.
QSize RowSize(const QWidget* row) {
    // The larger of each dimension: a hint of 200x30 with a minimum of 0x40 gives 200x40.
    return row->sizeHint().expandedTo(row->minimumSize());
}

}  // namespace

// The unscaled sheet is kept so that each later scale starts from it rather than from a sheet
// already scaled. The window starts in load mode until Open sets its own.
CSceneWnd::CSceneWnd(SceneController& controller)
    : CDialogWnd(QStringLiteral("MsgWnd"), QStringLiteral("XML_SENCE_PROFILE")),
      controller_(controller) {
    list_ = find<QListWidget>(QStringLiteral("listview"));
    if (content() != nullptr) baseStyle_ = content()->styleSheet();
    BuildRows();
    SetMode(SceneMode::Load);
}

void CSceneWnd::BuildRows() {
    if (list_ == nullptr) return;
    // A row whose layout fails to instantiate keeps an empty item; Row() returns null for it and
    // every later loop skips it. The number label is one-based.
    for (int r = 0; r < kStoredScenes; ++r) {
        auto* item = new QListWidgetItem(list_);
        QWidget* row = instantiate(QString::fromLatin1(kRowLayout), list_->viewport(), {r});
        if (row == nullptr) continue;
        ui::setUserData(row, r);
        if (auto* number = row->findChild<QLabel*>(QStringLiteral("number")))
            number->setText(QString::number(r + 1));
        list_->setItemWidget(item, row);
        item->setSizeHint(RowSize(row));
    }
    // The current row's border depends on whether it is selected, so a selection change must
    // restyle.
    QObject::connect(list_, &QListWidget::itemSelectionChanged, this, [this] { RestyleRows(); });
}

void CSceneWnd::ApplyDisplayScale(int value) {
    // A non-positive scale is ignored and scale_ keeps its previous value.
    if (value <= 0) return;
    scale_ = value;
    ApplyScale(this, value);
    // A control the skin's style sheet styles does not inherit the window's
    // font: each takes the scaled size itself. The sheet's pixels follow.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->isWindow()) continue;
        // The base is the application's font for the widget, not its current one, so repeated
        // calls do not compound: a 9 pt base at scale 120 gives 11.25 pt.
        const qreal base = QApplication::font(w).pointSizeF();
        if (base <= 0) continue;
        QFont font = w->font();
        font.setPointSizeF(base * value / 96.0);
        w->setFont(font);
    }
    if (content() != nullptr && !baseStyle_.isEmpty())
        content()->setStyleSheet(ScaleStylePixels(baseStyle_, value));
    RestyleRows();
    // Rounds to the nearest pixel: at scale 144, (25*144+48)/96 = 3648/96 = 38.
    const int header = (kHeaderHeight * value + 48) / 96;
    if (auto* h = find<QWidget>(QStringLiteral("list_header"))) h->setFixedHeight(header);
    if (list_ != nullptr) {
        // All ten rows show at once: the list is as tall as they are.
        int rows = 0;
        // Each item's hint is refreshed to the row's scaled size before it is summed: ten 40-pixel
        // rows in a 1-pixel frame give a height of 402.
        for (int r = 0; r < list_->count(); ++r) {
            QWidget* row = Row(r);
            if (row == nullptr) continue;
            list_->item(r)->setSizeHint(RowSize(row));
            rows += RowSize(row).height();
        }
        list_->setFixedHeight(rows + 2 * list_->frameWidth());
    }
    if (layout() != nullptr) layout()->activate();
    // The window only grows to fit; it never shrinks here.
    resize(size().expandedTo(minimumSizeHint()));
}

void CSceneWnd::SetMode(SceneMode mode) {
    mode_ = mode;
    const ModeTexts t = TextsOf(mode);
    SetTitle(QString::fromLatin1(t.title));
    setCaption("confirm_btn", QString::fromLatin1(t.confirm));
    setCaption("cancel_btn", QStringLiteral("${exit}"));
}

void CSceneWnd::ShowNames(const ControllerModel& model) {
    // Row r shows sceneNames[r].
    for (int r = 0; r < kStoredScenes; ++r) ShowName(r, model.sceneNames[size_t(r)]);
}

void CSceneWnd::ShowName(int row, const SceneName& name) {
    QWidget* w = Row(row);
    auto* label = w != nullptr ? w->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
    // A name is shown as it was typed, never looked up as a language key.
    if (label != nullptr) label->setText(QString::fromStdU16String(se::NameUnits(name)));
}

void CSceneWnd::HighlightRow(int row) {
    // An out-of-range row clears the highlight (-1).
    highlighted_ = row >= 0 && row < kStoredScenes ? row : -1;
    RestyleRows();
}

void CSceneWnd::RestyleRows() {
    if (list_ == nullptr) return;
    for (int r = 0; r < list_->count(); ++r) {
        QWidget* row = Row(r);
        if (row == nullptr) continue;
        const bool current = r == highlighted_;
        // RowColor reads this property back: 0 on every row that is not current.
        row->setProperty("bkcolor", current ? uint(kCurrentSceneColor) : 0u);
        if (!current)
            row->setStyleSheet(QString());
        else
            row->setStyleSheet(ScaleStylePixels(
                QString::fromLatin1(list_->item(r)->isSelected() ? kCurrentSelectedRowStyle
                                                                 : kCurrentRowStyle),
                scale_));
    }
}

int CSceneWnd::SelectedRow() const {
    if (list_ == nullptr) return -1;
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // Only the first selected item counts; with none, -1 reaches Choose, which then does nothing.
    return selected.isEmpty() ? -1 : list_->row(selected.first());
}

QRgb CSceneWnd::RowColor(int row) const {
    const QWidget* w = Row(row);
    return w != nullptr ? QRgb(w->property("bkcolor").toUInt()) : 0;
}

QString CSceneWnd::RowName(int row) const {
    const QWidget* w = Row(row);
    const auto* label = w != nullptr ? w->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
    return label != nullptr ? label->text() : QString();
}

QWidget* CSceneWnd::Row(int row) const {
    if (list_ == nullptr || row < 0 || row >= list_->count()) return nullptr;
    return list_->itemWidget(list_->item(row));
}

void CSceneWnd::onNotify(const ui::Notify& n) {
    if (n.is(ui::nt::kItemActivate) && n.name == QLatin1String("listview")) {
        // The notification's payload is taken as the row index.
        controller_.Choose(n.payload, true);
        return;
    }
    if (n.is(ui::nt::kClick) && n.name == QLatin1String("confirm_btn")) {
        // The window stays open: the user may go on with another scene.
        controller_.Choose(SelectedRow(), false);
        return;
    }
    CDialogWnd::onNotify(n);
}

void CSceneWnd::onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                          std::unique_ptr<Record>) {
    switch (msg) {
        case WM_READ_SENCE_VALUE:
            controller_.OnSaveAcknowledged(int(wParam));
            return;
        case WM_SCENE_DELETED:
            controller_.OnDeleteAcknowledged(int(wParam));
            return;
        case WM_SCENE_DELETE_DONE:
            controller_.OnDeleteDone(int(wParam));
            return;
        case WM_SCENE_SAVE_DONE:
            controller_.OnSaveDone(int(wParam));
            return;
        // This message carries the scene id in lParam, not in wParam.
        case WM_SCENE_ID:
            controller_.OnSceneId(int(lParam));
            return;
        case WM_SHOW_LOADING:
            loading_.Show(this);
            return;
        case WM_HIDE_LOADING:
            loading_.Hide();
            return;
        // Any other message is ignored.
        default:
            return;
    }
}

void CSceneWnd::keyPressEvent(QKeyEvent* event) {
    // Enter on the list has raised "itemactivate" already; it must not click
    // the confirm button as well and choose the row twice.
    const int key = event->key();
    // Focus on the list itself or on a row widget inside it counts as on the list.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list_ != nullptr &&
        (focusWidget() == list_ || list_->isAncestorOf(focusWidget()))) {
        event->accept();
        return;
    }
    CDialogWnd::keyPressEvent(event);
}
