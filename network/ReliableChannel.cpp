/*
 * Applies the per-peer delivery rules. outgoing numbers and keeps numbered messages in a bounded
 * list, receive judges an incoming number against the receive counter, and resendAfter picks the
 * kept messages a peer lost. store, expire and takeAnswer run the one repeated message on a
 * repeating timer.
 */
#include "network/ReliableChannel.h"

ReliableChannel::ReliableChannel(QObject *owner) : resendTimer(owner)
{
    // The timer repeats until expire or takeAnswer stops it.
    resendTimer.setSingleShot(false);
}

ConnectionMessage ReliableChannel::outgoing(bool numbered, const QString &type,
                                            const QString &content)
{
    if (!numbered)
        return ConnectionMessage(type, content, -1);
    const ConnectionMessage message(type, content, incSendSequence());
    addSentMessage(message);
    return message;
}

void ReliableChannel::addSentMessage(const ConnectionMessage &message)
{
    // A loop rather than a single removal, so the list is trimmed even if it grew past the limit
    // through getSentMessages.
    while (sentMessages.size() >= maxSentMessages)
        sentMessages.removeFirst();
    sentMessages.append(message);
}

ReliableChannel::Arrival ReliableChannel::receive(int number)
{
    // This is widened to 64 bits so the counter plus one cannot overflow at INT_MAX. With the
    // counter at 5, number 6 is accepted, 4 is a duplicate, 8 is a gap and 26 (20 ahead) is too
    // far.
    const qint64 expected = qint64(receiveSequence) + 1;
    if (number == expected) {
        ++receiveSequence;
        return Arrival::Accepted;
    }
    if (number < expected)
        return Arrival::Duplicate;
    // A gap the peer can still fill: it is asked for everything after the
    // last message counted, this one included.
    return number - expected >= maxSentMessages ? Arrival::TooFarAhead : Arrival::Gap;
}

ReliableChannel::Resend ReliableChannel::resendAfter(int number) const
{
    Resend resend;
    // With sendSequence 10 and a request after 7, three messages are missing: the last three kept,
    // numbered 8, 9 and 10 when kept consecutively.
    const qint64 missing = qint64(sendSequence) - number;
    if (missing <= 0)
        return resend;
    if (missing > maxSentMessages || missing > sentMessages.size()) {
        resend.packetLoss = true;
        return resend;
    }
    resend.messages = sentMessages.mid(sentMessages.size() - missing);
    return resend;
}

void ReliableChannel::store(const ConnectionMessage &message, int interval)
{
    lastMessage = message;
    resendTimer.start(interval);
}

ReliableChannel::Expiry ReliableChannel::expire()
{
    if (Tags::fromText(lastMessage.getType()) == MessageTag::Undefined) {
        resendTimer.stop();
        return Expiry::Idle;
    }
    // The count runs 0 to 6 across six retransmits, so the seventh expiry gives up. The timer is
    // left running for the link to deal with.
    if (resendCount > maxResends)
        return Expiry::GiveUp;
    ++resendCount;
    return Expiry::Retransmit;
}

void ReliableChannel::awaitAnswer(MessageTag request)
{
    // Kept without duplicates, so one answer clears the request.
    if (!awaited.contains(request))
        awaited.append(request);
}

bool ReliableChannel::takeAnswer(MessageTag request)
{
    if (!awaited.removeOne(request))
        return false;
    // Another request may have become the stored one meanwhile: it keeps
    // being repeated until its own answer comes.
    if (Tags::fromText(lastMessage.getType()) == request)
        resendTimer.stop();
    return true;
}
