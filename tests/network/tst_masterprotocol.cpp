#include "network/MasterProtocol.h"

#include <QRegularExpression>
#include <QTest>

class TestMasterProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signatureIsSha1OfTextAndSuffix();
    void parseAddressPort_data();
    void parseAddressPort();
    void serverListSkipsJunkAndDuplicates();
    void serverListIsCapped();
    void serverNameIsCutAtCharacterBoundaries_data();
    void serverNameIsCutAtCharacterBoundaries();
    void limiterPerSource();
    void limiterTotal();
    void limiterAmplification();
    void limiterGroupsSources();
    void limiterTracksBoundedSources();
};

void TestMasterProtocol::signatureIsSha1OfTextAndSuffix()
{
    // Known SHA-1 vectors: "abc", and "abc" + "def" = "abcdef".
    QCOMPARE(MasterProtocol::signature(QStringLiteral("abc"), QString()),
             QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    QCOMPARE(MasterProtocol::signature(QStringLiteral("abc"), QStringLiteral("def")),
             QStringLiteral("1f8ac10f23c5b5bc1167bda84b833e5c057a77d2"));
    // UTF-8 bytes are hashed: "\u00e4" is c3 a4.
    QCOMPARE(MasterProtocol::signature(QStringLiteral("\u00e4"), QString()),
             QStringLiteral("961fa22f61a56e19f3f5f8867901ac8cf5e6d11f"));

    const QString suffix = MasterProtocol::defaultSigningSuffix();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(suffix).hasMatch());
}

void TestMasterProtocol::parseAddressPort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");

    QTest::newRow("ipv4") << "10.0.0.5:27403" << true << "10.0.0.5" << 27403;
    QTest::newRow("port 1") << "127.0.0.1:1" << true << "127.0.0.1" << 1;
    QTest::newRow("port 65535") << "127.0.0.1:65535" << true << "127.0.0.1" << 65535;
    QTest::newRow("ipv6 last colon") << "::1:27403" << true << "::1" << 27403;
    QTest::newRow("ipv6 full") << "2001:db8::17:80" << true << "2001:db8::17" << 80;
    QTest::newRow("ipv6 bracketed") << "[2001:db8::1]:80" << true << "2001:db8::1" << 80;
    QTest::newRow("ipv4-mapped") << "::ffff:10.1.2.3:5" << true << "10.1.2.3" << 5;
    QTest::newRow("no colon") << "10.0.0.5" << false << "" << 0;
    QTest::newRow("port 0") << "10.0.0.5:0" << false << "" << 0;
    QTest::newRow("port too big") << "10.0.0.5:65536" << false << "" << 0;
    QTest::newRow("port huge") << "10.0.0.5:99999999999" << false << "" << 0;
    QTest::newRow("port signed") << "10.0.0.5:+80" << false << "" << 0;
    QTest::newRow("port negative") << "10.0.0.5:-80" << false << "" << 0;
    QTest::newRow("port blank") << "10.0.0.5: 80" << false << "" << 0;
    QTest::newRow("port empty") << "10.0.0.5:" << false << "" << 0;
    QTest::newRow("port hex") << "10.0.0.5:0x50" << false << "" << 0;
    QTest::newRow("two colons ipv4") << "10.0.0.5:80:81" << false << "" << 0;
    QTest::newRow("empty host") << ":80" << false << "" << 0;
    QTest::newRow("host name") << "localhost:80" << false << "" << 0;
    QTest::newRow("junk") << "x\u00e4\x01:80" << false << "" << 0;
    QTest::newRow("any ipv4") << "0.0.0.0:80" << false << "" << 0;
    QTest::newRow("any ipv6") << ":::80" << false << "" << 0;
    QTest::newRow("broadcast") << "255.255.255.255:80" << false << "" << 0;
    QTest::newRow("multicast") << "224.0.0.1:80" << false << "" << 0;
    QTest::newRow("multicast ipv6") << "ff02::1:80" << false << "" << 0;
    // Qt would keep a scope and ignore what follows a NUL.
    QTest::newRow("scope") << "fe80::1%eth0:80" << false << "" << 0;
    QTest::newRow("scope with blanks") << "::e%K0\nTM:4" << false << "" << 0;
    QTest::newRow("nul in host") << QString::fromLatin1("::e\0\0:80", 8) << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
}

