// A Subsonic server as the catalogue: the real window offscreen and the real request queue
// against a loopback server answering as Supysonic does (or as the servers it differs from).

#include <QListWidget>
#include <QtTest>
#include <memory>

#include "catalogue/recent_searches.h"
#include "state/origin_access_book.h"
#include "state/transfer_task.h"
#include "support/app_harness.h"
#include "support/notification_service.h"
#include "support/result_rows.h"
#include "support/subsonic_server.h"
#include "support/tls_fixture.h"
#include "views/lyrics_window.h"

namespace {

constexpr char kUser[] = "小明";
constexpr char kPassword[] = "p&ss wörd";

struct Call {
    std::string method;
    QUrlQuery query;
    std::string target;
};

std::vector<Call> Calls(const HttpFixture& fixture) {
    std::vector<Call> calls;
    for (const std::string& target : fixture.targets()) {
        const QUrl url(QString::fromStdString(target));
        const QString path = url.path();
        if (!path.startsWith("/rest/")) continue;
        calls.push_back({path.mid(6).toStdString(), QUrlQuery(url), target});
    }
    return calls;
}

std::vector<Call> CallsOf(const HttpFixture& fixture, const std::string& method) {
    std::vector<Call> out;
    for (Call& call : Calls(fixture))
        if (call.method == method) out.push_back(std::move(call));
    return out;
}

QString Param(const Call& call, const char* name) {
    return call.query.queryItemValue(name, QUrl::FullyDecoded);
}

// The program on a Subsonic server with a small library; `password` is what it is given.
struct ServerCase {
    explicit ServerCase(std::optional<SubsonicSecret> secret = SubsonicSecret{kPassword, {}})
        : h(nullptr, nullptr, nullptr, SubsonicAccount{"", kUser, {}, {}, {}}),
          server(h.fixture, kUser, kPassword) {
        h.subsonicSecret = std::move(secret);
        server.tokens = SubsonicServer::Tokens::Accepted;
        server.songs = {
            {"9f1c-01", "月亮代表我的心", "邓丽君", "淡淡幽情", "Mandopop", "mp3", 1977},
            {"9f1c-02", "小城故事", "邓丽君", "小城故事", "Mandopop", "flac", 1979},
            {"9f1c-03", "Yesterday", "The Beatles", "Help!", "Rock", "ogg", 1965},
            {"9f1c-04", "さくら", "森山直太朗", "さくら", "J-Pop", "mp3", 2003},
            {"9f1c-05", "Hey Jude", "The Beatles", "Hey Jude", "Rock", "mp3", 1968},
            {"9f1c-06", "夜曲", "周杰伦", "十一月的萧邦", "", "mp3", 2005},
        };
    }
    MainWindow& w() { return h.window(); }
    SubsonicCatalogue& source() { return *h.app->subsonicCatalogue; }
    void search(const QString& keyword) {
        h.fixture.clearTargets();
        w().搜索框->setText(keyword);
        h.app->lists.SearchByKeyword();
        QVERIFY(h.drain());
    }
    // Searches for `keyword` and plays, or asks the lyrics of, the first row found.
    void playFirstOf(const QString& keyword) {
        search(keyword);
        w().播放列表框->setSelectedRow(0);
        h.app->transport.PlaySelectedRow();
        QVERIFY(h.drain());
    }
    void lyricsOfFirstOf(const QString& keyword) {
        search(keyword);
        w().播放列表框->setSelectedRow(0);
        h.app->lyrics.OpenLyrics();
        QVERIFY(h.drain());
    }

    AppHarness h;
    SubsonicServer server;
};

}  // namespace

class TestSubsonicCatalogue : public QObject {
    Q_OBJECT
  private slots:
    void readsTheServerAddress_data();
    void readsTheServerAddress();
    void logsInAsTheServerAllows_data();
    void logsInAsTheServerAllows();
    void loginKeptForLaterRuns();
    void passwordItselfOnlyOverHttpsWhenAgreed();
    void recentSearchesKeptNewestFirst();
    void showsTheServersMessage_data();
    void showsTheServersMessage();
    void noSecretIsSaidPlainly();
    void oversizedAnswersAreBounded();
    void outageIsToldOnceAndKeepsTheList();
    void silentServerIsWaitedForOnce();
    void refusedCertificateOffersThePin();
    void searchFoldsLettersAndFindsAlbums_data();
    void searchFoldsLettersAndFindsAlbums();
    void searchListsSongsAndTheSongsOfMatchingArtists();
    void searchPagesWithinTheLimit();
    void singleResultsAndMissingKeysAreRead();
    void chartsAskTheNearestCalls_data();
    void chartsAskTheNearestCalls();
    void startupListsAndHotKeywords();
    void playsAndDownloadsWithoutShowingCredentials();
    void failuresAreToldWithoutCredentials();
    void scrobblesAtStartAndWhenHeard();
    void lyricsShowInTheirOwnWindow();
    void syncedLyricsFollowTheSong();
    void missingLyricsAreSaidPlainly();
    void startsNoStampHoldsShowAsText();
    void theServersGainGoesWithTheSong_data();
    void theServersGainGoesWithTheSong();
};

