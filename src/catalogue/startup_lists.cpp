/*
 * Fills the playlist box with the catalogue source's startup lists and the keyword box with its
 * hot keywords, emptying each before asking. Rows already listed, or files still being added, keep
 * the list, and then only the keywords load.
 */
#include "catalogue/startup_lists.h"

#include "catalogue/catalogue_source.h"
#include "ui/main_window.h"

void StartupLists::LoadAtStart() {
    // Files given before the catalogue was there are the list already: they stay.
    if (window_.播放列表框->rowCount() > 0 || source_.AddingFiles()) {
        LoadHotKeywords();
        return;
    }
    LoadStartupLists([this] { LoadHotKeywords(); });
}

void StartupLists::LoadStartupLists(std::function<void()> then) {
    window_.播放列表框->deleteAllRows();
    source_.LoadStartupLists(std::move(then));
}

void StartupLists::RefreshLists() {
    window_.下载提示透明标签->setCaption("");
    LoadStartupLists();
}

void StartupLists::LoadHotKeywords() {
    window_.关键字框->clear();
    source_.LoadHotKeywords();
}