void TestMasterProtocol::parseAddressPort()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, address);
    QFETCH(int, port);

    QHostAddress parsedAddress;
    int parsedPort = -7;
    QCOMPARE(MasterProtocol::parseAddressPort(text, &parsedAddress, &parsedPort), valid);
    if (valid) {
        QCOMPARE(parsedAddress, QHostAddress(address));
        QCOMPARE(parsedPort, port);
        // The canonical text parses back to the same target.
        const QString canonical = MasterProtocol::addressPortText(parsedAddress, parsedPort);
        QCOMPARE(canonical, address + QLatin1Char(':') + QString::number(port));
    } else {
        QCOMPARE(parsedPort, -7);
    }
}

void TestMasterProtocol::serverListSkipsJunkAndDuplicates()
{
    const QString content = QStringLiteral(
        "10.0.0.1:27403 junk 10.0.0.2 10.0.0.3:0 10.0.0.4:1:2  ::1:27403 10.0.0.1:27403 "
        "::ffff:10.0.0.1:27403 [::1]:27403 10.0.0.5:65535");
    QCOMPARE(MasterProtocol::parseServerList(content),
             (QStringList{QStringLiteral("10.0.0.1:27403"), QStringLiteral("::1:27403"),
                          QStringLiteral("10.0.0.5:65535")}));
    QVERIFY(MasterProtocol::parseServerList(QString()).isEmpty());
    QVERIFY(MasterProtocol::parseServerList(QStringLiteral("   ")).isEmpty());
}

void TestMasterProtocol::serverListIsCapped()
{
    QStringList entries;
    for (int i = 0; i < MasterProtocol::maxServerListEntries + 50; ++i)
        entries << QStringLiteral("10.0.%1.%2:27403").arg(i / 200).arg(i % 200 + 1);
    const QStringList parsed = MasterProtocol::parseServerList(entries.join(QLatin1Char(' ')));
    QCOMPARE(parsed.size(), MasterProtocol::maxServerListEntries);
    QCOMPARE(parsed, entries.mid(0, MasterProtocol::maxServerListEntries));
}

void TestMasterProtocol::serverNameIsCutAtCharacterBoundaries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    const QString fits = QStringLiteral("Brikwerk  Server");
    QTest::newRow("short") << fits << fits;
    QTest::newRow("exactly 32") << QString(32, QLatin1Char('a')) << QString(32, QLatin1Char('a'));
    QTest::newRow("ascii") << QString(40, QLatin1Char('a')) << QString(32, QLatin1Char('a'));
    // Two-byte characters: 16 of them fill 32 bytes.
    QTest::newRow("two-byte") << QString(20, QChar(0xe4)) << QString(16, QChar(0xe4));
    // Three-byte characters: the 11th would need bytes 31-33.
    QTest::newRow("three-byte") << QString(11, QChar(0x20ac)) << QString(10, QChar(0x20ac));
    // A four-byte character (a surrogate pair) at bytes 31-34 is left out whole.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    QTest::newRow("surrogate pair")
        << QString(30, QLatin1Char('b')) + emoji << QString(30, QLatin1Char('b'));
}

void TestMasterProtocol::serverNameIsCutAtCharacterBoundaries()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString cut = MasterProtocol::limitServerName(name);
    QCOMPARE(cut, expected);
    QVERIFY(cut.toUtf8().size() <= MasterProtocol::maxServerNameBytes);
}

