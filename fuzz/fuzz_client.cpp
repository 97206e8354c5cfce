// The game client's state machine and game relay (the Client, without a
// window) driven by whatever its game server, the master server and probed
// servers send, while the player uses the menus (script: ClientFuzz.h). The
// receivers stand in for the GUI: they own and delete the blocks, movements
// and server entries the Client hands over.
//
// Settings (bits of the first byte): 1 messages made right (signatures,
// snapshot fields: see ClientFuzz.h), 2 split screen, 4 the Client starts in
// the lobby (the harness connects and answers both hellos), 8 with 4: the
// hellos make it the host.
// The target's own steps, G<operation>, are the GUI's calls:
//   r setReady   s setStart   o/c setMenuOpen(true/false)   R restartGame
//   k<id digit> kickPlayer   m<digit><text> sendMessage   i<10 bytes> inputKeys
//   a abortAction   e endGame   q endProgramm   l processPacketLoss
//   S getServerlist   and, from the main menu only (not connected):
//   J connect to the game server at once   j<address> joinGame
//   p<password> joinGame of the server before, with a password
//
// Checks: the Client's state stays within its values and agrees with its
// links; what reaches the GUI lies within the promised ranges (widths, ids,
// blocks and their boxes, states); the links send only a client's messages
// and raise no server-side signal; only the player ends the program; a game
// over appends one line to the highscore file, which the Highscore screen
// reads back as the result it was given (when it names one to four players).

#include "ClientFuzz.h"

#include "client/GameResult.h"
#include "client/Highscore.h"
#include "menus/HighscoreTable.h"
#include "model/GameBox.h"
#include "model/GamePlayer.h"
#include "network/MessageContent.h"

#include <QBuffer>

namespace MC = MessageContent;
using namespace fuzz;

namespace {

const QHostAddress gameServer(QStringLiteral("10.0.0.1"));
constexpr int gamePort = 27403;

bool isClientId(int id)
{
    return id >= 0 && id < MC::clientIdCount;
}

void checkBlock(const GameBlock *block, int fieldsizeX)
{
    FUZZ_CHECK(block);
    FUZZ_CHECK(block->fieldsizeX == fieldsizeX);
    FUZZ_CHECK(block->kind >= -1 && block->kind < blockKindCount);
    FUZZ_CHECK(block->rotation >= 0 && block->rotation < rotationCount);
    FUZZ_CHECK(block->color >= automaticColor && block->color < playerColorCount);
    if (block->kind >= 0) {
        FUZZ_CHECK(block->boxes.size() == boxesPerBlock);
        return;
    }
    // The ground block of a snapshot: its boxes lie on the field.
    for (const GameBox *box : block->boxes) {
        FUZZ_CHECK(box->color >= 0 && box->color < colorCount);
        const int x = block->boxX(box);
        const int y = block->boxY(box);
        FUZZ_CHECK(x >= 0 && x < fieldsizeX * unitsPerCell && x % unitsPerCell == 0);
        FUZZ_CHECK(y >= 0 && y < fieldRows * unitsPerCell && y % unitsPerCell == 0);
    }
}

void checkMovements(const QList<GameMovement *> &movements)
{
    for (const GameMovement *movement : movements) {
        FUZZ_CHECK(movement && !movement->parent());
        FUZZ_CHECK(movement->getRotation() >= 0 && movement->getRotation() < rotationCount);
    }
    qDeleteAll(movements);
}

class ClientTarget
{
public:
    explicit ClientTarget(const QByteArray &settings)
        : bits(uint8_t(byteAt(settings, 0))), harness(bits & 1)
    {
        ClientInspector::setSplitscreen(*harness.client, bits & 2);
        watch();
    }

    void start()
    {
        if (!(bits & 4))
            return;
        connect();
        harness.tcp->processConnected(harness.tcp->serverConnId());
        answerHello(harness.tcp, bits & 8);
        harness.udp->processConnected(harness.udp->serverConnId());
        answerHello(harness.udp, bits & 8);
        FUZZ_CHECK(harness.session().status == GamePlayer::Connected);
    }

