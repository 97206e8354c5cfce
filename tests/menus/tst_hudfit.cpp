// The head-up display's texts at their widest: whatever name, colour,
// status, ping, score or play time the player panel and the boxes at the
// right edge show, no text is drawn over another or out of its panel, from
// the smallest window up. Measured as drawn: the advance and the glyphs'
// ink of each text in the font it was laid out with.

#include "HudSupport.h"
#include "TextRecorder.h"

#include "menus/EntryRects.h"
#include "menus/HudDisplays.h"
#include "menus/Overlay.h"
#include "menus/OverlayStyle.h"
#include "menus/PlayerPanel.h"
#include "model/GameConstants.h"
#include "model/GamePlayer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSet>
#include <QTest>

#include <climits>
#include <memory>

namespace {

using namespace hud;

// What a text covers as drawn: its advance box and its glyphs' ink, which
// may stand a pixel outside it.
QRect drawnBox(const Item &item)
{
    const QRectF ink = QFontMetricsF(item.font).boundingRect(item.text);
    return item.rect | ink.translated(item.baseline).toAlignedRect();
}

// "" when no two texts overlap and each lies in one of the panels; else
// what went wrong, for the message.
QString overlaps(const QList<Item> &items, const QList<QRect> &panels)
{
    QList<QRect> boxes;
    for (const Item &item : items)
        boxes.append(drawnBox(item));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QRect a = boxes.at(i);
        const auto describe = [](const Item &item, QRect box) {
            return QStringLiteral("\"%1\" (%2..%3, %4..%5, stretch %6)")
                .arg(item.text)
                .arg(box.left())
                .arg(box.right())
                .arg(box.top())
                .arg(box.bottom())
                .arg(item.font.stretch());
        };
        if (std::none_of(panels.begin(), panels.end(), [&](QRect p) { return p.contains(a); }))
            return describe(items.at(i), a) + " is outside its panel";
        for (qsizetype j = i + 1; j < items.size(); ++j) {
            const QRect b = boxes.at(j);
            if (a.intersects(b))
                return describe(items.at(i), a) + " over " + describe(items.at(j), b);
        }
    }
    return QString();
}

// Sixteen characters, as many as a name keeps, of the widest glyphs; with
// marks above and below.
const QStringList longestNames{
    QString(16, QLatin1Char('W')),
    QString(16, QLatin1Char('M')),
    QString(16, QChar(0x1E84)),                            // W with diaeresis
    QString::fromUtf8("W\u0303\u0323").repeated(5) + "W", // combining marks
};

enum Form { Lobby, JoinedLobby, SplitscreenLobby, TabPanel, Compact };

struct Combination
{
    int colour; // -1: the server chose it ("Auto")
    int status;
    int ping;
};

// Whether two texts of a row meet depends on neighbouring columns only: the
// name and the colour, the colour and the status, the status and the ping
// (which shares its room with the status), the ping and the kick mark. The
// colour and the ping never meet: the status column lies between them at a
// fixed place. So every status with every ping, the colour going round with
// them: every colour with every status, and every value of each column, in
// a seventh of the paints of all combinations.
QList<Combination> neighbourPairs(const QList<int> &pings)
{
    const int colours = playerColorCount + 1;
    QList<Combination> combinations;
    for (int status = GamePlayer::Connecting; status <= GamePlayer::Paused; ++status) {
        for (qsizetype k = 0; k < pings.size(); ++k)
            combinations.append({int((k + status) % colours) - 1, status, pings.at(k)});
    }
    return combinations;
}

} // namespace

