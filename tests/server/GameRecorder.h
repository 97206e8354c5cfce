/*
 * Collects every game message that a test client's TCP and UDP links signal into one list in
 * arrival order, each as a link name, a tag, flattened integers and optional text. The constructor
 * hooks both links, and each signal's lambda flattens its arguments and appends them through
 * add(), stamped from one static clock. Tests then filter with of() or count(), or wait in
 * waitFor() until a matching event is present; clear() drops everything recorded so far.
 */
#pragma once

// Records the game messages that a test client's two links report, with the
// time of arrival, reading the objects that the signals hand over.

#include "ServerTestSupport.h"

#include "model/GameBlock.h"
#include "model/GameMovement.h"

#include <QElapsedTimer>

struct GameEvent
{
    QString link; // "tcp" or "udp"
    QString tag;  // the message tag
    QList<int> values;
    QString text;
    qint64 at; // ms on a clock that all recorders share
};

class GameRecorder : public QObject
{
public:
    // Hooking happens here, so messages that arrive before the recorder exists are never recorded.
    explicit GameRecorder(server_test::TestClient &client)
    {
        hook(&client.tcp, QStringLiteral("tcp"));
        hook(&client.udp, QStringLiteral("udp"));
    }

    QList<GameEvent> of(const QString &link, const QString &tag) const
    {
        QList<GameEvent> result;
        for (const GameEvent &event : events) {
            if (event.link == link && event.tag == tag)
                result.append(event);
        }
        return result;
    }

    // The predicate scans all events, including those recorded before the call, so a test waiting
    // for a new message must clear() first. An empty accept matches any event of that link and
    // tag.
    bool waitFor(const QString &link, const QString &tag,
                 const std::function<bool(const GameEvent &)> &accept = {}, int timeoutMs = 5000)
    {
        return server_test::waitFor(
            [&] {
                for (const GameEvent &event : events) {
                    if (event.link == link && event.tag == tag && (!accept || accept(event)))
                        return true;
                }
                return false;
            },
            timeoutMs);
    }

    int count(const QString &link, const QString &tag) const { return int(of(link, tag).size()); }
    void clear() { events.clear(); }

    QList<GameEvent> events;

    // The shared clock of GameEvent::at.
    static qint64 now()
    {
        // The clock is a function-local static shared by every recorder and started on the first
        // call, so the at values of different clients can be compared.
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    }

private:
    void add(const QString &link, const QString &tag, const QList<int> &values,
             const QString &text = QString())
    {
        events.append({link, tag, values, text, now()});
    }

    // Four values per movement, in the order id, x, y, rotation; two movements give eight values.
    static QList<int> movementValues(const QList<GameMovement *> &movements)
    {
        QList<int> values;
        for (const GameMovement *m : movements)
            values << m->getBlockId() << m->getX() << m->getY() << m->getRotation();
        return values;
    }

    void hook(ConnectionInterface *link, const QString &name)
    {
        // The recorder is the context object, so these connections end when it is destroyed; the
        // lambdas keep their own copy of name.
        connect(link, &ConnectionInterface::changedCGameStart, this,
                [=](int clientId, int fieldsizeX, int countDown) {
                    add(name, QStringLiteral("SSRT"), {clientId, fieldsizeX, countDown});
                });
        connect(link, &ConnectionInterface::changedCGameRestart, this,
                [=](int clientId) { add(name, QStringLiteral("SRST"), {clientId}); });
        connect(link, &ConnectionInterface::changedCGameState, this,
                [=](int fieldsizeX, bool paused, int score, QString playtime, QByteArray field,
                    QList<GameBlock *> blocks) {
                    // The values are fieldsizeX, paused as 0 or 1 and score, then id, x and y for
                    // each block; the text is the play time, a space and the field bytes read as
                    // Latin-1.
                    QList<int> values{fieldsizeX, paused ? 1 : 0, score};
                    for (const GameBlock *b : blocks)
                        values << b->id << b->x << b->y;
                    add(name, QStringLiteral("SCST"), values,
                        playtime + QLatin1Char(' ') + QString::fromLatin1(field));
                });
        connect(link, &ConnectionInterface::changedCNewBlock, this,
                [=](int id, int color, int kind, int x, int y, int rotation) {
                    add(name, QStringLiteral("SBLC"), {id, color, kind, x, y, rotation});
                });
        connect(link, &ConnectionInterface::changedCMoveBlocks, this,
                [=](QList<GameMovement *> movements, QList<int> active) {
                    // The active list follows the movement values, so a reader finds it after four
                    // values per movement.
                    const QList<int> values = movementValues(movements) + active;
                    add(name, QStringLiteral("SMVE"), values);
                });
        connect(link, &ConnectionInterface::changedCMergeBlocks, this,
                [=](QList<GameMovement *> movements) {
                    const QList<int> values = movementValues(movements);
                    add(name, QStringLiteral("SMRG"), values);
                });
        connect(link, &ConnectionInterface::changedCPause, this, [=](int clientId, int countDown) {
            add(name, QStringLiteral("SPSE"), {clientId, countDown});
        });
        connect(link, &ConnectionInterface::changedCGameOver, this,
                [=](int score, int lines, QString playtime) {
                    add(name, QStringLiteral("SSTP"), {score, lines}, playtime);
                });
    }
};