    // False once the program has ended.
    bool step(const QByteArray &line)
    {
        if (!harness.linkStep(line) && byteAt(line, 0) == 'G')
            gui(line.mid(1));
        check();
        return harness.quits == 0;
    }

    void finish()
    {
        settle();
        check();
    }

private:
    Client &client() { return *harness.client; }
    const ClientSession &session() const { return harness.session(); }

    void connect() { ClientInspector::connectTo(client(), gameServer, gamePort); }

    static void answerHello(ClientLink *link, bool host)
    {
        const int connId = link->serverConnId();
        FUZZ_CHECK(connId >= 0);
        link->processMessage(
            connId, peerAddress(0), peerPort(0),
            ConnectionMessage(QStringLiteral("SHI"), MC::writeHelloAnswer({0, host}), -1));
    }

    void gui(const QByteArray &rest)
    {
        const bool split = session().splitscreen;
        const bool inMainMenu =
            session().status == GamePlayer::NotConnected && !harness.hostJoin().isJoinPending();
        const QString text = QString::fromUtf8(rest.mid(1));
        switch (byteAt(rest, 0)) {
        case 'r':
            client().setReady();
            break;
        case 's':
            client().setStart();
            break;
        case 'o':
            client().setMenuOpen(true);
            break;
        case 'c':
            client().setMenuOpen(false);
            break;
        case 'R':
            client().restartGame();
            break;
        case 'k':
            client().kickPlayer(idOf(byteAt(rest, 1)));
            break;
        case 'm':
            client().sendMessage(byteAt(rest, 1) & 1, QString::fromUtf8(rest.mid(2)));
            break;
        case 'i': {
            QList<int> keys;
            for (int i = 1; i <= 10; ++i)
                keys.append(uint8_t(byteAt(rest, i)));
            client().inputKeys(keys);
            break;
        }
        case 'a':
            client().abortAction();
            break;
        case 'e':
            client().endGame();
            break;
        case 'q':
            harness.endProgram();
            break;
        case 'l':
            client().processPacketLoss();
            break;
        case 'S':
            client().getServerlist();
            break;
        case 'J':
            if (inMainMenu)
                connect();
            break;
        case 'j':
            if (inMainMenu && joinableWithoutLookup(text))
                client().joinGame(split, text, false, QString());
            break;
        case 'p':
            if (inMainMenu)
                client().joinGame(split, QStringLiteral("USEOLDONE"), false,
                                  support::ClientSession::carried(text));
            break;
        default:
            break;
        }
    }

    void check()
    {
        const ClientSession &s = session();
        FUZZ_CHECK(s.status >= GamePlayer::NotConnected && s.status <= GamePlayer::Paused);
        FUZZ_CHECK(s.cId >= -1 && s.cId < MC::clientIdCount);
        FUZZ_CHECK(MC::isFieldWidth(s.fieldsizeX));
        FUZZ_CHECK(s.mPlayers >= 1 && s.mPlayers <= maxPlayers);
        // Connected in any way only over links that are up, and never up
        // without being connected or connecting.
        const bool up = ClientInspector::links(client()).isUp();
        if (s.status == GamePlayer::NotConnected)
            FUZZ_CHECK(!up);
        else if (s.status != GamePlayer::Connecting)
            FUZZ_CHECK(up);
    }

