/*
 * Each list command empties 播放列表框 before asking the catalogue source for a search or a chart, and
 * the source's answer fills the list later. ShowRowInSearchBox copies the selected row into 搜索框,
 * and SearchPickedKeyword searches the keyword taken from 关键字框.
 */
#include "catalogue/result_lists.h"

#include "catalogue/catalogue_source.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

void ResultLists::SearchByKeyword() {
    if (window_.搜索框->text().isEmpty()) {
        dialogs_.MessageBox("搜索内容不能为空.", "错误", Dialogs::NoIcon);
        return;
    }
    window_.搜索框->MarkSearched();
    window_.播放列表框->deleteAllRows();
    source_.Search(window_.搜索框->text().toStdString());
}

void ResultLists::LoadChartList(const std::string& listId) {
    window_.播放列表框->deleteAllRows();
    source_.LoadChart(listId);
}

void ResultLists::ShowRowInSearchBox() {
    const ResultList& list = *window_.播放列表框;
    const int row = list.selectedRow();
    const std::string singer = list.cellText(row, 1);
    // A singer cell shorter than two bytes counts as no song, and nothing is shown.
    if (singer.size() < 2) return;
    window_.搜索框->ShowSongText(QString::fromStdString(list.cellText(row, 2) + " - " + singer));
}

void ResultLists::SearchPickedKeyword() {
    window_.搜索框->setText(window_.关键字框->currentText());
    if (window_.搜索框->text().toStdString().size() > 1) SearchByKeyword();
}
