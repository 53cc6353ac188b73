#include "ui/hooks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ui/notify.h"

namespace ui {
namespace {

// Dynamic properties the hooks keep on a control.
constexpr const char* kHooked = "ui_hooked";
constexpr const char* kSliderPending = "ui_slider_pending";  // type to raise on the next value
constexpr const char* kComboStart = "ui_combo_start";        // index when the user began
constexpr const char* kViewUser = "ui_view_user";            // user input under way
constexpr const char* kViewStart = "ui_view_start";          // row when the user began
constexpr const char* kViewModel = "ui_view_model";          // the hooked selection model
constexpr const char* kWheelRest = "ui_wheel_rest";          // wheel angle short of a notch

// A field's page step: Page Up/Down and Shift+wheel step this many times.
constexpr int kPageSteps = 10;
// One notch of a common mouse wheel, in eighths of a degree.
constexpr int kNotch = 120;

// Buttons whose checked state a click on `button` may change: itself and
// its exclusive siblings.
std::vector<QAbstractButton*> ExclusiveSet(QAbstractButton* button) {
    std::vector<QAbstractButton*> set;
    if (QButtonGroup* group = button->group(); group != nullptr && group->exclusive()) {
        for (QAbstractButton* b : group->buttons())
            if (b != button) set.push_back(b);
    } else if (button->autoExclusive() && button->parentWidget() != nullptr) {
        for (QAbstractButton* b :
             button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (b != button && b->autoExclusive() && b->isCheckable()) set.push_back(b);
    }
    set.push_back(button);
    return set;
}

struct ButtonSnapshot {
    std::vector<std::pair<QPointer<QAbstractButton>, bool>> states;
};

bool FocusInsideWindow(Qt::FocusReason reason) {
    // A window being activated or left, or a popup opening, moves no focus
    // between the window's controls.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

class Hooks : public QObject {
  public:
    static Hooks& instance() {
        static Hooks* hooks = new Hooks;  // lives as long as the process
        return *hooks;
    }

    void hook(QWidget* w) {
        // Controls are known by name; Qt's own parts (a combo box's popup
        // list, a spin box's edit, viewports) are unnamed or "qt_..." and
        // must not notify in their owner's stead.
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return;
        if (w->property(kHooked).toBool()) {
            if (auto* view = qobject_cast<QAbstractItemView*>(w)) hookSelection(view);
            return;
        }
        w->setProperty(kHooked, true);
        w->installEventFilter(this);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) hookButton(button);
        if (auto* slider = qobject_cast<QAbstractSlider*>(w)) hookSlider(slider);
        if (auto* combo = qobject_cast<QComboBox*>(w)) hookCombo(combo);
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) hookView(view);
    }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(object);
        if (w == nullptr) return false;
        switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut: {
                const auto* fe = static_cast<QFocusEvent*>(event);
                if (FocusInsideWindow(fe->reason()) && !isViewport(w))
                    raiseNotify(w,
                                event->type() == QEvent::FocusIn ? nt::kSetFocus : nt::kKillFocus);
                return false;
            }
            case QEvent::KeyPress:
                return keyPress(w, static_cast<QKeyEvent*>(event));
            case QEvent::Wheel:
                return wheel(w, static_cast<QWheelEvent*>(event));
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                userBegins(w);
                return false;
            case QEvent::MouseButtonRelease:
            case QEvent::KeyRelease:
                userEnds(w);
                return false;
            default:
                return false;
        }
    }

  private:
    static bool isViewport(QWidget* w) {
        return w->parentWidget() != nullptr &&
               qobject_cast<QAbstractItemView*>(w->parentWidget()) != nullptr &&
               static_cast<QAbstractItemView*>(w->parentWidget())->viewport() == w;
    }

