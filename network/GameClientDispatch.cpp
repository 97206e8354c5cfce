/*
 * Routes each server tag reaching a game client's link to the matching signal, gated on the sender
 * record's state: hello answers only in StateNew, snapshots only in StateEstablished, block and
 * pause traffic only in StateInGame. Content is parsed by the MessageContent readers, and content
 * they reject is dropped without a signal. A game start and a snapshot move the record to
 * StateInGame; a restart and a game over move it back to StateEstablished. Signals after which the
 * session ends (shutdown, this side's kick, this side's disconnect) go through closeAfter, which
 * closes what is left of the link once the receivers return.
 */
#include "network/GameClientDispatch.h"

#include "model/GameBlock.h"
#include "model/GameMovement.h"
#include "network/ConnectionAbstract.h"
#include "network/MessageContent.h"

namespace MC = MessageContent;

namespace {

// The objects a signal hands out are children of owner: the link's, for the
// signal's delivery only (see ConnectionInterface).
QList<GameMovement *> createMovements(const QList<MC::Movement> &movements, QObject *owner)
{
    // The caller must keep owner alive until the signal's receivers have returned.
    QList<GameMovement *> objects;
    objects.reserve(movements.size());
    for (const MC::Movement &m : movements)
        objects.append(new GameMovement(m.blockId, m.x, m.y, m.rotation, owner));
    return objects;
}

} // namespace

bool GameClientDispatch::receives(MessageTag tag) const
{
    switch (tag) {
    case MessageTag::SHI:
    case MessageTag::SPLR:
    case MessageTag::SMSG:
    case MessageTag::SPNG:
    case MessageTag::SSRT:
    case MessageTag::SRST:
    case MessageTag::SCST:
    case MessageTag::SBLC:
    case MessageTag::SMVE:
    case MessageTag::SMRG:
    case MessageTag::SPSE:
    case MessageTag::SSTP:
    case MessageTag::SDSC:
    case MessageTag::SSHD:
    case MessageTag::SKCK:
    case MessageTag::BRES:
        return true;
    default:
        return false;
    }
}

void GameClientDispatch::dispatch(const Sender &sender, MessageTag tag, const QString &content)
{
    ConnectionInfo *info = sender.info;
    // The state is read once, so a handler that changes it does not change the flags used for this
    // message.
    const int state = info->getState();
    const bool lobbyOrGame = state == StateEstablished || state == StateInGame;
    const bool inGame = state == StateInGame;

    switch (tag) {
    case MessageTag::SHI:
        if (state == StateNew)
            helloAnswer(info, content);
        break;
    case MessageTag::SPLR:
        if (sender.established && lobbyOrGame) {
            if (const auto list = MC::readPlayerlist(content))
                Q_EMIT link.changedCPlayerlist(list->clientIds, list->names, list->colors,
                                               list->status);
        }
        break;
    case MessageTag::SMSG:
        if (sender.established) {
            if (const auto chat = MC::readServerChat(content))
                Q_EMIT link.changedCMessage(chat->player, chat->message);
        }
        break;
    case MessageTag::SPNG:
        if (lobbyOrGame) {
            // The ping is answered before its list is read, so a malformed pinglist still gets an
            // answer.
            link.sendPingAnswer(false);
            if (const auto list = MC::readPinglist(content))
                Q_EMIT link.changedCPinglist(list->clientIds, list->pings);
        }
        break;
    case MessageTag::SSRT:
        if (lobbyOrGame) {
            if (const auto start = MC::readGameStart(content)) {
                // The state is changed before the signal, so receivers already see the link in
                // game.
                info->setState(StateInGame);
                Q_EMIT link.changedCGameStart(start->clientId, start->fieldsizeX, start->countDown);
            }
        }
        break;
    case MessageTag::SRST:
        if (inGame) {
            if (const auto restartId = MC::readClientId(content, true)) {
                info->setState(StateEstablished);
                Q_EMIT link.changedCGameRestart(*restartId);
            }
        }
        break;
    case MessageTag::SCST:
        if (state == StateEstablished)
            snapshot(info, content);
        break;
    case MessageTag::SBLC:
        if (inGame) {
            if (const auto b = MC::readNewBlock(content))
                Q_EMIT link.changedCNewBlock(b->id, b->color, b->kind, b->x, b->y, b->rotation);
        }
        break;
    case MessageTag::SMVE:
        if (inGame) {
            if (const auto moves = MC::readMoveBlocks(content)) {
                // owner lives on this case's stack; its destructor deletes the movements as soon
                // as the receivers have returned.
                QObject owner;
                Q_EMIT link.changedCMoveBlocks(createMovements(moves->movements, &owner),
                                               {moves->firstActive, moves->secondActive});
            }
        }
        break;
    case MessageTag::SMRG:
        if (inGame) {
            if (const auto merged = MC::readMergeBlocks(content)) {
                QObject owner;
                Q_EMIT link.changedCMergeBlocks(createMovements(*merged, &owner));
            }
        }
        break;
    case MessageTag::SPSE:
        if (inGame) {
            if (const auto pause = MC::readPause(content))
                Q_EMIT link.changedCPause(pause->clientId, pause->countDown);
        }
        break;
    case MessageTag::SSTP:
        if (inGame) {
            if (const auto over = MC::readGameOver(content)) {
                info->setState(StateEstablished);
                Q_EMIT link.changedCGameOver(over->score, over->lines, over->playtime);
            }
        }
        break;
    case MessageTag::SDSC:
        // Leave and shutdown notices are also taken while this side is disconnecting, since the
        // server confirms this side's own leave with SDSC.
        if (lobbyOrGame || state == StateDisconnecting)
            clientLeft(info, content);
        break;
    case MessageTag::SSHD:
        if (lobbyOrGame || state == StateDisconnecting) {
            if (const auto hostId = MC::readClientId(content, false))
                closeAfter([this, id = *hostId] { Q_EMIT link.serverShutdown(id); });
        }
        break;
    case MessageTag::SKCK:
        if (lobbyOrGame) {
            if (const auto kicked = MC::readClientId(content, false)) {
                // Only a kick of this side's own client id ends the link; another player's kick is
                // only reported.
                if (*kicked == info->getClientId())
                    closeAfter([this, id = *kicked] { Q_EMIT link.changedCPlayerKick(id); });
                else
                    Q_EMIT link.changedCPlayerKick(*kicked);
            }
        }
        break;
    case MessageTag::BRES:
        // Resend requests are served in every state.
        if (const auto number = MC::readResendRequest(content))
            link.serveResendRequest(info->getConnId(), *number);
        break;
    default:
        break;
    }
}

