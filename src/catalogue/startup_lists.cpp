#include "catalogue/startup_lists.h"

#include "catalogue/result_lists.h"
#include "catalogue/text.h"
#include "shell/app_state.h"
#include "shell/main_window.h"
#include "shell/random_source.h"

void StartupLists::LoadAtStart() {
    LoadStartupLists([this] { LoadHotKeywords(); });
}

void StartupLists::LoadStartupLists(std::function<void()> then) {
    window_.播放列表框->deleteAllRows();
    random_.SeedFromClock();
    const std::string featuredId = std::to_string(random_.Draw(200, 210));
    requests_.Fetch(
        CatalogueRequests::List, ChartListUrl(endpoints_.host, featuredId),
        [this, then](const std::string& featured) {
            state_.featuredEntries = SplitText(featured, "<name>");
            const std::string resultId = std::to_string(random_.Draw(100, 103));
            requests_.Fetch(
                CatalogueRequests::List, ChartListUrl(endpoints_.host, resultId),
                [this, then](const std::string& results) {
                    state_.resultEntries = SplitText(results, "<name>");
                    ShowBothLists();
                    if (then) then();
                },
                then);
        },
        then);
}

void StartupLists::ShowBothLists() {
    // Numbers run on from the first list into the second; listedCount counts the second alone.
    int lastShown = 0;
    const int featured = static_cast<int>(state_.featuredEntries.size());
    for (int cursor = 1; cursor <= featured - 1; ++cursor) {
        state_.listCursor = cursor;
        lists_.AppendEntryRow(state_.featuredEntries[cursor], cursor);
        lastShown = cursor;
    }
    const int results = static_cast<int>(state_.resultEntries.size());
    for (int cursor = 1; cursor <= results - 1; ++cursor) {
        state_.listCursor = cursor;
        lists_.AppendEntryRow(state_.resultEntries[cursor], lastShown + cursor);
        state_.listedCount = cursor;
    }
}

void StartupLists::RefreshLists() {
    window_.下载提示透明标签->setCaption("");
    LoadStartupLists();
}

void StartupLists::LoadHotKeywords() {
    window_.关键字框->clear();
    requests_.Fetch(
        CatalogueRequests::Keywords, endpoints_.keywordsUrl, [this](const std::string& page) {
            const std::vector<std::string> pieces = SplitText(page, "<data>");
            // Every piece but the last: what follows the last marker is not an entry.
            for (size_t k = 0; k + 1 < pieces.size(); ++k) {
                window_.关键字框->addItem(
                    QString::fromStdString(TextBetween(pieces[k], "<name>", "</name>")));
            }
            // Adding the first item selects it; nothing is picked until the user picks.
            window_.关键字框->setCurrentIndex(-1);
        });
}
