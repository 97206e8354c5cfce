// The client's settings: defaults, range checks, the stored texts (kept
// whole where the forms only elide them, and used whole to join and host),
// the three writers, a file that cannot be written, owner-only permissions
// (also for a looser file that is only read); and the master server's
// address, which is looked up without holding up the start.

#include "ClientSupport.h"
#include "FakeLink.h"

#include "client/ClientSettings.h"
#include "client/MasterAddress.h"
#include "network/MasterProtocol.h"
#include "server/ServerTestSupport.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Makes a file unwritable even for root (the immutable attribute); false
// where the file system does not offer it.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A file or folder made immutable for as long as this lives.
struct Immutable
{
    explicit Immutable(const QString &path) : path(path), on(setImmutable(path, true)) {}
    ~Immutable() { release(); }
    void release()
    {
        if (on)
            setImmutable(path, false);
        on = false;
    }
    QString path;
    bool on;
};

// The file's own mode bits, without following a link.
int modeOf(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

QFileDevice::Permissions groupAndOthers()
{
    return QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
}

} // namespace

class TestClientSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsWithoutFile();
    void outOfRange_data();
    void outOfRange();
    void storedValuesAreRead();
    void namesAreKeptAsTheServerKeepsThem_data();
    void namesAreKeptAsTheServerKeepsThem();
    void storedTexts_data();
    void storedTexts();
    void storedAddressIsJoinedWhole();
    void storedServerNameIsHostedWhole();
    void clientWriterWritesEveryKey();
    void colorsAndCache();
    void fileIsOwnerOnly();
    void looseFileIsNarrowedWhenRead_data();
    void looseFileIsNarrowedWhenRead();
    void unwritableFile();
    void changeSurvivesAnImmediateEnd_data();
    void changeSurvivesAnImmediateEnd();
    void changeNeverWaitsOnTheDisk();
    void failedWriteDoesNotStick();
    void statisticsServiceIsReadNeverWritten();
    void masterNameIsLookedUpInTheBackground();
};

