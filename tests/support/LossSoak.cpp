/*
 * Runs a soak of whole games under packet loss and checks that every client's picture of the game
 * agrees. Up to three players each reach the server through a LossyRelay of their own. The server
 * runs either as a separate process or in a thread. Impairment is switched on only while a game
 * runs. During play a fresh late joiner connects directly to the server at each checkpoint and
 * takes a snapshot. After each game, verifyGame() lines the snapshots and the late joiners'
 * pictures up against every player's history and final state, and checkSeated() confirms the lobby
 * is whole again. Every failure is gathered as text in SoakResult, and the run stops after the
 * first game that records one.
 */
#include "LossSoak.h"

#include "ServerRunner.h"
#include "SoakClient.h"
#include "ThreadedServer.h"

#include "model/GameConstants.h"
#include "model/GamePlayer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace soak {

namespace {

// run() clamps the requested player count to 1..3: 5 gives 3, 0 gives 1.
constexpr int maxSoakPlayers = 3; // the fourth seat is the late joiners'
constexpr int joinTimeoutMs = 5000;
constexpr int startTimeoutMs = 10000;
constexpr int tailTimeoutMs = 5000;
// After a game's end: long enough for a link let go at the end to be told,
// and for a ping and its answer on every datagram link in the lobby.
constexpr int seatedSettleMs = 1000;

// Sums every counter of one relay's figures into the run's total for that direction.
void add(LossyRelay::Figures &sum, const LossyRelay::Figures &figures)
{
    sum.datagrams += figures.datagrams;
    sum.dropped += figures.dropped;
    sum.duplicated += figures.duplicated;
    sum.delayed += figures.delayed;
    sum.numbered += figures.numbered;
    sum.resent += figures.resent;
    sum.resendRequests += figures.resendRequests;
    sum.undecodable += figures.undecodable;
}

// The cells in which two field texts differ, for the failure message.
QString fieldDifference(const QByteArray &expected, const QByteArray &actual, int fieldsizeX)
{
    // A size mismatch is reported on its own, since the cells could not be lined up.
    if (expected.size() != actual.size())
        return QStringLiteral("field sizes %1 and %2").arg(expected.size()).arg(actual.size());
    QStringList cells;
    int differing = 0;
    // Each byte holds two cells, high nibble first, so cell = byte * 2 + half: the low nibble of
    // byte 5 is cell 11, which with fieldsizeX 10 is (1,1). Every differing cell is counted, but
    // only the first 8 are listed.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        for (int half = 0; half < 2; ++half) {
            const int shift = half == 0 ? 4 : 0;
            const int want = (quint8(expected.at(i)) >> shift) & 0x0f;
            const int got = (quint8(actual.at(i)) >> shift) & 0x0f;
            if (want == got)
                continue;
            if (++differing <= 8) {
                const int cell = int(i) * 2 + half;
                cells.append(QStringLiteral("(%1,%2) %3 not %4")
                                 .arg(cell % fieldsizeX)
                                 .arg(cell / fieldsizeX)
                                 .arg(got)
                                 .arg(want));
            }
        }
    }
    return QStringLiteral("%1 cells differ: %2")
        .arg(differing)
        .arg(cells.join(QStringLiteral(", ")));
}

// The pointer points into blocks; it is null when no block has the id.
const BlockState *findBlock(const QList<BlockState> &blocks, int id)
{
    for (const BlockState &block : blocks) {
        if (block.id == id)
            return &block;
    }
    return nullptr;
}

QList<int> idsOf(const QList<BlockState> &blocks)
{
    QList<int> ids;
    for (const BlockState &block : blocks)
        ids.append(block.id);
    return ids;
}

class Soak
{
public:
    explicit Soak(const SoakConfig &config) : config(config) {}
    SoakResult run();

private:
    bool playGame(int game);
    void takeSnapshot();
    void dismiss(SoakClient *watcher);
    void verifyGame(int game);
    void checkSeated(int game);
    void compareSnapshotBlocks(const QString &prefix, const PictureEntry &reference,
                               const PictureEntry &entry, const SoakClient &player);
    void compareFallingBlocks(const QString &prefix, std::size_t index);
    bool allPlayers(const std::function<bool(const SoakClient &)> &condition) const;
    QString lostPlayer() const;
    void failWithState(const QString &text);
    void fail(const QString &text);
    void progress(const QString &text) const;