    static QAbstractItemView* viewOf(QWidget* w) {
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) return view;
        return isViewport(w) ? static_cast<QAbstractItemView*>(w->parentWidget()) : nullptr;
    }

    // The state a user's action starts from, for the controls that can only
    // tell a user's change from a code's change by comparing.
    static void userBegins(QWidget* w) {
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            combo->setProperty(kComboStart, combo->currentIndex());
        } else if (QAbstractItemView* view = viewOf(w)) {
            view->setProperty(kViewUser, true);
            view->setProperty(kViewStart, view->currentIndex().row());
        }
    }

    static void userEnds(QWidget* w) {
        if (QAbstractItemView* view = viewOf(w)) view->setProperty(kViewUser, false);
    }

    bool keyPress(QWidget* w, QKeyEvent* e) {
        userBegins(w);
        const int key = e->key();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                raiseNotify(w, nt::kReturn);
                return true;
            }
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                raiseNotify(w, key == Qt::Key_Up ? nt::kValueUp : nt::kValueDown);
                return true;
            }
            if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
                stepField(edit, key == Qt::Key_PageUp, kPageSteps);
                return true;
            }
            if ((key == Qt::Key_Left || key == Qt::Key_Right) && e->modifiers() == Qt::NoModifier) {
                const qsizetype length = edit->text().size();
                const bool all = edit->hasSelectedText() && edit->selectedText().size() == length;
                const bool atStart = !edit->hasSelectedText() && edit->cursorPosition() == 0;
                const bool atEnd = !edit->hasSelectedText() && edit->cursorPosition() == length;
                if (key == Qt::Key_Left && (all || atStart)) {
                    raiseNotify(w, nt::kValueLeft);
                    return true;
                }
                if (key == Qt::Key_Right && (all || atEnd)) {
                    raiseNotify(w, nt::kValueRight);
                    return true;
                }
            }
            return false;
        }
        if (qobject_cast<QAbstractSlider*>(w) != nullptr &&
            (key == Qt::Key_Up || key == Qt::Key_Down))
            raiseNotify(w, key == Qt::Key_Up ? nt::kValueUp : nt::kValueDown);
        return false;  // the slider steps as usual and raises "valuechanged"
    }

    // Whole notches of the wheel in this event, the rest kept on the control
    // for the next one: a high-resolution wheel or a touchpad sends small
    // angles, which add up to a notch of 120. A turn the other way starts
    // afresh.
    static int wheelNotches(QWidget* w, int delta) {
        int rest = w->property(kWheelRest).toInt();
        if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0)) rest = 0;
        rest += delta;
        const int notches = rest / kNotch;
        w->setProperty(kWheelRest, rest - notches * kNotch);
        return notches;
    }

    static bool coarse(const QWheelEvent* e) {
        return (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    }

    // Raises a field's step `count` times, up to the field's limit: a step
    // that leaves the field's text as it was (the handler is at the end of
    // the range, or does not step this field) ends the run.
    static void stepField(QLineEdit* edit, bool up, int count) {
        QPointer<QLineEdit> guard(edit);
        for (int i = 0; i < count && guard; ++i) {
            const QString before = edit->text();
            raiseNotify(edit, up ? nt::kValueUp : nt::kValueDown);
            if (guard && edit->text() == before) break;
        }
    }

    bool wheel(QWidget* w, QWheelEvent* e) {
        // The wheel reaches the control under the pointer even when it is
        // disabled; a disabled control takes no step.
        if (!w->isEnabled()) return false;
        userBegins(w);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // As a spin box: up is more, whatever the scrolling direction
            // setting; sideways scrolling is not a step.
            const int dy = e->angleDelta().y();
            if (dy == 0) return false;
            const int notches = wheelNotches(w, dy);
            if (notches != 0)
                stepField(edit, notches > 0, std::abs(notches) * (coarse(e) ? kPageSteps : 1));
            return true;
        }
        auto* slider = qobject_cast<QAbstractSlider*>(w);
        if (slider == nullptr) return false;
        // As QAbstractSlider reads it: vertical, else horizontal (right is
        // more); an inverted device reports the physical direction reversed.
        const QPoint angle = e->angleDelta();
        int delta = angle.y() != 0 ? angle.y() : -angle.x();
        if (delta == 0) return false;
        if (e->inverted()) delta = -delta;
        if (slider->invertedControls()) delta = -delta;
        const int notches = wheelNotches(w, delta);
        // A notch is the slider's single step (one resolution unit: 0.1 dB on
        // the gain sliders), with Shift its page step (1 dB there).
        const long long step = coarse(e) ? slider->pageStep() : slider->singleStep();
        const long long target = std::clamp<long long>(slider->value() + notches * step,
                                                       slider->minimum(), slider->maximum());
        if (notches == 0) return true;  // part of a notch: wait for the rest
        if (target == slider->value()) {
            // At the end of the range: the wheel belongs to whatever is
            // behind (a scrolled panel), as with Qt's own sliders.
            w->setProperty(kWheelRest, 0);
            e->ignore();
            return true;
        }
        raiseNotify(w, notches > 0 ? nt::kValueUp : nt::kValueDown);
        // The user's move, as a drag or a key would make it: the action
        // raises "valuechanged" and the window applies the slider's value.
        slider->setSliderPosition(int(target));
        if (!slider->hasTracking()) slider->triggerAction(QAbstractSlider::SliderMove);
        return true;
    }

    void hookButton(QAbstractButton* button) {
        auto snapshot = std::make_shared<ButtonSnapshot>();
        connect(button, &QAbstractButton::pressed, button, [button, snapshot] {
            snapshot->states.clear();
            if (!button->isCheckable()) return;
            for (QAbstractButton* b : ExclusiveSet(button))
                snapshot->states.emplace_back(b, b->isChecked());
        });
        connect(button, &QAbstractButton::clicked, button, [button, snapshot] {
            QPointer<QAbstractButton> self(button);
            const auto states = std::move(snapshot->states);
            snapshot->states.clear();
            raiseNotify(button, nt::kClick);
            for (const auto& [b, before] : states)
                if (b && b->isChecked() != before) raiseNotify(b, nt::kSelectChanged);
            // A click that came without a press (click() from code that asks
            // for the full user path) still reports a checkable's new state.
            if (states.empty() && self && self->isCheckable())
                raiseNotify(self, nt::kSelectChanged);
        });
    }

    void hookSlider(QAbstractSlider* slider) {
        // actionTriggered comes before the value is applied; the value that
        // follows at once carries the notification, so the handler reads the
        // new value. A code's setValue triggers no action and raises nothing.
        connect(slider, &QAbstractSlider::actionTriggered, slider, [slider](int action) {
            if (slider->sliderPosition() == slider->value()) return;
            const bool moving = action == QAbstractSlider::SliderMove && slider->isSliderDown();
            slider->setProperty(kSliderPending, moving ? nt::kMoveValueChanged : nt::kValueChanged);
        });
        connect(slider, &QAbstractSlider::valueChanged, slider, [slider] {
            const QVariant pending = slider->property(kSliderPending);
            if (!pending.isValid()) return;
            slider->setProperty(kSliderPending, QVariant());
            raiseNotify(slider, pending.toString());
        });
        connect(slider, &QAbstractSlider::sliderReleased, slider, [slider] {
            // Without tracking the value follows the release; otherwise it
            // is already there and the release itself reports it.
            if (slider->sliderPosition() != slider->value())
                slider->setProperty(kSliderPending, nt::kValueChanged);
            else
                raiseNotify(slider, nt::kValueChanged);
        });
    }

    void hookCombo(QComboBox* combo) {
        connect(combo, &QComboBox::activated, combo, [combo](int index) {
            const QVariant start = combo->property(kComboStart);
            combo->setProperty(kComboStart, index);
            if (start.isValid() && start.toInt() == index) return;  // picked the same item
            raiseNotify(combo, nt::kItemSelect, index);
        });
    }

    void hookView(QAbstractItemView* view) {
        if (view->viewport() != nullptr) view->viewport()->installEventFilter(this);
        connect(view, &QAbstractItemView::activated, view, [view](const QModelIndex& index) {
            raiseNotify(view, nt::kItemActivate, index.row());
        });
        hookSelection(view);
    }

    void hookSelection(QAbstractItemView* view) {
        QItemSelectionModel* model = view->selectionModel();
        if (model == nullptr) return;
        if (view->property(kViewModel).value<QObject*>() == model) return;
        view->setProperty(kViewModel, QVariant::fromValue<QObject*>(model));
        connect(model, &QItemSelectionModel::currentChanged, view,
                [view](const QModelIndex& current) {
                    if (!view->property(kViewUser).toBool()) return;
                    const int row = current.row();
                    if (view->property(kViewStart).toInt() == row) return;
                    view->setProperty(kViewStart, row);
                    raiseNotify(view, nt::kItemSelect, row);
                });
    }
};

}  // namespace