void TestSubsonicCatalogue::readsTheServerAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");  // empty: refused
    QTest::addColumn<QString>("user");
    QTest::newRow("http and port") << "subsonic+http://me@127.0.0.1:4040"
                                   << "http://127.0.0.1:4040"
                                   << "me";
    QTest::newRow("https and path") << "subsonic+https://me@music.example.org/sub/"
                                    << "https://music.example.org/sub"
                                    << "me";
    QTest::newRow("escaped user") << "subsonic+https://a%40b@host"
                                  << "https://host"
                                  << "a@b";
    QTest::newRow("ipv6") << "subsonic+http://me@[::1]:4040"
                          << "http://[::1]:4040"
                          << "me";
    QTest::newRow("password in it") << "subsonic+https://me:secret@host"
                                    << ""
                                    << "";
    QTest::newRow("no user") << "subsonic+https://host"
                             << ""
                             << "";
    QTest::newRow("other scheme") << "subsonic+ftp://me@host"
                                  << ""
                                  << "";
    QTest::newRow("no prefix") << "https://me@host"
                               << ""
                               << "";
    QTest::newRow("query") << "subsonic+https://me@host/?u=x"
                           << ""
                           << "";
}

void TestSubsonicCatalogue::readsTheServerAddress() {
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(QString, user);
    const std::optional<SubsonicAccount> account = ParseSubsonicAddress(text.toStdString());
    QCOMPARE(account.has_value(), !address.isEmpty());
    if (!account) return;
    QCOMPARE(QString::fromStdString(account->address), address);
    QCOMPARE(QString::fromStdString(account->user), user);
    QVERIFY(account->password.empty());
}

void TestSubsonicCatalogue::logsInAsTheServerAllows_data() {
    QTest::addColumn<int>("tokens");
    QTest::addColumn<bool>("offersKeys");
    QTest::addColumn<QString>("apiKey");
    QTest::addColumn<QString>("settled");  // the credentials of the call that worked
    QTest::addColumn<int>("searchCalls");  // search3 calls of the first search
    QTest::newRow("token") << int(SubsonicServer::Tokens::Accepted) << false << ""
                           << "token" << 1;
    // Servers that want the password itself get nothing over http, and nobody is asked.
    QTest::newRow("Supysonic: error 10")
        << int(SubsonicServer::Tokens::MissingParameter) << false << ""
        << "refused" << 1;
    QTest::newRow("LDAP: error 41") << int(SubsonicServer::Tokens::NotSupported) << false << ""
                                    << "refused" << 1;
    QTest::newRow("API key offered") << int(SubsonicServer::Tokens::Accepted) << true << "k-123"
                                     << "key" << 1;
    QTest::newRow("API key not offered")
        << int(SubsonicServer::Tokens::Accepted) << false << "k-123"
        << "token" << 1;
}

void TestSubsonicCatalogue::logsInAsTheServerAllows() {
    QFETCH(int, tokens);
    QFETCH(bool, offersKeys);
    QFETCH(QString, apiKey);
    QFETCH(QString, settled);
    QFETCH(int, searchCalls);
    ServerCase c(SubsonicSecret{kPassword, apiKey.toStdString()});
    c.server.tokens = SubsonicServer::Tokens(tokens);
    if (offersKeys) c.server.extensions = {"apiKeyAuth", "songLyrics"};
    c.server.apiKey = apiKey.toStdString();
    c.h.serverDialogs.allowPassword = true;
    c.search("月亮");
    if (settled == "refused") {
        for (const Call& call : Calls(c.h.fixture))
            QVERIFY2(!call.query.hasQueryItem("p"), call.target.c_str());
        QVERIFY(c.h.serverDialogs.passwordAsked.empty());
        QCOMPARE(c.w().播放列表框->rowCount(), 0);
        QCOMPARE(int(c.h.dialogs.messages.size()), 1);
        QVERIFY2(QString::fromStdString(c.h.dialogs.messages[0].text).contains("登录失败:"),
                 c.h.dialogs.messages[0].text.c_str());
        QVERIFY(QString::fromStdString(c.h.dialogs.messages[0].text).contains("https"));
        // Nothing is kept for the next run either.
        c.search("月亮");
        QCOMPARE(int(CallsOf(c.h.fixture, "search3").size()), 1);
        QVERIFY(!CallsOf(c.h.fixture, "search3")[0].query.hasQueryItem("p"));
        return;
    }
    QCOMPARE(ShownRows(*c.w().播放列表框), QStringList{"1|邓丽君|月亮代表我的心"});
    QVERIFY(c.h.dialogs.messages.empty());
    QCOMPARE(int(CallsOf(c.h.fixture, "search3").size()), searchCalls);
    const Call last = CallsOf(c.h.fixture, "search3").back();
    QCOMPARE(Param(last, "f"), QString("json"));
    QCOMPARE(Param(last, "c"), QString("tamboro"));
    QCOMPARE(Param(last, "v"), QString("1.16.1"));
    if (settled == "key") {
        QCOMPARE(Param(last, "apiKey"), apiKey);
        QVERIFY(!last.query.hasQueryItem("u"));
    } else if (settled == "token") {
        QCOMPARE(Param(last, "u"), QString(kUser));
        QCOMPARE(Param(last, "t").toStdString(),
                 SubsonicServer::Md5(kPassword + Param(last, "s").toStdString()));
        QVERIFY(!last.query.hasQueryItem("p"));
    } else {
        QCOMPARE(Param(last, "p"), "enc:" + QString::fromLatin1(QByteArray(kPassword).toHex()));
        QVERIFY(!last.query.hasQueryItem("t"));
    }
    // The way that worked is kept: the next search asks once, the same way, with a fresh salt.
    const QString firstSalt = Param(last, "s");
    c.search("小城");
    const std::vector<Call> again = CallsOf(c.h.fixture, "search3");
    QCOMPARE(int(again.size()), 1);
    QCOMPARE(again[0].query.hasQueryItem("p"), settled == "password");
    if (settled == "token") QVERIFY(Param(again[0], "s") != firstSalt);
    QCOMPARE(c.h.secretsAsked, 1);
}