void TestMasterProtocol::limiterPerSource()
{
    ServerInfoLimiter limiter;
    const QHostAddress a(QStringLiteral("192.0.2.1"));
    const QHostAddress b(QStringLiteral("192.0.2.2"));
    // Ten answers within a second, spread over it; the eleventh is refused.
    for (int i = 0; i < 10; ++i)
        QVERIFY2(limiter.allowAt(1000 + i * 90, a, 9, 100), qPrintable(QString::number(i)));
    QVERIFY(!limiter.allowAt(1900, a, 9, 100));
    QVERIFY(!limiter.allowAt(1999, a, 9, 100));
    // Another source is not affected.
    QVERIFY(limiter.allowAt(1999, b, 9, 100));
    // The window slides: the first answer (at 1000) has left it at 2000.
    QVERIFY(limiter.allowAt(2000, a, 9, 100));
    QVERIFY(!limiter.allowAt(2050, a, 9, 100));
    QVERIFY(limiter.allowAt(2090, a, 9, 100));
}

void TestMasterProtocol::limiterTotal()
{
    ServerInfoLimiter limiter;
    for (int i = 0; i < ServerInfoLimiter::maxAnswersTotal; ++i) {
        const QHostAddress source(quint32(0xc0000200u + quint32(i)));
        QVERIFY(limiter.allowAt(500, source, 9, 100));
    }
    QVERIFY(!limiter.allowAt(600, QHostAddress(QStringLiteral("198.51.100.1")), 9, 100));
    QVERIFY(limiter.allowAt(1500, QHostAddress(QStringLiteral("198.51.100.1")), 9, 100));
}

void TestMasterProtocol::limiterAmplification()
{
    ServerInfoLimiter limiter;
    const QHostAddress a(QStringLiteral("192.0.2.1"));
    const int factor = ServerInfoLimiter::amplificationFactor;
    QVERIFY(!limiter.allowAt(0, a, 9, 9 * factor + 1));
    // The refused request's bytes still count: 18 received now.
    QVERIFY(limiter.allowAt(10, a, 9, 9 * factor + 1));
    // 27 received, 9 * factor + 1 sent: a further answer must fit the rest.
    QVERIFY(!limiter.allowAt(20, a, 9, 18 * factor));
    QVERIFY(limiter.allowAt(30, a, 9, 36 * factor - 9 * factor - 1));
    // After a quiet window the account starts afresh.
    QVERIFY(!limiter.allowAt(2000, a, 9, 9 * factor + 1));
    QVERIFY(limiter.allowAt(4000, a, 9, 9 * factor));
}

void TestMasterProtocol::limiterGroupsSources()
{
    ServerInfoLimiter limiter;
    // IPv4-mapped IPv6 is the same source as the IPv4 address.
    for (int i = 0; i < 5; ++i)
        QVERIFY(limiter.allowAt(0, QHostAddress(QStringLiteral("192.0.2.9")), 9, 100));
    for (int i = 0; i < 5; ++i)
        QVERIFY(limiter.allowAt(0, QHostAddress(QStringLiteral("::ffff:192.0.2.9")), 9, 100));
    QVERIFY(!limiter.allowAt(0, QHostAddress(QStringLiteral("192.0.2.9")), 9, 100));

    // One /64 is one source.
    for (int i = 0; i < 10; ++i) {
        const QHostAddress source(QStringLiteral("2001:db8:1:2::%1").arg(i + 1, 0, 16));
        QVERIFY(limiter.allowAt(0, source, 9, 100));
    }
    QVERIFY(!limiter.allowAt(0, QHostAddress(QStringLiteral("2001:db8:1:2:ffff::1")), 9, 100));
    QVERIFY(limiter.allowAt(0, QHostAddress(QStringLiteral("2001:db8:1:3::1")), 9, 100));
}

void TestMasterProtocol::limiterTracksBoundedSources()
{
    ServerInfoLimiter limiter;
    // A flood from many spoofed sources: the records stay bounded.
    for (quint32 i = 0; i < 5000; ++i)
        limiter.allowAt(100, QHostAddress(0x0a000000u + i), 9, 100);
    QVERIFY(limiter.trackedSources() <= ServerInfoLimiter::maxTrackedSources);
    // Once the window has passed, old records make room for new sources.
    QVERIFY(limiter.allowAt(1200, QHostAddress(QStringLiteral("198.51.100.7")), 9, 100));
    QVERIFY(limiter.trackedSources() <= ServerInfoLimiter::maxTrackedSources);
}

QTEST_GUILESS_MAIN(TestMasterProtocol)
#include "tst_masterprotocol.moc"