    int startServer();
    // The tick of the server under test.
    int serverTick() const
    {
        // A server run as a process is started with the default Timing, so only a server in a
        // thread runs at config.timing's tick; the clients must tick like their server.
        return config.serverPlace == SoakConfig::ServerPlace::Process ? Timing().tick
                                                                      : config.timing.tick;
    }
    int stopServer();
    QString serverConsole();

    SoakConfig config;
    SoakResult result;
    ServerRunner server;
    std::unique_ptr<ThreadedServer> threaded;
    int port = 0;
    int watcherCount = 0;
    std::vector<std::unique_ptr<LossyRelay>> relays;
    std::vector<std::unique_ptr<SoakClient>> players;
    // Per player: ids named in movement lists that its relay lost or held back.
    std::vector<QSet<int>> impairedMoves;
    // The late joiners of the game under way; the last one is still on the server.
    std::vector<std::unique_ptr<SoakClient>> watchers;
    // The only late joiner still on the server; it is owned by watchers, and dismiss() takes it
    // off before the next one joins.
    SoakClient *present = nullptr;
};

void Soak::fail(const QString &text)
{
    result.failures.append(text);
    progress(QStringLiteral("FAIL: ") + text);
}

// A failure that stops the run: what every player and the server had to say.
void Soak::failWithState(const QString &text)
{
    QStringList lines{text};
    for (const auto &player : players)
        lines << QStringLiteral("  ") + player->describe();
    if (present)
        lines << QStringLiteral("  ") + present->describe();
    lines << QStringLiteral("  server console:");
    for (const QString &line : serverConsole().split(QLatin1Char('\n')))
        lines << QStringLiteral("    ") + line;
    fail(lines.join(QLatin1Char('\n')));
}

// A player whose link failed or who is no longer listed: it will never see
// the game's end, and waiting for it would only run out the clock.
QString Soak::lostPlayer() const
{
    // Membership is judged by the first player's list alone.
    const QList<int> listed = players.front()->listedIds();
    for (const auto &player : players) {
        if (!player->linkErrors().isEmpty() || player->linkClosed() ||
            !listed.contains(player->getClientId()))
            return player->getName();
    }
    return QString();
}

void Soak::progress(const QString &text) const
{
    if (config.verbose)
        std::fprintf(stderr, "loss-soak: %s\n", qPrintable(text));
}

int Soak::startServer()
{
    if (config.serverPlace == SoakConfig::ServerPlace::Process)
        return server.start(config.serverProgram, "General\\Ranked=false\n");
    threaded = std::make_unique<ThreadedServer>(config.serverPlace ==
                                                        SoakConfig::ServerPlace::CreatedInThread
                                                    ? ThreadedServer::Placement::CreatedInThread
                                                    : ThreadedServer::Placement::MovedIntoThread);
    ServerConfig serverConfig;
    serverConfig.timing = config.timing;
    // config.timing reaches only this server; see serverTick().
    return threaded->start(QStringLiteral("soak"), maxPlayers, false, serverConfig);
}

int Soak::stopServer()
{
    // The exit code of whichever server was started; run() treats anything but 0 as a failure.
    return threaded ? threaded->stop() : server.terminate();
}

QString Soak::serverConsole()
{
    return threaded ? QStringLiteral("(a server in a thread writes none)")
                    : server.lines().join(QLatin1Char('\n'));
}

bool Soak::allPlayers(const std::function<bool(const SoakClient &)> &condition) const
{
    return std::all_of(players.begin(), players.end(),
                       [&](const std::unique_ptr<SoakClient> &p) { return condition(*p); });
}

