#ifndef BRIKWERK_GUI_TERMINATIONSIGNALS_H
#define BRIKWERK_GUI_TERMINATIONSIGNALS_H

#include <QObject>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP as a Qt signal in the GUI thread, so the
// program can give the display mode back and quit in order. The first of
// them gives all three their default action back: a second one, of any of
// the three, ends the process at once.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier *notifier = nullptr;
};

#endif
