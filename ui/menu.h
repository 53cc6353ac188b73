#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include <QMenu>

#include "device/sink.h"

class QAction;
class QByteArray;
class QWidget;

// Popup menus built from layouts: a .ui whose root is a QMenu, its items the
// actions (named, with an optional dynamic property "userdata") and submenus.
// Clicking an item posts the menu-click message (1027) to the owner window
// with a MenuClick record.
namespace ui {

class Window;

struct MenuClick : Record {
    QString name;      // the item's name
    QString userData;  // its "userdata"
    QString text;      // its text as shown
    int userDataInt(int fallback = -1) const;
};

class PopupMenu {
  public:
    // From a layout of the skin (index name or path) or from .ui bytes; null
    // (and a log line) when the layout is missing or its root is no menu.
    static std::unique_ptr<PopupMenu> load(const QString& layout, Window* owner);
    static std::unique_ptr<PopupMenu> build(const QByteArray& uiXml, Window* owner);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    QMenu* menu() const { return menu_; }
    // An item (or a submenu's entry) by name, anywhere in the menu.
    QAction* item(const QString& name) const;
    bool setItemVisible(const QString& name, bool visible);
    bool setItemEnabled(const QString& name, bool enabled);
    bool removeItem(const QString& name);

    // Opens the menu with its top-left corner at the anchor's top-left corner
    // in screen coordinates; returns at once.
    void popupAt(QWidget* anchor);

  private:
    PopupMenu(QMenu* menu, Window* owner);
    QPointer<QMenu> menu_;  // the owner window may take it down first
};

}  // namespace ui
