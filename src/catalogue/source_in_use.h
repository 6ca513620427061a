#pragma once

#include "catalogue/catalogue_source.h"

// The catalogue source the user chose, which can change while the program runs: every call goes
// to the source in use.
class SourceInUse : public CatalogueSource {
  public:
    explicit SourceInUse(CatalogueSource& source) : source_(&source) {}

    // From now on `source` answers; whatever the old one still has on its way is dropped, so
    // that no answer of it lands in the lists of the new one.
    void Use(CatalogueSource& source) {
        for (int purpose = 0; purpose < CatalogueRequests::kPurposeCount; ++purpose)
            source_->Drop(static_cast<Purpose>(purpose));
        source_ = &source;
    }

    void Search(const std::string& keyword) override { source_->Search(keyword); }
    void LoadChart(const std::string& listId) override { source_->LoadChart(listId); }
    void LoadStartupLists(std::function<void()> then) override {
        source_->LoadStartupLists(std::move(then));
    }
    void LoadHotKeywords() override { source_->LoadHotKeywords(); }
    SongRef SongOfRow(int row) const override { return source_->SongOfRow(row); }
    void Locate(Purpose purpose, const SongRef& song,
                std::function<void(const SongLocation&)> then) override {
        source_->Locate(purpose, song, std::move(then));
    }
    void FindLyrics(const SongRef& song, std::function<void(const LyricsAnswer&)> then) override {
        source_->FindLyrics(song, std::move(then));
    }
    void Drop(Purpose purpose) override { source_->Drop(purpose); }
    std::string ShownAddress(const std::string& address) const override {
        return source_->ShownAddress(address);
    }
    void SongStarted(const SongRef& song) override { source_->SongStarted(song); }
    LibraryBrowsing* Browsing() override { return source_->Browsing(); }

  private:
    CatalogueSource* source_;
};