// The way to log in that worked is kept per server and user in Zendrik.ini: a later run (a
// client of its own on the same file) goes straight to it; when the server then refuses
// it, the way is found out again as on first contact.
void TestSubsonicCatalogue::loginKeptForLaterRuns() {
    const auto laterRun = [](ServerCase& c, const std::string& apiKey) {
        c.h.fixture.clearTargets();
        SubsonicAccount account = c.source().client().account();
        account.apiKey = apiKey;
        // Read from the file anew, as the next start does.
        IniSettingsStore settings;
        SubsonicClient client(c.h.app->requests, account, nullptr, &settings);
        std::optional<std::string> failure;
        client.Call(
            CatalogueRequests::List, "ping", {}, [&](const QJsonObject&) { failure = ""; },
            [&](const std::string& message) { failure = message; });
        [&] { QVERIFY(QTest::qWaitFor([&] { return failure.has_value(); }, 20000)); }();
        QStringList ways;
        for (const Call& call : CallsOf(c.h.fixture, "ping"))
            ways << (call.query.hasQueryItem("apiKey") ? "key"
                     : call.query.hasQueryItem("t")    ? "token"
                                                       : "password");
        return std::make_pair(failure.value_or("none"), ways);
    };
    using Run = std::pair<std::string, QStringList>;

    ServerCase tokens;
    tokens.search("月亮");
    QCOMPARE(int(CallsOf(tokens.h.fixture, "search3").size()), 1);
    QCOMPARE(laterRun(tokens, ""), (Run{"", {"token"}}));

    ServerCase keys(SubsonicSecret{kPassword, "k-123"});
    keys.server.tokens = SubsonicServer::Tokens::Accepted;
    keys.server.extensions = {"apiKeyAuth"};
    keys.server.apiKey = "k-123";
    keys.search("月亮");
    QCOMPARE(Param(CallsOf(keys.h.fixture, "search3").back(), "apiKey"), QString("k-123"));
    QCOMPARE(laterRun(keys, "k-123"), (Run{"", {"key"}}));
    keys.server.extensions.clear();
    QCOMPARE(laterRun(keys, "k-123"), (Run{"", {"key", "token"}}));
    QCOMPARE(laterRun(keys, "k-123"), (Run{"", {"token"}}));
}

// A server that takes no token (error 10, as Supysonic) gets the password itself only over https
// and only once the user agreed; the agreement is kept for later runs, a refusal is not.
void TestSubsonicCatalogue::passwordItselfOnlyOverHttpsWhenAgreed() {
    QTemporaryDir config;
    AppHarness::UseForSettings(config);
    IniSettingsStore settings;
    TlsFixture tls;
    SubsonicServer server(tls, kUser, kPassword);
    tls.start();
    OriginAccessBook access;
    access.Grant({OriginOf(tls.url("")), "", tls.sha256()});
    CurlHttpClient http({}, &access);
    CatalogueRequests requests(http);
    int asked = 0;
    const auto ping = [&](bool agree) {
        tls.clearTargets();
        SubsonicClient client(requests, SubsonicAccount{tls.url(""), kUser, kPassword, "", ""},
                              nullptr, &settings, [&](const SubsonicAccount& account) {
                                  [&] { QCOMPARE(account.user, std::string(kUser)); }();
                                  ++asked;
                                  return agree;
                              });
        std::optional<std::string> failure;
        client.Call(
            CatalogueRequests::List, "ping", {}, [&](const QJsonObject&) { failure = ""; },
            [&](const SubsonicFailure& f) { failure = f.message; });
        [&] { QVERIFY(QTest::qWaitFor([&] { return failure.has_value(); }, 20000)); }();
        QStringList ways;
        for (const Call& call : CallsOf(tls, "ping"))
            ways << (call.query.hasQueryItem("p") ? "password" : "token");
        return std::make_pair(QString::fromStdString(failure.value_or("none")), ways);
    };
    auto [refused, tried] = ping(false);
    QVERIFY2(refused.startsWith("登录失败:"), qPrintable(refused));
    QCOMPARE(tried, QStringList{"token"});
    QCOMPARE(asked, 1);
    QCOMPARE(ping(true), std::make_pair(QString(), QStringList{"token", "password"}));
    QCOMPARE(asked, 2);
    // A later run goes straight to the password agreed to, without asking again.
    QCOMPARE(ping(false), std::make_pair(QString(), QStringList{"password"}));
    QCOMPARE(asked, 2);
}

