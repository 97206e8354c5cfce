/*
 * Reads the master-server settings from the ini file, keeping each number within its bounds; a bad
 * number is replaced by its default after the optional callback is told.
 */
#include "network/MasterSettings.h"

#include "model/GameConstants.h"
#include "network/MasterProtocol.h"

#include <QDir>
#include <QSettings>

namespace {

int bounded(const QSettings &settings, const QString &key, int fallback, int low, int high,
            const MasterSettings::OutOfRange &outOfRange)
{
    bool ok = false;
    // A missing key yields its in-range default silently. A non-number fails toInt, an
    // out-of-bounds number fails the range test, and both report the default used.
    const int value = settings.value(key, fallback).toInt(&ok);
    if (ok && value >= low && value <= high)
        return value;
    if (outOfRange)
        outOfRange(key, fallback);
    return fallback;
}

} // namespace

MasterSettings MasterSettings::read(const QString &directory, const OutOfRange &outOfRange)
{
    const QString path =
        directory.isEmpty() ? masterserverFile : QDir(directory).filePath(masterserverFile);
    const QSettings s(path, QSettings::IniFormat);
    MasterSettings master;
    // Blanks around it (a quoted value keeps them) are no part of a name;
    // untrimmed, a name would not resolve.
    master.address = s.value(QStringLiteral("Master/General/Address")).toString().trimmed();
    // A text longer than any host name is dropped, which leaves no master server.
    if (master.address.size() > maxAddressLength)
        master.address.clear();
    master.port =
        bounded(s, QStringLiteral("Master/General/Port"), defaultPort, 1, 65535, outOfRange);
    // The suffix is taken as it stands, with the built-in default when the key is missing.
    master.signingSuffix = s.value(QStringLiteral("Master/General/SigningSuffix"),
                                   MasterProtocol::defaultSigningSuffix())
                               .toString();
    master.heartbeatInterval =
        bounded(s, QStringLiteral("Master/General/HeartbeatInterval"), defaultHeartbeatInterval,
                minHeartbeatInterval, maxHeartbeatInterval, outOfRange);
    return master;
}