SoakResult Soak::run()
{
    QElapsedTimer clock;
    clock.start();
    port = startServer();
    if (port == 0) {
        fail(QStringLiteral("the server did not start"));
        return result;
    }

    const int count = std::clamp(config.players, 1, maxSoakPlayers);
    for (int i = 0; i < count; ++i) {
        // Distinct seeds per relay, per player (seed * 31 + i) and per late joiner (seed + count),
        // so no two streams of randomness coincide.
        relays.push_back(std::make_unique<LossyRelay>(
            quint16(port), config.seed * 7919u + quint32(i), config.impairment));
        LossyRelay *relay = relays.back().get();
        if (!relay->isBound()) {
            fail(QStringLiteral("a relay could not bind"));
            return result;
        }
        // Off while joining and in the lobby; see the comment in the game loop.
        relay->setImpaired(false);
        impairedMoves.emplace_back();
        // Records the block ids of every to-client SMVE movement list the relay impaired, so that
        // compareFallingBlocks() can excuse a block that ends elsewhere.
        relay->onImpaired = [this, i](LossyRelay::Direction direction,
                                      const ConnectionMessage &message, bool) {
            if (direction != LossyRelay::ToClient || message.getType() != QLatin1String("SMVE"))
                return;
            const QStringList fields = message.getData().split(QLatin1Char(' '));
            // Reads every fourth field as a block id and never takes the last two fields as part
            // of a group: with 10 fields, k = 0 and k = 4 are read, and k = 8 stops, since 11 is
            // not less than 8.
            for (qsizetype k = 0; k + 3 < fields.size() - 2; k += 4)
                impairedMoves[std::size_t(i)].insert(fields.at(k).toInt());
        };
        players.push_back(std::make_unique<SoakClient>(
            SoakClient::Role::Player, QStringLiteral("p%1").arg(i + 1),
            config.seed * 31u + quint32(i), serverTick()));
        // The player reaches the server by the server port and by its relay's port; a late joiner
        // gives the server's port for both and so bypasses every relay.
        players.back()->join(quint16(port), relay->port());
    }
    if (!waitUntil([this] { return allPlayers([](const SoakClient &p) { return p.isJoined(); }); },
                   joinTimeoutMs)) {
        fail(QStringLiteral("the players could not join"));
        return result;
    }
    // Ready only once everybody is seated: a start with fewer players would
    // be called off by the next one who comes.
    for (auto &player : players)
        player->announce(GamePlayer::Connected);
    // A player counts as seated once the first player's list shows its client id.
    if (!waitUntil(
            [this] {
                return allPlayers([this](const SoakClient &p) {
                    return players.front()->listedIds().contains(p.getClientId());
                });
            },
            joinTimeoutMs)) {
        fail(QStringLiteral("the players were not seated"));
        return result;
    }

    for (int game = 0;; ++game) {
        // A positive games count bounds the run by games; otherwise it is bounded by wall time
        // since the start.
        if (config.games > 0 ? game >= config.games
                             : clock.elapsed() >= qint64(config.seconds) * 1000)
            break;
        // Loss while a game runs only: in the lobby a client's only datagrams
        // are its ping answers, one a second, and three lost in a row end its
        // link by the server's peer timeout.
        for (auto &relay : relays)
            relay->setImpaired(true);
        for (auto &player : players)
            player->announce(GamePlayer::Ready);
        const bool ok = playGame(game);
        for (auto &relay : relays)
            relay->setImpaired(false);
        // Counts the game just played even if it failed, so the report names the game the run
        // stopped in.
        result.games = game + 1;
        if (!ok)
            break;
    }

    for (auto &player : players)
        player->leave();
    // Gives the leaves 100 ms to be sent before the server is stopped.
    pause(100);
    const int exitCode = stopServer();
    if (exitCode != 0)
        fail(QStringLiteral("the server ended with exit code %1").arg(exitCode));

    for (auto &relay : relays) {
        add(result.toServer, relay->figures(LossyRelay::ToServer));
        add(result.toClient, relay->figures(LossyRelay::ToClient));
    }
    for (auto &player : players) {
        result.blocksPlayed += player->figures().blocksPlanned;
        result.movementLists += player->figures().movementLists;
        result.packetLossReports += player->figures().packetLossReports;
        result.tailRequests += player->figures().tailRequests;
        result.lostEnds += player->figures().lostEnds;
    }
    result.elapsedMs = clock.elapsed();
    return result;
}

