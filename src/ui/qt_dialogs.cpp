#include "ui/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

void QtDialogs::MessageBox(const std::string& text, const std::string& title, Icon icon) {
    QMessageBox box(icon == Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
                    parent_);
    // A text may hold a file name or catalogue text: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtDialogs::Show(CommonDialog& dialog) {
    const QString title = QString::fromStdString(dialog.title);
    const QString filter = QString::fromStdString(dialog.filter);
    const QString start = folders_.StartPath(dialog);
    QString selected = QString::fromStdString(dialog.selectedFilter);
    const QString chosen =
        dialog.kind == CommonDialog::Open
            ? QFileDialog::getOpenFileName(parent_, title, start, filter, &selected)
            : QFileDialog::getSaveFileName(parent_, title, start, filter, &selected);
    if (chosen.isEmpty()) return false;
    folders_.Remember(dialog.kind, chosen);
    dialog.fileName = chosen.toStdString();
    return true;
}

bool QtDialogs::ShowOpenFiles(CommonDialog& dialog, std::vector<std::string>& files) {
    QString selected = QString::fromStdString(dialog.selectedFilter);
    const QStringList chosen = QFileDialog::getOpenFileNames(
        parent_, QString::fromStdString(dialog.title), folders_.StartPath(dialog),
        QString::fromStdString(dialog.filter), &selected);
    if (chosen.isEmpty()) return false;
    folders_.Remember(dialog.kind, chosen.front());
    dialog.fileName = chosen.front().toStdString();
    files.clear();
    for (const QString& file : chosen) files.push_back(file.toStdString());
    return true;
}
