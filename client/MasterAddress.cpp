/*
 * Holds the master server's address and runs queued actions once a background name lookup ends.
 */
#include "client/MasterAddress.h"

MasterAddress::MasterAddress(QObject *parent) : QObject(parent) {}

MasterAddress::~MasterAddress()
{
    if (lookupId >= 0)
        QHostInfo::abortHostLookup(lookupId);
}

void MasterAddress::resolve(const QString &text)
{
    if (lookupId >= 0)
        QHostInfo::abortHostLookup(lookupId);
    lookupId = -1;
    value = QHostAddress(text);
    // An address, or an empty text, is known at once: a default QHostInfo carries lookupId -1, so
    // lookedUp skips to running the waiting actions.
    if (!value.isNull() || text.isEmpty()) {
        lookedUp(QHostInfo());
        return;
    }
    lookupId = QHostInfo::lookupHost(text, this, &MasterAddress::lookedUp);
}

void MasterAddress::lookedUp(const QHostInfo &info)
{
    if (info.lookupId() >= 0) {
        if (info.lookupId() != lookupId)
            return; // an answer to a text given up since
        lookupId = -1;
        value = QHostAddress();
        if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
            value = info.addresses().first();
    }
    // The queue is swapped out first, so an action that calls whenKnown again runs at once instead
    // of changing the list being walked.
    const QList<std::function<void()>> actions = std::exchange(waiting, {});
    for (const auto &action : actions)
        action();
}

void MasterAddress::whenKnown(std::function<void()> action)
{
    if (isKnown())
        action();
    else
        waiting.append(std::move(action));
}