void TestClientSettings::defaultsWithoutFile()
{
    QTemporaryDir dir;
    FakeLinks fakes;
    QList<int> quits;
    Client client(fakes.environment(dir.path(), &quits));
    QCOMPARE(client.getName1(), QStringLiteral("Player1"));
    QCOMPARE(client.getName2(), QStringLiteral("Player2"));
    QCOMPARE(client.getColor1(), -1);
    QCOMPARE(client.getColor2(), -1);
    QCOMPARE(client.getShowIntro(), true);
    QCOMPARE(client.getShowPreview(), 1);
    QCOMPARE(client.getShowPointers(), true);
    QCOMPARE(client.getShowFPS(), false);
    QCOMPARE(client.getInvertControls(), false);
    QCOMPARE(client.getIgnoreColors(), false);
    QCOMPARE(client.getEnableStatsSP(), true);
    QCOMPARE(client.getPlaySounds(), true);
    QCOMPARE(client.getResWidth(), 0u);
    QCOMPARE(client.getResHeight(), 0u);
    QCOMPARE(client.getQuality(), 2);
    QCOMPARE(client.getEnableVSync(), true);
    QCOMPARE(client.getServerName(), QStringLiteral("Brikwerk-Server"));
    QCOMPARE(client.getRanked(), true);
    QCOMPARE(client.getUsePassword(), false);
    QCOMPARE(client.getPassword(), QString());
    QCOMPARE(client.getMaxPlayers(), 4);
    QCOMPARE(client.getPort(), 27403);
    QCOMPARE(client.getLastIp(), QStringLiteral("..."));
    QCOMPARE(client.getLastFilter(), 0);
    // Reading creates nothing.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestClientSettings::outOfRange_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("getter");
    QTest::addColumn<int>("expected");

    QTest::newRow("colour 6") << QByteArray("[Client]\nPlayer1\\Color=6\n") << "color1" << -1;
    QTest::newRow("colour -2") << QByteArray("[Client]\nPlayer2\\Color=-2\n") << "color2" << -1;
    QTest::newRow("colour 5 kept") << QByteArray("[Client]\nPlayer2\\Color=5\n") << "color2" << 5;
    QTest::newRow("quality 3") << QByteArray("[Client]\nVideo\\Quality=3\n") << "quality" << 2;
    QTest::newRow("quality -1") << QByteArray("[Client]\nVideo\\Quality=-1\n") << "quality" << 2;
    QTest::newRow("quality 0 kept") << QByteArray("[Client]\nVideo\\Quality=0\n") << "quality" << 0;
    QTest::newRow("preview 3") << QByteArray("[Client]\nGeneral\\ShowPreview=3\n") << "preview"
                               << 1;
    QTest::newRow("negative width")
        << QByteArray("[Client]\nVideo\\ResWidth=-1280\nVideo\\ResHeight=1024\n") << "width" << 0;
    QTest::newRow("absurd height, width too")
        << QByteArray("[Client]\nVideo\\ResWidth=1280\nVideo\\ResHeight=99999999\n") << "width"
        << 0;
    QTest::newRow("half a size") << QByteArray(
                                        "[Client]\nVideo\\ResWidth=1280\nVideo\\ResHeight=0\n")
                                 << "width" << 0;
    QTest::newRow("size kept") << QByteArray(
                                      "[Client]\nVideo\\ResWidth=1280\nVideo\\ResHeight=1024\n")
                               << "height" << 1024;
    QTest::newRow("max players 0")
        << QByteArray("[Server]\nGeneral\\MaxPlayers=0\n") << "maxPlayers" << 4;
    QTest::newRow("max players 5")
        << QByteArray("[Server]\nGeneral\\MaxPlayers=5\n") << "maxPlayers" << 4;
    QTest::newRow("max players 1 kept")
        << QByteArray("[Server]\nGeneral\\MaxPlayers=1\n") << "maxPlayers" << 1;
    QTest::newRow("port 0") << QByteArray("[Server]\nGeneral\\Port=0\n") << "port" << 27403;
    QTest::newRow("port 65536") << QByteArray("[Server]\nGeneral\\Port=65536\n") << "port" << 27403;
    QTest::newRow("port not a number")
        << QByteArray("[Server]\nGeneral\\Port=abc\n") << "port" << 27403;
    QTest::newRow("port 65535 kept")
        << QByteArray("[Server]\nGeneral\\Port=65535\n") << "port" << 65535;
}

void TestClientSettings::outOfRange()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, getter);
    QFETCH(int, expected);
    QTemporaryDir dir;
    writeFile(dir.filePath("settings.ini"), ini);
    FakeLinks fakes;
    QList<int> quits;
    Client client(fakes.environment(dir.path(), &quits));
    const QHash<QString, int> values{
        {"color1", client.getColor1()},         {"color2", client.getColor2()},
        {"quality", client.getQuality()},       {"preview", client.getShowPreview()},
        {"width", int(client.getResWidth())},   {"height", int(client.getResHeight())},
        {"maxPlayers", client.getMaxPlayers()}, {"port", client.getPort()},
    };
    QCOMPARE(values.value(getter), expected);
}

void TestClientSettings::storedValuesAreRead()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("settings.ini"),
              "[Client]\nPlayer1\\Name=Ann\nPlayer2\\Name=Bob\nGeneral\\ShowIntro=false\n"
              "General\\ShowFPS=true\nAudio\\PlaySounds=false\nVideo\\EnableVSync=false\n"
              "[Server]\nGeneral\\Name=Den\nGeneral\\Ranked=false\nGeneral\\UsePassword=true\n"
              "General\\Password=secret word\n"
              "[Cache]\nGeneral\\IP=example.org:4000\nGeneral\\Filter=5\n");
    FakeLinks fakes;
    QList<int> quits;
    Client client(fakes.environment(dir.path(), &quits));
    QCOMPARE(client.getName1(), QStringLiteral("Ann"));
    QCOMPARE(client.getName2(), QStringLiteral("Bob"));
    QCOMPARE(client.getShowIntro(), false);
    QCOMPARE(client.getShowFPS(), true);
    QCOMPARE(client.getPlaySounds(), false);
    QCOMPARE(client.getEnableVSync(), false);
    QCOMPARE(client.getServerName(), QStringLiteral("Den"));
    QCOMPARE(client.getRanked(), false);
    QCOMPARE(client.getUsePassword(), true);
    QCOMPARE(client.getPassword(), QStringLiteral("secret word"));
    QCOMPARE(client.getLastIp(), QStringLiteral("example.org:4000"));
    QCOMPARE(client.getLastFilter(), 5);
}

