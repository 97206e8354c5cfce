// masterserver.ini as the game client and the dedicated server both read it:
// the address trimmed and bounded, the numbers within their bounds (each one
// out of them reported with the default used instead), the signing suffix.

#include "network/MasterProtocol.h"
#include "network/MasterSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestMasterSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
    void signingSuffix();
};

namespace {

// A failed open marks the current row as failed and returns without writing.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The text of one value in the file, quoted so that its blanks are kept.
QByteArray quoted(const QByteArray &value)
{
    // QSettings keeps the blanks at both ends of a quoted value and turns a backslash followed by
    // t inside it into a tab, which the tab rows rely on.
    return '"' + value + '"';
}

} // namespace

void TestMasterSettings::read_data()
{
    QTest::addColumn<QByteArray>("general"); // the lines of [Master] General\...; null: no file
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("heartbeat");
    QTest::addColumn<QStringList>("reported"); // "key=default" of each number replaced

    const QStringList none;
    const QString port = QStringLiteral("Master/General/Port=27404");
    const QString heartbeat = QStringLiteral("Master/General/HeartbeatInterval=60000");

    // A null array writes no file and an empty one writes only the [Master] header; both must give
    // no address, port 27404 and heartbeat 60000 with nothing reported, so a missing key never
    // counts as out of range.
    QTest::newRow("no file") << QByteArray() << QString() << 27404 << 60000 << none;
    QTest::newRow("empty file") << QByteArray("") << QString() << 27404 << 60000 << none;
    QTest::newRow("given") << QByteArray("Address=10.1.2.3\nPort=4000\nHeartbeatInterval=500\n")
                           << "10.1.2.3" << 4000 << 500 << none;

    // The address: trimmed of blanks and tabs, whatever the quoting.
    QTest::newRow("padded address")
        << "Address=" + quoted(" 1.2.3.4 ") << "1.2.3.4" << 27404 << 60000 << none;
    // QSettings drops the blanks around an unquoted value itself, so the result matches the quoted
    // row above.
    QTest::newRow("padded, unquoted")
        << QByteArray("Address=   1.2.3.4   ") << "1.2.3.4" << 27404 << 60000 << none;
    QTest::newRow("tabs") << "Address=" + quoted("\\t1.2.3.4\\t") << "1.2.3.4" << 27404 << 60000
                          << none;
    QTest::newRow("padded host name") << "Address=" + quoted(" \\tmaster.example\\t ")
                                      << "master.example" << 27404 << 60000 << none;
    QTest::newRow("padded IPv6") << "Address=" + quoted("  ::1 ") << "::1" << 27404 << 60000
                                 << none;
    // An empty or blank address is never reported; only the port and heartbeat replacements reach
    // the listener.
    QTest::newRow("empty address")
        << QByteArray("Address=\nPort=4000") << QString() << 4000 << 60000 << none;
    QTest::newRow("blank address")
        << "Address=" + quoted(" \\t \\t") << QString() << 27404 << 60000 << none;
    // A host name has at most 253 characters, 254 with its final dot.
    const QByteArray longest = QByteArray(61, 'a') + '.' + QByteArray(63, 'b') + '.' +
                               QByteArray(63, 'c') + '.' + QByteArray(63, 'd') + '.';
    // 61 + 63 + 63 + 63 letters and four dots make 254, the longest accepted form.
    Q_ASSERT(longest.size() == 254);
    QTest::newRow("longest host name, padded")
        << "Address=" + quoted("  " + longest + "\\t") << QString::fromLatin1(longest) << 27404
        << 60000 << none;
    // One more letter makes 255 characters, which yields an empty address and no report.
    QTest::newRow("too long: none") << "Address=x" + longest << QString() << 27404 << 60000 << none;

    // The port: 1-65535, anything else the default, reported.
    QTest::newRow("port 0") << QByteArray("Port=0") << QString() << 27404 << 60000
                            << QStringList{port};
    QTest::newRow("port 1") << QByteArray("Port=1") << QString() << 1 << 60000 << none;
    QTest::newRow("port 65535") << QByteArray("Port=65535") << QString() << 65535 << 60000 << none;
    QTest::newRow("port 65536") << QByteArray("Port=65536") << QString() << 27404 << 60000
                                << QStringList{port};
    QTest::newRow("port -1") << QByteArray("Port=-1") << QString() << 27404 << 60000
                             << QStringList{port};
    QTest::newRow("port not a number")
        << QByteArray("Port=abc") << QString() << 27404 << 60000 << QStringList{port};

    // The heartbeat: 100 ms to 24 h.
    QTest::newRow("heartbeat 99") << QByteArray("HeartbeatInterval=99") << QString() << 27404
                                  << 60000 << QStringList{heartbeat};
    QTest::newRow("heartbeat 100")
        << QByteArray("HeartbeatInterval=100") << QString() << 27404 << 100 << none;
    QTest::newRow("heartbeat 24 h")
        << QByteArray("HeartbeatInterval=86400000") << QString() << 27404 << 86400000 << none;
    QTest::newRow("heartbeat past 24 h") << QByteArray("HeartbeatInterval=86400001") << QString()
                                         << 27404 << 60000 << QStringList{heartbeat};
    // The expected list fixes the order, port before heartbeat, and a bad number does not discard
    // a valid address.
    QTest::newRow("both out of range, address kept")
        << QByteArray("Address=master.example\nPort=70000\nHeartbeatInterval=5\n")
        << "master.example" << 27404 << 60000 << QStringList{port, heartbeat};
}

void TestMasterSettings::read()
{
    QFETCH(QByteArray, general);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(int, heartbeat);
    QFETCH(QStringList, reported);

    QTemporaryDir dir;
    if (!general.isNull()) {
        QByteArray content = "[Master]\n";
        for (const QByteArray &line : general.split('\n')) {
            if (!line.isEmpty())
                content += "General\\" + line + '\n';
        }
        writeFile(dir.filePath("masterserver.ini"), content);
    }
    QStringList reports;
    const MasterSettings master =
        MasterSettings::read(dir.path(), [&](const QString &key, int used) {
            reports << key + QLatin1Char('=') + QString::number(used);
        });
    QCOMPARE(master.address, address);
    QCOMPARE(master.port, port);
    QCOMPARE(master.heartbeatInterval, heartbeat);
    QCOMPARE(reports, reported);
    // No row sets SigningSuffix, so every row expects the default from MasterProtocol.
    QCOMPARE(master.signingSuffix, MasterProtocol::defaultSigningSuffix());

    // Without a listener the same values.
    const MasterSettings quiet = MasterSettings::read(dir.path());
    QCOMPARE(quiet.address, address);
    QCOMPARE(quiet.port, port);
}

void TestMasterSettings::signingSuffix()
{
    QTemporaryDir dir;
    // A suffix present in the file replaces the default; this one has the 32-lowercase-hex form of
    // defaultSigningSuffix.
    writeFile(dir.filePath("masterserver.ini"),
              "[Master]\nGeneral\\SigningSuffix=0123456789abcdef0123456789abcdef\n");
    QCOMPARE(MasterSettings::read(dir.path()).signingSuffix,
             QStringLiteral("0123456789abcdef0123456789abcdef"));
}

QTEST_GUILESS_MAIN(TestMasterSettings)
#include "tst_mastersettings.moc"
