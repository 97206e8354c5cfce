#ifndef BRIKWERK_GUI_WIDGETMENUS_H
#define BRIKWERK_GUI_WIDGETMENUS_H

#include "menus/MenuFrame.h"
#include "menus/MenuScreens.h"
#include "menus/OverlayStyle.h"

class GLWidget;
class ServerData;
struct GuiSettings;

// The menus' view of the widget: the frame they draw on and change (its
// state stack, current entry, hit rectangles and values), the overlay's
// scale and fonts, and the screens themselves. The widget's drawers and
// input go to `screens`; their signals come out as the widget's.
class WidgetMenus : public MenuFrame
{
public:
    explicit WidgetMenus(GLWidget &widget);

    // Scale and fonts for the widget's new size.
    void resize(int width, int height);
    // The values the menus show and change, from the Client's settings:
    // the options, the host form, the join address and the server filters.
    void takeSettings(const GuiSettings &settings);

    const OverlayStyle &overlayStyle() const override { return overlay; }
    QList<GuiState> guiStates() const override;
    void pushGuiState(GuiState state, bool resetEntry) override;
    void setNextGuiState(bool resetEntry) override;
    void setBaseState(GuiState state, const QString &message) override;
    int currentEntry() const override;
    void setCurrentEntry(int entry) override;
    EntryRects &entryRects() override;
    bool errorShown() const override;
    int blinkCounter() const override;
    void stopBlinkTimer() override;
    bool isHost() const override;
    int playerCount() const override;
    QString formPort() const override;
    bool enableStatsSP() const override;
    bool playSounds() const override;
    void playSound(MenuSound sound) override;
    QTimer &videoTimer() override;
    int introFrame() const override;
    void setIntroFrame(int frame) override;
    void saveOptions() override;
    void saveHostForm() override;
    void saveJoinAddress() override;
    void clearServerlist() override;
    void startEditing(GuiState editState) override;
    int editCursor() const override;
    int editAnchor() const override;
    void showError(const QString &message) override;
    HostFormValues hostForm() const override;
    void setHostForm(const HostFormValues &values) override;
    void restoreHostForm() override;
    QString joinAddress() const override;
    void restoreJoinAddress() override;
    QString promptPassword() const override;
    void clearPromptPassword() override;
    OptionValues optionValues() const override;
    void setOptionValues(const OptionValues &values) override;
    QString savedResolutionText() const override;
    void setQuality(int quality) override;
    void setVSync(bool on) override;
    void restoreOptions() override;
    QMap<QString, QSizeF> resolutions() const override;
    void storeResolution(uint width, uint height) override;
    ServerBrowserValues serverBrowser() const override;
    void setServerBrowser(const ServerBrowserValues &values) override;
    const ServerListModel &serverList() const override;
    bool serverlistBusy() const override;
    int joinableRows() const override;
    QString joinableAddress(int row) const override;
    // The list model's operations under the widget's server-list mutex, each
    // emptying the hit rectangles; a refilter stores the filters. A refilter,
    // a sort and a page fill end the wait for the master server.
    void filterServerlist() override;
    void sortServerlist() override;
    void fillServerPage() override;
    // A server's answer: the list owns it from now on.
    void addServer(ServerData *server);
    // The master server's answer to a list request (a MasterserverResult).
    void processMasterserverResult(int result);

private:
    // The busy sign stops, and with it the blink timer unless the pause sign
    // or a text cursor still blinks on it.
    void endServerlistWait();

private:
    GLWidget &widget;

public:
    OverlayStyle overlay;
    MenuScreens screens;
};

#endif
