// From the player to the services, and 收听记录 with the Last.fm authorisation in the browser.

#include <QtTest>

#include "catalogue/http_client.h"
#include "scrobble/scrobble_choice.h"
#include "scrobble/scrobble_settings.h"
#include "scrobble/scrobbler.h"
#include "support/fake_accounts.h"
#include "support/fakes.h"
#include "support/memory_settings.h"
#include "support/scrobble_servers.h"

namespace {

using std::chrono::seconds;

// Each form is copied into `shown` before `user` can change it, so a test sees what the window was
// opened with; when no `user` is set the window counts as cancelled and the call returns false.
class FakeScrobbleDialogs : public ScrobbleDialogs {
  public:
    // Plays the user while the window is open; returns whether OK was pressed.
    std::function<bool(ScrobbleForm& form, const Authorize& authorize)> user;
    std::vector<ScrobbleForm> shown;
    bool ShowScrobbleSettings(ScrobbleForm& form, const Authorize& authorize) override {
        shown.push_back(form);
        return user ? user(form, authorize) : false;
    }
};

// Presses a button of the window and waits for what it shows.
std::string Press(const std::function<void(ScrobbleDialogs::Done)>& button) {
    // The answer stays empty until the button's Done callback runs; qWaitFor keeps processing
    // events for up to 10000 ms so that answers arriving from HTTP replies can land, and a timeout
    // returns "(no answer)" for the comparison to show.
    std::optional<std::string> answer;
    button([&answer](const std::string& text) { answer = text; });
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 10000)) return "(no answer)";
    return answer.value_or("(no answer)");
}

}  // namespace

class TestScrobbler : public QObject {
    Q_OBJECT
  private slots:
    // Runs before each test: new servers are made and started, the stores and fakes are emptied,
    // and the addresses read from the emptied settings are replaced with the local servers' so
    // that each scrobbler built afterwards talks only to them.
    void init() {
        listenBrainz_ = std::make_unique<ListenBrainzServer>();
        lastFm_ = std::make_unique<LastFmServer>();
        listenBrainz_->start();
        lastFm_->start();
        settings_ = {};
        keyring_ = {};
        dialogs_ = {};
        opener_ = {};
        ScrobbleChoice choice = ReadScrobbleChoice(settings_);
        choice.listenBrainzAddress = listenBrainz_->url("");
        choice.lastFmAddress = lastFm_->url("/2.0/");
        choice.lastFmAuthPage = lastFm_->url("/api/auth/");
        WriteScrobbleChoice(settings_, choice);
    }
    // Runs after each test; the next init replaces both servers, which frees the stopped ones.
    void cleanup() {
        listenBrainz_->stop();
        lastFm_->stop();
    }
    void aSongPlayedReachesBothServices();
    void settingsTurnServicesOnWithTheirSecretsInTheKeyring();
    void lastFmAuthorisationTakesASessionThroughTheBrowser();
    void anAuthorisationNotYetAllowedSaysSo();

  private:
    // The first clock function returns now_, which the tests move by hand; the second always
    // returns 1700000000, the timestamp the listens are expected to carry. The track is fixed at
    // 180 seconds, and Reload reads the settings and keyring as they stand, so anything written
    // before this call is seen.
    std::unique_ptr<Scrobbler> MakeScrobbler() {
        ScrobblerOptions options;
        options.stateDir = dir_.path();
        options.clock = {[this] { return now_; }, [] { return int64_t{1700000000}; }};
        auto scrobbler = std::make_unique<Scrobbler>(
            player_,
            [] {
                return TrackInfo{"月亮", "歌手", "专辑", 180, ""};
            },
            http_, settings_, keyring_, options);
        scrobbler->Reload();
        return scrobbler;
    }
    // Turns both services on with a kept token and session, as 收听记录 leaves them.
    void TurnBothOn() {
        ScrobbleChoice choice = ReadScrobbleChoice(settings_);
        choice.listenBrainz = choice.lastFm = true;
        choice.lastFmApiKey = lastFm_->apiKey;
        choice.lastFmSecret = lastFm_->secret;
        choice.lastFmUser = lastFm_->user;
        WriteScrobbleChoice(settings_, choice);
        KeepListenBrainzToken(keyring_, choice, listenBrainz_->token);
        KeepLastFmSessionKey(keyring_, choice, lastFm_->sessionKey);
    }

    QTemporaryDir dir_;
    CurlHttpClient http_;
    FakePlayer player_;
    std::chrono::steady_clock::time_point now_{};
    MemorySettings settings_;
    MemorySecretStore keyring_;
    FakeScrobbleDialogs dialogs_;
    FakeUrlOpener opener_;
    FakeDialogs messages_;
    std::unique_ptr<ListenBrainzServer> listenBrainz_;
    std::unique_ptr<LastFmServer> lastFm_;
};

