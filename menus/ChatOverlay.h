#ifndef BRIKWERK_MENUS_CHATOVERLAY_H
#define BRIKWERK_MENUS_CHATOVERLAY_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <optional>

class OverlayStyle;
class QFontMetrics;
class QPainter;

// One line of the chat list as it is shown, and when it came (a reading of
// the game's monotonic clock in ms).
class GameChatMessage : public QObject
{
    Q_OBJECT

public:
    GameChatMessage(const QString &text, qint64 createdMs, QObject *parent = nullptr);

    QString getMessage() const { return message; }
    // Milliseconds since the line came.
    int getAge(qint64 nowMs) const;

private:
    QString message;
    qint64 created;
};

// The chat and notice lines over the lobby and the game, stacked upwards from
// three quarters of the height at the left edge, newest at the bottom. A
// line goes when it is older than 15 s (its owner calls expire() when
// msUntilExpiry() says, so that a still screen loses it on time too), or
// after the frame in which it reaches the player panel's height
// (dropReachedTop()); the Client empties the list when it leaves a game.
// Adding a line drops the expired ones too, and the list never holds more
// than maxLines, so a flood of lines cannot grow it.
class ChatList
{
public:
    static constexpr int lifetimeMs = 15000;
    static constexpr int maxLines = 200;

    // The lines get owner as their Qt parent (the widget), and are deleted here.
    explicit ChatList(QObject *owner = nullptr);
    ~ChatList();
    ChatList(const ChatList &) = delete;
    ChatList &operator=(const ChatList &) = delete;

    // The line shown for a chat message of the Client: -1, -3 and -4 are
    // notices, -2 an error, 0 and more the player of that slot, named
    // senderName (none: the slot is empty and the line is not shown). Other
    // negative ids show nothing.
    static std::optional<QString> lineText(int playerId, const QString &message,
                                           const std::optional<QString> &senderName);

    void add(const QString &line, qint64 nowMs);
    void clear();
    // Deletes the lines older than lifetimeMs.
    void expire(qint64 nowMs);
    // Milliseconds until the oldest line is older than lifetimeMs (0: it is
    // already); none for an empty list.
    std::optional<int> msUntilExpiry(qint64 nowMs) const;
    bool isEmpty() const { return chatMessages.isEmpty(); }
    // Newest first.
    const QList<GameChatMessage *> &lines() const { return chatMessages; }

    // Draws the lines, leaving out expired ones (they go with expire()), up
    // to the line that reaches the top limit, which it notes (the limit
    // depends on the size drawn at, so it is found here). Painting removes
    // nothing: a frame that paints its overlay more than once (to find what
    // changed, then on the screen) draws the same lines each time.
    // widePanel: the player panel in the middle has its kick column, and
    // the lines end 10 px left of it.
    void paint(QPainter &painter, QSize size, const OverlayStyle &style, bool widePanel,
               qint64 nowMs);
    // After the frame: deletes the line that reached the top limit in the
    // last paint, and every older one. It showed in that frame.
    void dropReachedTop();

private:
    void removeFrom(int index);

    QObject *owner;
    QList<GameChatMessage *> chatMessages;
    QPointer<GameChatMessage> reachedTop;
};

// What the chat input box shows.
struct ChatInputView
{
    // The local player who types, as the player list names it.
    QString name;
    // The line being typed, and the edit record's selection anchor and cursor in it.
    QString text;
    int anchor = 0;
    int cursor = 0;
    int blinkCounter = 0;
};

// The box at the bottom centre in which a chat line is typed: "[name] "
// and the text, wrapped at any character, with the selection and the
// blinking cursor of the edit record. The wrap positions are measured once
// after each change and kept in the caller's cache (1-based line starts, the
// last entry the length + 1; empty means measure again).
class ChatInput
{
public:
    explicit ChatInput(const OverlayStyle &style);

    void paint(QPainter &painter, QSize size, const ChatInputView &view,
               QList<int> &lineStarts) const;

    // The line starts of text wrapped at wrapWidth as the box wraps it: as
    // many characters on a line as fit, trailing spaces counted.
    static QList<int> measureLineStarts(const QString &text, const QFontMetrics &metrics,
                                        int wrapWidth);
    // Width of text with its trailing spaces.
    static int spacedWidth(const QFontMetrics &metrics, const QString &text);

private:
    // One line of the box: its text, the part of the selection on it and the
    // cursor when it stands on it (a cursor at a break belongs to the upper line).
    void drawChatLine(QPainter &painter, QSize size, const QFontMetrics &metrics, int top,
                      const QString &line, int prefixLength, int lineStart,
                      const ChatInputView &view) const;

    const OverlayStyle &style;
};

#endif