void hookControls(QWidget* root) {
    if (root == nullptr) return;
    Hooks& hooks = Hooks::instance();
    hooks.hook(root);
    for (QWidget* child : root->findChildren<QWidget*>()) hooks.hook(child);
}

bool setChecked(QAbstractButton* button, bool checked, bool notify) {
    if (button == nullptr || !button->isCheckable() || button->isChecked() == checked) return false;
    const auto set = notify ? ExclusiveSet(button) : std::vector<QAbstractButton*>{};
    std::vector<bool> before;
    for (QAbstractButton* b : set) before.push_back(b->isChecked());
    button->setChecked(checked);  // an exclusive button may refuse to clear itself
    for (size_t i = 0; i < set.size(); ++i)
        if (set[i]->isChecked() != before[i]) raiseNotify(set[i], nt::kSelectChanged);
    return button->isChecked() == checked;
}

bool setValue(QAbstractSlider* slider, int value, bool notify) {
    if (slider == nullptr) return false;
    const int old = slider->value();
    slider->setValue(value);
    if (slider->value() == old) return false;
    if (notify) raiseNotify(slider, nt::kValueChanged);
    return true;
}

bool selectItem(QComboBox* combo, int index, bool notify) {
    if (combo == nullptr || index < -1 || index >= combo->count() || combo->currentIndex() == index)
        return false;
    combo->setCurrentIndex(index);
    if (notify) raiseNotify(combo, nt::kItemSelect, index);
    return true;
}

bool selectRow(QAbstractItemView* view, int row, bool notify) {
    if (view == nullptr || view->model() == nullptr || row < 0 ||
        row >= view->model()->rowCount(view->rootIndex()) || view->currentIndex().row() == row)
        return false;
    view->setCurrentIndex(view->model()->index(row, 0, view->rootIndex()));
    view->setProperty(kViewStart, row);
    if (notify) raiseNotify(view, nt::kItemSelect, row);
    return true;
}

}  // namespace ui
