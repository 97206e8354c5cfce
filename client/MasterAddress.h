#ifndef BRIKWERK_CLIENT_MASTERADDRESS_H
#define BRIKWERK_CLIENT_MASTERADDRESS_H

#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QObject>

#include <functional>

// The master server's address from the text of "masterserver.ini": an
// address is taken as it is, a host name is looked up in the background so
// that the program starts without waiting for the name service. Work that
// needs the answer waits for it with whenKnown().
class MasterAddress : public QObject
{
    Q_OBJECT

public:
    explicit MasterAddress(QObject *parent = nullptr);
    ~MasterAddress() override;

    // Starts over with a new text (empty: no master server).
    void resolve(const QString &text);

    bool isKnown() const { return lookupId < 0; }
    // Null while unknown, when none is configured and when the name did not resolve.
    QHostAddress address() const { return value; }

    // Runs action now when the address is known, else once the lookup ends.
    void whenKnown(std::function<void()> action);

private:
    void lookedUp(const QHostInfo &info);

    QHostAddress value;
    int lookupId = -1;
    QList<std::function<void()>> waiting;
};

#endif
