#include "catalogue/result_lists.h"

#include "catalogue/song_resolver.h"
#include "catalogue/text.h"
#include "shell/app_state.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"

void ResultLists::FillFromPieces(const std::vector<std::string>& pieces) {
    const int count = static_cast<int>(pieces.size());
    // listCursor ends on the number of the last row added.
    for (int cursor = 1; cursor <= count - 1; ++cursor) {
        state_.listCursor = cursor;
        AppendEntryRow(pieces[cursor], cursor);
        state_.listedCount = cursor;
    }
}

void ResultLists::AppendEntryRow(const std::string& piece, int number) {
    ResultList& list = *window_.播放列表框;
    state_.lastRowIndex = list.insertRow();
    state_.nameParts = SplitText(piece, "</name>");
    const std::string entry = state_.nameParts.empty() ? std::string() : state_.nameParts[0];
    state_.entryFields = SplitText(entry, "$$");
    const auto field = [this](size_t i) {
        return i < state_.entryFields.size() ? state_.entryFields[i] : std::string();
    };
    list.setCellText(state_.lastRowIndex, 0, std::to_string(number));
    list.setCellText(state_.lastRowIndex, 2, field(0));
    list.setCellText(state_.lastRowIndex, 1, field(1).empty() ? kNoSinger : field(1));
}

void ResultLists::SearchByKeyword() {
    if (window_.搜索框->text().isEmpty()) {
        dialogs_.MessageBox("搜索内容不能为空.", "错误", Dialogs::NoIcon);
        return;
    }
    window_.播放列表框->deleteAllRows();
    const std::string keyword = window_.搜索框->text().toStdString();
    requests_.Fetch(CatalogueRequests::List, SearchUrl(endpoints_.host, keyword),
                    [this](const std::string& body) {
                        state_.resultEntries = SplitText(body, "<name>");
                        FillFromPieces(state_.resultEntries);
                    });
}

void ResultLists::LoadChartList(const std::string& listId) {
    window_.播放列表框->deleteAllRows();
    requests_.Fetch(CatalogueRequests::List, ChartListUrl(endpoints_.host, listId),
                    [this](const std::string& body) { FillFromPieces(SplitText(body, "<name>")); });
}

void ResultLists::ShowRowInSearchBox() {
    const ResultList& list = *window_.播放列表框;
    const int row = list.selectedRow();
    const std::string singer = list.cellText(row, 1);
    if (singer.size() < 2) return;
    window_.搜索框->setText(QString::fromStdString(list.cellText(row, 2) + " - " + singer));
}

void ResultLists::SearchPickedKeyword() {
    window_.搜索框->setText(window_.关键字框->currentText());
    if (window_.搜索框->text().toStdString().size() > 1) SearchByKeyword();
}
