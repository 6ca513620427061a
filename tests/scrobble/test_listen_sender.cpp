// Listens reach each service once, in order, whatever the service does meanwhile.

#include <sys/wait.h>
#include <unistd.h>
#include <QtTest>
#include <csignal>

#include "catalogue/http_client.h"
#include "scrobble/lastfm.h"
#include "scrobble/listen_sender.h"
#include "scrobble/listenbrainz.h"
#include "support/scrobble_servers.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The waits the sender asks for, run only when the test says: the clock is the test's.
struct FakeLater {
    // Every delay the sender asks for, in order, is recorded here.
    std::vector<milliseconds> waits;
    // These are the callbacks waiting to run, which only pass() sets off.
    std::vector<std::function<void()>> due;
    ListenSender::Later later() {
        return [this](milliseconds wait, std::function<void()> then) {
            waits.push_back(wait);
            due.push_back(std::move(then));
        };
    }
    void pass() {
        // The list is moved out before running it, so a callback that asks for another wait lands
        // in a fresh list. That wait then runs only on the next pass().
        auto now = std::move(due);
        due.clear();
        for (auto& then : now) then();
    }
};

Listen Song(int n, const std::string& artist = "歌手") {
    // The time is 1700000000 + n, so each number gives a distinct title and time.
    return {artist, "歌" + std::to_string(n), "专辑", 200, 1700000000 + n};
}

// This reduces listens to what the test servers record: artist, title and time.
std::vector<Heard> HeardOf(const std::vector<Listen>& listens) {
    std::vector<Heard> heard;
    for (const Listen& l : listens) heard.push_back({l.artist, l.title, l.listenedAt});
    return heard;
}

}  // namespace

class TestListenSender : public QObject {
    Q_OBJECT
  private slots:
    // This runs before each test function and each data row. A new numbered queue file, new
    // servers and a cleared FakeLater keep the tests apart.
    void init() {
        QVERIFY(dir_.isValid());
        queue_ = dir_.filePath("queue-" + QString::number(++serial_) + ".json");
        listenBrainz_ = std::make_unique<ListenBrainzServer>();
        lastFm_ = std::make_unique<LastFmServer>();
        later_ = {};
    }
    void listensMadeWhileDownArriveOnceInOrder_data();
    void listensMadeWhileDownArriveOnceInOrder();
    void batchesFollowTheServicesSizes_data();
    void batchesFollowTheServicesSizes();
    void invalidListensAreDroppedAndCounted_data();
    void invalidListensAreDroppedAndCounted();
    void listenBrainzRateLimitsAreWaitedOut();
    void lastFmRateLimitIsWaitedOut();
    void lastFmKeepsWhatTheDailyLimitPutOff();
    void aRefusedTokenStopsSendingAndKeepsTheQueue();
    void aKilledProgramLosesNoneWritten();
    void theOldestGoBeyondTheBound();

  private:
    std::unique_ptr<ScrobbleService> Service(const QString& which) {
        // Any name other than "ListenBrainz" gives a Last.fm service.
        if (which == "ListenBrainz")
            return std::make_unique<ListenBrainz>(listenBrainz_->url(""), listenBrainz_->token);
        return std::make_unique<LastFm>(lastFm_->url("/2.0/"),
                                        LastFm::Keys{lastFm_->apiKey, lastFm_->secret},
                                        lastFm_->sessionKey);
    }
    ListeningServer& Server(const QString& which) {
        if (which == "ListenBrainz") return *listenBrainz_;
        return *lastFm_;
    }
    std::vector<Heard> Arrived(const QString& which) { return Server(which).listens(); }
    std::vector<size_t> Batches(const QString& which) { return Server(which).batches(); }
    // Writes a queue file as an earlier run would have left it.
    void Leave(const std::vector<Listen>& listens) {
        QJsonArray kept;
        for (const Listen& l : listens) kept.append(ListenToJson(l));
        QFile file(queue_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"listens", kept}, {"dropped", 0}}).toJson());
    }

    QTemporaryDir dir_;
    QString queue_;
    int serial_ = 0;
    CurlHttpClient http_;
    std::unique_ptr<ListenBrainzServer> listenBrainz_;
    std::unique_ptr<LastFmServer> lastFm_;
    FakeLater later_;
};