bool Soak::playGame(int game)
{
    // Each player must have seen game + 1 starts, and then must be playing, so a start left over
    // from the previous game cannot satisfy the wait.
    if (!waitUntil(
            [&] { return allPlayers([&](const SoakClient &p) { return p.startsSeen() > game; }); },
            startTimeoutMs) ||
        !waitUntil([&] { return allPlayers([](const SoakClient &p) { return p.isPlaying(); }); },
                   startTimeoutMs)) {
        failWithState(QStringLiteral("game %1 did not start").arg(game + 1));
        return false;
    }
    progress(QStringLiteral("game %1 started").arg(game + 1));
    // The excuses for moved blocks apply to one game only.
    for (QSet<int> &ids : impairedMoves)
        ids.clear();

    QElapsedTimer play;
    play.start();
    // A snapshot every checkpointMs of play, measured from the end of the previous one: with 3000,
    // at about 3 s, then 3 s after that snapshot's join and wait are done.
    qint64 nextCheckpoint = config.checkpointMs;
    while (!allPlayers([](const SoakClient &p) { return p.gameOverTcp(); })) {
        if (play.elapsed() > config.gameTimeoutMs) {
            failWithState(QStringLiteral("game %1 did not end within %2 ms")
                              .arg(game + 1)
                              .arg(config.gameTimeoutMs));
            return false;
        }
        // Checked on every poll, so a lost link fails the game at once rather than at the game
        // timeout.
        const QString lost = lostPlayer();
        if (!lost.isEmpty()) {
            failWithState(QStringLiteral("game %1: %2 lost its link after %3 ms")
                              .arg(game + 1)
                              .arg(lost)
                              .arg(play.elapsed()));
            return false;
        }
        if (play.elapsed() >= nextCheckpoint) {
            takeSnapshot();
            nextCheckpoint = play.elapsed() + config.checkpointMs;
        }
        pause(10);
    }
    progress(QStringLiteral("game %1 over after %2 ms").arg(game + 1).arg(play.elapsed()));

    // The end of the numbered messages may still be on its way (or resent).
    for (auto &player : players) {
        // The TCP end can arrive before the UDP end, which may be lost and need resending; each
        // player gets its own timeout.
        if (!waitUntil([&] { return player->gameOverUdp(); }, tailTimeoutMs))
            fail(QStringLiteral("game %1: %2 never got the end of the game on UDP")
                     .arg(game + 1)
                     .arg(player->getName()));
    }
    // A late joiner that came after the end never hears of it.
    if (present && present->hasSnapshot())
        waitUntil([this] { return present->gameOverUdp(); }, tailTimeoutMs);
    // Back to the lobby: see run().
    for (auto &relay : relays)
        relay->setImpaired(false);

    // Verified before the present late joiner leaves, so its final picture still takes part.
    verifyGame(game);

    if (present)
        dismiss(present);
    present = nullptr;
    // Frees every late joiner of this game; verifyGame() was their last use.
    watchers.clear();
    checkSeated(game);
    // The failures are those of the whole run; since the run stops at the first, this is the same
    // as asking whether this game added any.
    return result.failures.isEmpty();
}

// After a game's end every player is back in the lobby, on both links and in
// every player's list. A player dropped while the game runs stops it; one
// dropped at the end of the last game would go unseen otherwise.
void Soak::checkSeated(int game)
{
    // What keeps a player from its seat; empty when every one is seated.
    const auto unseated = [this]() -> QString {
        // Each player must list every player, itself included, with status Connected, and must
        // have no link error or closed link.
        for (const auto &player : players) {
            if (!player->linkErrors().isEmpty())
                return player->getName() + QStringLiteral(" had a link error");
            if (player->linkClosed())
                return player->getName() + QStringLiteral("'s link was closed");
            const QList<int> ids = player->listedIds();
            const QList<int> status = player->listedStatus();
            for (const auto &other : players) {
                const qsizetype at = ids.indexOf(other->getClientId());
                if (at < 0)
                    return player->getName() + QStringLiteral(" does not list ") + other->getName();
                if (status.value(at) != GamePlayer::Connected)
                    return player->getName() + QStringLiteral(" lists ") + other->getName() +
                           QStringLiteral(" with status %1").arg(status.value(at));
            }
        }
        return QString();
    };
    // The list that ends the game comes first, then whatever else the end
    // brings.
    if (waitUntil([&] { return unseated().isEmpty(); }, joinTimeoutMs))
        pause(seatedSettleMs);
    // Checked again even when the wait timed out, to name what is still missing.
    const QString fault = unseated();
    if (!fault.isEmpty())
        failWithState(QStringLiteral("game %1: after the end %2").arg(game + 1).arg(fault));
}

