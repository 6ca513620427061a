// What the catalogue is, chosen in 曲库来源 (the dialog's answers injected) or on the command line:
// a Subsonic server on the loopback fixture, or the real bundled service over a folder of real
// tagged files. A choice takes effect at once, both ways: the lists reload without a restart, a
// request of the old source on its way is dropped and the service stops when no longer used. The
// choice is remembered across a restart; --library wins over it for one run.
#include <signal.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "app/bundled_catalogue.h"
#include "app/catalogue_choice.h"
#include "app/command_line.h"
#include "app/tamboro_app.h"
#include "catalogue/server_choice.h"
#include "playback/settings_store.h"
#include "state/origin_access_book.h"
#include "support/drain_requests.h"
#include "support/fake_accounts.h"
#include "support/fakes.h"
#include "support/process_gone.h"
#include "support/program_stand_ins.h"
#include "support/service_library.h"
#include "support/subsonic_server.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUser[] = "tamboro";
constexpr char kPassword[] = "s3cret";

const LibrarySong kSongs[] = {
    {"river.wav", "Lan Yue", "Mo Qi", "Folk", 2001, nullptr},
    {"sub/星光.wav", "星光 小路", "林雨", "Folk", 2001, nullptr},
};

// The program as main() wires its catalogue; the player, mixer, dialogs and transfer engine are
// stand-ins, as nothing here plays.
struct Client : StandIns {
    Client()
        : http({}, &access),
          app(WithSecret(
              Wire(player, http, opener, [] { return std::make_unique<FakeTransferEngine>(); }))),
          bundled(app, access, CATALOGUE_BINARY),
          choice(app, access, bundled) {}
    ~Client() {
        app.RunCleanup();
        bundled.Stop();
    }

    void Start(const CommandLine& line = {}) {
        choice.Begin(line);
        app.OnMainWindowCreated();
    }
    // Chooses in 曲库来源 as a user would: the menu item, the form filled, OK.
    void Choose(const ServerForm& form) {
        serverDialogs.user = [form](ServerForm& shown, const ServerDialogs::Test&) {
            shown = form;
            return true;
        };
        app.window.服务器设置项->choose();
    }
    std::set<std::string> Titles() { return ListedTitles(*app.window.播放列表框); }
    static Platform WithSecret(Platform platform) {
        platform.subsonicSecret = [](const SubsonicAccount&) {
            return std::optional<SubsonicSecret>({kPassword, {}});
        };
        return platform;
    }
    QString Tooltip() const { return app.window.toolTip(); }

    OriginAccessBook access;
    FakePlayer player;
    CurlHttpClient http;
    FakeUrlOpener opener;
    TamboroApp app;
    BundledCatalogue bundled;
    CatalogueChoice choice;
};

}  // namespace

