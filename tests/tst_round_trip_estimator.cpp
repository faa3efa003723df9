#include "link/round_trip_estimator.h"

#include <QTest>

using namespace quorvel;

class TestRoundTripEstimator : public QObject
{
    Q_OBJECT
private slots:
    void waitFollowsTheRoundTrips_data();
    void waitFollowsTheRoundTrips();
};

void TestRoundTripEstimator::waitFollowsTheRoundTrips_data()
{
    // What happened, in order: "20" an answer 20 ms after the request's only send, "R20" an
    // answer 20 ms after the latest of several sends, "T" a wait that ran out.
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("floorMs");
    QTest::addColumn<int>("ceilingMs");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("waitMs");

    QTest::newRow("nothing timed yet: the timeout") << "" << 10 << 200 << 0 << 200;
    QTest::newRow("unanswered, nothing timed: the timeout") << "T T" << 10 << 200 << 0 << 200;
    QTest::newRow("answered after retries only: the timeout") << "T R3" << 10 << 200 << 0 << 200;

    // SRTT = R, RTTVAR = R/2 at first; then RTTVAR = 3/4 RTTVAR + 1/4 |SRTT - R| and
    // SRTT = 7/8 SRTT + 1/8 R; the wait is SRTT + 4 RTTVAR.
    QTest::newRow("first round trip: three times it") << "20" << 10 << 200 << 1 << 60;
    QTest::newRow("second round trip moves both") << "20 28" << 10 << 200 << 2 << 59;
    QTest::newRow("steady round trips: the variation fades") << "40 40 40" << 10 << 200 << 3 << 85;
    QTest::newRow("quick module: the floor") << "0.2" << 10 << 200 << 1 << 10;
    QTest::newRow("slow module: the timeout") << "100" << 10 << 200 << 1 << 200;
    QTest::newRow("floor above the timeout: the timeout") << "0.2" << 300 << 200 << 1 << 200;
    QTest::newRow("read-back's longer timeout") << "100" << 10 << 500 << 1 << 300;
    // Timers count whole milliseconds: never sooner than the estimate, and never at SRTT.
    QTest::newRow("rounded up") << "2.5" << 1 << 200 << 1 << 8;
    QTest::newRow("no variation: SRTT and a millisecond") << "0.2 0.2 0.2" << 1 << 200 << 3 << 2;

    QTest::newRow("a wait run out doubles the next") << "20 T" << 10 << 200 << 1 << 120;
    QTest::newRow("doubling stops at the timeout") << "20 T T" << 10 << 200 << 1 << 200;
    QTest::newRow("doubling starts from the floor") << "0.2 T T T" << 10 << 200 << 1 << 80;
    QTest::newRow("doubling at the read-back's timeout") << "100 T" << 10 << 500 << 1 << 500;
    QTest::newRow("many waits run out")
        << "0.2" + QString(" T").repeated(40) << 10 << 200 << 1 << 200;
    // Karn's rule: an answer that may belong to any of several sends is no sample, and the
    // doubled wait stays until an answer that can belong to one send only.
    QTest::newRow("answer after retries keeps the doubling") << "0.2 T R15" << 10 << 200 << 1 << 20;
    QTest::newRow("sole answer ends the doubling") << "0.2 T R15 0.2" << 10 << 200 << 2 << 10;
    QTest::newRow("answers after retries are no samples") << "20 R1 R1 R1" << 10 << 200 << 1 << 60;
    // Within a measured round trip (here 0.2 + 1 ms) of the latest send, an answer after
    // retries is that send's: the one before was lost, and the doubling ends, still no sample.
    QTest::newRow("quick answer after retries ends the doubling")
        << "0.2 T T R0.3" << 10 << 200 << 1 << 10;
    QTest::newRow("answer a round trip late keeps it") << "0.2 T T R1.5" << 10 << 200 << 1 << 40;
    // Before anything is timed, an answer within a millisecond of the latest send is its.
    QTest::newRow("nothing timed: a quick answer after retries is the first sample")
        << "T R0.2" << 10 << 200 << 1 << 10;
    QTest::newRow("nothing timed: a slower one is not") << "T R1.5" << 10 << 200 << 0 << 200;
    QTest::newRow("the same answers as samples") << "20 1 1 1" << 10 << 200 << 4 << 69;
}

void TestRoundTripEstimator::waitFollowsTheRoundTrips()
{
    QFETCH(QString, events);
    QFETCH(int, floorMs);
    QFETCH(int, ceilingMs);
    QFETCH(int, samples);
    QFETCH(int, waitMs);
    RoundTripEstimator estimator;
    for (const QString& event : events.split(u' ', Qt::SkipEmptyParts)) {
        if (event == u"T") {
            estimator.timedOut();
            continue;
        }
        const bool retried = event.startsWith(u'R');
        bool ok = false;
        const double ms = event.mid(retried ? 1 : 0).toDouble(&ok);
        QVERIFY2(ok, qPrintable(event));
        estimator.answered(RoundTripEstimator::Duration(ms), !retried);
    }
    QCOMPARE(estimator.samples(), samples);
    QCOMPARE(estimator.timeoutMs(floorMs, ceilingMs), waitMs);
}

QTEST_GUILESS_MAIN(TestRoundTripEstimator)
#include "tst_round_trip_estimator.moc"
