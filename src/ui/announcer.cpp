#include "ui/announcer.h"

#include <QAccessible>

#include "ui/accessible_controls.h"

Announcer::Announcer(QWidget* window) : QWidget(window) {
    setObjectName("播报");
    setFocusPolicy(Qt::NoFocus);
    hide();
}

Announcer& Announcer::Of(QWidget* control) {
    QWidget* window = control->window();
    if (auto* existing = window->findChild<Announcer*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // Before the announcer exists: its interface is made with it.
    InstallAccessibleControls();
    return *new Announcer(window);
}

// A notification that shows itself is spoken whatever has the focus; the announcer stays
// hidden on screen and only tells the readers.
void Announcer::Announce(const QString& message) {
    message_ = message;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