void TestListenSender::listensMadeWhileDownArriveOnceInOrder_data() {
    QTest::addColumn<QString>("service");
    QTest::newRow("ListenBrainz") << "ListenBrainz";
    QTest::newRow("Last.fm") << "Last.fm";
}

void TestListenSender::listensMadeWhileDownArriveOnceInOrder() {
    QFETCH(QString, service);
    ListeningServer& server = Server(service);
    // Started once to take a port, then down: nothing listens there.
    server.start();
    // The server is started to take a port and then stopped, so requests to that address fail.
    server.stop();
    FakeLater later;
    // The pair is the first wait and the longest one.
    ListenSender sender(http_, Service(service), queue_, later.later(),
                        {seconds(30), seconds(120)});
    std::vector<Listen> made;
    for (int n = 1; n <= 5; ++n) {
        made.push_back(Song(n));
        sender.Add(made.back());
        // Each failed attempt waits longer, up to the longest wait.
        QTRY_COMPARE_WITH_TIMEOUT(later.due.size(), size_t(1), 10000);
        // The first four retries are run and fail again; the fifth stays pending until the server
        // is back.
        if (n < 5) later.pass();
    }
    // The wait doubles from 30 s to 60 s, reaches 120 s, then stays there.
    QCOMPARE(later.waits, (std::vector<milliseconds>{seconds(30), seconds(60), seconds(120),
                                                     seconds(120), seconds(120)}));
    sender.queue().Flush();
    QCOMPARE(ListenQueue(queue_).listens(), made);

    server.start();
    // The last pending retry finds the server up and sends all five at once.
    later.pass();
    QTRY_COMPARE_WITH_TIMEOUT(sender.queue().listens().size(), size_t(0), 10000);
    QCOMPARE(Arrived(service), HeardOf(made));
    sender.queue().Flush();
    QVERIFY(ListenQueue(queue_).listens().empty());
    // Nothing is left to go again.
    sender.Add(Song(6));
    QTRY_COMPARE_WITH_TIMEOUT(Arrived(service).size(), size_t(6), 10000);
    QCOMPARE(Arrived(service).back(), HeardOf({Song(6)})[0]);
    server.stop();
}

void TestListenSender::batchesFollowTheServicesSizes_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("kept");
    QTest::addColumn<std::vector<size_t>>("batches");
    // The batches follow each service's limit: 2500 kept listens go as 1000 + 1000 + 500, and 120
    // go to Last.fm as 50 + 50 + 20.
    QTest::newRow("ListenBrainz: 1000 an import")
        << "ListenBrainz" << 2500 << std::vector<size_t>{1000, 1000, 500};
    QTest::newRow("ListenBrainz: one alone") << "ListenBrainz" << 1 << std::vector<size_t>{1};
    QTest::newRow("Last.fm: 50 a scrobble") << "Last.fm" << 120 << std::vector<size_t>{50, 50, 20};
    QTest::newRow("Last.fm: one alone") << "Last.fm" << 1 << std::vector<size_t>{1};
}

void TestListenSender::batchesFollowTheServicesSizes() {
    QFETCH(QString, service);
    QFETCH(int, kept);
    QFETCH(std::vector<size_t>, batches);
    listenBrainz_->start();
    lastFm_->start();
    std::vector<Listen> made;
    for (int n = 0; n < kept; ++n) made.push_back(Song(n));
    Leave(made);
    // What an earlier run left goes without a new listen.
    ListenSender sender(http_, Service(service), queue_, later_.later());
    QTRY_COMPARE_WITH_TIMEOUT(Batches(service), batches, 20000);
    QCOMPARE(Arrived(service), HeardOf(made));
    // The server accepted the signature of every Last.fm request.
    QCOMPARE(lastFm_->badSignatures(), 0);
    // No wait was asked for, since nothing failed.
    QVERIFY(later_.waits.empty());
    listenBrainz_->stop();
    lastFm_->stop();
}