void Soak::takeSnapshot()
{
    // Only one late joiner is on the server at a time; the previous one is dismissed first.
    if (present)
        dismiss(present);
    present = nullptr;

    ++watcherCount;
    auto watcher = std::make_unique<SoakClient>(SoakClient::Role::Watcher,
                                                QStringLiteral("w%1").arg(watcherCount),
                                                config.seed + quint32(watcherCount), serverTick());
    SoakClient *w = watcher.get();
    watchers.push_back(std::move(watcher));
    w->join(quint16(port), quint16(port));
    // A link error ends the wait early, but the join still counts as failed.
    if (!waitUntil([w] { return w->isJoined() || !w->linkErrors().isEmpty(); }, joinTimeoutMs) ||
        !w->isJoined()) {
        fail(QStringLiteral("late joiner %1 could not join").arg(w->getName()));
        return;
    }
    present = w;
    w->announce(GamePlayer::Connected);
    // A joiner that comes after the game's end gets no snapshot, so the wait also ends once all
    // players saw the end on TCP.
    waitUntil(
        [this, w] {
            return w->hasSnapshot() ||
                   allPlayers([](const SoakClient &p) { return p.gameOverTcp(); });
        },
        joinTimeoutMs);
    // Only a joiner that got a snapshot is counted; without one it is skipped in verifyGame().
    if (w->hasSnapshot()) {
        ++result.snapshots;
        progress(QStringLiteral("%1 took a snapshot with %2 blocks landed")
                     .arg(w->getName())
                     .arg(w->picture.history().value(0).merged.size()));
    }
}

void Soak::dismiss(SoakClient *watcher)
{
    // The id is read before leave(), for the wait below.
    const int id = watcher->getClientId();
    watcher->leave();
    // Its seat and its hello count must be free before the next one comes.
    waitUntil([this, id] { return !players.front()->listedIds().contains(id); }, joinTimeoutMs);
}

