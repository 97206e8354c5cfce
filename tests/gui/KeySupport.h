#ifndef BRIKWERK_TESTS_GUI_KEYSUPPORT_H
#define BRIKWERK_TESTS_GUI_KEYSUPPORT_H

#include <QCoreApplication>
#include <QKeyEvent>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>

// Key sequences for tables: each entry a key with its modifiers and text,
// pressed and released (or only one of the two), possibly auto-repeated.
struct Key
{
    enum Action
    {
        Click,   // press and release
        Press,   // press only: the key stays held
        Release, // release only
    };

    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool autoRepeat = false;
    Action action = Click;
};
using Keys = QList<Key>;
Q_DECLARE_METATYPE(Keys)

namespace KeySupport {

// The text a key gives on a keyboard, as far as the tables need it.
inline QString keyText(int k, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        if (k >= Qt::Key_A && k <= Qt::Key_Z)
            return QString(QChar(k - Qt::Key_A + 1));
        return QString();
    }
    switch (k) {
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Space:
        return QStringLiteral(" ");
    default:
        break;
    }
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        const QChar c(k);
        return QString(modifiers & Qt::ShiftModifier ? c : c.toLower());
    }
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return QString(QChar(k));
    return QString();
}

inline Keys key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {{k, modifiers, keyText(k, modifiers), false, Key::Click}};
}

inline Keys shift(int k)
{
    return key(k, Qt::ShiftModifier);
}

inline Keys ctrl(int k)
{
    return key(k, Qt::ControlModifier);
}

// Pressed and not released.
inline Keys press(int k)
{
    Keys keys = key(k);
    keys.first().action = Key::Press;
    return keys;
}

inline Keys release(int k)
{
    Keys keys = key(k);
    keys.first().action = Key::Release;
    return keys;
}

// An auto-repeated press, as a held key gives.
inline Keys held(int k)
{
    Keys keys = key(k);
    keys.first().autoRepeat = true;
    keys.first().action = Key::Press;
    return keys;
}

// Each character of a text as one key; one beyond U+FFFF (a pair of UTF-16
// units) comes as the text of one key, as a keyboard or an input method
// gives it.
inline Keys typed(const QString &text)
{
    Keys keys;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            keys.append({Qt::Key_unknown, Qt::NoModifier, text.mid(i++, 2), false, Key::Click});
            continue;
        }
        keys.append({c.toUpper().unicode(), Qt::NoModifier, QString(c), false, Key::Click});
    }
    return keys;
}

inline Keys times(int n, const Keys &keys)
{
    Keys all;
    for (int i = 0; i < n; ++i)
        all += keys;
    return all;
}

// Sends the keys to a widget as the application delivers key events.
inline void send(QWidget *widget, const Keys &keys)
{
    for (const Key &k : keys) {
        if (k.action != Key::Release) {
            QKeyEvent event(QEvent::KeyPress, k.key, k.modifiers, k.text, k.autoRepeat);
            QCoreApplication::sendEvent(widget, &event);
        }
        if (k.action != Key::Press) {
            QKeyEvent event(QEvent::KeyRelease, k.key, k.modifiers, k.text, k.autoRepeat);
            QCoreApplication::sendEvent(widget, &event);
        }
    }
}

} // namespace KeySupport

#endif
