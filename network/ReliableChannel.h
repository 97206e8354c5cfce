#pragma once

#include "network/ConnectionMessage.h"

#include <QList>
#include <QTimer>

// What makes the messages to and from one peer arrive: the numbering of the
// numbered ones, the last numbered messages sent (served again on a resend
// request), the one stored message that is repeated until its answer comes,
// and the requests still waiting for their answers. Plain rules over
// counters and lists; the link acts on the verdicts.
//
// Each direction has its own counter. A numbered message sent to the peer
// takes the next send number; a numbered message from the peer is accepted
// only as the next receive number. One shared counter would let two numbered
// messages that cross on the wire both be dropped as already counted.
class ReliableChannel
{
public:
    // Numbered messages kept for resending, and so the furthest a resend
    // request or a gap may reach back.
    static constexpr int maxSentMessages = 20;
    // Repeats of stored messages over the life of the peer: a peer that
    // leaves the seventh expiry unanswered is given up.
    static constexpr int maxResends = 5;

    // The resend timer is a child of owner: it follows the peer to its thread.
    explicit ReliableChannel(QObject *owner);

    // --- sending ---
    // The message as it goes out: a numbered one takes the next send number
    // and is kept (the oldest beyond twenty goes), an unnumbered one has -1.
    ConnectionMessage outgoing(bool numbered, const QString &type, const QString &content);
    int getSendSequence() const { return sendSequence; }
    int incSendSequence() { return ++sendSequence; }
    // Numbered messages last sent, oldest first, at most twenty.
    QList<ConnectionMessage> &getSentMessages() { return sentMessages; }
    const QList<ConnectionMessage> &sentList() const { return sentMessages; }
    void addSentMessage(const ConnectionMessage &message);

    // --- receiving ---
    enum class Arrival
    {
        Accepted,    // the next number: counted, to be acted on
        Duplicate,   // counted before: dropped without a word
        Gap,         // a few ahead: dropped, and the peer asked for what is missing
        TooFarAhead, // beyond what a resend can fill: dropped, reported as packet loss
    };
    Arrival receive(int number);
    int getReceiveSequence() const { return receiveSequence; }
    void incReceiveSequence() { ++receiveSequence; }

    // A resend request for everything after `number` (the requester's
    // receive counter): the messages to send again, oldest first, with the
    // numbers they first went out with; packet loss when they are no longer
    // kept.
    struct Resend
    {
        bool packetLoss = false;
        QList<ConnectionMessage> messages;
    };
    Resend resendAfter(int number) const;

    // --- the stored message ---
    // Makes the message the stored one and starts repeating it every interval.
    void store(const ConnectionMessage &message, int interval);
    ConnectionMessage getLastMessage() const { return lastMessage; }
    void setLastMessage(const ConnectionMessage &message) { lastMessage = message; }
    QTimer *getResendTimer() { return &resendTimer; }
    int getResendCount() const { return resendCount; }
    void incResendCount() { ++resendCount; }

    // What an expiry of the resend timer asks for. The count belongs to the
    // peer and is never reset: six repeats in all, shared by every message
    // that it stores.
    enum class Expiry
    {
        Idle,       // nothing stored: the timer stops
        Retransmit, // repeat the stored message (counted)
        GiveUp,     // the repeats are used up
    };
    Expiry expire();

    // --- requests and their answers ---
    // A request went out (stored or once): its one answer is awaited.
    void awaitAnswer(MessageTag request);
    // An answer to the request came: true when the request was waiting, and
    // then it waits no more and, if it is the stored message, is no longer
    // repeated. False for an answer that nothing waits for: one to a request
    // answered already (the peer answered a repeat that crossed the first
    // answer, or sends unasked) or never made. A new request waits anew.
    bool takeAnswer(MessageTag request);

private:
    int sendSequence = 0;
    int receiveSequence = 0;
    QList<ConnectionMessage> sentMessages;
    ConnectionMessage lastMessage;
    int resendCount = 0;
    QTimer resendTimer;
    QList<MessageTag> awaited;
};