    // A game over appends one line (none for a spectator) that reads back
    // as the result it was given.
    void checkHighscore(int score, int lines)
    {
        QFile file(highscorePath());
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray all = file.readAll();
        const QByteArray added = all.mid(highscoreSize);
        highscoreSize = all.size();
        if (added.isEmpty())
            return;
        if (tracing())
            std::fprintf(stderr, "highscore %s", added.constData());
        FUZZ_CHECK(added.endsWith("\r\n"));
        const QByteArray line = added.chopped(2);
        FUZZ_CHECK(!line.contains('\n') && !line.contains('\r'));
        const std::unique_ptr<GameResult> written(GameResult::fromLine(QString::fromUtf8(line)));
        FUZZ_CHECK(written && written->getScore() == score && written->getLines() == lines);
        // The Highscore screen shows results of one to four players.
        const int count = written->getPlayerCount();
        if (count < 1 || count > HighscoreTable::pageCount ||
            added.size() > HighscoreTable::maxLineBytes)
            return;
        QBuffer buffer;
        buffer.setData(added);
        FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
        HighscoreTable table;
        table.load(buffer);
        const QList<GameResult *> &entries = table.table(count);
        FUZZ_CHECK(entries.size() == 1);
        FUZZ_CHECK(entries.first()->getScore() == score && entries.first()->getLines() == lines);
    }

    void watch()
    {
        QObject *context = &harness.context;
        Client *c = harness.client;
        QObject::connect(c, &Client::createdNewBlock, context, [this](GameBlock *block) {
            checkBlock(block, session().fieldsizeX);
            FUZZ_CHECK(!block->parent());
            delete block;
        });
        QObject::connect(c, &Client::moveBlocks, context,
                         [](const QList<GameMovement *> &movements, const QList<int> &active) {
                             FUZZ_CHECK(active.size() == 2);
                             checkMovements(movements);
                         });
        QObject::connect(c, &Client::mergeBlocks, context, &checkMovements);
        QObject::connect(c, &Client::newServer, context, [](ServerData *server) {
            FUZZ_CHECK(server);
            delete server;
        });
        QObject::connect(c, &Client::changeFieldsizeX, context,
                         [](int fieldsizeX) { FUZZ_CHECK(MC::isFieldWidth(fieldsizeX)); });
        QObject::connect(c, &Client::resetGui, context,
                         [](bool, int mPlayers, bool, bool, bool, int cId) {
                             FUZZ_CHECK(mPlayers >= 1 && mPlayers <= maxPlayers);
                             FUZZ_CHECK(cId >= -1 && cId < MC::clientIdCount);
                         });
        QObject::connect(
            c, &Client::changedPlayerlist, context,
            [](const QList<int> &ids, const QStringList &names, const QList<int> &colors,
               const QList<GamePlayer::PlayerStatus> &status) {
                FUZZ_CHECK(ids.size() == names.size() && ids.size() == colors.size() &&
                           ids.size() == status.size());
                for (const GamePlayer::PlayerStatus value : status)
                    FUZZ_CHECK(value >= GamePlayer::NotConnected && value <= GamePlayer::Paused);
            });
        QObject::connect(c, &Client::changedPinglist, context,
                         [](const QList<int> &ids, const QList<int> &pings) {
                             FUZZ_CHECK(ids.size() == pings.size());
                         });
        QObject::connect(c, &Client::removePlayer, context,
                         [](int id) { FUZZ_CHECK(isClientId(id)); });
        QObject::connect(c, &Client::displayChatMessage, context, [](int id, const QString &text) {
            // -1 and -2: the server's notices; -3 and -4: players who came and went.
            FUZZ_CHECK(id >= -4 && id < MC::clientIdCount);
            if (id >= 0)
                FUZZ_CHECK(text.size() <= MC::maxChatLength);
        });
        const auto guiState = [](GuiState state, const QString &) {
            FUZZ_CHECK(state >= GuiIntro && state <= GuiUnchanged);
        };
        QObject::connect(c, &Client::setGuiBaseState, context, guiState);
        QObject::connect(c, &Client::setGuiTopState, context, guiState);
        checkMasterResults(c, context);
        // After the Client's own receiver, which writes the line.
        QObject::connect(
            harness.tcp, &ConnectionInterface::changedCGameOver, context,
            [this](int score, int lines, const QString &) { checkHighscore(score, lines); });
    }

    uint8_t bits;
    ClientHarness harness;
    qint64 highscoreSize = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    fuzz::clientDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    runScript<ClientTarget>(data, size);
    return 0;
}
