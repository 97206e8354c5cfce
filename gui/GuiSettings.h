#ifndef BRIKWERK_GUI_GUISETTINGS_H
#define BRIKWERK_GUI_GUISETTINGS_H

#include <QString>

// The Client's settings as the GUI reads them once while the window and the
// widget are built (the Client's getters); the defaults are those of an
// empty settings file.
struct GuiSettings
{
    QString name1 = QStringLiteral("Player1");
    int color1 = -1;
    QString name2 = QStringLiteral("Player2");
    int color2 = -1;
    bool showIntro = true;
    int showPreview = 1;
    bool showPointers = true;
    bool showFPS = false;
    bool invertControls = false;
    bool ignoreColors = false;
    bool enableStatsSP = true;
    bool playSounds = true;
    // 0: the desktop's size.
    uint resWidth = 0;
    uint resHeight = 0;
    int quality = 2;
    bool enableVSync = true;
    QString serverName = QStringLiteral("Brikwerk-Server");
    bool ranked = true;
    bool usePassword = false;
    QString password;
    int maxPlayers = 4;
    int port = 27403;
    QString lastIp = QStringLiteral("...");
    int lastFilter = 0;

    // Reads the getters of a Client (or anything with the same getters).
    template <class C> static GuiSettings from(const C &client)
    {
        GuiSettings o;
        o.name1 = client.getName1();
        o.color1 = client.getColor1();
        o.name2 = client.getName2();
        o.color2 = client.getColor2();
        o.showIntro = client.getShowIntro();
        o.showPreview = client.getShowPreview();
        o.showPointers = client.getShowPointers();
        o.showFPS = client.getShowFPS();
        o.invertControls = client.getInvertControls();
        o.ignoreColors = client.getIgnoreColors();
        o.enableStatsSP = client.getEnableStatsSP();
        o.playSounds = client.getPlaySounds();
        o.resWidth = client.getResWidth();
        o.resHeight = client.getResHeight();
        o.quality = client.getQuality();
        o.enableVSync = client.getEnableVSync();
        o.serverName = client.getServerName();
        o.ranked = client.getRanked();
        o.usePassword = client.getUsePassword();
        o.password = client.getPassword();
        o.maxPlayers = client.getMaxPlayers();
        o.port = client.getPort();
        o.lastIp = client.getLastIp();
        o.lastFilter = client.getLastFilter();
        return o;
    }
};

#endif
