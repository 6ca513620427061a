// What the program tells beside the window, bound after the event map so that the window has
// answered each event first.

#include "app/tamboro_app.h"

void TamboroApp::BindNotices() {
    notices.shownAddress = [this](const std::string& address) {
        return catalogue.ShownAddress(address);
    };
    requests.onAnswered = [this](const std::string& url, const std::string& failure) {
        notices.CatalogueAnswered(url, failure);
    };
    QObject::connect(&window.MP3播放器, &MediaPlayer::PlayStateChange, bindings_.get(),
                     [this] { playNotices.OnPlayStateChange(); });
}