// Newest first, each keyword once, the oldest dropped beyond the bound.
void TestSubsonicCatalogue::recentSearchesKeptNewestFirst() {
    ServerCase c;
    for (int i = 0; i < 12; ++i) RememberSearch(c.h.settings, "歌" + std::to_string(i));
    RememberSearch(c.h.settings, "歌5");
    RememberSearch(c.h.settings, "");
    const std::vector<std::string> expected = {"歌5", "歌11", "歌10", "歌9", "歌8",
                                               "歌7", "歌6",  "歌4",  "歌3", "歌2"};
    QCOMPARE(RecentSearches(c.h.settings), expected);
}

void TestSubsonicCatalogue::showsTheServersMessage_data() {
    QTest::addColumn<int>("tokens");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password, token") << int(SubsonicServer::Tokens::Accepted) << "wrong"
                                           << ""
                                           << "Wrong username or password";
    QTest::newRow("method fails") << int(SubsonicServer::Tokens::Accepted) << kPassword << "search3"
                                  << "数据库正在重建";
}

void TestSubsonicCatalogue::showsTheServersMessage() {
    QFETCH(int, tokens);
    QFETCH(QString, password);
    QFETCH(QString, failing);
    QFETCH(QString, message);
    ServerCase c(SubsonicSecret{password.toStdString(), {}});
    c.server.tokens = SubsonicServer::Tokens(tokens);
    if (!failing.isEmpty()) c.server.failures[failing.toStdString()] = {0, message.toStdString()};
    c.search("月亮");
    QCOMPARE(c.w().播放列表框->rowCount(), 0);
    QCOMPARE(int(c.h.dialogs.messages.size()), 1);
    const QString shown = QString::fromStdString(c.h.dialogs.messages[0].text);
    // A refused login says so in the program's words before the server's.
    QVERIFY2(shown.contains((failing.isEmpty() ? "登录失败:" : "") + message), qPrintable(shown));
    QVERIFY(shown.contains(QString::fromStdString(c.h.fixture.url(""))));
}

void TestSubsonicCatalogue::noSecretIsSaidPlainly() {
    ServerCase c(std::nullopt);
    c.search("月亮");
    QVERIFY(Calls(c.h.fixture).empty());
    QCOMPARE(int(c.h.dialogs.messages.size()), 1);
    QVERIFY(QString::fromStdString(c.h.dialogs.messages[0].text).contains(kUser));
}

// A hostile server: a message of megabytes and a start-up list of thousands where 30 were asked.
void TestSubsonicCatalogue::oversizedAnswersAreBounded() {
    ServerCase c;
    c.server.failures["search3"] = {0, std::string(6 * 1024 * 1024, 'x')};
    c.search("月亮");
    QCOMPARE(int(c.h.dialogs.messages.size()), 1);
    QVERIFY2(c.h.dialogs.messages[0].text.size() < 1000,
             std::to_string(c.h.dialogs.messages[0].text.size()).c_str());
    c.server.failures.clear();
    c.server.countsIgnored = true;
    for (int i = 0; i < 2000; ++i)
        c.server.songs.push_back(
            {"x-" + std::to_string(i), "歌" + std::to_string(i), "某人", "某辑", "", "mp3"});
    c.w().播放列表框->deleteAllRows();
    c.h.app->startupLists.LoadStartupLists();
    QVERIFY(c.h.drain());
    QCOMPARE(c.w().播放列表框->rowCount(), 60);
    QCOMPARE(c.h.state().listedCount, 60);
}

// A server that went away is told once, beside the window and in the status line; the list stays
// as it was and no box stops the user at each search.
void TestSubsonicCatalogue::outageIsToldOnceAndKeepsTheList() {
    NotificationService desktop;
    QVERIFY2(desktop.Register(), "no session bus: run through scripts/test.sh");
    ServerCase c;
    c.search("月亮");
    const QStringList shown = ShownRows(*c.w().播放列表框);
    QCOMPARE(shown.size(), 1);
    c.h.fixture.stop();
    for (const char* keyword : {"小城", "夜曲"}) {
        c.search(keyword);
        QCOMPARE(ShownRows(*c.w().播放列表框), shown);
    }
    QVERIFY(c.h.dialogs.messages.empty());
    const QString caption = QString::fromStdString(c.w().下载提示透明标签->caption());
    QVERIFY2(caption.startsWith("音乐服务器没有答复:"), qPrintable(caption));
    QVERIFY(QTest::qWaitFor([&] { return !desktop.notices.empty(); }, 10000));
    QCOMPARE(int(desktop.notices.size()), 1);
}

// A server that takes the connection and never answers costs one request time-out, not one for
// the extensions and another for the call.
void TestSubsonicCatalogue::silentServerIsWaitedForOnce() {
    SilentServer silent;
    HttpLimits limits;
    limits.requestTimeout = std::chrono::milliseconds(300);
    CurlHttpClient http(limits);
    CatalogueRequests requests(http);
    int answered = 0;
    requests.onAnswered = [&](const std::string&, const std::string&) { ++answered; };
    SubsonicClient client(
        requests, SubsonicAccount{"http://" + silent.host(), kUser, kPassword, "", ""}, nullptr);
    std::optional<SubsonicFailure> failure;
    client.Call(
        CatalogueRequests::List, "search3", {}, [](const QJsonObject&) {},
        [&](const SubsonicFailure& f) { failure = f; });
    QVERIFY(QTest::qWaitFor([&] { return failure.has_value(); }, 10000));
    QCOMPARE(answered, 1);
    QCOMPARE(failure->kind, SubsonicFailure::NoAnswer);
    QVERIFY2(QString::fromStdString(failure->message).contains("超时"), failure->message.c_str());
}