void TestListenSender::invalidListensAreDroppedAndCounted_data() {
    QTest::addColumn<QString>("service");
    QTest::newRow("ListenBrainz") << "ListenBrainz";
    QTest::newRow("Last.fm") << "Last.fm";
}

void TestListenSender::invalidListensAreDroppedAndCounted() {
    QFETCH(QString, service);
    listenBrainz_->start();
    lastFm_->start();
    // Without a singer ListenBrainz refuses the whole request and Last.fm the parameters; a
    // title Last.fm ignores comes back ignored within an accepted request.
    std::vector<Listen> made;
    for (int n = 0; n < 9; ++n) made.push_back(Song(n));
    // Listen 2 loses its singer for both services. Listen 6 gets the ignored title, and for
    // ListenBrainz it also loses its singer.
    made[2].artist = "";
    made[6].title = lastFm_->ignoredTitle;
    made[6].artist = service == "ListenBrainz" ? "" : made[6].artist;
    Leave(made);
    ListenSender sender(http_, Service(service), queue_, later_.later());
    QTRY_COMPARE_WITH_TIMEOUT(sender.queue().listens().size(), size_t(0), 10000);
    std::vector<Listen> good = made;
    // The later index is erased first, so that index 2 still names the listen it did before.
    good.erase(good.begin() + 6);
    good.erase(good.begin() + 2);
    QCOMPARE(Arrived(service), HeardOf(good));
    QCOMPARE(sender.queue().dropped(), 2);
    sender.queue().Flush();
    // The count of dropped listens is written to the file and read back.
    QCOMPARE(ListenQueue(queue_).dropped(), 2);
    listenBrainz_->stop();
    lastFm_->stop();
}

void TestListenSender::listenBrainzRateLimitsAreWaitedOut() {
    // The server allows two requests per window, and its reset comes 7 s later.
    listenBrainz_->allowance = 2;
    listenBrainz_->resetIn = 7;
    listenBrainz_->start();
    ListenSender sender(http_, Service("ListenBrainz"), queue_, later_.later());
    sender.Add(Song(1));
    QTRY_COMPARE_WITH_TIMEOUT(listenBrainz_->listens().size(), size_t(1), 10000);
    // The second request spends the allowance: the third waits for the window's reset.
    sender.Add(Song(2));
    QTRY_COMPARE_WITH_TIMEOUT(later_.due.size(), size_t(1), 10000);
    QCOMPARE(later_.waits, std::vector<milliseconds>{seconds(7)});
    sender.Add(Song(3));
    sender.NowPlaying(Song(4));
    QTest::qWait(200);
    // While the wait is pending, neither the third listen nor the now-playing notice is sent.
    QCOMPARE(listenBrainz_->requests(), 2);
    // Asked too early anyway (a reset the server had not made), it answers 429 and is waited on.
    later_.pass();
    QTRY_COMPARE_WITH_TIMEOUT(later_.due.size(), size_t(1), 10000);
    QCOMPARE(later_.waits.back(), milliseconds(seconds(7)));
    listenBrainz_->resetWindow(10);
    later_.pass();
    QTRY_COMPARE_WITH_TIMEOUT(listenBrainz_->listens().size(), size_t(3), 10000);
    QCOMPARE(listenBrainz_->listens(), HeardOf({Song(1), Song(2), Song(3)}));
    listenBrainz_->stop();
}

void TestListenSender::lastFmRateLimitIsWaitedOut() {
    // With no allowance the sender waits 60 s and keeps the listen queued.
    lastFm_->allowance = 0;
    lastFm_->start();
    ListenSender sender(http_, Service("Last.fm"), queue_, later_.later());
    sender.Add(Song(1));
    QTRY_COMPARE_WITH_TIMEOUT(later_.due.size(), size_t(1), 10000);
    QCOMPARE(later_.waits, std::vector<milliseconds>{seconds(60)});
    QCOMPARE(sender.queue().listens().size(), size_t(1));
    lastFm_->allowance = 10;
    later_.pass();
    QTRY_COMPARE_WITH_TIMEOUT(lastFm_->listens(), HeardOf({Song(1)}), 10000);
    lastFm_->stop();
}

