// The menus as the game's window shows them, grabbed from a real GL window
// under Xvfb and compared with reference pictures made on this stack: the
// main menu, the highscore table (also over a lobby), the intro with the
// name, the in-game menu over the running game's room and field, the host
// form (also with the longest values), the join form and the password
// prompt with theirs, the server browser and the options.

#include "scene/PictureCompare.h"

#include "client/Client.h"
#include "client/Highscore.h"
#include "gui/GLWidget.h"
#include "gui/GuiFakes.h"
#include "gui/WidgetMenus.h"
#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GamePlayer.h"
#include "network/ServerData.h"
#include "support/CellBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QOpenGLContext>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

std::unique_ptr<GLWidget> makeWidget(GuiSettings settings = GuiSettings())
{
    settings.showIntro = false;
    settings.quality = 1;
    settings.showPreview = 0;
    GLWidget::Services services;
    services.soundSinks = fakeSoundSinks();
    services.animate = false;
    auto widget = std::make_unique<GLWidget>(nullptr, settings, 640, 480, services);
    widget->resize(640, 480);
    return widget;
}

QImage shownFrame(GLWidget &widget)
{
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return QImage();
    return widget.grabFramebuffer();
}

// What the GUI takes from a settings.ini in the working directory that
// holds these values.
GuiSettings fromSettingsFile(const QList<QPair<QString, QVariant>> &values)
{
    {
        QSettings file(QStringLiteral("settings.ini"), QSettings::IniFormat);
        file.clear();
        for (const auto &[key, value] : values)
            file.setValue(key, value);
    }
    // Read as the game reads it: the Client's settings, handed to the GUI.
    const Client client;
    return GuiSettings::from(client);
}

void expectPicture(const QImage &picture, const QString &name, const QList<QRect> &exact = {})
{
    const PictureCompare::Result result =
        PictureCompare::compare(picture, QStringLiteral(BRIKWERK_MENU_REFERENCES), name, exact);
    QVERIFY2(result.matches, qPrintable(result.message));
}

// The rows of these form entries as the frame registered them, across the
// whole picture and with the 2 pixels that the text cursor's cap reaches
// above and below: compared pixel for pixel, as a value drawn a few spaces
// too far left or right changes only some hundred pixels of the picture.
QList<QRect> rowsOf(const GLWidget &widget, const QList<int> &entries)
{
    QList<QRect> rows;
    for (const int entry : entries) {
        const QRect row = widget.entryRects.rectOf(entry);
        if (row.isValid())
            rows.append(QRect(0, row.top() - 2, widget.width(), row.height() + 4));
    }
    return rows;
}

} // namespace

class TestMenuPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QOpenGLContext probe;
        QVERIFY2(probe.create(), "no OpenGL here: run the GUI tests under Xvfb (xcb platform)");
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
    }

    void mainMenu()
    {
        auto widget = makeWidget();
        expectPicture(shownFrame(*widget), QStringLiteral("main-menu"));
        // The screen registered its seven entries on that frame.
        QCOMPARE(widget->entryRects.size(), 7);
    }

    void highscoreTable()
    {
        QFile file(QStringLiteral("highscore.dat"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("2026-03-14T21:26:05 500 5 00:01:40 1 Ada Brikwerk Beta 0.92 "
                   "8f43254e4d7de7e2d9a4c3653ec6ab09d258d97e\r\n"
                   "2026-03-15T08:00:00 700 7 00:02:00 1 Bram Brikwerk Beta 0.92 "
                   "4595ed64e24f80d63aa5e24f3eb5477fcd8ab2b5\r\n");
        file.close();
        auto widget = makeWidget();
        widget->menus->screens.mainMenu.activate(3, false);
        widget->currentEntry = 2;
        expectPicture(shownFrame(*widget), QStringLiteral("highscore"));
    }

    // Opened from the in-game menu over a host's lobby: the table hides the
    // player panel behind it, and long scores stay whole in their column.
    void highscoreOverALobby()
    {
        QFile file(QStringLiteral("highscore.dat"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QDateTime when(QDate(2026, 3, 15), QTime(8, 0));
        const QStringList names{"Ann", "Cid", "Dan", "Eve"};
        file.write(Highscore::line(when, 2147483647, 48, "01:12:00", names).toUtf8() +
                   Highscore::line(when, 1421988, 312, "00:41:07", names).toUtf8() +
                   Highscore::line(when, 98765, 91, "00:09:30", names).toUtf8());
        file.close();
        auto widget = makeWidget();
        GLWidget &w = *widget;
        w.resetGui(true, 4, false, true, false, 1);
        w.setBaseState(GuiLobby, QStringLiteral("Press 'r' when you are ready."));
        w.updatePlayerlist(
            {1, 2, 2, 3}, names, {0, 1, 2, 3},
            {GamePlayer::Connected, GamePlayer::Ready, GamePlayer::Ready, GamePlayer::Connected});
        w.pushGuiState(GuiGameMenu, true);
        w.menus->screens.gameMenu.activate(3, false);
        w.blinkTimer.stop();
        w.blinkCounter = 0;
        expectPicture(shownFrame(w), QStringLiteral("highscore-over-a-lobby"));
    }

    void introWithTheName()
    {
        auto widget = makeWidget();
        widget->setBaseState(GuiIntro, QString());
        // The window's size decides where the letters start; show it first.
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        for (int tick = 0; tick < 381; ++tick)
            widget->playVideo();
        QCOMPARE(widget->introFrame, 380);
        expectPicture(widget->grabFramebuffer(), QStringLiteral("intro"));
    }

    // The in-game menu darkens the room and the field of a running game. Only
    // the middle is compared: the head-up display's panels go to the edges.
    void gameMenuOverTheRoom()
    {
        auto widget = makeWidget();
        GLWidget &w = *widget;
        w.resetGui(true, 1, false, true, false, 0);
        w.setFieldsizeX(12);
        auto *ground = new GameBlock(0, 0, 0, 12);
        for (int column = 0; column < 12; ++column)
            ground->boxes.append(support::cellBox(column % 6, column, 0, 12));
        w.processNewBlock(ground);
        w.setBaseState(GuiGame, QString());
        w.pushGuiState(GuiGameMenu, true);
        const QImage frame = shownFrame(w);
        expectPicture(frame.copy(200, 150, 240, 320), QStringLiteral("game-menu-over-the-room"));
    }

    // The host form while its name is edited: the other entries greyed out,
    // the last two letters selected, the cursor before them.
    void hostFormEditing()
    {
        auto widget = makeWidget();
        GLWidget &w = *widget;
        w.formServerName = QStringLiteral("Brikwerk");
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.menus->screens.multiplayerMenu.activate(0, false);
        w.menus->screens.hostForm.activate(0, false);
        w.edit.cursor = 6;
        w.blinkTimer.stop();
        w.blinkCounter = 0;
        expectPicture(shownFrame(w), QStringLiteral("host-form"));
    }

    // The forms with long values from settings.ini (the name and the address
    // whole and longer than their fields take when typed, the password cut
    // to what the prompt takes, in wide letters) and with the join address
    // typed, each value right of its label, elided, or cut at its column
    // while it is edited: the rows of the values are compared pixel for
    // pixel with the reference, the rest of the picture as usual.
    void hostFormLongestValues()
    {
        const GuiSettings settings = fromSettingsFile({
            {"Server/General/Name", QString(40, QLatin1Char('M'))},
            {"Server/General/UsePassword", true},
            {"Server/General/Password", QString(28, QLatin1Char('x'))},
            {"Server/General/Port", 65535},
        });
        QCOMPARE(settings.serverName.size(), 40);
        QCOMPARE(settings.password.size(), 12);
        auto widget = makeWidget(settings);
        GLWidget &w = *widget;
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.menus->screens.multiplayerMenu.activate(0, false);
        const QImage frame = shownFrame(w);
        const QList<QRect> rows = rowsOf(w, {0, 1, 2, 3, 4, 5});
        QCOMPARE(rows.size(), 6);
        expectPicture(frame, QStringLiteral("host-form-longest-values"), rows);
    }

    void joinFormLongestAddress()
    {
        const GuiSettings settings =
            fromSettingsFile({{"Cache/General/IP", QString(40, QLatin1Char('m'))}});
        QCOMPARE(settings.lastIp.size(), 40);
        auto widget = makeWidget(settings);
        GLWidget &w = *widget;
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.menus->screens.multiplayerMenu.activate(2, false);
        const QImage frame = shownFrame(w);
        const QList<QRect> rows = rowsOf(w, {0});
        QCOMPARE(rows.size(), 1);
        expectPicture(frame, QStringLiteral("join-form-longest-address"), rows);
    }

    void joinFormAddressTyped()
    {
        auto widget = makeWidget();
        GLWidget &w = *widget;
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.menus->screens.multiplayerMenu.activate(2, false);
        w.menus->screens.joinForm.activate(0, false);
        QTest::keyClicks(&w, QStringLiteral("mmmm.mmmmmmmmmmm.mmmm"));
        QCOMPARE(w.joinAddress, QStringLiteral("mmmm.mmmmmmmmmmm.mmmm"));
        w.blinkTimer.stop();
        w.blinkCounter = 0;
        const QImage frame = shownFrame(w);
        const QList<QRect> rows = rowsOf(w, {0});
        QCOMPARE(rows.size(), 1);
        expectPicture(frame, QStringLiteral("join-form-address-typed"), rows);
    }

    // The password prompt, put by the Client in place of the join's message
    // screen, with a password as long as the field takes: its row compared
    // pixel for pixel.
    void passwordPromptLongestPassword()
    {
        auto widget = makeWidget();
        GLWidget &w = *widget;
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.menus->screens.multiplayerMenu.activate(2, false);
        w.joinAddress = QStringLiteral("10.0.0.7");
        w.menus->screens.joinForm.activate(1, false);
        w.setTopState(GuiPasswordMenu, QString());
        w.menus->screens.passwordPrompt.activate(0, false);
        QTest::keyClicks(&w, QString(20, QLatin1Char('x')));
        QCOMPARE(w.promptPassword.size(), 12);
        QTest::keyClick(&w, Qt::Key_Return);
        const QImage frame = shownFrame(w);
        const QList<QRect> rows = rowsOf(w, {0});
        QCOMPARE(rows.size(), 1);
        expectPicture(frame, QStringLiteral("password-prompt-longest-password"), rows);
    }

    // The server browser with a page of rows: a ranked one, one with a
    // password, one of another version (grey) and a long name cut short.
    void serverBrowserRows()
    {
        auto widget = makeWidget();
        GLWidget &w = *widget;
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.menus->screens.multiplayerMenu.activate(1, false);
        const struct
        {
            const char *name;
            const char *version;
            bool ranked;
            bool password;
            int players;
            int ping;
        } rows[] = {{"Cylinder", "Beta 0.92", true, false, 2, 35},
                    {"Old friends", "Beta 0.10", false, false, 1, 80},
                    {"Members only", "Beta 0.92", false, true, 4, 12},
                    {"A server whose name goes on and on and on", "Beta 0.92", false, false, 0,
                     140}};
        for (const auto &row : rows)
            w.addServer(new ServerData(QString::fromLatin1(row.version), "10.0.0.4",
                                       QString::fromLatin1(row.name), 27403, row.ranked,
                                       row.password, row.players, 4, row.ping, QString(), nullptr));
        w.processMasterserverResult(MasterserverResult::ListExhausted);
        w.currentEntry = 14;
        expectPicture(shownFrame(w), QStringLiteral("server-browser"));
    }

    void optionsScreen()
    {
        auto widget = makeWidget();
        GLWidget &w = *widget;
        w.menus->screens.mainMenu.activate(4, false);
        w.currentEntry = 7;
        expectPicture(shownFrame(w), QStringLiteral("options"));
    }

private:
    QTemporaryDir dir;
};

int main(int argc, char **argv)
{
    // The table's dates as a German system writes them, wherever this runs.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QApplication app(argc, argv);
    TestMenuPictures test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_menupictures.moc"
