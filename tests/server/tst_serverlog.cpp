// The console line: its stamp and the escaping of what players typed.

#include "server/ServerLog.h"

#include <QTest>

class TestServerLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escaped_data();
    void escaped();
    void line();
};

void TestServerLog::escaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain text and format markers stay")
        << QStringLiteral("Ann %1 %s 100% \\e") << QStringLiteral("Ann %1 %s 100% \\e");
    QTest::newRow("escape sequence") << QStringLiteral("\x1b[2J") << QStringLiteral("\\e[2J");
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb") << QStringLiteral("a\\r\\nb");
    QTest::newRow("other C0, DEL and C1")
        << QString(QChar(0)) + QChar(7) + QChar(0x1f) + QChar(0x7f) + QChar(0x9b)
        << QStringLiteral("\\x00\\x07\\x1f\\x7f\\x9b");
    QTest::newRow("non-ASCII kept")
        << QStringLiteral("J\u00fcrgen \u00a0\u4e2d") << QStringLiteral("J\u00fcrgen \u00a0\u4e2d");
}

void TestServerLog::escaped()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ServerLog::escaped(text), expected);
}

void TestServerLog::line()
{
    const QDateTime when(QDate(2024, 3, 7), QTime(9, 5, 4));
    QCOMPARE(ServerLog::line(QStringLiteral("New player 'A\nB' at #0."), when),
             QStringLiteral("[07.03.2024, 09:05:04] New player 'A\\nB' at #0."));
}

QTEST_GUILESS_MAIN(TestServerLog)
#include "tst_serverlog.moc"