void TestClientSettings::namesAreKeptAsTheServerKeepsThem_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("name");
    const QString sixteen = QStringLiteral("Annabella_Maria_");
    QTest::newRow("sixteen characters") << sixteen << sixteen;
    QTest::newRow("5000 characters") << sixteen + QString(4984, QLatin1Char('x')) << sixteen;
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");
    QTest::newRow("characters beyond 16 bits") << smile.repeated(20) << smile.repeated(16);
    QTest::newRow("a blank") << QStringLiteral("Ann Lee") << QStringLiteral("Ann_Lee");
}

void TestClientSettings::namesAreKeptAsTheServerKeepsThem()
{
    QFETCH(QString, stored);
    QFETCH(QString, name);
    QTemporaryDir dir;
    {
        QSettings file(dir.filePath("settings.ini"), QSettings::IniFormat);
        file.setValue("Client/Player1/Name", stored);
        file.setValue("Client/Player2/Name", stored);
    }
    const ClientSettings settings(dir.path());
    QCOMPARE(settings.name1, name);
    QCOMPARE(settings.name2, name);
}

namespace {

const QString hostName40 = QStringLiteral("brikwerk-game-server.lan.example.org.net");
const QString serverName30 = QStringLiteral("Weekend Marathon of the Makers");

} // namespace

void TestClientSettings::storedTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read");
    QCOMPARE(hostName40.size(), 40);
    QCOMPARE(serverName30.size(), 30);
    const QString x28(28, QLatin1Char('x'));
    const QString x300(300, QLatin1Char('x'));
    const QString megabyte(1 << 20, QLatin1Char('m'));
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");
    const int nameBound = ClientSettings::maxStoredServerNameLength;
    const int addressBound = ClientSettings::maxStoredAddressLength;

    // The server name and the address as stored, however long the forms
    // take them when typed; only a value beyond any use is bounded.
    QTest::newRow("server name of 30 kept whole")
        << "Server/General/Name" << serverName30 << serverName30;
    QTest::newRow("server name of 18 kept")
        << "Server/General/Name" << x28.left(18) << x28.left(18);
    QTest::newRow("server name of a megabyte cut at its bound")
        << "Server/General/Name" << megabyte << megabyte.left(nameBound);
    QTest::newRow("server name: a pair not split at its bound")
        << "Server/General/Name" << x300.left(nameBound - 1) + smile << x300.left(nameBound - 1);
    QTest::newRow("address: a host name of 40 with its port kept whole")
        << "Cache/General/IP" << hostName40 + ":27500" << hostName40 + ":27500";
    QTest::newRow("address of 21 kept") << "Cache/General/IP"
                                        << "mmmm.mmmmmmmmmmm.mmmm"
                                        << "mmmm.mmmmmmmmmmm.mmmm";
    QTest::newRow("address: the longest host name with a port kept")
        << "Cache/General/IP" << x300.left(addressBound - 6) + ":65535"
        << x300.left(addressBound - 6) + ":65535";
    QTest::newRow("address longer than any address: none")
        << "Cache/General/IP" << x300.left(addressBound + 1) << "...";
    QTest::newRow("address of a megabyte: none") << "Cache/General/IP" << megabyte << "...";
    // A password longer than the join prompt takes could never be typed there.
    QTest::newRow("password of 28 cut to what the prompt takes")
        << "Server/General/Password" << x28 << x28.left(12);
    QTest::newRow("password of 12 kept")
        << "Server/General/Password" << x28.left(12) << x28.left(12);
    QTest::newRow("password: a pair not split")
        << "Server/General/Password" << x28.left(11) + smile << x28.left(11);
}

