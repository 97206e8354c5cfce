#ifndef BRIKWERK_CLIENT_PLAYERTABLE_H
#define BRIKWERK_CLIENT_PLAYERTABLE_H

#include <QList>
#include <QString>
#include <QStringList>

// The Client's copy of the server's player list: a name and a status for
// each client id 0-3 and each of its two local players. An empty name is no
// player. Ids, counts and statuses come from the server and are checked
// before they touch the table.
class PlayerTable
{
public:
    static constexpr int clientIds = 4;
    static constexpr int localPlayers = 2;

    struct Update
    {
        // Names of the places filled now that were empty before, in list
        // order, without the own client id's (and none for the first list).
        QStringList joined;
        // The status the list gives the own client id's last entry; -1 when
        // it names none.
        int ownStatus = -1;
    };

    // Replaces the table with a player list; ownId is the own client id.
    Update update(const QList<int> &ids, const QStringList &names, const QList<int> &status,
                  int ownId);
    // Empties both places of an id; gives the names they held (place 0 first).
    // The server sends its new player list before it announces who left, so
    // an id that the latest list emptied gives the names it held until then.
    QStringList remove(int id);
    void clear();

    QString name(int id, int local) const;
    int status(int id, int local) const;
    bool isEmpty() const;

    // The players of the running game (status Playing or Paused) in the
    // order id 0-3, local player 0 then 1.
    QStringList playingNames() const;

    static bool isClientId(int id) { return id >= 0 && id < clientIds; }

private:
    QString names[clientIds][localPlayers];
    // The names that the latest list took from each id.
    QString departed[clientIds][localPlayers];
    int statuses[clientIds][localPlayers] = {};
};

#endif