void GameClientDispatch::helloAnswer(ConnectionInfo *info, const QString &content)
{
    const std::optional<MC::HelloAnswer> answer = MC::readHelloAnswer(content);
    if (!answer)
        return;
    // A refusal leaves the stored hello running: the link ends by its resends
    // unless the owner closes it first.
    switch (answer->value) {
    // Refusal codes are checked first; any other value is taken as this side's client id.
    case MC::answerServerFull:
        Q_EMIT link.errorOccured(-1, ConnectionInterface::ServerFull);
        return;
    case MC::answerWrongServer:
        Q_EMIT link.errorOccured(-1, ConnectionInterface::WrongServer);
        return;
    case MC::answerWrongPassword:
        Q_EMIT link.errorOccured(-1, ConnectionInterface::WrongPassword);
        return;
    default:
        break;
    }
    // Stopping the resend timer ends the repeats of the hello; the client id is set before
    // establish() runs.
    info->getResendTimer()->stop();
    info->setClientId(answer->value);
    link.establish(info);
    // Without peer timeouts the timer is stopped, so an established link never times out on
    // silence.
    if (link.hasPeerTimeouts())
        info->getTimeoutTimer()->start(link.getTimeout());
    else
        info->getTimeoutTimer()->stop();
    Q_EMIT link.connectionEstablished(answer->value, answer->host);
}

void GameClientDispatch::snapshot(ConnectionInfo *info, const QString &content)
{
    const auto snapshot = MC::readGameState(content);
    if (!snapshot)
        return;
    // In game before the signal, so receivers see the new state.
    info->setState(StateInGame);
    // The blocks go when the last receiver has returned (see ConnectionInterface).
    QObject owner;
    QList<GameBlock *> blocks;
    for (const MC::Block &b : snapshot->blocks) {
        // Every block gets the snapshot's field width.
        auto *block =
            new GameBlock(b.id, b.color, b.kind, b.x, b.y, b.rotation, snapshot->fieldsizeX);
        // Parented to the stack owner, the blocks are deleted once the signal's receivers return.
        block->setParent(&owner);
        blocks.append(block);
    }
    Q_EMIT link.changedCGameState(snapshot->fieldsizeX, snapshot->paused, snapshot->score,
                                  snapshot->playtime, snapshot->field, blocks);
}

void GameClientDispatch::clientLeft(ConnectionInfo *info, const QString &content)
{
    const std::optional<int> leftId = MC::readClientId(content, false);
    if (!leftId)
        return;
    // The id is compared with this side's own client id.
    if (*leftId == info->getClientId()) {
        // The server lets this side go: the answer to its own leave, or the
        // server's dropping it (the owner tells the two apart).
        closeAfter([this, id = *leftId] { Q_EMIT link.connectionClosed(id); });
    } else {
        Q_EMIT link.changedCPlayerDisconnect(*leftId);
    }
}

void GameClientDispatch::closeAfter(const std::function<void()> &signal)
{
    // The receiver may delete the link, or reset it and connect again.
    const QPointer<ConnectionAbstract> self(&link);
    const ConnectionAbstract::LinkMark before = link.mark();
    signal();
    // When the link is gone nothing is touched; otherwise closeAllSince is called with the earlier
    // mark.
    if (self)
        link.closeAllSince(before);
}
