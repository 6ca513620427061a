#pragma once

class QAccessibleInterface;
class QAction;

// The interface of an item of a popup menu, or null for an action in no menu. Qt's own leaves
// out that an item can be checked, and presents an item that opens a submenu as a plain item: a
// reader would say neither.
QAccessibleInterface* MenuItemInterface(QAction* action);
