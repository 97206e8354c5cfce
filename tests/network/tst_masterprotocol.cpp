/*
 * Checks the master server protocol helpers against fixed inputs: request signatures, parsing of
 * address:port text and its canonical form, the server list read from space-separated text, the
 * byte cap on server names, and the signed server-info text read back. Each case calls the static
 * MasterProtocol functions directly, with no network and no shared state, so the slots can run in
 * any order. Data-driven slots pair a _data table with a body that fetches and checks one row at a
 * time.
 */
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
    void serverInfoIsReadBack_data();
    void serverInfoIsReadBack();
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
    // The default suffix must be exactly 32 lowercase hex characters; uppercase letters or any
    // other length fail the anchored pattern.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(suffix).hasMatch());
}

void TestMasterProtocol::parseAddressPort_data()
{
    // Rows with valid false carry an empty address and port 0; the body reads those two columns
    // only when valid is true.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");

    QTest::newRow("ipv4") << "10.0.0.5:27403" << true << "10.0.0.5" << 27403;
    QTest::newRow("port 1") << "127.0.0.1:1" << true << "127.0.0.1" << 1;
    QTest::newRow("port 65535") << "127.0.0.1:65535" << true << "127.0.0.1" << 65535;
    // The port is taken after the last colon, so bare IPv6 needs no brackets: "::1:27403" splits
    // into "::1" and 27403.
    QTest::newRow("ipv6 last colon") << "::1:27403" << true << "::1" << 27403;
    QTest::newRow("ipv6 full") << "2001:db8::17:80" << true << "2001:db8::17" << 80;
    QTest::newRow("ipv6 bracketed") << "[2001:db8::1]:80" << true << "2001:db8::1" << 80;
    // An IPv4-mapped address is expected back as the plain IPv4 address, which the canonical-text
    // check in the body also requires.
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
    // Addresses that cannot name one remote server are refused: the two any addresses, broadcast
    // and multicast.
    QTest::newRow("any ipv4") << "0.0.0.0:80" << false << "" << 0;
    QTest::newRow("any ipv6") << ":::80" << false << "" << 0;
    QTest::newRow("broadcast") << "255.255.255.255:80" << false << "" << 0;
    QTest::newRow("multicast") << "224.0.0.1:80" << false << "" << 0;
    QTest::newRow("multicast ipv6") << "ff02::1:80" << false << "" << 0;
    // Qt would keep a scope and ignore what follows a NUL.
    QTest::newRow("scope") << "fe80::1%eth0:80" << false << "" << 0;
    QTest::newRow("scope with blanks") << "::e%K0\nTM:4" << false << "" << 0;
    // The explicit length 8 keeps both NUL characters inside the QString; without it the text
    // would end at the first one.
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
    // -7 is a value no successful parse gives; the failure branch checks it is still -7, so a
    // refused text must leave the port untouched.
    int parsedPort = -7;
    QCOMPARE(MasterProtocol::parseAddressPort(text, &parsedAddress, &parsedPort), valid);
    if (valid) {
        QCOMPARE(parsedAddress, QHostAddress(address));
        QCOMPARE(parsedPort, port);
        // The canonical text parses back to the same target.
        const QString canonical = MasterProtocol::addressPortText(parsedAddress, parsedPort);
        // IPv6 comes back without brackets here too: the bracketed row's canonical text is
        // "2001:db8::1:80".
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
    // Empty and blank-only text give an empty list, not a failure.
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
    // The cap keeps the leading entries in input order; the 50 at the end are the ones dropped.
    QCOMPARE(parsed, entries.mid(0, MasterProtocol::maxServerListEntries));
}

void TestMasterProtocol::serverNameIsCutAtCharacterBoundaries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The double space is kept: the name is only cut, its blanks are not tidied.
    const QString fits = QStringLiteral("Brikwerk  Server");
    QTest::newRow("short") << fits << fits;
    // The expected values are laid out for a cut at 32 UTF-8 bytes; the body also checks each
    // result against maxServerNameBytes.
    QTest::newRow("exactly 32") << QString(32, QLatin1Char('a')) << QString(32, QLatin1Char('a'));
    QTest::newRow("ascii") << QString(40, QLatin1Char('a')) << QString(32, QLatin1Char('a'));
    // Two-byte characters: 16 of them fill 32 bytes.
    QTest::newRow("two-byte") << QString(20, QChar(0xe4)) << QString(16, QChar(0xe4));
    // Three-byte characters: the 11th would need bytes 31-33.
    QTest::newRow("three-byte") << QString(11, QChar(0x20ac)) << QString(10, QChar(0x20ac));
    // A four-byte character (a surrogate pair) at bytes 31-34 is left out whole.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    // 30 ASCII bytes plus the 4-byte character make 34; a cut at 32 would split the pair, so both
    // halves go.
    QTest::newRow("surrogate pair")
        << QString(30, QLatin1Char('b')) + emoji << QString(30, QLatin1Char('b'));
}

void TestMasterProtocol::serverNameIsCutAtCharacterBoundaries()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString cut = MasterProtocol::limitServerName(name);
    QCOMPARE(cut, expected);
    // Besides the exact result, the UTF-8 form of the cut must fit the byte limit.
    QVERIFY(cut.toUtf8().size() <= MasterProtocol::maxServerNameBytes);
}

void TestMasterProtocol::serverInfoIsReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("Brikwerk");
    // Leading, trailing and doubled spaces must survive, so the name has to be read back as one
    // span rather than split on spaces.
    QTest::newRow("spaces, two in a row, at the ends") << QStringLiteral(" My  Game  Server ");
    QTest::newRow("empty") << QString();
}

void TestMasterProtocol::serverInfoIsReadBack()
{
    QFETCH(QString, name);
    const QString suffix = QStringLiteral("00112233445566778899aabbccddeeff");
    // Both flags are true and the two counts differ, so each value checked below can be told apart
    // in the read-back.
    const MasterProtocol::ServerInfo info{QStringLiteral("Beta 0.92"), true, 3, 4, true, name};
    const QString content = MasterProtocol::serverInfoContent(info, suffix);
    const auto read = MasterProtocol::readServerInfo(content, suffix);
    QVERIFY(read);
    QCOMPARE(read->version, info.version);
    QCOMPARE(read->name, name);
    QCOMPARE(read->ranked, true);
    QCOMPARE(read->usePassword, true);
    QCOMPARE(read->players, 3);
    QCOMPARE(read->maxPlayers, 4);
    // Another suffix, or one character of the signature off: not read.
    QVERIFY(!MasterProtocol::readServerInfo(content, MasterProtocol::defaultSigningSuffix()));
    QString off = content;
    // The last character belongs to the signature; flipping it between '0' and '1' changes it
    // whatever it was.
    off[off.size() - 1] = off.endsWith(QLatin1Char('0')) ? QLatin1Char('1') : QLatin1Char('0');
    QVERIFY(!MasterProtocol::readServerInfo(off, suffix));
    // Seven fields are too few, whatever they say.
    QVERIFY(!MasterProtocol::readServerInfo(content.section(QLatin1Char(' '), 0, 5) +
                                                QLatin1Char(' ') +
                                                content.section(QLatin1Char(' '), -1),
                                            suffix));
}

QTEST_GUILESS_MAIN(TestMasterProtocol)
#include "tst_masterprotocol.moc"