class TestHudFit : public QObject
{
    Q_OBJECT

private slots:
    // The player panel in each of its forms with the score and time boxes
    // beside it. Every colour (and "Auto") in the own row's "< Colour >"
    // and in the others', every status word, pings up to the largest the
    // ping list carries, scores and play times up to the largest a server
    // sends, and every pair of values of neighbouring columns: each drawn
    // whole, none over another.
    void textsApart_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("form");
        for (const QSize size : {QSize(640, 480), QSize(1024, 768), QSize(1280, 1024),
                                 QSize(1920, 1200)}) {
            const QByteArray at =
                QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            QTest::newRow("lobby of the host, " + at) << size << int(Lobby);
            QTest::newRow("lobby of a joined player, " + at) << size << int(JoinedLobby);
            QTest::newRow("lobby of a splitscreen host, " + at) << size << int(SplitscreenLobby);
            QTest::newRow("Tab panel of the host, " + at) << size << int(TabPanel);
            QTest::newRow("compact panel, " + at) << size << int(Compact);
        }
    }
    void textsApart()
    {
        QFETCH(QSize, size);
        QFETCH(int, form);
        const OverlayStyle style = styleFor(size);
        const bool full = form != Compact;
        const bool splitscreen = form == SplitscreenLobby;
        const QList<int> pings{0, 9, 42, 99, 100, 999, 1000, 9999, INT_MAX, -1};
        const QList<int> scores{0, 125, 999999, INT_MAX, INT_MIN};
        constexpr qint64 hourMs = 3600 * 1000;
        const QList<QPair<qint64, QString>> times{
            {0, QString()},
            {hourMs, QString()},
            {24 * hourMs - 1000, QString()},
            {999999 * hourMs + 3599 * 1000, QString()},
            {0, QStringLiteral("99:59:59")},
            {0, QStringLiteral("999999:59:59")}};
        const HudDisplays displays(style);
        int paints = 0;
        QSet<QPair<int, int>> colourStatus;
        QSet<QPair<int, int>> statusPing;
        for (const Combination &combination : neighbourPairs(pings)) {
            const int colour = combination.colour;
            const int status = combination.status;
            const int ping = combination.ping;
            colourStatus.insert({colour, status});
            statusPing.insert({status, ping});
            std::vector<std::unique_ptr<GamePlayer>> players;
            const auto add = [&](int connId, int i, int playerStatus) {
                players.push_back(
                    std::make_unique<GamePlayer>(connId, longestNames.at(i % longestNames.size()),
                                                 std::max(colour, 0), colour < 0, playerStatus));
                players.back()->ping = ping;
            };
            // The own player chooses its colour while waiting in the lobby.
            const int own = form == Lobby || form == JoinedLobby || splitscreen
                                ? int(GamePlayer::Connected)
                                : status;
            add(1, 0, own);
            add(splitscreen ? 1 : 2, 1, splitscreen ? own : status);
            add(3, 2, GamePlayer::Spectating);
            add(4, 3, status);
            PlayerPanelView view;
            for (const auto &player : players)
                view.entries.append(player.get());
            view.rows = 4;
            view.ownId = 1;
            view.host = form != JoinedLobby;
            view.splitscreen = splitscreen;
            view.top = full && form != TabPanel ? GuiLobby : GuiGame;

            TextRecorder recorder(size);
            QPainter painter(&recorder);
            EntryRects rects;
            const PlayerPanel panel(style);
            panel.paint(painter, size, view, full, rects);
            const int scoreTop = 5;
            const int timeTop = int(22 * style.scale + 5 + scoreTop);
            const int score = scores.at(paints % scores.size());
            const auto &[time, finalText] = times.at(paints % times.size());
            displays.paintScore(painter, size, scoreTop, score);
            displays.paintTime(painter, size, timeTop, time, finalText);
            painter.end();
            ++paints;

            const RecordedTexts &texts = recorder.recorded;
            const bool kick = PlayerPanel::hasKickColumn(full, view.host, 4, splitscreen);
            const QList<QRect> panels{panel.panelRect(size, 4, full, kick),
                                      displays.boxRect(size, scoreTop),
                                      displays.boxRect(size, timeTop)};
            const QString fault = overlaps(texts.items, panels);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("colour %1, status %2, ping %3: %4")
                                                     .arg(colour)
                                                     .arg(status)
                                                     .arg(ping)
                                                     .arg(fault)));
            // Drawn whole, only narrower: words, numbers and times
            // (names alone are cut).
            QStringList whole{QString::number(ping), PlayerPanel::statusWord(status),
                              PlayerPanel::statusWord(GamePlayer::Spectating),
                              QString::number(score), HudDisplays::timeText(time, finalText)};
            if (full)
                whole << Overlay::colorName(colour);
            for (const QString &text : whole)
                QVERIFY2(texts.count(text) > 0, qPrintable(text + " is not drawn whole"));
        }
        // Every pair of neighbouring values was painted.
        QCOMPARE(colourStatus.size(), (playerColorCount + 1) * 6);
        QCOMPARE(statusPing.size(), 6 * int(pings.size()));
        QCOMPARE(paints, 6 * int(pings.size()));
    }

    // Condensed only as far as needed: what fits its column keeps the HUD's
    // font.
    void fittingTextsKeepTheirFont_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("640x480") << QSize(640, 480);
        QTest::newRow("1280x1024") << QSize(1280, 1024);
    }
    void fittingTextsKeepTheirFont()
    {
        QFETCH(QSize, size);
        const OverlayStyle style = styleFor(size);
        GamePlayer me(1, QStringLiteral("Ann"), 0, false, GamePlayer::Ready);
        me.ping = 7;
        PlayerPanelView view;
        view.entries = {&me};
        view.rows = 1;
        view.ownId = 1;
        TextRecorder recorder(size);
        QPainter painter(&recorder);
        EntryRects rects;
        PlayerPanel(style).paint(painter, size, view, true, rects);
        HudDisplays(style).paintScore(painter, size, 5, 42);
        painter.end();
        const QStringList texts{"Name:", "Color:", "Status:", "Ping:", "Ann",
                                "Red",   "Ready",  "7",       "Score:", "42"};
        QCOMPARE(recorder.recorded.texts(), texts);
        for (const Item &item : recorder.recorded.items) {
            QVERIFY2(item.font.stretch() == style.fontHud.stretch(), qPrintable(item.text));
            QVERIFY(qAbs(item.rect.width() - textWidth(style.fontHud, item.text)) <= 1);
        }
    }
};

QTEST_MAIN(TestHudFit)
#include "tst_hudfit.moc"
