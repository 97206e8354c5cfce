#include "server/DedicatedMain.h"

#include "model/GameConstants.h"
#include "network/MasterSettings.h"
#include "resources/translations/Translations.h"
#include "server/Server.h"
#include "server/ServerLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QSocketNotifier>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int defaultPort = 27403;
constexpr int defaultMaxPlayers = 4;

void reportOutOfRange(const QString &key, int used)
{
    ServerLog::write(
        QObject::tr("Setting '%2' is out of range: using %3.").arg(key, QString::number(used)));
}

// A whole number setting within [low, high]; anything else (out of range,
// not a number) gives the default and says so on the console.
int boundedSetting(const QSettings &settings, const QString &key, int fallback, int low, int high)
{
    bool ok = false;
    const int value = settings.value(key, fallback).toInt(&ok);
    if (ok && value >= low && value <= high)
        return value;
    reportOutOfRange(key, fallback);
    return fallback;
}

// SIGTERM, SIGINT and SIGHUP end the event loop through a socket pair, so
// that the server is destroyed normally and signs off at the master server.
int signalPipe[2] = {-1, -1};

void handleSignal(int)
{
    // Only async-signal-safe calls here; a full pipe means a quit is pending.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}

void removeSignalHandlers()
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signalNumber, SIG_DFL);
    for (int &fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

int dedicatedMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(authorName);
    QCoreApplication::setOrganizationDomain(authorDomain);
    QCoreApplication::setApplicationName(applicationName);
    QCoreApplication::setApplicationVersion(applicationVersion);

    QTranslator translator;
    if (loadProgramTranslation(translator))
        QCoreApplication::installTranslator(&translator);

    // Installed first: a signal that comes during start-up ends the event
    // loop as soon as it runs. Once the server runs, it ends the server
    // (its statistics uploads get a moment to finish), and that the loop.
    QPointer<Server> server;
    QSocketNotifier *notifier = nullptr;
    if (installSignalHandlers()) {
        notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&server] {
            char buffer[16];
            while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            ServerLog::write(QObject::tr("Server shutting down."));
            if (server)
                server->shutDownByOperator();
            else
                QCoreApplication::quit();
        });
    }

    ServerLog::write(QObject::tr("Starting Brikwerk %2-Server.").arg(applicationVersion));

    // "-c file" names the settings file; the last such pair wins.
    QString configFile = serverFile;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-c") && i + 1 < arguments.size()) {
            configFile = arguments.at(i + 1);
            ++i;
        }
    }

    QString name;
    bool ranked = true;
    bool usePassword = false;
    QString password;
    int maxPlayers = defaultMaxPlayers;
    int port = defaultPort;
    ServerConfig config;
    config.consoleLog = true;
    {
        QSettings settings(configFile, QSettings::IniFormat);
        name =
            settings
                .value(QStringLiteral("Dedicated/General/Name"), QStringLiteral("Brikwerk-Server"))
                .toString();
        ranked = settings.value(QStringLiteral("Dedicated/General/Ranked"), true).toBool();
        usePassword =
            settings.value(QStringLiteral("Dedicated/General/UsePassword"), false).toBool();
        password = settings.value(QStringLiteral("Dedicated/General/Password")).toString();
        maxPlayers = boundedSetting(settings, QStringLiteral("Dedicated/General/MaxPlayers"),
                                    defaultMaxPlayers, 1, Server::slotCount);
        port = boundedSetting(settings, QStringLiteral("Dedicated/General/Port"), defaultPort, 1,
                              65535);
        config.statsHost = settings.value(QStringLiteral("Dedicated/General/StatsHost")).toString();
        config.scorePhrase =
            settings.value(QStringLiteral("Dedicated/General/ScorePhrase"), defaultScorePhrase)
                .toString();
        if (settings.status() == QSettings::NoError)
            ServerLog::write(QObject::tr("Config '%2' loaded.").arg(configFile));
        else
            ServerLog::write(QObject::tr("Default values loaded."));
    }
    // The game client reads masterserver.ini with the same reader.
    const MasterSettings master = MasterSettings::read(QString(), reportOutOfRange);
    config.masterAddress = master.address;
    config.masterPort = master.port;
    config.signingSuffix = master.signingSuffix;
    config.timing.heartbeat = master.heartbeatInterval;

    // No host link: the server id is the host's credential and the dedicated
    // server has no host, so no hello can claim one (negative ids never match).
    server = new Server(name, port, maxPlayers, false, ranked, -1, usePassword,
                        QLatin1Char('P') + password, config);
    if (!server->start()) {
        ServerLog::write(QObject::tr("Could not open port %2: %3.")
                             .arg(QString::number(port), server->getStartError()));
        delete server;
        delete notifier;
        removeSignalHandlers();
        return 1;
    }
    ServerLog::write(
        QObject::tr("Starting server '%2' started at port %3.").arg(name, QString::number(port)));
    server->registerWithMaster();
    QObject::connect(server, &QObject::destroyed, &app, &QCoreApplication::quit);

    const int result = QCoreApplication::exec();
    delete server;
    delete notifier;
    removeSignalHandlers();
    return result;
}
