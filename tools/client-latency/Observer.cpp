/*
 * Keeps the state and samples the latency tool reads from the relay's events: from the client, the
 * stamps of changed inputs and pause requests and the time to answer a ping; from the server, the
 * own block's moves, ping lists, the client id, the player list and whether a game runs or is
 * paused. absorb hands each event to one side by its direction, and measuring decides whether
 * moves and ping figures are kept.
 */
#include "Observer.h"

#include "network/MessageContent.h"

#include <algorithm>

namespace MC = MessageContent;

namespace {
// The server's mark for a ping not answered in time.
constexpr int unansweredPing = 999;
} // namespace

void Observer::absorb(const std::vector<RelayEvent> &events)
{
    for (const RelayEvent &event : events) {
        if (event.toClient)
            toClient(event);
        else
            fromClient(event);
    }
}

qint64 Observer::firstAtOrAfter(const std::vector<qint64> &stamps, qint64 ns)
{
    // The first stamp at or after ns, -1 when there is none; the stamps must be in ascending
    // order.
    const auto it = std::lower_bound(stamps.begin(), stamps.end(), ns);
    return it == stamps.end() ? -1 : *it;
}

void Observer::fromClient(const RelayEvent &event)
{
    const QString &tag = event.tag;
    if (tag == QLatin1String("CINP")) {
        const auto input = MC::readInput(event.content);
        // Only a message that differs from the last adds an entry, so inputs and inputChanges stay
        // parallel and each entry is a change.
        if (input && *input != lastInput) {
            lastInput = *input;
            inputChanges.push_back(event.ns);
            inputs.push_back(lastInput);
        }
    } else if (tag == QLatin1String("CPSE")) {
        pauseRequests.push_back(event.ns);
    } else if (tag == QLatin1String("CPLR")) {
        if (const auto players = MC::readPlayers(event.content);
            players && !players->status.isEmpty()) {
            sentStatus = players->status.first();
            sentStatusNs = event.ns;
        }
    } else if (tag == QLatin1String("CPNG") && !event.stream) {
        // The answer time runs from the last datagram ping list to the client's datagram ping; -1
        // afterwards keeps a second answer from counting.
        if (measuring && pingAtClient >= 0)
            answerMs.push_back(double(event.ns - pingAtClient) / 1e6);
        pingAtClient = -1;
    }
}

void Observer::toClient(const RelayEvent &event)
{
    const QString &tag = event.tag;
    // Every ping list, stream or datagram, is stamped here, apart from the chain below.
    if (tag == QLatin1String("SPNG"))
        pingLists.push_back(event.ns);
    if (tag == QLatin1String("SMVE")) {
        const auto moveBlocks = MC::readMoveBlocks(event.content);
        if (!moveBlocks || moveBlocks->firstActive < 0)
            return;
        // A new first active id is taken as a new own block.
        if (moveBlocks->firstActive != ownBlock) {
            ownBlock = moveBlocks->firstActive;
            ++ownBlocks;
        }
        for (const MC::Movement &movement : moveBlocks->movements) {
            if (movement.blockId == ownBlock && measuring)
                moves.push_back({event.ns, QPoint(movement.x, movement.y)});
        }
    } else if (tag == QLatin1String("SPNG") && !event.stream) {
        pingAtClient = event.ns;
        const auto list = MC::readPinglist(event.content);
        if (!list || !measuring)
            return;
        for (int i = 0; i < list->clientIds.size() && i < list->pings.size(); ++i) {
            const int ping = list->pings.at(i);
            // Negative pings and the unanswered mark are not samples.
            if (ping < 0 || ping >= unansweredPing)
                continue;
            (list->clientIds.at(i) == clientId ? shownPings : otherPings).push_back(ping);
        }
    } else if (tag == QLatin1String("SHI") && event.stream) {
        if (const auto answer = MC::readHelloAnswer(event.content); answer && answer->value >= 0)
            clientId = answer->value;
    } else if (tag == QLatin1String("SPLR")) {
        const auto list = MC::readPlayerlist(event.content);
        if (!list)
            return;
        listedPlayers = int(std::count_if(list->clientIds.begin(), list->clientIds.end(),
                                          [](int id) { return id >= 0; }));
        const int own = list->clientIds.indexOf(clientId);
        // -1 when the own id is unknown or not listed.
        listedStatus = clientId >= 0 && own >= 0 ? list->status.value(own, -1) : -1;
    } else if (tag == QLatin1String("SSRT")) {
        const auto start = MC::readGameStart(event.content);
        // Only the start with countdown 0 counts, and only once while a game runs.
        if (start && start->countDown == 0 && !running) {
            running = true;
            paused = false;
            ++gamesStarted;
        }
    } else if (tag == QLatin1String("SPSE")) {
        if (const auto pause = MC::readPause(event.content)) {
            // Other countdown values leave paused as it is.
            if (pause->countDown == -1)
                paused = true;
            else if (pause->countDown == 0)
                paused = false;
        }
    } else if (tag == QLatin1String("SCST")) {
        ++snapshots;
    } else if (tag == QLatin1String("SSTP") || tag == QLatin1String("SRST")) {
        // A stop or reset ends a running game once; a second one counts nothing.
        if (running) {
            running = false;
            paused = false;
            ++gamesEnded;
        }
    }
}
