/*
 * Attaches one QSignalSpy per signal at construction, so only emissions after the log is built are
 * seen. emitted() then lists them grouped by signal in metaobject order, so the order between
 * different signals is not kept.
 */
#ifndef BRIKWERK_TESTS_MENUS_SIGNALLOG_H
#define BRIKWERK_TESTS_MENUS_SIGNALLOG_H

#include <QMetaMethod>
#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <vector>

// Records every signal that an object's own class declares, as
// "name(arg, arg)" in the order of the class's signals.
class SignalLog
{
public:
    explicit SignalLog(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        // Starting at QObject's method count skips QObject's own signals, though signals of
        // intermediate base classes are still included.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                spies.push_back({QString::fromLatin1(method.name()),
                                 std::make_unique<QSignalSpy>(object, method)});
        }
    }

    QStringList emitted() const
    {
        QStringList result;
        for (const auto &spy : spies) {
            for (const QList<QVariant> &call : *spy.second) {
                QStringList args;
                for (const QVariant &arg : call)
                    args << arg.toString();
                // Arguments are joined with a bare comma, e.g. "moved(3,4)". They are converted
                // with QVariant::toString, so types without a string conversion show as empty.
                result << spy.first + QLatin1Char('(') + args.join(QLatin1Char(',')) +
                              QLatin1Char(')');
            }
        }
        return result;
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
};

#endif