// A certificate no authority signed is named as such, not as a silent server, and the server
// dialog, where it can be looked at and trusted, is offered once.
void TestSubsonicCatalogue::refusedCertificateOffersThePin() {
    TlsFixture tls;
    SubsonicServer server(tls, kUser, kPassword);
    tls.start();
    AppHarness h(nullptr, nullptr, nullptr, SubsonicAccount{tls.url(""), kUser, {}, {}, {}});
    h.subsonicSecret = SubsonicSecret{kPassword, {}};
    for (int search = 0; search < 2; ++search) {
        h.window().搜索框->setText("月亮");
        h.app->lists.SearchByKeyword();
        QVERIFY(h.drain());
    }
    QVERIFY(!h.dialogs.messages.empty());
    QVERIFY2(QString::fromStdString(h.dialogs.messages[0].text).contains("服务器的证书不受信任"),
             h.dialogs.messages[0].text.c_str());
    QCOMPARE(int(h.serverDialogs.shownForms.size()), 1);
    QVERIFY(tls.targets().empty());
}

// What people type finds what the server spells otherwise: accents, full-width and half-width
// forms, case; and album names.
void TestSubsonicCatalogue::searchFoldsLettersAndFindsAlbums_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("row");
    QTest::newRow("umlaut") << "muller"
                            << "1|Herr Müller|Café";
    QTest::newRow("accent") << "cafe"
                            << "1|Herr Müller|Café";
    QTest::newRow("full-width") << "ＣＡＦＥ"
                                << "1|Herr Müller|Café";
    QTest::newRow("half-width kana") << "ｶﾌｪ"
                                     << "1|歌手|カフェ";
    QTest::newRow("album") << "淡淡幽情"
                           << "1|邓丽君|月亮代表我的心";
}

void TestSubsonicCatalogue::searchFoldsLettersAndFindsAlbums() {
    QFETCH(QString, keyword);
    QFETCH(QString, row);
    ServerCase c;
    c.server.songs.push_back({"9f1c-10", "Café", "Herr Müller", "Chansons", "Pop", "mp3", 1990});
    c.server.songs.push_back({"9f1c-11", "カフェ", "歌手", "喫茶", "J-Pop", "mp3", 1995});
    c.search(keyword);
    QCOMPARE(ShownRows(*c.w().播放列表框), QStringList{row});
}

void TestSubsonicCatalogue::searchListsSongsAndTheSongsOfMatchingArtists() {
    ServerCase c;
    c.server.songs.push_back(
        {"9f1c-07", "Let It Be (Beatles cover)", "Beatles Tribute", "Covers", "Rock", "mp3", 1990});
    c.search("Beatles");
    // Title matches first, then the matching artists' songs, album by album, none twice.
    QCOMPARE(ShownRows(*c.w().播放列表框),
             (QStringList{"1|Beatles Tribute|Let It Be (Beatles cover)", "2|The Beatles|Yesterday",
                          "3|The Beatles|Hey Jude"}));
    QCOMPARE(Param(CallsOf(c.h.fixture, "search3")[0], "query"), QString("Beatles"));
    QCOMPARE(int(CallsOf(c.h.fixture, "getArtist").size()), 2);
    const SongRef song = c.source().SongOfRow(1);
    QCOMPARE(QString::fromStdString(song.id), QString("9f1c-03"));
    QCOMPARE(QString::fromStdString(song.suffix), QString("ogg"));
    QCOMPARE(song.size, 1000);
    QCOMPARE(song.length, 60.0);
    QCOMPARE(c.h.state().listedCount, 3);
}

void TestSubsonicCatalogue::searchPagesWithinTheLimit() {
    ServerCase c;
    c.server.tokens = SubsonicServer::Tokens::Accepted;
    c.server.songs.clear();
    for (int k = 0; k < 1700; ++k)
        c.server.songs.push_back(
            {"id-" + std::to_string(k), "歌 " + std::to_string(k), "", "A", "", "mp3", 2000});
    c.search("歌");
    const std::vector<Call> pages = CallsOf(c.h.fixture, "search3");
    QCOMPARE(int(pages.size()), 2);
    QCOMPARE(Param(pages[0], "songCount"), QString("500"));
    QCOMPARE(Param(pages[1], "songOffset"), QString("500"));
    // Two pages fill the list's thousand rows; a song without an artist shows "Orvanta".
    QCOMPARE(c.w().播放列表框->rowCount(), 1000);
    QCOMPARE(c.w().播放列表框->cellText(999, 2), std::string("歌 999"));
    QCOMPARE(c.w().播放列表框->cellText(0, 1), std::string("Orvanta"));
}

