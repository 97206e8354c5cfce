#include "client/ClientSettings.h"

#include "client/SettingsWriter.h"

#include "model/GameConstants.h"
#include "network/MessageContent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString pathIn(const QString &directory, const QString &file)
{
    return directory.isEmpty() ? file : QDir(directory).filePath(file);
}

// A whole number within [low, high]; anything else gives the default.
int bounded(const QSettings &settings, const QString &key, int fallback, int low, int high)
{
    bool ok = false;
    const int value = settings.value(key, fallback).toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

bool flag(const QSettings &settings, const QString &key, bool fallback)
{
    return settings.value(key, fallback).toBool();
}

// Links followed from the settings path at most (as the system's limit).
constexpr int maxLinks = 40;

bool ownFile(const struct stat &status, const OwnFileCheck &isOwn)
{
    return isOwn ? isOwn(status) : status.st_uid == ::geteuid();
}

// Where the settings are: the path itself, or where its links lead (as
// dotfile managers make them) when every link on the way is this user's;
// there may be nothing there. Empty where a link of another user's is on
// the way (it may lead to anybody's file) or the links do not end.
QByteArray ownEnd(const QString &path, const OwnFileCheck &isOwn)
{
    QByteArray file = QFile::encodeName(path);
    struct stat status = {};
    for (int links = 0; ::lstat(file.constData(), &status) == 0 && S_ISLNK(status.st_mode);
         ++links) {
        if (!ownFile(status, isOwn) || links == maxLinks)
            return QByteArray();
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(file.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return QByteArray();
        target.truncate(length);
        // A relative target is named from the link's own folder.
        if (!target.startsWith('/')) {
            const qsizetype slash = file.lastIndexOf('/');
            target.prepend(slash < 0 ? QByteArray("./") : file.left(slash + 1));
        }
        file = target;
    }
    return file;
}

// Takes the group's and others' rights off a regular file of this user's at
// file (the end of the settings path's own links). A link there now is not
// followed, and the mode is only narrowed, so an owner's read-only file
// stays so. Where it fails the file is used as it is. False when there is
// nothing at file.
bool narrowToOwner(const QByteArray &file, const OwnFileCheck &isOwn)
{
    // Non-blocking: a pipe in the file's place must not hold the game up.
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    struct stat status = {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ownFile(status, isOwn) &&
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        // On the open file, so that what was checked is what changes.
        [[maybe_unused]] const int changed = ::fchmod(fd, status.st_mode & S_IRWXU);
    }
    ::close(fd);
    return true;
}

bool isScreenSize(int value)
{
    return value >= ClientSettings::minResolution && value <= ClientSettings::maxResolution;
}

} // namespace

ClientSettings::ClientSettings(const QString &directory, OwnFileCheck isOwn)
    : path(pathIn(directory, settingsFile)), isOwn(std::move(isOwn)),
      writer(std::make_unique<SettingsWriter>(path, this->isOwn))
{
    load();
}

// The writer writes what is still queued before it goes.
ClientSettings::~ClientSettings() = default;

QString ClientSettings::fileName() const
{
    return path;
}

void ClientSettings::load()
{
    // The file holds the hosting password: one that others can read is
    // closed to them now, not only at the next write.
    if (const QByteArray file = ownEnd(path, isOwn); !file.isEmpty())
        narrowToOwner(file, isOwn);
    const QString player = QCoreApplication::translate("Client", "Player");
    const QSettings s(path, QSettings::IniFormat);
    // A name as the server will keep it: a hand-edited file may hold any text.
    name1 = MessageContent::cleanPlayerName(
        s.value(QStringLiteral("Client/Player1/Name"), player + QLatin1Char('1')).toString());
    color1 = bounded(s, QStringLiteral("Client/Player1/Color"), automaticColor, automaticColor,
                     playerColorCount - 1);
    name2 = MessageContent::cleanPlayerName(
        s.value(QStringLiteral("Client/Player2/Name"), player + QLatin1Char('2')).toString());
    color2 = bounded(s, QStringLiteral("Client/Player2/Color"), automaticColor, automaticColor,
                     playerColorCount - 1);
    showIntro = flag(s, QStringLiteral("Client/General/ShowIntro"), true);
    showPreview =
        bounded(s, QStringLiteral("Client/General/ShowPreview"), defaultShowPreview, 0, 2);
    showPointers = flag(s, QStringLiteral("Client/General/ShowPointer"), true);
    showFPS = flag(s, QStringLiteral("Client/General/ShowFPS"), false);
    invertControls = flag(s, QStringLiteral("Client/General/InvertControl"), false);
    ignoreColors = flag(s, QStringLiteral("Client/General/IgnoreColors"), false);
    enableStatsSP = flag(s, QStringLiteral("Client/General/EnableStatsSP"), true);
    playSounds = flag(s, QStringLiteral("Client/Audio/PlaySounds"), true);
    // 0 x 0 is the desktop size; a size that no screen has falls back to it,
    // and so does half of one.
    resWidth = bounded(s, QStringLiteral("Client/Video/ResWidth"), 0, 0, maxResolution);
    resHeight = bounded(s, QStringLiteral("Client/Video/ResHeight"), 0, 0, maxResolution);
    if (!isScreenSize(resWidth) || !isScreenSize(resHeight))
        resWidth = resHeight = 0;
    quality = bounded(s, QStringLiteral("Client/Video/Quality"), defaultQuality, 0, 2);
    enableVSync = flag(s, QStringLiteral("Client/Video/EnableVSync"), true);

    // A hand-edited file may hold any length: the server name and the
    // address stay whole within their bounds (a cut address would join
    // another host), the password is held to what the prompt takes.
    hostName = MessageContent::boundText(
        s.value(QStringLiteral("Server/General/Name"), QStringLiteral("Brikwerk-Server"))
            .toString(),
        maxStoredServerNameLength);
    hostRanked = flag(s, QStringLiteral("Server/General/Ranked"), true);
    hostUsePassword = flag(s, QStringLiteral("Server/General/UsePassword"), false);
    hostPassword = MessageContent::boundText(
        s.value(QStringLiteral("Server/General/Password")).toString(), maxPasswordLength);
    hostMaxPlayers =
        bounded(s, QStringLiteral("Server/General/MaxPlayers"), defaultMaxPlayers, 1, maxPlayers);
    hostPort = bounded(s, QStringLiteral("Server/General/Port"), defaultPort, 1, 65535);
    statsHost = s.value(QStringLiteral("Server/General/StatsHost")).toString().trimmed();

    const QString noAddress = QStringLiteral("...");
    lastIp = s.value(QStringLiteral("Cache/General/IP"), noAddress).toString();
    if (lastIp.size() > maxStoredAddressLength)
        lastIp = noAddress;
    lastFilter = s.value(QStringLiteral("Cache/General/Filter"), 0).toInt();
}

SettingsValues ClientSettings::clientValues() const
{
    return {
        {QStringLiteral("Client/Player1/Name"), name1},
        {QStringLiteral("Client/Player1/Color"), color1},
        {QStringLiteral("Client/Player2/Name"), name2},
        {QStringLiteral("Client/Player2/Color"), color2},
        {QStringLiteral("Client/General/ShowIntro"), showIntro},
        {QStringLiteral("Client/General/ShowPreview"), showPreview},
        {QStringLiteral("Client/General/ShowPointer"), showPointers},
        {QStringLiteral("Client/General/ShowFPS"), showFPS},
        {QStringLiteral("Client/General/InvertControl"), invertControls},
        {QStringLiteral("Client/General/IgnoreColors"), ignoreColors},
        {QStringLiteral("Client/General/EnableStatsSP"), enableStatsSP},
        {QStringLiteral("Client/Audio/PlaySounds"), playSounds},
        {QStringLiteral("Client/Video/ResWidth"), uint(resWidth)},
        {QStringLiteral("Client/Video/ResHeight"), uint(resHeight)},
        {QStringLiteral("Client/Video/Quality"), quality},
        {QStringLiteral("Client/Video/EnableVSync"), enableVSync},
    };
}

SettingsValues ClientSettings::serverValues() const
{
    return {
        {QStringLiteral("Server/General/Name"), hostName},
        {QStringLiteral("Server/General/Ranked"), hostRanked},
        {QStringLiteral("Server/General/UsePassword"), hostUsePassword},
        {QStringLiteral("Server/General/Password"), hostPassword},
        {QStringLiteral("Server/General/MaxPlayers"), hostMaxPlayers},
        {QStringLiteral("Server/General/Port"), hostPort},
    };
}

SettingsValues ClientSettings::cacheValues() const
{
    return {
        {QStringLiteral("Cache/General/IP"), lastIp},
        {QStringLiteral("Cache/General/Filter"), lastFilter},
    };
}

void ClientSettings::saveClientSettings()
{
    writer->write(ClientGroup, clientValues());
}

void ClientSettings::saveServerSettings()
{
    writer->write(ServerGroup, serverValues());
}

void ClientSettings::saveCache()
{
    writer->write(CacheGroup, cacheValues());
}

void ClientSettings::flush()
{
    writer->flush();
}

namespace {

// Makes the file exist with owner-only permissions before anything is
// written into it; a looser existing file is narrowed. The settings
// object's atomic write goes where the links lead, keeping the permissions
// of the file it replaces; a file it makes would take the default ones.
void protectFile(const QString &name, const OwnFileCheck &isOwn)
{
    const QByteArray file = ownEnd(name, isOwn);
    if (file.isEmpty() || narrowToOwner(file, isOwn))
        return;
    // Made here with the final permissions, never through a link put in
    // its place since. Fails harmlessly where anything is in the way.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

bool writeSettings(const QString &path, const SettingsValues &values, const OwnFileCheck &isOwn)
{
    // A settings object of its own for each write: QSettings keeps the first
    // error it met for good, and the status must be this write's.
    QSettings settings(path, QSettings::IniFormat);
    if (!settings.isWritable())
        return false;
    protectFile(path, isOwn);
    for (const auto &[key, value] : values)
        settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
