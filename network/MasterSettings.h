#pragma once

#include <QString>

#include <functional>

// "masterserver.ini", group Master/General: the master server that a server
// registers with and that the game asks for its server list. The dedicated
// server and the game client both read it here, with the same keys and
// bounds; a missing file or key gives the default.
struct MasterSettings
{
    static constexpr int defaultPort = 27404;
    static constexpr int defaultHeartbeatInterval = 60000;
    static constexpr int minHeartbeatInterval = 100;
    static constexpr int maxHeartbeatInterval = 24 * 3600 * 1000;
    // A host name's longest, with its final dot; a longer text names no host.
    static constexpr int maxAddressLength = 254;

    QString address; // an address or a host name, trimmed; empty: no master server
    int port = defaultPort;
    QString signingSuffix;
    int heartbeatInterval = defaultHeartbeatInterval;

    // Told of each number out of its bounds (or no number) with the default
    // used in its place.
    using OutOfRange = std::function<void(const QString &key, int used)>;

    // Reads the file in directory (empty: the working directory).
    static MasterSettings read(const QString &directory = QString(),
                               const OutOfRange &outOfRange = {});
};