void TestSubsonicCatalogue::singleResultsAndMissingKeysAreRead() {
    ServerCase c;
    c.server.tokens = SubsonicServer::Tokens::Accepted;
    c.server.singleAsObject = true;
    c.search("夜曲");
    QCOMPARE(ShownRows(*c.w().播放列表框), QStringList{"1|周杰伦|夜曲"});
    c.search("没有这首歌");
    QCOMPARE(c.w().播放列表框->rowCount(), 0);
    QVERIFY(c.h.dialogs.messages.empty());
}

void TestSubsonicCatalogue::chartsAskTheNearestCalls_data() {
    QTest::addColumn<QString>("listId");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("rock: genres") << "110" << QStringList{"getGenres", "getSongsByGenre"}
                                  << QStringList{"Yesterday", "Hey Jude"};
    QTest::newRow("Japanese and Korean: by script")
        << "113" << QStringList{"search3"} << QStringList{"さくら"};
    QTest::newRow("Chinese: by script")
        << "1" << QStringList{"search3"} << QStringList{"月亮代表我的心", "小城故事", "夜曲"};
    QTest::newRow("Western: by script")
        << "112" << QStringList{"search3"} << QStringList{"Yesterday", "Hey Jude"};
    // The oldies genre first, whatever its years, then old songs at random.
    QTest::newRow("old songs: genre and years")
        << "107" << QStringList{"getGenres", "getSongsByGenre", "getRandomSongs"}
        << QStringList{"Retro Love", "月亮代表我的心", "小城故事", "Yesterday", "Hey Jude"};
    QTest::newRow("newest: albums")
        << "2" << QStringList{"getAlbumList2", "getAlbum", "getAlbum", "getAlbum",
                              "getAlbum",      "getAlbum", "getAlbum"}
        << QStringList{"夜曲", "Hey Jude", "さくら", "Yesterday", "小城故事", "月亮代表我的心"};
    QTest::newRow("whole catalogue: random")
        << "17" << QStringList{"getRandomSongs"}
        << QStringList{"月亮代表我的心", "小城故事", "Yesterday", "さくら", "Hey Jude", "夜曲"};
}

void TestSubsonicCatalogue::chartsAskTheNearestCalls() {
    QFETCH(QString, listId);
    QFETCH(QStringList, methods);
    QFETCH(QStringList, titles);
    ServerCase c;
    if (listId == "107")
        c.server.songs.push_back({"9f1c-77", "Retro Love", "Nova", "Retro", "Oldies", "mp3", 2005});
    c.search("夜曲");  // settles the login, so that only the chart's own calls follow
    c.h.fixture.clearTargets();
    c.h.app->lists.LoadChartList(listId.toStdString());
    QVERIFY(c.h.drain());
    QStringList asked;
    for (const Call& call : Calls(c.h.fixture)) asked << QString::fromStdString(call.method);
    QCOMPARE(asked, methods);
    QStringList shown;
    for (int r = 0; r < c.w().播放列表框->rowCount(); ++r)
        shown << QString::fromStdString(c.w().播放列表框->cellText(r, 2));
    QCOMPARE(shown, titles);
    if (listId == "110") {
        const Call genre = CallsOf(c.h.fixture, "getSongsByGenre")[0];
        QCOMPARE(Param(genre, "genre"), QString("Rock"));
        QCOMPARE(Param(genre, "count"), QString("500"));
    }
    if (listId == "107") {
        QCOMPARE(Param(CallsOf(c.h.fixture, "getRandomSongs")[0], "toYear"), QString("1989"));
        QVERIFY(!CallsOf(c.h.fixture, "getRandomSongs")[0].query.hasQueryItem("fromYear"));
    }
    QVERIFY(c.h.dialogs.messages.empty());
}

void TestSubsonicCatalogue::startupListsAndHotKeywords() {
    ServerCase c;
    c.server.songs.push_back({"9f1c-08", "甜蜜蜜", "邓丽君", "甜蜜蜜", "Mandopop", "mp3", 1979});
    c.search("夜曲");
    c.search("Hey");
    c.h.fixture.clearTargets();
    // An empty list, as at start: rows already listed would stay.
    c.w().播放列表框->deleteAllRows();
    c.h.app->startupLists.LoadAtStart();
    QVERIFY(c.h.drain());
    const std::vector<Call> random = CallsOf(c.h.fixture, "getRandomSongs");
    QCOMPARE(int(random.size()), 2);
    // Both lists together, numbered on.
    QCOMPARE(c.w().播放列表框->rowCount(), 14);
    QCOMPARE(c.w().播放列表框->cellText(13, 0), std::string("14"));
    QCOMPARE(c.h.state().listedCount, 14);
    QStringList keywords;
    for (int i = 0; i < c.w().关键字框->count(); ++i) keywords << c.w().关键字框->itemText(i);
    QCOMPARE(keywords.mid(0, 3), (QStringList{"Hey", "夜曲", "邓丽君"}));
    QCOMPARE(c.w().关键字框->currentIndex(), -1);
    // The searches are in Zendrik.ini for the next run.
    IniSettingsStore nextRun;
    QCOMPARE(RecentSearches(nextRun), (std::vector<std::string>{"Hey", "夜曲"}));
}

