#ifndef BRIKWERK_TESTS_MENUS_FAKEFRAME_H
#define BRIKWERK_TESTS_MENUS_FAKEFRAME_H

#include "menus/EntryRects.h"
#include "menus/MenuFrame.h"
#include "menus/OverlayStyle.h"
#include "menus/ServerListModel.h"

#include <QStringList>
#include <QTimer>

// A frame with a plain state stack that records what the screens ask of it.
class FakeFrame : public MenuFrame
{
public:
    // The frame starts on the main menu at 640x480 unless the test gives other states or another
    // size.
    explicit FakeFrame(QList<GuiState> states = {GuiMainMenu}, QSize size = QSize(640, 480))
        : states(std::move(states))
    {
        style.resize(size.width(), size.height());
    }

    const OverlayStyle &overlayStyle() const override { return style; }
    QList<GuiState> guiStates() const override { return states; }
    void pushGuiState(GuiState state, bool resetEntry) override
    {
        // Logs "push N", with " keep" appended when the entry is left as it is.
        log << QStringLiteral("push %1%2").arg(state).arg(resetEntry ? "" : " keep");
        states.append(state);
        apply(state, resetEntry);
    }
    void setNextGuiState(bool resetEntry) override
    {
        log << QStringLiteral("back%1").arg(resetEntry ? "" : " keep");
        // With only the base state left, going back is logged but changes nothing, so the stack
        // never empties.
        if (states.size() < 2)
            return;
        states.removeLast();
        // The state now on top is applied as if it had been entered.
        apply(states.last(), resetEntry);
    }
    void setBaseState(GuiState state, const QString &message) override
    {
        log << QStringLiteral("base %1").arg(state);
        baseMessage = message;
        const GuiState previous = states.first();
        states.first() = state;
        // The base is applied only when it is also the top and really changed. With screens above
        // it, the shown screen, entry and rects stay as they were.
        if (states.size() == 1 && state != previous)
            apply(state, true);
    }
    int currentEntry() const override { return entry; }
    void setCurrentEntry(int e) override { entry = e; }
    EntryRects &entryRects() override { return rects; }
    bool errorShown() const override { return error; }
    int blinkCounter() const override { return blink; }
    void stopBlinkTimer() override { log << QStringLiteral("stop blink"); }
    bool isHost() const override { return host; }
    int playerCount() const override { return players; }
    QString formPort() const override { return port; }
    bool enableStatsSP() const override { return statsSP; }
    bool playSounds() const override { return sounds; }
    void playSound(MenuSound sound) override { played << sound; }
    QTimer &videoTimer() override { return video; }
    int introFrame() const override { return frame; }
    void setIntroFrame(int f) override { frame = f; }
    void saveOptions() override { log << QStringLiteral("save options"); }
    void saveHostForm() override { log << QStringLiteral("save host form"); }
    void saveJoinAddress() override { log << QStringLiteral("save join address"); }
    void clearServerlist() override { log << QStringLiteral("clear serverlist"); }
    // The edit state is pushed without apply, so the current entry survives while the rects are
    // still cleared.
    void startEditing(GuiState state) override
    {
        log << QStringLiteral("edit %1").arg(state);
        states.append(state);
        rects.clear();
    }
    int editCursor() const override { return cursor; }
    int editAnchor() const override { return anchor; }
    void showError(const QString &message) override { log << QStringLiteral("error ") + message; }
    HostFormValues hostForm() const override { return hostValues; }
    void setHostForm(const HostFormValues &values) override { hostValues = values; }
    void restoreHostForm() override { log << QStringLiteral("restore host form"); }
    QString joinAddress() const override { return address; }
    void restoreJoinAddress() override { log << QStringLiteral("restore join address"); }
    QString promptPassword() const override { return password; }
    void clearPromptPassword() override { password.clear(); }
    OptionValues optionValues() const override { return options; }
    void setOptionValues(const OptionValues &values) override { options = values; }
    QString savedResolutionText() const override { return savedResolution; }
    void setQuality(int quality) override
    {
        log << QStringLiteral("quality %1").arg(quality);
        options.quality = quality;
    }
    void setVSync(bool on) override { log << QStringLiteral("vsync %1").arg(on); }
    void restoreOptions() override { log << QStringLiteral("restore options"); }
    QMap<QString, QSizeF> resolutions() const override { return resolutionList; }
    void storeResolution(uint width, uint height) override
    {
        log << QStringLiteral("resolution %1x%2").arg(width).arg(height);
    }
    ServerBrowserValues serverBrowser() const override { return browser; }
    void setServerBrowser(const ServerBrowserValues &values) override { browser = values; }
    const ServerListModel &serverList() const override { return list; }
    bool serverlistBusy() const override { return busy; }
    int joinableRows() const override { return int(rows.size()); }
    // QList::value gives an empty address for a row outside rows.
    QString joinableAddress(int row) const override { return rows.value(row); }
    void filterServerlist() override { log << QStringLiteral("filter"); }
    void sortServerlist() override { log << QStringLiteral("sort"); }
    void fillServerPage() override
    {
        // The page number goes into the log, so a test sees which page was filled.
        log << QStringLiteral("fill page %1").arg(browser.serverPage);
    }

    void resize(QSize size)
    {
        style.resize(size.width(), size.height());
        // Rects recorded at the old size are dropped, as they are on a state change.
        rects.clear();
    }

    OverlayStyle style;
    QList<GuiState> states;
    QString baseMessage;
    int entry = 0;
    EntryRects rects;
    bool error = false;
    int blink = 0;
    bool host = false;
    int players = 0;
    QString port = QStringLiteral("27403");
    bool statsSP = false;
    bool sounds = true;
    QList<MenuSound> played;
    QTimer video;
    // -1 until a test or setIntroFrame sets a frame.
    int frame = -1;
    QStringList log;
    HostFormValues hostValues;
    QString address;
    QString password;
    OptionValues options;
    QString savedResolution;
    QMap<QString, QSizeF> resolutionList;
    ServerBrowserValues browser;
    // The addresses of the page's same-version rows.
    QStringList rows;
    ServerListModel list;
    bool busy = false;
    int cursor = 0;
    int anchor = 0;

private:
    // Every state change drops the entry rects. A reset selects entry 9 on GuiServerlist and entry
    // 0 on any other state.
    void apply(GuiState state, bool resetEntry)
    {
        rects.clear();
        if (resetEntry)
            entry = state == GuiServerlist ? 9 : 0;
    }
};

#endif