void Soak::verifyGame(int game)
{
    const QString prefix = QStringLiteral("game %1: ").arg(game + 1);
    // Players and every late joiner of this game alike are checked for anomalies and link errors.
    std::vector<const SoakClient *> everyone;
    for (auto &player : players)
        everyone.push_back(player.get());
    for (auto &watcher : watchers)
        everyone.push_back(watcher.get());
    for (const SoakClient *client : everyone) {
        for (const QString &anomaly : client->picture.anomalies())
            fail(prefix + client->getName() + QStringLiteral(": ") + anomaly);
        for (int error : client->linkErrors())
            fail(prefix + client->getName() + QStringLiteral(": link error %1").arg(error));
    }
    // Landings are counted from the first player only, once per game.
    result.merges += players.front()->picture.mergedCount();

    // Every reference state - a snapshot, or a late joiner's picture after a
    // later landing - must be a state that every player's picture went through.
    for (auto &watcher : watchers) {
        if (!watcher->hasSnapshot())
            continue;
        // The snapshot a late joiner took over TCP and the one it took over UDP must describe the
        // same field.
        if (watcher->snapshotFieldTcp() != watcher->snapshotFieldUdp())
            fail(prefix + watcher->getName() +
                 QStringLiteral(": the snapshots of TCP and UDP differ"));
        for (const PictureEntry &reference : watcher->picture.history()) {
            for (auto &player : players) {
                const QList<PictureEntry> &history = player->picture.history();
                const auto match =
                    std::find_if(history.begin(), history.end(), [&](const PictureEntry &e) {
                        return e.merged == reference.merged;
                    });
                if (match == history.end()) {
                    fail(prefix + QStringLiteral("%1 never had the %2 landed blocks of %3's %4")
                                      .arg(player->getName())
                                      .arg(reference.merged.size())
                                      .arg(watcher->getName())
                                      .arg(reference.snapshot ? QStringLiteral("snapshot")
                                                              : QStringLiteral("picture")));
                    // Without a matching state there is nothing to compare, so only the missing
                    // state is reported.
                    continue;
                }
                ++result.statesCompared;
                if (match->field != reference.field) {
                    fail(prefix +
                         QStringLiteral("%1's stack after %2 landings differs from %3's %4: %5")
                             .arg(player->getName())
                             .arg(reference.merged.size())
                             .arg(watcher->getName())
                             .arg(reference.snapshot ? QStringLiteral("snapshot")
                                                     : QStringLiteral("picture"))
                             .arg(fieldDifference(reference.field, match->field,
                                                  player->picture.getFieldsizeX())));
                }
                if (reference.snapshot)
                    compareSnapshotBlocks(prefix, reference, *match, *player);
            }
        }
    }

    // At the end all pictures hold the same stack: the players' own and, when
    // a late joiner saw the end, its picture too.
    const PictureEntry first = players.front()->picture.current();
    for (auto &player : players) {
        const PictureEntry last = player->picture.current();
        if (last.merged != first.merged || last.field != first.field)
            fail(prefix + QStringLiteral("%1 and %2 end with different stacks (%3 and %4 landed)")
                              .arg(players.front()->getName(), player->getName())
                              .arg(first.merged.size())
                              .arg(last.merged.size()));
    }
    // Only a late joiner that saw the end has a final picture to compare; the falling blocks are
    // compared only then.
    if (present && present->hasSnapshot()) {
        const PictureEntry reference = present->picture.current();
        if (reference.merged != first.merged || reference.field != first.field)
            fail(prefix + QStringLiteral("the players' final stack differs from %1's: %2")
                              .arg(present->getName())
                              .arg(fieldDifference(reference.field, first.field,
                                                   players.front()->picture.getFieldsizeX())));
        for (std::size_t i = 0; i < players.size(); ++i)
            compareFallingBlocks(prefix, i);
    }
}

void Soak::compareSnapshotBlocks(const QString &prefix, const PictureEntry &reference,
                                 const PictureEntry &entry, const SoakClient &player)
{
    // The id lists are compared in order, so after a match every findBlock() below finds its
    // block.
    if (idsOf(reference.blocks) != idsOf(entry.blocks)) {
        fail(prefix +
             QStringLiteral("%1 knew other blocks than a snapshot listed").arg(player.getName()));
        return;
    }
    for (const BlockState &block : reference.blocks) {
        const BlockState *own = findBlock(entry.blocks, block.id);
        ++result.snapshotBlocksCompared;
        // Kind, colour and rotation must match exactly; position is not checked except for waiting
        // blocks.
        if (own->kind != block.kind || own->color != block.color ||
            own->rotation != block.rotation) {
            fail(prefix + QStringLiteral("%1's block %2 is not the snapshot's")
                              .arg(player.getName())
                              .arg(block.id));
            continue;
        }
        // A waiting block stays where it was announced. (A player may already
        // have seen it fall: a movement list can overtake a resent merge.)
        if (block.isParked() && own->isParked() && (own->x != block.x || own->y != block.y))
            fail(prefix + QStringLiteral("%1's waiting block %2 is at %3,%4, not %5,%6")
                              .arg(player.getName())
                              .arg(block.id)
                              .arg(own->x)
                              .arg(own->y)
                              .arg(block.x)
                              .arg(block.y));
    }
}