// The texts of the forms as read from a hand-edited file, and as written
// back by the next write of their group.
void TestClientSettings::storedTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, read);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    {
        QSettings file(path, QSettings::IniFormat);
        file.setValue(key, stored);
    }
    ClientSettings settings(dir.path());
    const QMap<QString, QString> values{{"Server/General/Name", settings.hostName},
                                        {"Server/General/Password", settings.hostPassword},
                                        {"Cache/General/IP", settings.lastIp}};
    QCOMPARE(values.value(key), read);

    settings.saveServerSettings();
    settings.saveCache();
    settings.flush();
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(key).toString(), read);
}

// Connect on the join form hands on the stored address as the form shows
// it: the whole host name is looked up and the whole port probed.
void TestClientSettings::storedAddressIsJoinedWhole()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("settings.ini"),
              "[Cache]\nGeneral\\IP=" + hostName40.toUtf8() + ":27500\n");
    FakeResolver resolver;
    resolver.names.insert(hostName40, QHostAddress(QStringLiteral("10.0.0.40")));
    FakeLinks fakes;
    QList<int> quits;
    ClientEnvironment environment = fakes.environment(dir.path(), &quits);
    environment.lookupHost = resolver.lookup();
    Client client(environment);
    QSignalSpy errors(&client, &Client::displayError);
    client.joinGame(false, client.getLastIp(), true, QString());
    QVERIFY(
        server_test::waitFor([&] { return !fakes.master->calls.isEmpty() || !errors.isEmpty(); }));
    QCOMPARE(firstStrings(errors).join(QLatin1Char('\n')), QString());
    QCOMPARE(resolver.asked, QStringList{hostName40});
    QCOMPARE(fakes.master->take(), QStringList{"requestServerInfo 10.0.0.40 27500"});
}

// The stored server name is the hosted server's whole name, in the server
// information that other players read (it fits its 32 bytes).
void TestClientSettings::storedServerNameIsHostedWhole()
{
    RealClient real(QByteArray(), "[Server]\nGeneral\\Name=" + serverName30.toUtf8() + "\n");
    Client &client = real.client;
    QCOMPARE(client.getServerName(), serverName30);
    const int port = server_test::freePort();
    client.hostGame(client.getServerName(), port, 4, false, false, false, false, "P");
    QVERIFY(
        server_test::waitFor([&] { return client.getStatus() == GamePlayer::Connected; }, 15000));

    server_test::RawPeer probe;
    QVERIFY(probe.connectTcp(port));
    probe.sendUdp(QStringLiteral("CIN"), QStringLiteral("I"));
    const std::optional<MasterProtocol::ServerInfo> info = MasterProtocol::readServerInfo(
        probe.takeUdp(QStringLiteral("SIN")), MasterProtocol::defaultSigningSuffix());
    QVERIFY(info);
    QCOMPARE(info->name, serverName30);
    ClientInspector::flushSettings(client);
    QCOMPARE(QSettings(real.dir.filePath("settings.ini"), QSettings::IniFormat)
                 .value("Server/General/Name")
                 .toString(),
             serverName30);
}

