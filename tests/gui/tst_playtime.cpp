// The play-time clock on a clock moved by hand: start, pause and resume,
// stop, the time of a joined game, and the refresh once a second.

#include "GuiFakes.h"
#include "gui/PlayTimeClock.h"

#include <QTest>

class TestPlayTime : public QObject
{
    Q_OBJECT

private slots:
    // Each row runs a script of words in order on a fresh clock, then checks the time that
    // shownMs() gives and whether playTimeRunning is set at the end.
    void sequences_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qint64>("shown");
        QTest::addColumn<bool>("running");
        // Words: start, pause, resume, stop, refresh, +N (the clock moves N ms),
        // add:TEXT (time already played), final:TEXT.
        QTest::newRow("running time shows after a refresh")
            << "start +1500 refresh" << qint64(1500) << true;
        // shownMs() changes only when refresh() runs, so 1500 ms pass on the clock but 0 shows.
        QTest::newRow("running time moves only on refresh") << "start +1500" << qint64(0) << true;
        // 1000 ms before the pause plus 500 ms after the resume make 1500; the 5000 ms paused are
        // left out.
        QTest::newRow("paused time does not count")
            << "start +1000 pause +5000 resume +500 refresh" << qint64(1500) << true;
        QTest::newRow("a repeated pause does not count twice")
            << "start +1000 pause +4000 pause +3000 resume +500 refresh" << qint64(1500) << true;
        QTest::newRow("a resume while running loses nothing")
            << "start +1000 resume +1000 refresh" << qint64(2000) << true;
        QTest::newRow("pause before any start adds nothing") << "+3000 pause" << qint64(0) << false;
        // Stop ends the running, so a refresh after 9000 more ms still shows 2500.
        QTest::newRow("stop keeps the final time")
            << "start +2500 stop +9000 refresh" << qint64(2500) << false;
        QTest::newRow("a second stop changes nothing")
            << "start +2500 stop +9000 stop" << qint64(2500) << false;
        QTest::newRow("stop while paused keeps the paused time")
            << "start +2000 pause +3000 stop" << qint64(2000) << false;
        // 00:01:05 is 65 000 ms, and the 500 ms run since then make 65 500.
        QTest::newRow("joining adds the time played")
            << "start add:00:01:05 +500 refresh" << qint64(65500) << true;
        QTest::newRow("an invalid time adds nothing")
            << "start add:soon add:25:60:00 +500 refresh" << qint64(500) << true;
        // A game that has run a day or more: the hours as the server counts them.
        QTest::newRow("joining after 24 hours")
            << "start add:24:00:00 +500 refresh" << qint64(86400500) << true;
        // 25 h is 90 000 000 ms, 3 min is 180 000 and 10 s is 10 000; with 500 ms run, that makes
        // 90 190 500.
        QTest::newRow("joining after 25 hours")
            << "start add:25:03:10 +500 refresh" << qint64(90190500) << true;
        QTest::newRow("joining after 99 hours")
            << "start add:99:59:59 +500 refresh" << qint64(359999500) << true;
        QTest::newRow("joining after 100 hours")
            << "start add:100:00:00 refresh" << qint64(360000000) << true;
        // 999 999 h 59 min 59 s is 3 599 999 999 000 ms, far past the range of int, so the
        // expected column is qint64.
        QTest::newRow("joining after six digits of hours")
            << "start add:999999:59:59 refresh" << qint64(3599999999000) << true;
        // Whatever else the network brings adds nothing, and breaks nothing
        // (\u0661 is an Arabic-Indic digit).
        QTest::newRow("malformed times add nothing")
            << "start add:1234567:00:00 add:24:00 add:-1:00:00 add:+1:00:00 add:1:00:00 "
               "add:00:00:60 add:00:00:0\u0661 add:00:00:01x add: +500 refresh"
            << qint64(500) << true;
        // The second start drops both the 10 s added and the 700 ms before the pause, so only the
        // 200 ms after it show.
        QTest::newRow("start begins from zero")
            << "start add:00:00:10 +700 pause start +200 refresh" << qint64(200) << true;
    }

    void sequences()
    {
        QFETCH(QString, script);
        QFETCH(qint64, shown);
        QFETCH(bool, running);
        FakeClock clock;
        PlayTimeClock playTime(clock);
        // Words are split on single blanks without skipping empty parts, so a doubled blank gives
        // an empty word and ends the run through qFatal.
        for (const QString &word : script.split(' ')) {
            if (word == "start")
                playTime.start();
            else if (word == "pause")
                playTime.pause(true);
            else if (word == "resume")
                playTime.pause(false);
            else if (word == "stop")
                playTime.stop();
            else if (word == "refresh")
                playTime.refresh();
            else if (word.startsWith('+'))
                clock.now += word.mid(1).toInt();
            else if (word.startsWith("add:"))
                playTime.setPlaytime(word.mid(4), true);
            else
                qFatal("unknown word %s", qPrintable(word));
        }
        QCOMPARE(playTime.shownMs(), shown);
        QCOMPARE(playTime.playTimeRunning, running);
    }

    // A final text is kept as text but not counted, and reset clears the shown time, the running
    // flag and the text.
    void finalTextAndReset()
    {
        FakeClock clock;
        PlayTimeClock playTime(clock);
        playTime.start();
        clock.now += 4000;
        // With false, the text is only stored in playTimeText; after the refresh the shown time
        // stays at the 4000 ms the clock moved, not 200 s.
        playTime.setPlaytime("00:03:20", false);
        QCOMPARE(playTime.playTimeText, QString("00:03:20"));
        playTime.refresh();
        QCOMPARE(playTime.shownMs(), 4000);
        playTime.reset();
        QCOMPARE(playTime.shownMs(), 0);
        QVERIFY(!playTime.playTimeRunning);
        QVERIFY(playTime.playTimeText.isEmpty());
        // A reset clock does not move until it is started again.
        clock.now += 4000;
        playTime.refresh();
        QCOMPARE(playTime.shownMs(), 0);
    }
};

// QTEST_APPLESS_MAIN runs the tests without creating an application object, so the clock is tested
// with no display.
QTEST_APPLESS_MAIN(TestPlayTime)
#include "tst_playtime.moc"
