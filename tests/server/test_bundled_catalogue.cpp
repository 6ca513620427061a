// The program given no catalogue starts the real bundled service over a music folder of real
// tagged files and uses it with the secret made for the run: the lists fill, songs play on
// libmpv, download through the transfer engine and show their lyrics; requests without the
// secret are refused; missing and empty folders are named in a message; the service stops.
// Run in a network of its own, so that nothing answers at the built-in catalogue address.
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <QHostAddress>
#include <QListWidget>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/bundled_catalogue.h"
#include "app/tamboro_app.h"
#include "catalogue/http_client.h"
#include "catalogue/server_choice.h"
#include "download/curl_transfer_engine.h"
#include "playback/mpv_player.h"
#include "playback/settings_store.h"
#include "state/origin_access_book.h"
#include "support/drain_requests.h"
#include "support/fake_accounts.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/process_gone.h"
#include "support/program_stand_ins.h"
#include "support/service_library.h"
#include "support/stderr_capture.h"
#include "views/lyrics_window.h"
#include "views/private_copy_opener.h"
#include "views/properties_window.h"

namespace fs = std::filesystem;

namespace {

const LibrarySong kSongs[] = {
    {"river.wav", "Lan Yue", "Mo Qi", "Folk", 2001, "[00:01.00]Blue moon over the river\n"},
    // Lyrics that are a web page, as another catalogue might serve.
    {"sub/星光.wav", "星光 小路", "林雨", "Folk", 2001, "<!DOCTYPE html>\n<p>星光照在小路上</p>\n"},
};

// The program as main() wires it, on libmpv, libcurl and the real transfer engine, with the
// private-copy opener for lyrics; only the modal dialogs, the browser, the random source and the
// mixer are stand-ins.
struct Client : StandIns {
    // `folder` is given as --library gives it; when it is only the remembered music folder, the
    // program first asks the built-in address who answers there.
    enum class Folder { Given, Remembered };
    explicit Client(const QString& folder, Folder how = Folder::Given)
        : player("null"),
          http({}, &access),
          opener(browser, http, access),
          app(Wire(player, http, opener,
                   [this] {
                       return std::make_unique<CurlTransferEngine>(CurlTransferLimits{}, &access);
                   })),
          bundled(app, access, CATALOGUE_BINARY) {
        player.setOriginAccess(&access);
        if (how == Folder::Remembered) WriteMusicFolder(settings, folder.toStdString());
        bundled.Begin(how == Folder::Given ? folder : QString());
        app.OnMainWindowCreated();
    }
    ~Client() {
        app.RunCleanup();
        bundled.Stop();
    }

    ResultList& list() { return *app.window.播放列表框; }
    std::set<std::string> Titles() { return ListedTitles(list()); }
    void SelectTitle(const std::string& title) {
        for (int r = 0; r < list().rowCount(); ++r)
            if (list().cellText(r, 2) == title) list().setSelectedRow(r);
    }

    OriginAccessBook access;
    MpvPlayer player;
    CurlHttpClient http;
    FakeUrlOpener browser;
    PrivateCopyOpener opener;
    TamboroApp app;
    BundledCatalogue bundled;
};

}  // namespace