void Soak::compareFallingBlocks(const QString &prefix, std::size_t index)
{
    const SoakClient &player = *players[index];
    // present is non-null here: verifyGame() calls this only when a late joiner saw the end.
    const PictureEntry reference = present->picture.current();
    const PictureEntry own = player.picture.current();
    if (idsOf(reference.blocks) != idsOf(own.blocks)) {
        fail(prefix + QStringLiteral("%1 ends with other blocks than %2")
                          .arg(player.getName(), present->getName()));
        return;
    }
    for (const BlockState &block : reference.blocks) {
        const BlockState *mine = findBlock(own.blocks, block.id);
        // The first matching case decides: exact agreement, then a block the snapshot placed that
        // only matches in kind and colour, then a difference explained by an impaired, skipped or
        // shifted movement list, and only then a failure.
        if (*mine == block) {
            ++result.fallingAgreed;
        } else if (present->picture.placedBySnapshot().contains(block.id) &&
                   mine->kind == block.kind && mine->color == block.color) {
            ++result.fallingFromSnapshot;
        } else if (mine->kind == block.kind && mine->color == block.color &&
                   (impairedMoves[index].contains(block.id) ||
                    player.picture.skippedMoves().contains(block.id) ||
                    player.picture.shiftedBlocks().contains(block.id))) {
            ++result.fallingExplained;
        } else {
            fail(prefix +
                 QStringLiteral("%1 ends with block %2 at %3,%4 turned %5, %6 at %7,%8 turned %9, "
                                "and no movement list of it was lost")
                     .arg(player.getName())
                     .arg(block.id)
                     .arg(mine->x)
                     .arg(mine->y)
                     .arg(mine->rotation)
                     .arg(present->getName())
                     .arg(block.x)
                     .arg(block.y)
                     .arg(block.rotation));
        }
    }
}

} // namespace

// Summarises the run in one line per group of figures, then the verdict, then each failure
// indented.
QString SoakResult::report() const
{
    QStringList lines;
    lines << QStringLiteral("games %1 in %2 s; blocks dropped by the players %3, landings seen %4, "
                            "movement lists received %5")
                 .arg(games)
                 .arg(double(elapsedMs) / 1000.0, 0, 'f', 1)
                 .arg(blocksPlayed)
                 .arg(merges)
                 .arg(movementLists);
    // The same line layout for both directions of the relays' figures.
    for (const auto &[name, f] :
         {std::pair<QString, LossyRelay::Figures>{QStringLiteral("to server"), toServer},
          std::pair<QString, LossyRelay::Figures>{QStringLiteral("to clients"), toClient}}) {
        lines << QStringLiteral("relays %1: %2 datagrams, dropped %3, duplicated %4, delayed %5; "
                                "numbered %6, of them resent %7; resend requests %8")
                     .arg(name)
                     .arg(f.datagrams)
                     .arg(f.dropped)
                     .arg(f.duplicated)
                     .arg(f.delayed)
                     .arg(f.numbered)
                     .arg(f.resent)
                     .arg(f.resendRequests);
    }
    lines << QStringLiteral("players' resend requests: after unknown blocks %1; for a lost end "
                            "of game %2 (the end was lost in %3 of the players' games)")
                 .arg(packetLossReports)
                 .arg(tailRequests)
                 .arg(lostEnds);
    lines << QStringLiteral(
                 "checks: snapshots %1, states lined up %2, snapshot blocks %3; falling "
                 "blocks at the end: %4 agree, %5 differ after a lost or late movement list, "
                 "%6 known finer from a snapshot")
                 .arg(snapshots)
                 .arg(statesCompared)
                 .arg(snapshotBlocksCompared)
                 .arg(fallingAgreed)
                 .arg(fallingExplained)
                 .arg(fallingFromSnapshot);
    lines << (failures.isEmpty() ? QStringLiteral("agreement: all pictures agree")
                                 : QStringLiteral("agreement: %1 failures").arg(failures.size()));
    for (const QString &failure : failures)
        lines << QStringLiteral("  ") + failure;
    return lines.join(QLatin1Char('\n'));
}

// A fresh Soak per call, so no state carries over between runs.
SoakResult runLossSoak(const SoakConfig &config)
{
    Soak soak(config);
    return soak.run();
}

} // namespace soak