void TestListenSender::lastFmKeepsWhatTheDailyLimitPutOff() {
    // The daily limit hits only the title of Song(2). Songs 1 and 3 go through, Song(2) stays
    // queued without being dropped, and the sender waits an hour.
    lastFm_->dailyLimitTitle = "歌2";
    lastFm_->start();
    Leave({Song(1), Song(2), Song(3)});
    ListenSender sender(http_, Service("Last.fm"), queue_, later_.later());
    QTRY_COMPARE_WITH_TIMEOUT(later_.due.size(), size_t(1), 10000);
    QCOMPARE(later_.waits, std::vector<milliseconds>{std::chrono::hours(1)});
    QCOMPARE(sender.queue().listens(), std::vector<Listen>{Song(2)});
    QCOMPARE(sender.queue().dropped(), 0);
    lastFm_->dailyLimitTitle.clear();
    later_.pass();
    QTRY_COMPARE_WITH_TIMEOUT(lastFm_->listens().size(), size_t(3), 10000);
    lastFm_->stop();
}

void TestListenSender::aRefusedTokenStopsSendingAndKeepsTheQueue() {
    listenBrainz_->start();
    auto refused = std::make_unique<ListenBrainz>(listenBrainz_->url(""), "stale-token");
    ListenSender sender(http_, std::move(refused), queue_, later_.later());
    bool told = false;
    // The refusal is reported once, after which nothing more is sent.
    sender.onUnauthorized = [&] { told = true; };
    sender.Add(Song(1));
    QTRY_VERIFY_WITH_TIMEOUT(told, 10000);
    sender.Add(Song(2));
    QTest::qWait(200);
    // Only the first request reached the server, and both listens stay in the file.
    QCOMPARE(listenBrainz_->requests(), 1);
    sender.queue().Flush();
    QCOMPARE(ListenQueue(queue_).listens(), (std::vector<Listen>{Song(1), Song(2)}));
    listenBrainz_->stop();
}

void TestListenSender::aKilledProgramLosesNoneWritten() {
    // A child queues listens with the service down, waits for the file, queues more and is
    // killed at once, whatever its writer is doing then.
    const pid_t child = fork();
    // The child writes 20 listens, flushes, appends 180 more, and kills itself before it can
    // return.
    if (child == 0) {
        ListenQueue queue(queue_);
        for (int n = 0; n < 20; ++n) queue.Append(Song(n));
        queue.Flush();
        for (int n = 20; n < 200; ++n) queue.Append(Song(n));
        raise(SIGKILL);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    // The file holds one queue whole: the flushed listens at least, in order, none twice.
    const std::vector<Listen> kept = ListenQueue(queue_).listens();
    QVERIFY2(kept.size() >= 20, qPrintable(QString::number(kept.size())));
    // The saved listens must match Song(0), Song(1) and so on in order, which rules out gaps and
    // repeats.
    for (size_t n = 0; n < kept.size(); ++n) QCOMPARE(kept[n], Song(int(n)));
    // The next run sends them.
    listenBrainz_->start();
    ListenSender sender(http_, Service("ListenBrainz"), queue_, later_.later());
    QTRY_COMPARE_WITH_TIMEOUT(listenBrainz_->listens(), HeardOf(kept), 10000);
    listenBrainz_->stop();
}

void TestListenSender::theOldestGoBeyondTheBound() {
    {
        // With a bound of 3, appending five listens keeps the newest three. The two pushed out
        // count as overflowed, not as dropped.
        ListenQueue queue(queue_, 3);
        for (int n = 0; n < 5; ++n) queue.Append(Song(n));
        QCOMPARE(queue.listens(), (std::vector<Listen>{Song(2), Song(3), Song(4)}));
        QCOMPARE(queue.overflowed(), 2);
        QCOMPARE(queue.dropped(), 0);
    }
    // Written before the queue went, the count with it.
    const ListenQueue kept(queue_, 3);
    QCOMPARE(kept.listens(), (std::vector<Listen>{Song(2), Song(3), Song(4)}));
    QCOMPARE(kept.overflowed(), 2);
}

QTEST_GUILESS_MAIN(TestListenSender)
#include "test_listen_sender.moc"