class TestBundledCatalogue : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    fs::path library_;
    std::unique_ptr<Client> client_;

    QString folder() const { return QString::fromStdString(library_.string()); }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        qputenv("XDG_RUNTIME_DIR", dir_.filePath("runtime").toUtf8());
        QVERIFY(QDir().mkpath(dir_.filePath("runtime")));
        QFile::setPermissions(dir_.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath("config"));
        library_ = fs::path(dir_.path().toStdString()) / "library";
        QVERIFY(WriteLibrary(library_, kSongs));
        TagLib::FileRef river((library_ / "river.wav").c_str());
        QVERIFY(!river.isNull());
        river.tag()->setAlbum(TagLib::String("河上", TagLib::String::UTF8));
        QVERIFY(river.save());
        client_ = std::make_unique<Client>(folder());
        // The status line tells what stopped it.
        QTRY_VERIFY2_WITH_TIMEOUT(client_->list().rowCount() > 0,
                                  client_->app.window.下载提示透明标签->caption().c_str(),
                                  kServiceTimeout);
        QVERIFY(DrainRequests(client_->app));
    }

    void cleanupTestCase() { client_.reset(); }

    // The start-up lists and the hot keywords come from the folder, through the service the
    // program started on a port of its own; the folder given serves this run only.
    void listsFillFromTheFolder() {
        Client& c = *client_;
        QVERIFY(c.app.platform.endpoints.host != CatalogueEndpoints{}.host);
        QCOMPARE(c.Titles(), (std::set<std::string>{"Lan Yue", "星光 小路"}));
        QVERIFY(c.app.window.关键字框->count() > 0);
        QCOMPARE(c.app.window.下载提示透明标签->caption(), std::string());
        QVERIFY(c.dialogs.messages.empty());
        QVERIFY(ReadCatalogueKind(c.settings) == CatalogueKind::Nothing);
        QVERIFY(MusicFolder(c.settings) != folder().toStdString());
    }

    // Only a request with the run's secret is answered; the secret is on no command line and its
    // file is gone once the service has its index.
    void onlyTheSecretIsAnswered_data() {
        QTest::addColumn<QString>("authorization");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << QString() << 401;
        QTest::newRow("another secret") << "Bearer 0123" << 401;
        QTest::newRow("the run's secret") << "Bearer @" << 200;
    }
    void onlyTheSecretIsAnswered() {
        QFETCH(QString, authorization);
        QFETCH(int, status);
        Client& c = *client_;
        httplib::Client service("http://" + c.app.platform.endpoints.host);
        httplib::Headers headers;
        if (!authorization.isEmpty())
            headers.emplace(
                "Authorization",
                authorization.replace("@", QString::fromStdString(c.bundled.service().token()))
                    .toStdString());
        const auto answer = service.Get("/mp3.htm", headers);
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
    }
    void theSecretStaysPrivate() {
        Client& c = *client_;
        const std::string token = c.bundled.service().token();
        QCOMPARE(token.size(), size_t(64));
        const std::string commandLine = ReadFile(
            fs::path("/proc") / std::to_string(c.bundled.service().processId()) / "cmdline");
        QVERIFY(commandLine.find("--token-fd") != std::string::npos);
        QVERIFY(commandLine.find(token) == std::string::npos);
        QVERIFY(QDir(dir_.filePath("runtime")).entryList({"*.token"}, QDir::Files).isEmpty());
    }

    // libmpv, the transfer engine and the lyrics lookup all reach the service with the secret:
    // the lyrics, an LRC file, show in the program's window.
    void playsDownloadsAndShowsLyrics() {
        Client& c = *client_;
        c.SelectTitle("Lan Yue");
        c.app.window.试听项->choose();
        QVERIFY(DrainRequests(c.app));
        QTRY_COMPARE_WITH_TIMEOUT(c.player.playState(), int(Playing), kServiceTimeout);
        c.app.window.停止项->choose();

        QTemporaryDir target;
        const std::string path = target.filePath("saved.wav").toStdString();
        c.dialogs.answers.push_back({true, path});
        c.app.window.下载项->choose();
        QVERIFY(DrainRequests(c.app));
        QTRY_COMPARE_WITH_TIMEOUT(c.app.window.下载提示透明标签->caption(),
                                  std::string("歌曲下载完毕"), kServiceTimeout);
        QVERIFY(ReadFile(path) == ReadFile(library_ / "river.wav"));

        c.app.window.歌词项->choose();
        QVERIFY(DrainRequests(c.app));
        LyricsWindow* window = c.app.lyrics.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->lines()->count(), 1);
        QCOMPARE(window->lines()->item(0)->text(), QString("Blue moon over the river"));
        QVERIFY(c.browser.opened.empty());
        QVERIFY(c.dialogs.messages.empty());
    }

    // Lyrics that are a web page go to the browser, which cannot send the secret: it gets a
    // private copy.
    void webPageLyricsOpenAPrivateCopy() {
        Client& c = *client_;
        c.SelectTitle("星光 小路");
        c.app.window.歌词项->choose();
        QVERIFY(DrainRequests(c.app));
        QTRY_COMPARE_WITH_TIMEOUT(c.browser.opened.size(), size_t(1), kServiceTimeout);
        const QUrl copy(QString::fromStdString(c.browser.opened[0]));
        QVERIFY(copy.isLocalFile());
        QVERIFY(copy.toLocalFile().startsWith(dir_.filePath("runtime") + "/"));
        QCOMPARE(ReadFile(copy.toLocalFile()), std::string(kSongs[1].lyrics));
        struct stat info = {};
        QCOMPARE(::stat(copy.toLocalFile().toUtf8().constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
    }

    // A folder that is missing or holds no music is named, with the way to choose another.
    void folderWithoutMusicIsNamed_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << "nowhere" << false << "不存在";
        QTest::newRow("empty") << "empty" << true << "没有找到歌曲";
    }
    void folderWithoutMusicIsNamed() {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(QString, says);
        const QString path = dir_.filePath(name);
        if (create) QVERIFY(QDir().mkpath(path));
        Client c(path);
        QTRY_COMPARE_WITH_TIMEOUT(c.dialogs.messages.size(), size_t(1), kServiceTimeout);
        const QString text = QString::fromStdString(c.dialogs.messages[0].text);
        QVERIFY2(text.contains(path) && text.contains(says) && text.contains("--library"),
                 qPrintable(text));
        QCOMPARE(c.list().rowCount(), 0);
    }

    // Only a Tamboro catalogue at the built-in address replaces the user's own music; anything
    // else holding the port is told of, and the own service starts on a port of its own.
    void builtInAddressMustBeACatalogue_data() {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("used");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("a program that never answers") << "silent" << false;
        QTest::newRow("a Tamboro catalogue") << "catalogue" << true;
        QTest::newRow("a plain web server") << "web" << false;
    }
    void builtInAddressMustBeACatalogue() {
        QFETCH(QString, holder);
        QFETCH(bool, used);
        const std::string builtIn = CatalogueEndpoints{}.host;
        const std::string host = builtIn.substr(0, builtIn.rfind(':'));
        const int port = std::stoi(builtIn.substr(builtIn.rfind(':') + 1));
        httplib::Server web;
        std::thread webThread;
        QTcpServer silent;
        QProcess catalogue;
        if (holder == "web") {
            web.Get("/", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("<html><body>It works!</body></html>", "text/html");
            });
            // Its closed connections must not hold the port for the rows after it.
            web.set_socket_options([](socket_t sock) {
                const int yes = 1;
                setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            });
            QVERIFY(web.bind_to_port(host, port));
            webThread = std::thread([&web] { web.listen_after_bind(); });
        } else if (holder == "silent") {
            QVERIFY2(silent.listen(QHostAddress(QString::fromStdString(host)), quint16(port)),
                     qPrintable(silent.errorString()));
        } else if (holder == "catalogue") {
            catalogue.start(CATALOGUE_BINARY,
                            {"--library", folder(), "--listen", QString::fromStdString(builtIn),
                             "--database", dir_.filePath("built-in.sqlite")});
            QByteArray out;
            while (!out.contains("\nready ") && catalogue.waitForReadyRead(kServiceTimeout))
                out += catalogue.readAllStandardOutput();
            QVERIFY2(out.contains("\nready "), out.constData());
        }
        std::string told;
        {
            StderrCapture err;
            Client c(folder(), Client::Folder::Remembered);
            QTRY_VERIFY_WITH_TIMEOUT(c.list().rowCount() > 0, kServiceTimeout);
            QVERIFY(DrainRequests(c.app));
            QCOMPARE(c.Titles(), (std::set<std::string>{"Lan Yue", "星光 小路"}));
            QCOMPARE(c.app.platform.endpoints.host == builtIn, used);
            QCOMPARE(c.bundled.service().processId() == 0, used);
            told = err.text();
        }
        web.stop();
        if (webThread.joinable()) webThread.join();
        catalogue.terminate();
        catalogue.waitForFinished(kServiceTimeout);
        QCOMPARE(told.find("曲库地址被占用") != std::string::npos, !used && !holder.isEmpty());
    }

    // A song of the user's own music shows its file's path and album in the properties window,
    // and a failure to play it names the file, not the service's address.
    void ownSongsShowTheirFiles() {
        Client& c = *client_;
        const fs::path river = fs::canonical(library_ / "river.wav");
        c.SelectTitle("Lan Yue");
        c.app.window.试听项->choose();
        QVERIFY(DrainRequests(c.app));
        QTRY_COMPARE_WITH_TIMEOUT(c.player.playState(), int(Playing), kServiceTimeout);
        QString shownPath, album;
        c.app.properties.runModal = [&](PropertiesWindow& w) {
            shownPath = w.地址编辑框->text();
            album = QString::fromStdString(w.专辑标签->caption());
        };
        c.app.window.属性项->choose();
        QCOMPARE(shownPath, QString::fromStdString(river.string()));
        QCOMPARE(album, QString("专辑 : 河上"));
        c.app.window.停止项->choose();

        // The file turns into something else of the same size and time: it no longer plays.
        const fs::path star = fs::canonical(library_ / "sub/星光.wav");
        const std::string bytes = ReadFile(star);
        const auto modified = fs::last_write_time(star);
        WriteFile(star, std::string(bytes.size(), 'x'));
        fs::last_write_time(star, modified);
        StderrCapture err;
        c.SelectTitle("星光 小路");
        c.app.window.试听项->choose();
        QVERIFY(DrainRequests(c.app));
        const bool named = QTest::qWaitFor(
            [&] { return err.text().find(star.string()) != std::string::npos; }, kServiceTimeout);
        const std::string text = err.text();
        WriteFile(star, bytes);
        fs::last_write_time(star, modified);
        QVERIFY2(named, text.c_str());
        QVERIFY2(text.find("/m/") == std::string::npos, text.c_str());
    }

    // Songs of the user's own music queued from the list learn their files, so that a playlist
    // saved beside the music names them (relative to it) and another player can open it.
    void queuedOwnSongsNameTheirFilesInAPlaylist() {
        Client& c = *client_;
        QueueControl& queue = c.app.queueControl;
        for (const char* title : {"Lan Yue", "星光 小路"}) {
            c.SelectTitle(title);
            c.app.window.加入队列项->choose();
        }
        const auto known = [&queue] {
            const auto& songs = queue.queue().songs();
            return songs.size() == 2 && !songs[0].file.empty() && !songs[1].file.empty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(known(), kServiceTimeout);
        const fs::path playlist = fs::canonical(library_) / "mine.m3u8";
        c.dialogs.answers.push_back({true, playlist.string()});
        queue.SavePlaylistDialog();
        queue.queue().Clear();
        // (The second song's length is left out: an earlier case rewrote its file.)
        const QStringList lines = QString::fromStdString(ReadFile(playlist)).split('\n');
        QCOMPARE(lines.mid(0, 3),
                 QStringList({"#EXTM3U", "#EXTINF:4,Mo Qi - Lan Yue", "river.wav"}));
        QCOMPARE(lines.value(4), QString("sub/星光.wav"));
        fs::remove(playlist);
    }

    void stopLeavesNoProcess() {
        Client c(folder());
        QTRY_VERIFY_WITH_TIMEOUT(c.bundled.service().processId() > 0, kServiceTimeout);
        const qint64 pid = c.bundled.service().processId();
        c.bundled.Stop();
        QVERIFY(ProcessGone(pid));
    }

    // A kept song of the user's own music is found once the service the program starts answers,
    // not given up while it is still starting. (No other service runs meanwhile.)
    void keptOwnSongWaitsForTheService() {
        client_.reset();
        qputenv("XDG_STATE_HOME", dir_.filePath("state").toUtf8());
        const QueuedSong kept{SongRef{{}, "Lan Yue", "Mo Qi", {}, -1, 4, {}}, "曲库"};
        QCOMPARE(SessionStore().Save({{}, kept, 1.5}), std::string());
        Client again(folder());
        again.app.ResumeSession(true);
        QTRY_COMPARE_WITH_TIMEOUT(again.player.playState(), int(Paused), kServiceTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(again.player.currentPosition() - 1.5) < 0.5,
                                 kServiceTimeout);
        QCOMPARE(again.app.state.nowPlayingTitle, std::string("Mo Qi - Lan Yue"));
    }
};

QTEST_MAIN(TestBundledCatalogue)
#include "test_bundled_catalogue.moc"
