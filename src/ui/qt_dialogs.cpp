#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {

// A box belongs to the window the user was in (the queue's, say), and gives the keyboard back to
// it when it closes: without a window manager nobody else would, and the keys would go nowhere.
class OwnerWindow {
  public:
    explicit OwnerWindow(QWidget* fallback)
        : window_(QApplication::activeWindow() ? QApplication::activeWindow() : fallback) {}
    ~OwnerWindow() {
        if (window_ && window_->isVisible()) window_->activateWindow();
    }
    QWidget* get() const { return window_; }

  private:
    QPointer<QWidget> window_;
};

}  // namespace

void QtDialogs::MessageBox(const std::string& text, const std::string& title, Icon icon) {
    const OwnerWindow owner(parent_);
    QMessageBox box(icon == Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
                    owner.get());
    // A text may hold a file name or catalogue text: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtDialogs::Show(CommonDialog& dialog) {
    const QString title = QString::fromStdString(dialog.title);
    const QString filter = QString::fromStdString(dialog.filter);
    const QString start = folders_.StartPath(dialog);
    QString selected = QString::fromStdString(dialog.selectedFilter);
    const OwnerWindow owner(parent_);
    const QString chosen =
        dialog.kind == CommonDialog::Open
            ? QFileDialog::getOpenFileName(owner.get(), title, start, filter, &selected)
            : QFileDialog::getSaveFileName(owner.get(), title, start, filter, &selected);
    if (chosen.isEmpty()) return false;
    folders_.Remember(dialog.kind, chosen);
    dialog.fileName = chosen.toStdString();
    return true;
}

bool QtDialogs::ShowOpenFiles(CommonDialog& dialog, std::vector<std::string>& files) {
    QString selected = QString::fromStdString(dialog.selectedFilter);
    const OwnerWindow owner(parent_);
    const QStringList chosen = QFileDialog::getOpenFileNames(
        owner.get(), QString::fromStdString(dialog.title), folders_.StartPath(dialog),
        QString::fromStdString(dialog.filter), &selected);
    if (chosen.isEmpty()) return false;
    folders_.Remember(dialog.kind, chosen.front());
    dialog.fileName = chosen.front().toStdString();
    files.clear();
    for (const QString& file : chosen) files.push_back(file.toStdString());
    return true;
}
