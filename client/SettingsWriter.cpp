/*
 * Queues settings values under a mutex and writes them to one file from a worker thread. It merges
 * queued keys, reports failures per group, and flush or the destructor waits for the queue to
 * drain.
 */
#include "client/SettingsWriter.h"

// worker is declared last, so the thread starts only after the mutex, condition variables and
// queues are built.
SettingsWriter::SettingsWriter(const QString &path, OwnFileCheck isOwn, QObject *parent)
    : QObject(parent), path(path), isOwn(std::move(isOwn)), worker([this] { run(); })
{}

SettingsWriter::~SettingsWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    // run() drains everything still pending before it sees stopping and returns.
    wake.notify_one();
    // The worker writes what is still queued before it ends.
    worker.join();
}

void SettingsWriter::write(int group, const SettingsValues &values)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A later value for the same key replaces the queued one; each group is listed once per
        // write.
        for (const auto &[key, value] : values)
            pending.insert(key, value);
        if (!pendingGroups.contains(group))
            pendingGroups.append(group);
    }
    wake.notify_one();
}

void SettingsWriter::flush()
{
    std::unique_lock<std::mutex> lock(mutex);
    // pending alone is not enough, because run() clears it before writing; busy covers the write
    // under way.
    done.wait(lock, [this] { return pending.isEmpty() && !busy; });
}

void SettingsWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !pending.isEmpty(); });
        if (pending.isEmpty())
            return; // stopping, and all written
        SettingsValues values;
        values.reserve(pending.size());
        for (auto it = pending.cbegin(); it != pending.cend(); ++it)
            values.append({it.key(), it.value()});
        const QList<int> groups = std::exchange(pendingGroups, {});
        pending.clear();
        busy = true;
        // The disk write runs unlocked, so write() never blocks on it.
        lock.unlock();
        const bool written = writeSettings(path, values, isOwn);
        if (!written) {
            // Queued to the owner's thread; dropped if the owner is gone by then.
            for (const int group : groups)
                QMetaObject::invokeMethod(this, [this, group] { Q_EMIT failed(group); },
                                          Qt::QueuedConnection);
        }
        // busy is cleared under the lock and every flush waiter is woken.
        lock.lock();
        busy = false;
        done.notify_all();
    }
}