// Trace: Transitioning then Playing sends "now playing" with timestamp 0. Then 89 s of play, a
// tick, 600 s paused, 1 s more and another tick make 90 s of play out of 180, and the test expects
// one listen stamped with the wall clock's 1700000000 on each service.
void TestScrobbler::aSongPlayedReachesBothServices() {
    TurnBothOn();
    const auto scrobbler = MakeScrobbler();
    // Without this connection the player's reports never reach the scrobbler.
    QObject::connect(&player_, &MediaPlayer::PlayStateChange,
                     [&] { scrobbler->OnPlayStateChange(); });
    player_.report(Transitioning);
    player_.report(Playing);
    const Heard song{"歌手", "月亮", 0};
    QTRY_COMPARE_WITH_TIMEOUT(listenBrainz_->playingNow(), std::vector<Heard>{song}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(lastFm_->playingNow(), std::vector<Heard>{song}, 10000);
    now_ += seconds(89);
    scrobbler->OnTick();
    player_.report(Paused);
    now_ += seconds(600);
    player_.report(Playing);
    now_ += seconds(1);
    scrobbler->OnTick();
    const Heard heard{"歌手", "月亮", 1700000000};
    QTRY_COMPARE_WITH_TIMEOUT(listenBrainz_->listens(), std::vector<Heard>{heard}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(lastFm_->listens(), std::vector<Heard>{heard}, 10000);
    QCOMPARE(lastFm_->badSignatures(), 0);
}

// A token entered in the window must end up in the keyring and appear in no settings value; the
// loop names the offending key if it does.
void TestScrobbler::settingsTurnServicesOnWithTheirSecretsInTheKeyring() {
    const auto scrobbler = MakeScrobbler();
    QVERIFY(!scrobbler->listenBrainz());
    ScrobbleSettings settings(
        {*scrobbler, settings_, keyring_, http_, opener_, dialogs_, messages_});
    dialogs_.user = [](ScrobbleForm& form, const ScrobbleDialogs::Authorize&) {
        form.listenBrainz = true;
        form.listenBrainzToken = "good-token";
        return true;
    };
    settings.OpenScrobbleSettings();
    QVERIFY(scrobbler->listenBrainz());
    QCOMPARE(ListenBrainzToken(keyring_, ReadScrobbleChoice(settings_)), "good-token");
    for (const auto& [key, value] : settings_.values)
        QVERIFY2(value.find("good-token") == std::string::npos, key.c_str());
    // Shown again: on, its token kept but not shown.
    dialogs_.user = {};
    settings.OpenScrobbleSettings();
    QVERIFY(dialogs_.shown.back().listenBrainz);
    QVERIFY(dialogs_.shown.back().listenBrainzTokenKept);
    QVERIFY(dialogs_.shown.back().listenBrainzToken.empty());
}

// begin is expected to open the browser on the auth page with the API key and the token the server
// issued; after the page is approved, finish takes the session and answers with the user's name.
void TestScrobbler::lastFmAuthorisationTakesASessionThroughTheBrowser() {
    const auto scrobbler = MakeScrobbler();
    ScrobbleSettings settings(
        {*scrobbler, settings_, keyring_, http_, opener_, dialogs_, messages_});
    std::vector<std::string> answers;
    dialogs_.user = [&](ScrobbleForm& form, const ScrobbleDialogs::Authorize& authorize) {
        form.lastFm = true;
        form.lastFmApiKey = lastFm_->apiKey;
        form.lastFmSecret = lastFm_->secret;
        answers.push_back(Press([&](auto done) { authorize.begin(form, done); }));
        // The user lets the program in on the page the browser shows.
        lastFm_->approved = true;
        answers.push_back(Press([&](auto done) { authorize.finish(done); }));
        return true;
    };
    settings.OpenScrobbleSettings();
    // Exactly one page is opened, and it carries the key and token as query parameters.
    QCOMPARE(opener_.opened, std::vector<std::string>{lastFm_->url("/api/auth/") +
                                                      "?api_key=key-of-tamboro&token=token-1"});
    QCOMPARE(answers.back(), "已授权：听众");
    const ScrobbleChoice choice = ReadScrobbleChoice(settings_);
    QCOMPARE(choice.lastFmUser, lastFm_->user);
    QCOMPARE(LastFmSessionKey(keyring_, choice), lastFm_->sessionKey);
    // The session key may live only in the keyring; any settings value that holds it is named on
    // failure.
    for (const auto& [key, value] : settings_.values)
        QVERIFY2(value.find(lastFm_->sessionKey) == std::string::npos, key.c_str());
    QVERIFY(scrobbler->lastFm());
    QCOMPARE(lastFm_->badSignatures(), 0);
}

// finish before begin asks the user to authorise first; begin then finish without approval passes
// on the server's refusal. The user returns false, so nothing may be kept and Last.fm stays off.
void TestScrobbler::anAuthorisationNotYetAllowedSaysSo() {
    const auto scrobbler = MakeScrobbler();
    ScrobbleSettings settings(
        {*scrobbler, settings_, keyring_, http_, opener_, dialogs_, messages_});
    std::vector<std::string> answers;
    dialogs_.user = [&](ScrobbleForm& form, const ScrobbleDialogs::Authorize& authorize) {
        form.lastFmApiKey = lastFm_->apiKey;
        form.lastFmSecret = lastFm_->secret;
        answers.push_back(Press([&](auto done) { authorize.finish(done); }));
        answers.push_back(Press([&](auto done) { authorize.begin(form, done); }));
        answers.push_back(Press([&](auto done) { authorize.finish(done); }));
        return false;
    };
    settings.OpenScrobbleSettings();
    QCOMPARE(answers.size(), size_t(3));
    QCOMPARE(answers[0], "请先在浏览器中授权");
    QCOMPARE(answers[2], "授权未完成：Unauthorized Token - This token has not been issued");
    QVERIFY(keyring_.secrets.empty());
    QVERIFY(!scrobbler->lastFm());
}

QTEST_MAIN(TestScrobbler)
#include "test_scrobbler.moc"