void TestClientSettings::clientWriterWritesEveryKey()
{
    QTemporaryDir dir;
    FakeLinks fakes;
    QList<int> quits;
    Client client(fakes.environment(dir.path(), &quits));
    QSignalSpy errors(&client, &Client::displayError);
    client.setOptions("Ann", "Bob", true, 2, false, true, true, 1280, 1024, 1, false, false, false,
                      false);
    ClientInspector::flushSettings(client);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(client.getName1(), QStringLiteral("Ann"));
    QCOMPARE(client.getShowPreview(), 2);
    QCOMPARE(client.getResWidth(), 1280u);

    // On disk, every key of the group.
    const QSettings file(dir.filePath("settings.ini"), QSettings::IniFormat);
    const QMap<QString, QString> expected{
        {"Client/Player1/Name", "Ann"},
        {"Client/Player1/Color", "-1"},
        {"Client/Player2/Name", "Bob"},
        {"Client/Player2/Color", "-1"},
        {"Client/General/ShowIntro", "false"},
        {"Client/General/ShowPreview", "2"},
        {"Client/General/ShowPointer", "false"},
        {"Client/General/ShowFPS", "true"},
        {"Client/General/InvertControl", "true"},
        {"Client/General/IgnoreColors", "true"},
        {"Client/General/EnableStatsSP", "false"},
        {"Client/Audio/PlaySounds", "false"},
        {"Client/Video/ResWidth", "1280"},
        {"Client/Video/ResHeight", "1024"},
        {"Client/Video/Quality", "1"},
        {"Client/Video/EnableVSync", "false"},
    };
    QCOMPARE(file.allKeys().size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(file.value(it.key()).toString(), it.value());

    // A second Client reads what the first wrote.
    FakeLinks fakes2;
    Client again(fakes2.environment(dir.path(), &quits));
    QCOMPARE(again.getName2(), QStringLiteral("Bob"));
    QCOMPARE(again.getResHeight(), 1024u);
    QCOMPARE(again.getQuality(), 1);
    QCOMPARE(again.getInvertControls(), true);
}

void TestClientSettings::colorsAndCache()
{
    QTemporaryDir dir;
    FakeLinks fakes;
    QList<int> quits;
    Client client(fakes.environment(dir.path(), &quits));
    client.setColors(3, 4);
    client.setLastFilter(9);
    ClientInspector::flushSettings(client);
    const QSettings file(dir.filePath("settings.ini"), QSettings::IniFormat);
    QCOMPARE(file.value("Client/Player1/Color").toInt(), 3);
    QCOMPARE(file.value("Client/Player2/Color").toInt(), 4);
    QCOMPARE(file.value("Cache/General/Filter").toInt(), 9);
    QCOMPARE(file.value("Cache/General/IP").toString(), QStringLiteral("..."));
    QCOMPARE(client.getColor2(), 4);
    QCOMPARE(client.getLastFilter(), 9);
    // Not connected: nothing goes to a server.
    QVERIFY(fakes.tcp->calls.isEmpty());
}

void TestClientSettings::fileIsOwnerOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    FakeLinks fakes;
    QList<int> quits;
    {
        Client client(fakes.environment(dir.path(), &quits));
        client.setLastFilter(1);
        ClientInspector::flushSettings(client);
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFile::permissions(path) & groupAndOthers(), QFileDevice::Permissions());
    }
    // A file that others could read is closed to them at the next write.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    FakeLinks fakes2;
    Client client(fakes2.environment(dir.path(), &quits));
    client.setColors(1, 2);
    ClientInspector::flushSettings(client);
    QCOMPARE(QFile::permissions(path) & groupAndOthers(), QFileDevice::Permissions());
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("Client/Player1/Color").toInt(), 1);
}

