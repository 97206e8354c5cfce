/*
 * Keeps the server's latest player list per client id and local place, and derives from it who
 * joined, the own status, and who left for remove() to report.
 */
#include "client/PlayerTable.h"

#include "model/GamePlayer.h"

#include <algorithm>

PlayerTable::Update PlayerTable::update(const QList<int> &ids, const QStringList &names,
                                        const QList<int> &status, int ownId)
{
    Update result;
    const bool first = isEmpty();
    // The old names are moved out first, so each id fills again from place 0 and can be compared
    // with its earlier places.
    QString old[clientIds][localPlayers];
    for (int id = 0; id < clientIds; ++id) {
        for (int local = 0; local < localPlayers; ++local)
            old[id][local] = std::exchange(this->names[id][local], QString());
    }

    // The lists run in parallel; a shorter one ends them all.
    const qsizetype count = std::min({ids.size(), names.size(), status.size()});
    for (qsizetype i = 0; i < count; ++i) {
        const int id = ids.at(i);
        const int entryStatus = status.at(i);
        if (!isClientId(id) || entryStatus < GamePlayer::NotConnected ||
            entryStatus > GamePlayer::Paused)
            continue;
        // Each entry takes the first free place of its id, so a third entry for the same id is
        // dropped.
        int place = -1;
        for (int local = 0; local < localPlayers && place < 0; ++local) {
            if (this->names[id][local].isEmpty())
                place = local;
        }
        // An entry without a name fills nothing either: the place stays free.
        const QString &name = names.at(i);
        if (place >= 0 && !name.isEmpty()) {
            this->names[id][place] = name;
            statuses[id][place] = entryStatus;
            // Only a place that was empty before counts as a join, and the first list after an
            // empty table reports nobody.
            if (old[id][place].isEmpty() && id != ownId && !first)
                result.joined.append(name);
        }
        // When the own id has several entries, the last one sets ownStatus.
        if (id == ownId)
            result.ownStatus = entryStatus;
    }
    // Only ids emptied entirely keep their old names. For example, a list without id 2 that held
    // "P" leaves departed[2][0] as "P", so remove(2) returns ["P"].
    for (int id = 0; id < clientIds; ++id) {
        const bool gone = this->names[id][0].isEmpty() && this->names[id][1].isEmpty();
        for (int local = 0; local < localPlayers; ++local)
            departed[id][local] = gone ? old[id][local] : QString();
    }
    return result;
}

QStringList PlayerTable::remove(int id)
{
    QStringList removed;
    if (!isClientId(id))
        return removed;
    // An id that is still listed reports its current names; one that the latest list emptied
    // reports its departed names.
    const bool listed = !names[id][0].isEmpty() || !names[id][1].isEmpty();
    for (int local = 0; local < localPlayers; ++local) {
        QString name = std::exchange(names[id][local], QString());
        QString gone = std::exchange(departed[id][local], QString());
        if (!listed)
            name = gone;
        if (!name.isEmpty())
            removed.append(name);
    }
    return removed;
}

void PlayerTable::clear()
{
    for (int id = 0; id < clientIds; ++id) {
        for (int local = 0; local < localPlayers; ++local) {
            names[id][local].clear();
            departed[id][local].clear();
        }
    }
}

QString PlayerTable::name(int id, int local) const
{
    if (!isClientId(id) || local < 0 || local >= localPlayers)
        return QString();
    return names[id][local];
}

int PlayerTable::status(int id, int local) const
{
    // Statuses are never reset by update or clear, so the empty-name check is what makes a free
    // place read as NotConnected.
    if (!isClientId(id) || local < 0 || local >= localPlayers || names[id][local].isEmpty())
        return GamePlayer::NotConnected;
    return statuses[id][local];
}

bool PlayerTable::isEmpty() const
{
    for (const auto &row : names) {
        for (const QString &name : row) {
            if (!name.isEmpty())
                return false;
        }
    }
    return true;
}

QStringList PlayerTable::playingNames() const
{
    QStringList result;
    for (int id = 0; id < clientIds; ++id) {
        for (int local = 0; local < localPlayers; ++local) {
            const int s = statuses[id][local];
            if (!names[id][local].isEmpty() &&
                (s == GamePlayer::Playing || s == GamePlayer::Paused))
                result.append(names[id][local]);
        }
    }
    return result;
}
