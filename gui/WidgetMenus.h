#ifndef BRIKWERK_GUI_WIDGETMENUS_H
#define BRIKWERK_GUI_WIDGETMENUS_H

#include "menus/MenuFrame.h"
#include "menus/MenuScreens.h"
#include "menus/OverlayStyle.h"

class GLWidget;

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

private:
    GLWidget &widget;

public:
    OverlayStyle overlay;
    MenuScreens screens;
};

#endif
