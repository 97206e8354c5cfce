#ifndef BRIKWERK_CLIENT_CLIENTSETTINGS_H
#define BRIKWERK_CLIENT_CLIENTSETTINGS_H

#include <QList>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class SettingsWriter;
struct stat;

// Keys and values of one write of a settings file.
using SettingsValues = QList<QPair<QString, QVariant>>;

// Whether a link on the way to the settings file, or the file itself (its
// status, not followed), is the player's own: only those are followed,
// narrowed and made. Empty: those of the program's effective user.
using OwnFileCheck = std::function<bool(const struct stat &status)>;

// Writes the values into the INI file at path (created owner-only first),
// with a settings object of its own; false when the file cannot be written
// or the write failed.
bool writeSettings(const QString &path, const SettingsValues &values,
                   const OwnFileCheck &isOwn = {});

// The game program's options, its last hosting settings and two remembered
// values of the server browser and the join form, kept in "settings.ini".
// Read once at construction, each value checked and replaced by its default
// when it is out of range; from then on the fields are the truth and the
// writers put them back.
//
// The file holds the hosting password, so it is created and kept readable by
// its owner only.
class ClientSettings
{
public:
    static constexpr int defaultPort = 27403;
    static constexpr int defaultMaxPlayers = 4;
    static constexpr int defaultQuality = 2;
    static constexpr int defaultShowPreview = 1;
    // The longest texts the forms take when typed (in UTF-16 units). The
    // file's server name and address are kept as they are (the forms elide
    // them and refuse typing until they are shorter); the password is cut,
    // since the join prompt takes no more and a longer one would let nobody in.
    static constexpr int maxServerNameLength = 18;
    static constexpr int maxPasswordLength = 12;
    static constexpr int maxAddressLength = 21;
    // What a hand-edited file may hold at most, so that a huge value cannot
    // weigh on the forms and messages. An address: the longest host name
    // (253) with ":" and a port; a longer text is no address and gives the
    // default. A server name is cut there; peers see 32 bytes of it anyway.
    static constexpr int maxStoredAddressLength = 253 + 6;
    static constexpr int maxStoredServerNameLength = 256;
    // Screen sizes other than 0 (the desktop size) must lie within these.
    static constexpr int minResolution = 200;
    static constexpr int maxResolution = 16384;

    // The file lies in directory (empty: the working directory).
    explicit ClientSettings(const QString &directory = QString(), OwnFileCheck isOwn = {});
    ~ClientSettings();
    ClientSettings(const ClientSettings &) = delete;
    ClientSettings &operator=(const ClientSettings &) = delete;

    QString fileName() const;

    // Who asked for a write, for the report of a failure.
    enum Group { ClientGroup, ServerGroup, CacheGroup };

    // The writers queue the values of their group; the file is written in
    // the background (see SettingsWriter), whose failed() reports a write
    // that failed. Client: the options; Server: Server/General; Cache: the
    // remembered address and filters.
    void saveClientSettings();
    void saveServerSettings();
    void saveCache();
    // Returns once everything queued is written.
    void flush();
    SettingsWriter &writes() { return *writer; }

    // Client/Player1, Client/Player2
    QString name1;
    int color1 = -1;
    QString name2;
    int color2 = -1;
    // Client/General, Client/Audio, Client/Video
    bool showIntro = true;
    int showPreview = defaultShowPreview;
    bool showPointers = true;
    bool showFPS = false;
    bool invertControls = false;
    bool ignoreColors = false;
    bool enableStatsSP = true;
    bool playSounds = true;
    int resWidth = 0;
    int resHeight = 0;
    int quality = defaultQuality;
    bool enableVSync = true;
    // Server/General (the password without the marker it carries in flight)
    QString hostName;
    bool hostRanked = true;
    bool hostUsePassword = false;
    QString hostPassword;
    int hostMaxPlayers = defaultMaxPlayers;
    int hostPort = defaultPort;
    // Server/General/StatsHost: the hosted server's statistics service
    // (empty: none). Only read; the player puts it into the file by hand.
    QString statsHost;
    // Cache/General
    QString lastIp;
    int lastFilter = 0;

private:
    void load();
    SettingsValues clientValues() const;
    SettingsValues serverValues() const;
    SettingsValues cacheValues() const;

    QString path;
    OwnFileCheck isOwn;
    std::unique_ptr<SettingsWriter> writer;
};

#endif