void TestClientSettings::looseFileIsNarrowedWhenRead_data()
{
    // How settings.ini is there: the hops from it to the file that holds the
    // values, joined by '>'. "link" is a link of this user's, "foreign link"
    // one of another user's, "absolute link" one with a whole path; "file" a
    // file of this user's, "foreign file" another user's, "immutable file"
    // one where no chmod succeeds, "nothing" none (a dangling link). Each
    // hop after the first lies in a folder of its own, and a relative link
    // names its target from its own folder.
    QTest::addColumn<QString>("chain");
    QTest::addColumn<int>("mode");     // the file's mode before the start (none: 0)
    QTest::addColumn<int>("expected"); // and after it (none: -1)
    QTest::addColumn<int>("written");  // after a write of the hosting form (0: not written)

    QTest::newRow("0644 narrowed") << "file" << 0644 << 0600 << 0600;
    QTest::newRow("0660 narrowed") << "file" << 0660 << 0600 << 0600;
    QTest::newRow("0604 narrowed") << "file" << 0604 << 0600 << 0600;
    QTest::newRow("0600 kept") << "file" << 0600 << 0600 << 0600;
    // Only taken away: an owner's read-only file stays read-only.
    QTest::newRow("0444 to 0400") << "file" << 0444 << 0400 << 0;
    QTest::newRow("another user's file") << "foreign file" << 0644 << 0644 << 0;
    // Not narrowed, and the game reads it and goes on all the same.
    QTest::newRow("chmod fails") << "immutable file" << 0644 << 0644 << 0;
    // As dotfile managers make them: the file the link leads to is narrowed
    // when the links and the file are all this user's.
    QTest::newRow("link to a 0644 file") << "link>file" << 0644 << 0600 << 0600;
    QTest::newRow("link to a 0444 file") << "link>file" << 0444 << 0400 << 0;
    QTest::newRow("absolute link") << "absolute link>file" << 0644 << 0600 << 0600;
    QTest::newRow("chain of links") << "link>link>absolute link>file" << 0644 << 0600 << 0600;
    // Anything else may lead to anybody's file: nothing is changed.
    QTest::newRow("link to another user's file") << "link>foreign file" << 0644 << 0644 << 0;
    QTest::newRow("another user's link") << "foreign link>file" << 0644 << 0644 << 0;
    QTest::newRow("chain through another user's link")
        << "link>foreign link>link>file" << 0644 << 0644 << 0;
    // Reading makes nothing; the first write makes the file the links lead
    // to, owner-only.
    QTest::newRow("dangling link") << "link>nothing" << 0 << -1 << 0600;
    QTest::newRow("chain to nothing") << "link>absolute link>nothing" << 0 << -1 << 0600;
    QTest::newRow("no file") << "nothing" << 0 << -1 << 0600;
}

// settings.ini holds the hosting password: a file that others can read is
// closed to them as soon as the game reads it, not only at the next write.
void TestClientSettings::looseFileIsNarrowedWhenRead()
{
    QFETCH(QString, chain);
    QFETCH(int, mode);
    QFETCH(int, expected);
    QFETCH(int, written);
    const QStringList hops = chain.split(QLatin1Char('>'));
    QTemporaryDir dir;
    // The hops' paths: settings.ini, then hop1/settings.ini and so on.
    QStringList paths{dir.filePath("settings.ini")};
    for (int i = 1; i < hops.size(); ++i) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("hop%1").arg(i)));
        paths << dir.filePath(QStringLiteral("hop%1/settings.ini").arg(i));
    }
    const QString file = paths.last();
    const QString &end = hops.last();
    if (end != QLatin1String("nothing")) {
        writeFile(file, "[Client]\nPlayer1\\Name=Ann\n[Server]\nGeneral\\Password=secret\n");
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(mode)) == 0);
    }
    for (int i = 0; i + 1 < hops.size(); ++i) {
        const QString target = hops.at(i) == QLatin1String("absolute link")
                                   ? paths.at(i + 1)
                                   : QFileInfo(paths.at(i)).dir().relativeFilePath(paths.at(i + 1));
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(paths.at(i)).constData()) == 0);
    }
    // Another user's: given to a uid not ours where this user can (root),
    // so that the settings' own rule judges it; where it cannot, the
    // settings are told that this one of the test's files is not the
    // player's, and the others still are.
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    QList<QPair<dev_t, ino_t>> notOwn;
    for (int i = 0; i < hops.size(); ++i) {
        if (!hops.at(i).startsWith(QLatin1String("foreign")))
            continue;
        const QByteArray hop = QFile::encodeName(paths.at(i));
        if (::lchown(hop.constData(), other, gid_t(-1)) == 0)
            continue;
        struct stat status = {};
        QVERIFY(::lstat(hop.constData(), &status) == 0);
        notOwn.append({status.st_dev, status.st_ino});
    }
    OwnFileCheck isOwn;
    if (!notOwn.isEmpty()) {
        isOwn = [notOwn](const struct stat &status) {
            return status.st_uid == ::geteuid() &&
                   !notOwn.contains(QPair<dev_t, ino_t>(status.st_dev, status.st_ino));
        };
    }
    Immutable immutable(end == QLatin1String("immutable file") ? file : QString());
    if (end == QLatin1String("immutable file") && !immutable.on)
        QSKIP("the file system cannot make a file unchangeable for this user");

    // The first hop that should be a link and is none now; empty when all are.
    const auto lostLink = [&] {
        for (int i = 0; i + 1 < hops.size(); ++i)
            if (!QFileInfo(paths.at(i)).isSymLink())
                return paths.at(i);
        return QString();
    };
    {
        const ClientSettings settings(dir.path(), isOwn);
        if (end != QLatin1String("nothing")) {
            QCOMPARE(settings.name1, QStringLiteral("Ann"));
            QCOMPARE(settings.hostPassword, QStringLiteral("secret"));
        }
        QCOMPARE(QString::number(modeOf(file), 8), QString::number(expected, 8));
        QCOMPARE(lostLink(), QString());
    }
    if (written == 0)
        return;
    // A write of the hosting form: the password goes into an owner-only
    // file, the links stay links.
    ClientSettings settings(dir.path(), isOwn);
    settings.hostPassword = QStringLiteral("other");
    settings.saveServerSettings();
    settings.flush();
    QCOMPARE(QString::number(modeOf(file), 8), QString::number(written, 8));
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("Server/General/Password").toString(),
             QStringLiteral("other"));
    QCOMPARE(lostLink(), QString());
}

