// The translations of both programs: the English plural forms compiled into
// the program ("1 Point", "2 Points"), a file in the working directory that
// wins over them, English for a language without either, and the dedicated
// server's console in the language of a file in its working directory.

#include "Waiting.h"

#include "client/ClientTexts.h"
#include "menus/HighscoreScreen.h"
#include "resources/translations/Translations.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// A translator installed for the life of the object.
struct Installed
{
    explicit Installed(QTranslator &translator) : translator(translator)
    {
        QCoreApplication::installTranslator(&translator);
    }
    ~Installed() { QCoreApplication::removeTranslator(&translator); }
    QTranslator &translator;
};

// The first line of the game-over text (the second is the hint).
QString gameOverLine(int score)
{
    return ClientTexts::gameOver(score).section(QLatin1Char('\n'), 0, 0);
}

// The German fixture, put into a directory under a name.
bool placeFixture(const QString &directory, const QString &name)
{
    return QFile::copy(QStringLiteral(BRIKWERK_FIXTURE_QM), QDir(directory).filePath(name));
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void englishPlurals_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("gameOver");
        QTest::addColumn<QString>("page");
        QTest::newRow("one") << 1 << "GAME OVER (1 Point)"
                             << "1 Player";
        QTest::newRow("two") << 2 << "GAME OVER (2 Points)"
                             << "2 Players";
        QTest::newRow("none") << 0 << "GAME OVER (0 Points)"
                              << "0 Players";
        QTest::newRow("many") << 1234 << "GAME OVER (1234 Points)"
                              << "1234 Players";
    }
    // With nothing in the working directory the compiled-in English file
    // gives the plural forms.
    void englishPlurals()
    {
        QFETCH(int, n);
        QFETCH(QString, gameOver);
        QFETCH(QString, page);
        QTemporaryDir empty;
        QTranslator translator;
        QVERIFY(loadTranslation(translator, QStringLiteral("en"), empty.path()));
        Installed installed(translator);
        QCOMPARE(gameOverLine(n), gameOver);
        QCOMPARE(HighscoreScreen::pageLabel(n), page);
    }

    // A file in the working directory comes before the compiled-in one.
    void workingDirectoryFirst()
    {
        QTemporaryDir dir;
        QVERIFY(placeFixture(dir.path(), QStringLiteral("brikwerk_en.qm")));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QTranslator translator;
        const bool loaded = loadTranslation(translator, QStringLiteral("en"));
        QDir::setCurrent(before);
        QVERIFY(loaded);
        Installed installed(translator);
        QCOMPARE(gameOverLine(1), QStringLiteral("SPIELENDE (1 Punkt)"));
        QCOMPARE(gameOverLine(2), QStringLiteral("SPIELENDE (2 Punkte)"));
        // A text with the typed address in its place.
        QCOMPARE(ClientTexts::badPort(QStringLiteral("10.0.0.1:%1")),
                 QStringLiteral("Die Adresse '10.0.0.1:%1' hat keinen gültigen Port: Ein Port ist "
                                "eine Zahl von 1 bis 65535."));
    }

    // A language with neither file has no translation of its own; the
    // programs then start in English, plural forms and all.
    void languageWithoutTranslation()
    {
        QTemporaryDir empty;
        QTranslator translator;
        QVERIFY(!loadTranslation(translator, QStringLiteral("xx"), empty.path()));
        QCOMPARE(gameOverLine(2), QStringLiteral("GAME OVER (2 Point(s))"));
        QVERIFY(loadProgramTranslation(translator, QStringLiteral("xx"), empty.path()));
        Installed installed(translator);
        QCOMPARE(gameOverLine(1), QStringLiteral("GAME OVER (1 Point)"));
        QCOMPARE(gameOverLine(2), QStringLiteral("GAME OVER (2 Points)"));
    }

    void serverConsole_data()
    {
        QTest::addColumn<bool>("ownFile");
        QTest::addColumn<QString>("startLine");
        QTest::newRow("own file in the working directory") << true << "Brikwerk-";
        QTest::newRow("no file, none compiled in") << false << "Starting Brikwerk ";
    }
    // The dedicated server in a German environment.
    void serverConsole()
    {
        QFETCH(bool, ownFile);
        QFETCH(QString, startLine);
        QTemporaryDir dir;
        if (ownFile)
            QVERIFY(placeFixture(dir.path(), QStringLiteral("brikwerk_de.qm")));
        {
            QSettings ini(dir.filePath(QStringLiteral("server.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Dedicated/General/Port"), support::freePort());
        }
        QProcess server;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        server.setProcessEnvironment(env);
        server.setWorkingDirectory(dir.path());
        server.start(QStringLiteral(BRIKWERK_SERVER_PATH), {});
        QVERIFY(server.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += server.readAllStandardOutput(),
                                  output += server.readAllStandardError(),
                                  output.contains("-Server")),
                                 10000);
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
        // "[date, time] " and the start line.
        const QString first = QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(first.section(QStringLiteral("] "), 1).startsWith(startLine), qPrintable(first));
        QCOMPARE(first.contains(QStringLiteral("Server startet.")), ownFile);
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