class TestCatalogueChoice : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    fs::path library_;
    HttpFixture fixture_;
    std::unique_ptr<SubsonicServer> server_;
    const std::set<std::string> serverTitles_{"月亮代表我的心", "Yesterday"};
    const std::set<std::string> folderTitles_{"Lan Yue", "星光 小路"};
    // Lets the held search answer.
    std::atomic<bool> release_{false};

    QString folder() const { return QString::fromStdString(library_.string()); }
    ServerForm ServerForm_() const {
        return {fixture_.url(""), kUser, "", false, "", "", false, folder().toStdString()};
    }
    ServerForm FolderForm() const {
        ServerForm form = ServerForm_();
        form.useFolder = true;
        return form;
    }
    bool ServerAsked() const {
        for (const std::string& target : fixture_.targets())
            if (target.rfind("/rest/", 0) == 0) return true;
        return false;
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_RUNTIME_DIR", dir_.filePath("runtime").toUtf8());
        QVERIFY(QDir().mkpath(dir_.filePath("runtime")));
        QFile::setPermissions(dir_.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        library_ = fs::path(dir_.path().toStdString()) / "library";
        QVERIFY(WriteLibrary(library_, kSongs));
        fixture_.start();
        server_ = std::make_unique<SubsonicServer>(fixture_, kUser, kPassword);
        // Over http the password itself is never sent: the server takes token logins.
        server_->tokens = SubsonicServer::Tokens::Accepted;
        server_->songs = {{"s-1", "月亮代表我的心", "邓丽君", "淡淡幽情", "Mandopop"},
                          {"s-2", "Yesterday", "The Beatles", "Help!", "Rock"}};
    }
    void init() {
        // A settings file of each case's own.
        const QString config = dir_.filePath(QTest::currentTestFunction());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        fixture_.clearTargets();
    }

    // From a saved server to the folder and back, without a restart; each choice is remembered
    // for the next start.
    void switchesAtOnceBothWays() {
        {
            Client c;
            c.Choose(ServerForm_());
            c.Start();
            QTRY_COMPARE_WITH_TIMEOUT(c.Titles(), serverTitles_, kServiceTimeout);
            QVERIFY(c.Tooltip().contains(QString::fromStdString(fixture_.url(""))));

            // A search still on its way when the folder is chosen never lands.
            fixture_.route(
                "/rest/search3", [this](const httplib::Request&, httplib::Response& res) {
                    for (int i = 0; i < 1000 && !release_; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    res.set_content(
                        R"({"subsonic-response":{"status":"ok","version":"1.16.1","searchResult3":)"
                        R"({"song":[{"id":"late","title":"迟到的歌","artist":"x"}]}}})",
                        "application/json");
                });
            c.app.window.搜索框->setText("迟到");
            c.app.lists.SearchByKeyword();
            QTRY_VERIFY_WITH_TIMEOUT(c.app.requests.inFlight() > 0, kServiceTimeout);

            c.Choose(FolderForm());
            QCOMPARE(c.Titles(), std::set<std::string>());
            release_ = true;
            QTRY_COMPARE_WITH_TIMEOUT(c.Titles(), folderTitles_, kServiceTimeout);
            QVERIFY(DrainRequests(c.app));
            QCOMPARE(c.Titles(), folderTitles_);
            QCOMPARE(c.Tooltip(), "曲库:" + folder());
            QVERIFY(c.dialogs.messages.empty());
            const qint64 service = c.bundled.service().processId();
            QVERIFY(service > 0);

            fixture_.clearTargets();
            c.Choose(ServerForm_());
            QVERIFY(ProcessGone(service));
            QTRY_COMPARE_WITH_TIMEOUT(c.Titles(), serverTitles_, kServiceTimeout);
            QVERIFY(ServerAsked());
        }
        {
            // Restarted: the server chosen last.
            Client c;
            c.Start();
            QTRY_COMPARE_WITH_TIMEOUT(c.Titles(), serverTitles_, kServiceTimeout);
            c.Choose(FolderForm());
            QTRY_COMPARE_WITH_TIMEOUT(c.Titles(), folderTitles_, kServiceTimeout);
        }
        fixture_.clearTargets();
        {
            // Restarted: the folder chosen last, the server not asked at all.
            Client c;
            c.Start();
            QTRY_COMPARE_WITH_TIMEOUT(c.Titles(), folderTitles_, kServiceTimeout);
            QVERIFY(!ServerAsked());
            QVERIFY(c.bundled.service().processId() > 0);
        }
    }

    // --library serves its folder for this run, over a saved server, and changes no choice.
    void libraryWinsOverSavedServerForOneRun() {
        {
            Client c;
            c.Choose(ServerForm_());
            CommandLine line;
            line.library = folder();
            c.Start(line);
            QTRY_COMPARE_WITH_TIMEOUT(c.Titles(), folderTitles_, kServiceTimeout);
            QVERIFY(!ServerAsked());
            QVERIFY(ReadCatalogueKind(c.settings) == CatalogueKind::Server);
        }
        Client c;
        c.Start();
        QTRY_COMPARE_WITH_TIMEOUT(c.Titles(), serverTitles_, kServiceTimeout);
    }
};

QTEST_MAIN(TestCatalogueChoice)
#include "test_catalogue_choice.moc"