void TestSubsonicCatalogue::playsAndDownloadsWithoutShowingCredentials() {
    ServerCase c;
    c.playFirstOf("小城");
    const QUrl played(QString::fromStdString(c.h.player.url));
    QCOMPARE(played.path(), QString("/rest/stream"));
    QCOMPARE(QUrlQuery(played).queryItemValue("id"), QString("9f1c-02"));
    QVERIFY(QUrlQuery(played).hasQueryItem("t"));
    QCOMPARE(QString::fromStdString(c.h.state().nowPlayingTitle), QString("邓丽君 - 小城故事"));
    const std::string shown = c.source().ShownAddress(c.h.player.url);
    QCOMPARE(QString::fromStdString(shown),
             QString::fromStdString(
                 c.h.fixture.url("/rest/stream?id=9f1c-02&f=json&c=tamboro&v=1.16.1")));
    // The properties window shows the address without them.
    c.h.player.info["SourceURL"] = c.h.player.url;
    c.h.state().currentMedia = ObtainCurrentMedia(c.h.player);
    PropertiesWindow properties(c.h.state(), {}, nullptr, &c.source());
    QCOMPARE(properties.地址编辑框->text().toStdString(), shown);

    c.h.dialogs.answers.push_back({true, "/tmp/song.flac"});
    c.h.app->downloads.StartDownload();
    QVERIFY(c.h.drain());
    QCOMPARE(QString::fromStdString(c.h.dialogs.shown.back().title),
             QString("把 小城故事 - 邓丽君.flac 下载保存到我的电脑"));
    const QUrl source(QString::fromStdString(c.h.fakeEngine->started.back().sourceUrl));
    QCOMPARE(source.path(), QString("/rest/download"));
    QVERIFY(QUrlQuery(source).hasQueryItem("t"));
    QCOMPARE(QString::fromStdString(c.h.state().downloadSourceUrl),
             QString::fromStdString(
                 c.h.fixture.url("/rest/download?id=9f1c-02&f=json&c=tamboro&v=1.16.1")));
}

void TestSubsonicCatalogue::failuresAreToldWithoutCredentials() {
    NotificationService desktop;
    QVERIFY2(desktop.Register(), "no session bus: run through scripts/test.sh");
    ServerCase c;
    c.playFirstOf("小城");
    c.h.player.failureText = "没有可用的声音输出";
    c.h.player.report(Transitioning);
    c.h.player.report(Ready);
    c.h.dialogs.answers.push_back({true, "/tmp/song.flac"});
    c.h.app->downloads.StartDownload();
    QVERIFY(c.h.drain());
    c.h.app->downloads.OnTransferEvent(TransferEvent::Ended(TransferFailed, 0, 404));
    c.h.fixture.stop();
    c.search("夜曲");
    QVERIFY(QTest::qWaitFor([&] { return desktop.notices.size() >= 3; }, 10000));
    // What is told reaches the desktop's log: the address, never the login.
    for (const NotificationService::Notice& notice : desktop.notices) {
        QVERIFY2(notice.body.contains("/rest/"), qPrintable(notice.body));
        for (const char* login : {"&u=", "&p=", "&t=", "&s=", "enc:", "apiKey"})
            QVERIFY2(!notice.body.contains(login), qPrintable(notice.body));
    }
}

void TestSubsonicCatalogue::scrobblesAtStartAndWhenHeard() {
    ServerCase c;
    c.playFirstOf("夜曲");
    std::vector<Call> scrobbles = CallsOf(c.h.fixture, "scrobble");
    QCOMPARE(int(scrobbles.size()), 1);
    QCOMPARE(Param(scrobbles[0], "submission"), QString("false"));
    QCOMPARE(Param(scrobbles[0], "id"), QString("9f1c-06"));
    // Half of the 60 s song.
    QCOMPARE(c.source().heardTimer().interval(), 30000);
    QTimer& heard = c.source().heardTimer();
    c.h.player.report(Playing);
    heard.start(0);
    QTRY_COMPARE(int(CallsOf(c.h.fixture, "scrobble").size()), 2);
    scrobbles = CallsOf(c.h.fixture, "scrobble");
    QCOMPARE(Param(scrobbles[1], "submission"), QString("true"));
    // Another address playing by then: nothing is submitted.
    c.h.player.url = "/tmp/other.mp3";
    heard.start(0);
    QTRY_VERIFY(!heard.isActive());
    QVERIFY(c.h.drain());
    QCOMPARE(int(CallsOf(c.h.fixture, "scrobble").size()), 2);
}

void TestSubsonicCatalogue::lyricsShowInTheirOwnWindow() {
    ServerCase c;
    c.server.lyrics["夜曲"] = "一群嗜血的蚂蚁\n被腐肉所吸引";
    c.lyricsOfFirstOf("夜曲");
    const Call asked = CallsOf(c.h.fixture, "getLyrics")[0];
    QCOMPARE(Param(asked, "artist"), QString("周杰伦"));
    QCOMPARE(Param(asked, "title"), QString("夜曲"));
    LyricsWindow* window = c.h.app->lyrics.window();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->lines()->count(), 2);
    QCOMPARE(window->lines()->item(1)->text(), QString("被腐肉所吸引"));
    QVERIFY(c.h.opener.opened.empty());
}

