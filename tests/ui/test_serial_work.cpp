// Work handed off the UI thread: the jobs run one at a time elsewhere, and their results land
// back on the thread that gave them, in the order given; dropped or outlived results never land.
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>
#include <vector>

#include "ui/serial_work.h"

class TestSerialWork : public QObject {
    Q_OBJECT
  private slots:
    void landsInOrderOnTheGivingThread() {
        SerialWork work;
        std::vector<int> landed;
        std::atomic<int> running{0}, mostAtOnce{0};
        for (int job = 0; job < 20; ++job)
            work.Run(
                [job, &running, &mostAtOnce] {
                    mostAtOnce = std::max(mostAtOnce.load(), ++running);
                    QThread::usleep((20 - job) * 100);  // the first jobs take longest
                    --running;
                    return std::make_pair(job, QThread::currentThread());
                },
                [&landed](std::pair<int, QThread*> result) {
                    QVERIFY(result.second != QThread::currentThread());
                    QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
                    landed.push_back(result.first);
                });
        QTRY_COMPARE(landed.size(), size_t{20});
        for (int job = 0; job < 20; ++job) QCOMPARE(landed[job], job);
        QCOMPARE(mostAtOnce.load(), 1);
    }

    void droppedResultsNeverLand() {
        SerialWork work;
        std::vector<int> landed;
        work.Run([] { return 1; }, [&landed](int r) { landed.push_back(r); });
        work.Wait();
        work.Drop();
        work.Run([] { return 2; }, [&landed](int r) { landed.push_back(r); });
        QTRY_COMPARE(landed, std::vector<int>{2});
    }

    // A window closing with a job still running: the job finishes, its result never lands.
    void nothingLandsOnceItIsGone() {
        auto landed = std::make_shared<int>(0);
        std::atomic<bool> ran{false};
        {
            SerialWork work;
            work.Run(
                [&ran] {
                    QThread::msleep(50);
                    ran = true;
                    return 0;
                },
                [landed](int) { ++*landed; });
        }
        QVERIFY(ran);
        QTest::qWait(100);
        QCOMPARE(*landed, 0);
    }
};

QTEST_GUILESS_MAIN(TestSerialWork)
#include "test_serial_work.moc"