void TestClientSettings::unwritableFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    writeFile(path, "[Client]\nPlayer1\\Name=Ann\n");
    const Immutable immutable(path);
    if (!immutable.on)
        QSKIP("the file system cannot make a file unwritable for this user");

    FakeLinks fakes;
    QList<int> quits;
    Client client(fakes.environment(dir.path(), &quits));
    QSignalSpy errors(&client, &Client::displayError);
    client.setOptions("Zed", "Bob", false, 1, true, false, false, 0, 0, 2, true, true, true, true);
    ClientInspector::flushSettings(client);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("The options could not be saved and will be reset at the next start."));
    QCOMPARE(errors.at(0).at(1).toBool(), false);
    // In force for this run; the file is as it was.
    QCOMPARE(client.getName1(), QStringLiteral("Zed"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[Client]\nPlayer1\\Name=Ann\n"));

    // The cache writer says nothing.
    client.setLastFilter(3);
    ClientInspector::flushSettings(client);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(client.getLastFilter(), 3);
}

// A write that failed half way (the file writable, the folder not, so the
// new file cannot replace it) says so; once the folder is writable again
// the next write succeeds and says nothing.
void TestClientSettings::failedWriteDoesNotStick()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    writeFile(path, "[Client]\nPlayer1\\Name=Ann\n");
    Immutable immutable(dir.path());
    if (!immutable.on)
        QSKIP("the file system cannot make a folder unwritable for this user");

    FakeLinks fakes;
    QList<int> quits;
    Client client(fakes.environment(dir.path(), &quits));
    QSignalSpy errors(&client, &Client::displayError);
    client.setColors(1, 2);
    ClientInspector::flushSettings(client);
    QCOMPARE(errors.count(), 1);

    immutable.release();
    client.setColors(4, 5);
    ClientInspector::flushSettings(client);
    QCOMPARE(errors.count(), 1);
    const QSettings written(path, QSettings::IniFormat);
    QCOMPARE(written.value("Client/Player1/Name").toString(), QStringLiteral("Ann"));
    QCOMPARE(written.value("Client/Player1/Color").toInt(), 4);
}

void TestClientSettings::changeSurvivesAnImmediateEnd_data()
{
    QTest::addColumn<bool>("byQuit");
    QTest::newRow("the program quits") << true;
    QTest::newRow("the Client goes") << false;
}

