#ifndef BRIKWERK_CLIENT_SETTINGSWRITER_H
#define BRIKWERK_CLIENT_SETTINGSWRITER_H

#include "client/ClientSettings.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <mutex>
#include <thread>

// Writes a settings file in a thread of its own, so that a change (a colour
// key in the lobby, say) never waits on the disk. Writes queued while one is
// under way go together in the next, the last value of a key winning; each
// write reports a failure back to the owner's thread. flush() waits until all
// is on disk; the destructor flushes too, so nothing queued is lost when the
// program ends.
class SettingsWriter : public QObject
{
    Q_OBJECT

public:
    // isOwn: whose files the writes follow links to and make (see
    // writeSettings).
    explicit SettingsWriter(const QString &path, OwnFileCheck isOwn = {},
                            QObject *parent = nullptr);
    ~SettingsWriter() override;
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    // Queues the values; group names who asked, for the report of a failure.
    void write(int group, const SettingsValues &values);
    // Returns when everything queued so far has been written (or failed).
    void flush();

Q_SIGNALS:
    // A write of these values failed (emitted in the owner's thread, once
    // per group of each failed write).
    void failed(int group);

private:
    void run();

    const QString path;
    const OwnFileCheck isOwn;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    QHash<QString, QVariant> pending;
    QList<int> pendingGroups;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};

#endif
