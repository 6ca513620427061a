// Filling the result list from a 10,000-entry list response: parse and insert through the list
// loader into the real list view, offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "catalogue/result_lists.h"
#include "catalogue/text_catalogue.h"
#include "state/app_state.h"
#include "support/fakes.h"
#include "ui/main_window.h"

namespace {

constexpr int kEntries = 10000;

// Answers every address at once with the same response, so that only parsing and filling are
// timed.
class CannedHttp : public HttpClient {
  public:
    explicit CannedHttp(std::string body) : body_(std::move(body)) {}
    Ticket Start(const std::string&, Done done) override {
        done(body_, {});
        return ++lastTicket_;
    }
    Ticket Send(Request, Answered answered) override {
        answered({200, body_, {}, {}});
        return ++lastTicket_;
    }
    void Abort(Ticket) override {}

  private:
    std::string body_;
    Ticket lastTicket_ = 0;
};

std::string ListResponse() {
    std::string out = "list";
    for (int k = 1; k <= kEntries; ++k) {
        out += "<name>歌曲 " + std::to_string(k) + "$$歌手 " + std::to_string(k % 311) + "$$" +
               std::to_string(k) + "</name>\n";
    }
    return out;
}

struct Bench {
    Bench()
        : window(player, mixer),
          http(ListResponse()),
          requests(http),
          source(state, window, requests, random, endpoints),
          lists(window, source, dialogs) {
        window.show();
        QCoreApplication::processEvents();
    }
    FakePlayer player;
    FakeMixer mixer;
    FakeDialogs dialogs;
    SeededRandom random;
    AppState state;
    CatalogueEndpoints endpoints;
    MainWindow window;
    CannedHttp http;
    CatalogueRequests requests;
    TextCatalogue source;
    ResultLists lists;
};

Bench* bench = nullptr;

// The loader's call alone, with the answer it has been handed.
void BM_LoadChartList(benchmark::State& state) {
    for (auto _ : state) {
        bench->lists.LoadChartList("1");
        QCoreApplication::sendPostedEvents();
        if (bench->window.播放列表框->rowCount() != kEntries) state.SkipWithError("rows missing");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_LoadChartList)->Unit(benchmark::kMillisecond);

// The loader followed by the view's own layout and paint of the new rows.
void BM_LoadChartListAndShow(benchmark::State& state) {
    for (auto _ : state) {
        bench->lists.LoadChartList("1");
        QCoreApplication::sendPostedEvents();
        bench->window.播放列表框->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_LoadChartListAndShow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench fixture;
    bench = &fixture;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