// The file is written in the background; whatever was changed is on disk
// when the program ends right after the change.
void TestClientSettings::changeSurvivesAnImmediateEnd()
{
    QFETCH(bool, byQuit);
    QTemporaryDir dir;
    FakeLinks fakes;
    QList<int> quits;
    QByteArray atQuit;
    ClientEnvironment environment = fakes.environment(dir.path(), &quits);
    environment.quit = [&](int) {
        QFile file(dir.filePath("settings.ini"));
        if (file.open(QIODevice::ReadOnly))
            atQuit = file.readAll();
    };
    auto client = std::make_unique<Client>(environment);
    client->setColors(2, 3);
    client->setLastFilter(5);
    if (byQuit) {
        client->endProgramm();
        QVERIFY(atQuit.contains("Color=2"));
        QVERIFY(atQuit.contains("Filter=5"));
    }
    client.reset();
    const QSettings file(dir.filePath("settings.ini"), QSettings::IniFormat);
    QCOMPARE(file.value("Client/Player1/Color").toInt(), 2);
    QCOMPARE(file.value("Client/Player2/Color").toInt(), 3);
    QCOMPARE(file.value("Cache/General/Filter").toInt(), 5);
}

// A colour key in the lobby must not wait for the disk: with the file's
// read held up (a pipe in its place that nobody writes), the change returns
// at once. A watchdog lets a waiting change go after 10 s and says so.
void TestClientSettings::changeNeverWaitsOnTheDisk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    FakeLinks fakes;
    QList<int> quits;
    Client client(fakes.environment(dir.path(), &quits));
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);

    std::atomic<bool> returned{false};
    std::atomic<bool> watchdogFired{false};
    std::thread opener([&] {
        for (int waited = 0; !returned && waited < 10000; waited += 10)
            QThread::msleep(10);
        watchdogFired = !returned;
        // A writer that opens and closes the pipe ends the blocked read.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
    });
    client.setColors(4, 1);
    returned = true;
    opener.join();
    QVERIFY2(!watchdogFired, "the change waited for the file");
    ClientInspector::flushSettings(client);
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("Client/Player1/Color").toInt(), 4);
}

// The hosted server's statistics service: none unless the file names one,
// and the hosting form's writes keep what the file names.
void TestClientSettings::statisticsServiceIsReadNeverWritten()
{
    QTemporaryDir dir;
    QCOMPARE(ClientSettings(dir.path()).statsHost, QString());
    writeFile(dir.filePath("settings.ini"),
              "[Server]\nGeneral\\StatsHost=https://stats.example.org/brikwerk/\n");
    {
        ClientSettings settings(dir.path());
        QCOMPARE(settings.statsHost, QStringLiteral("https://stats.example.org/brikwerk/"));
        settings.hostName = QStringLiteral("Den");
        settings.saveServerSettings();
        settings.flush();
    }
    const QSettings file(dir.filePath("settings.ini"), QSettings::IniFormat);
    QCOMPARE(file.value("Server/General/Name").toString(), QStringLiteral("Den"));
    QCOMPARE(file.value("Server/General/StatsHost").toString(),
             QStringLiteral("https://stats.example.org/brikwerk/"));
}

void TestClientSettings::masterNameIsLookedUpInTheBackground()
{
    MasterAddress master;
    int ran = 0;
    master.resolve(QStringLiteral("127.0.0.7"));
    QVERIFY(master.isKnown());
    QCOMPARE(master.address(), QHostAddress("127.0.0.7"));
    master.whenKnown([&] { ++ran; });
    QCOMPARE(ran, 1);

    master.resolve(QString());
    QVERIFY(master.isKnown());
    QVERIFY(master.address().isNull());

    // A name: the call returns at once, the work waits for the answer.
    master.resolve(QStringLiteral("localhost"));
    QVERIFY(!master.isKnown());
    master.whenKnown([&] { ++ran; });
    QCOMPARE(ran, 1);
    QTRY_VERIFY_WITH_TIMEOUT(master.isKnown(), 10000);
    QCOMPARE(ran, 2);
    QVERIFY(master.address().isLoopback());

    // A name that does not resolve leaves no master server.
    master.resolve(QStringLiteral("no-such-host.invalid"));
    QTRY_VERIFY_WITH_TIMEOUT(master.isKnown(), 20000);
    QVERIFY(master.address().isNull());
}

QTEST_GUILESS_MAIN(TestClientSettings)
#include "tst_clientsettings.moc"
