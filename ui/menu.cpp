#include "ui/menu.h"

#include <QAction>
#include <QMenu>

#include "base/log.h"
#include "ui/loader.h"
#include "ui/notify.h"
#include "ui/post.h"
#include "ui/skin.h"
#include "ui/window.h"

namespace ui {

int MenuClick::userDataInt(int fallback) const {
    bool ok = false;
    const int value = userData.trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

std::unique_ptr<PopupMenu> PopupMenu::load(const QString& layout, Window* owner) {
    QByteArray bytes;
    if (!skinFile(layout, &bytes)) return nullptr;
    return build(bytes, owner);
}

std::unique_ptr<PopupMenu> PopupMenu::build(const QByteArray& uiXml, Window* owner) {
    QWidget* root = buildLayout(uiXml, owner);
    auto* menu = qobject_cast<QMenu*>(root);
    if (menu == nullptr) {
        LogPrint("menu: layout root is not a menu\n");
        delete root;
        return nullptr;
    }
    return std::unique_ptr<PopupMenu>(new PopupMenu(menu, owner));
}

PopupMenu::PopupMenu(QMenu* menu, Window* owner) : menu_(menu) {
    // A submenu's entry goes by the submenu's name.
    for (QMenu* sub : menu_->findChildren<QMenu*>())
        if (sub->menuAction()->objectName().isEmpty())
            sub->menuAction()->setObjectName(sub->objectName());
    for (QAction* action : menu_->findChildren<QAction*>()) {
        if (action->menu() != nullptr) continue;
        QObject::connect(action, &QAction::triggered, menu_, [action, owner] {
            auto click = std::make_unique<MenuClick>();
            click->name = action->objectName();
            click->userData = userData(action);
            click->text = action->text();
            post(owner, WM_MENU_CLICK, 0, 0, std::move(click));
        });
    }
}

PopupMenu::~PopupMenu() {
    delete menu_;
}

QAction* PopupMenu::item(const QString& name) const {
    if (menu_ == nullptr) return nullptr;
    for (QAction* action : menu_->findChildren<QAction*>())
        if (action->objectName() == name) return action;
    return nullptr;
}

bool PopupMenu::setItemVisible(const QString& name, bool visible) {
    QAction* action = item(name);
    if (action != nullptr) action->setVisible(visible);
    return action != nullptr;
}

bool PopupMenu::setItemEnabled(const QString& name, bool enabled) {
    QAction* action = item(name);
    if (action != nullptr) action->setEnabled(enabled);
    return action != nullptr;
}

bool PopupMenu::removeItem(const QString& name) {
    QAction* action = item(name);
    if (action == nullptr) return false;
    if (menu_ == nullptr) return false;
    QList<QMenu*> menus = menu_->findChildren<QMenu*>();
    menus.prepend(menu_);
    for (QMenu* m : menus) m->removeAction(action);
    return true;
}

void PopupMenu::popupAt(QWidget* anchor) {
    if (menu_ == nullptr) return;
    const QPoint at = anchor != nullptr ? anchor->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    menu_->popup(at);
}

}  // namespace ui