void TestSubsonicCatalogue::syncedLyricsFollowTheSong() {
    ServerCase c;
    c.server.extensions = {"songLyrics"};
    c.server.syncedLyrics["9f1c-06"] =
        QJsonArray{QJsonObject{{"start", 0}, {"value", "一群嗜血的蚂蚁"}},
                   QJsonObject{{"start", 12500}, {"value", "被腐肉所吸引"}},
                   QJsonObject{{"start", 61000}, {"value", "我面无表情"}}};
    c.lyricsOfFirstOf("夜曲");
    QVERIFY(CallsOf(c.h.fixture, "getLyrics").empty());
    QCOMPARE(Param(CallsOf(c.h.fixture, "getLyricsBySongId")[0], "id"), QString("9f1c-06"));
    LyricsWindow* window = c.h.app->lyrics.window();
    QVERIFY(window);
    QCOMPARE(window->lines()->count(), 3);
    c.h.player.positionSeconds = 13;
    window->FollowSong();
    QCOMPARE(window->lines()->currentRow(), 1);
    c.h.player.positionSeconds = 70;
    window->FollowSong();
    QCOMPARE(window->lines()->currentRow(), 2);
}

void TestSubsonicCatalogue::missingLyricsAreSaidPlainly() {
    ServerCase c;
    c.lyricsOfFirstOf("夜曲");
    QCOMPARE(int(c.h.dialogs.messages.size()), 1);
    QCOMPARE(QString::fromStdString(c.h.dialogs.messages[0].text),
             QString("抱歉,该歌曲歌词未找到!"));
    QVERIFY(!c.h.app->lyrics.window());
}

// A server's start that no time stamp can hold (or none at all) leaves its line unstamped:
// shown, in its place, without crashing the reading.
void TestSubsonicCatalogue::startsNoStampHoldsShowAsText() {
    ServerCase c;
    c.server.extensions = {"songLyrics"};
    c.server.syncedLyrics["9f1c-06"] =
        QJsonArray{QJsonObject{{"start", 1000}, {"value", "一群嗜血的蚂蚁"}},
                   QJsonObject{{"start", 1e17}, {"value", "被腐肉所吸引"}},
                   QJsonObject{{"start", -5}, {"value", "我面无表情"}},
                   QJsonObject{{"start", "soon"}, {"value", "看孤独的风景"}}};
    c.lyricsOfFirstOf("夜曲");
    LyricsWindow* window = c.h.app->lyrics.window();
    QVERIFY(window && window->isVisible());
    QStringList lines;
    for (int i = 0; i < window->lines()->count(); ++i) lines << window->lines()->item(i)->text();
    QCOMPARE(lines, (QStringList{"一群嗜血的蚂蚁", "被腐肉所吸引", "我面无表情", "看孤独的风景"}));
}

// The gains the server read from a song's tags reach the player with its address, once parsed
// from the answer; the album's while continuous play goes on in order to its next track.
void TestSubsonicCatalogue::theServersGainGoesWithTheSong_data() {
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("random");
    QTest::addColumn<int>("before");  // the row played first; -1 for none
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("inAlbumOrder");
    QTest::newRow("the album in order") << true << false << -1 << 0 << true;
    QTest::newRow("its last track, after the one before") << false << false << 0 << 1 << true;
    QTest::newRow("another album's song") << true << false << 1 << 2 << false;
    QTest::newRow("continuous play off") << false << false << -1 << 0 << false;
    QTest::newRow("random play") << true << true << -1 << 0 << false;
}

void TestSubsonicCatalogue::theServersGainGoesWithTheSong() {
    QFETCH(bool, continuous);
    QFETCH(bool, random);
    QFETCH(int, before);
    QFETCH(int, row);
    QFETCH(bool, inAlbumOrder);
    ServerCase c;
    const QJsonObject gain{{"trackGain", -3.5}, {"albumGain", -7.25}, {"trackPeak", 0.9},
                           {"albumPeak", 0.95}, {"baseGain", 1},      {"fallbackGain", -6}};
    c.server.songs = {
        {"t-1", "月光 一", "歌手", "月光", "Pop", "flac", 2001, 1000, 60, 1, gain},
        {"t-2", "月光 二", "歌手", "月光", "Pop", "flac", 2001, 1000, 60, 2, gain},
        {"t-3", "月光 三", "歌手", "别的", "Pop", "flac", 2001, 1000, 60, 2, {}},
    };
    c.w().开启连播->setChecked(continuous);
    c.w().随即播放->setChecked(random);
    c.search("月光");
    for (const int played : {before, row}) {
        if (played < 0) continue;
        c.w().播放列表框->setSelectedRow(played);
        c.h.app->transport.PlaySelectedRow();
        QVERIFY(c.h.drain());
    }
    QVERIFY(c.h.player.songGains.count(c.h.player.url));
    const SongGain given = c.h.player.songGains[c.h.player.url];
    QCOMPARE(given.inAlbumOrder, inAlbumOrder);
    const ReportedGain wanted =
        row == 2 ? ReportedGain{} : ReportedGain{-3.5, -7.25, 0.9, 0.95, -6};
    QVERIFY(given.reported == wanted);
}

QTEST_MAIN(TestSubsonicCatalogue)
#include "test_subsonic_catalogue.moc"
