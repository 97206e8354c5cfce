#pragma once

// How long the scheduler kept threads waiting for a processor while they
// could run, as the kernel counts it (the second figure of
// /proc/PID/task/TID/schedstat), summed over the threads named and sampled
// every few milliseconds by a thread of its own, on GameRecorder's clock. A
// gap in what a test receives that the waits fill was the machine's, not the
// program's: a loaded machine lets a process wait hundreds of milliseconds.

#include "GameRecorder.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

class SchedulerWaits
{
public:
    // The main thread of process `pid`, and the calling thread.
    static QString threadOf(qint64 pid)
    {
        return QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid);
    }
    static QString callingThread()
    {
        return QStringLiteral("/proc/self/task/%1/schedstat").arg(long(syscall(SYS_gettid)));
    }

    explicit SchedulerWaits(const QStringList &files) : files(files) {}
    ~SchedulerWaits() { stop(); }

    // Whether the kernel tells: every file can be read.
    bool isAvailable() const
    {
        for (const QString &name : files) {
            if (read(name) < 0)
                return false;
        }
        return !files.isEmpty();
    }

    void start()
    {
        running = true;
        worker = std::thread([this] {
            while (running) {
                // Unknown (-1) as soon as one file cannot be read.
                qint64 total = 0;
                for (const QString &name : files) {
                    const qint64 waited = read(name);
                    total = total < 0 || waited < 0 ? -1 : total + waited;
                }
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    samples.append({GameRecorder::now(), total});
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(sampleMs));
            }
        });
    }

    void stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
    }

    // Milliseconds waited from the last sample at or before `from` to the
    // first at or after `to` (a little more than between the two moments:
    // a gap is rather excused than blamed); 0 without samples around them
    // or where a file could not be read: nothing unknown is excused.
    qint64 waitedMs(qint64 from, qint64 to) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        qint64 first = -1;
        qint64 last = -1;
        bool lastTaken = false;
        for (const auto &[at, waited] : samples) {
            if (at <= from)
                first = waited;
            if (at >= to && !lastTaken) {
                last = waited;
                lastTaken = true;
            }
        }
        return first >= 0 && last >= first ? (last - first) / 1000000 : 0;
    }

private:
    static constexpr int sampleMs = 5;

    // Nanoseconds waited so far; -1 when the file cannot be read.
    static qint64 read(const QString &name)
    {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        bool ok = false;
        const qint64 waited = file.readAll().split(' ').value(1).toLongLong(&ok);
        return ok ? waited : -1;
    }

    QStringList files;
    std::atomic<bool> running{false};
    std::thread worker;
    mutable std::mutex mutex;
    QList<QPair<qint64, qint64>> samples; // (GameRecorder's clock, ns waited)
};
