/*
 * Gives assistive tools an interface for each item of a popup menu, tied to the menu that shows
 * it. MenuItemInterface finds that menu among the action's associated objects, and
 * MenuItemAccessible answers every question from the action and that menu together. Its state
 * reports checkable and checked items and a submenu as a popup, its role makes an item with a
 * submenu a menu button, and its one action either presses the item or opens its submenu.
 */
#include "ui/accessible_menu_item.h"

#include <QAccessibleObject>
#include <QAction>
#include <QMenu>
#include <QWindow>

namespace {

class MenuItemAccessible : public QAccessibleObject, public QAccessibleActionInterface {
  public:
    MenuItemAccessible(QAction* action, QMenu* menu) : QAccessibleObject(action), menu_(menu) {}

    // Only the action interface is offered; every other type gives null.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    // menu_ is a QPointer, so once the menu is destroyed it reads null and the interface reports
    // itself invalid.
    bool isValid() const override { return QAccessibleObject::isValid() && menu_; }
    QWindow* window() const override { return menu_ ? menu_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(menu_);
    }
    // A submenu is the item's single child, at index 0; an item without one has no children.
    int childCount() const override { return submenu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && submenu() ? QAccessible::queryAccessibleInterface(submenu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && submenu() && child->object() == submenu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        // Every '&' is removed, so "试听(&P)" is read as "试听(P)".
        if (t == QAccessible::Name) return QString(action()->text()).remove('&');
        if (t == QAccessible::Accelerator)
            return action()->shortcut().toString(QKeySequence::NativeText);
        return {};
    }
    // An item that opens a submenu is a menu of its own to the reader.
    QAccessible::Role role() const override {
        if (action()->isSeparator()) return QAccessible::Separator;
        return submenu() ? QAccessible::ButtonMenu : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !menu_->isVisible() || !action()->isVisible();
        s.focused = menu_->activeAction() == action();
        s.disabled = action()->isSeparator() || !action()->isEnabled();
        s.checkable = action()->isCheckable();
        s.checked = action()->isChecked();
        s.hasPopup = submenu() != nullptr;
        return s;
    }
    QRect rect() const override {
        // actionGeometry is in the menu's own coordinates; moving it by the menu's top-left on
        // screen gives screen coordinates.
        const QRect area = menu_->actionGeometry(action());
        return area.translated(menu_->mapToGlobal(QPoint(0, 0)));
    }

    QStringList actionNames() const override {
        // A separator or disabled item offers no action; an enabled one offers exactly one,
        // showing its menu when it has a submenu and pressing otherwise.
        if (action()->isSeparator() || !action()->isEnabled()) return {};
        return {submenu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (!action()->isEnabled()) return;
        // A submenu is shown through the menu's active action, not by triggering the item.
        if (name == showMenuAction() && submenu())
            menu_->setActiveAction(action());
        else if (name == pressAction())
            action()->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QAction* action() const { return static_cast<QAction*>(object()); }
    QMenu* submenu() const { return action()->menu<QMenu*>(); }

    QPointer<QMenu> menu_;
};

}  // namespace

QAccessibleInterface* MenuItemInterface(QAction* action) {
    // An action can belong to several widgets; the first menu among them that is not the action's
    // own submenu is the menu the item sits in.
    for (QObject* owner : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(owner); menu && menu != action->menu<QMenu*>())
            return new MenuItemAccessible(action, menu);
    // With no such menu ControlFactory also returns null.
    return nullptr;
}
