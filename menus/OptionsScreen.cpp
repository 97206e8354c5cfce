#include "menus/OptionsScreen.h"

#include "menus/FormValues.h"
#include "menus/MenuFrame.h"
#include "menus/ResolutionList.h"

void OptionsScreen::paint(QPainter &, QSize) {}

bool OptionsScreen::isEntryEnabled(int entry) const
{
    // Whether local games are ranked is not to be changed in a game.
    return entry != 10 || frame.baseState() == GuiMainMenu;
}

bool OptionsScreen::keyPressed(int key)
{
    const bool left = key == Qt::Key_Left || key == Qt::Key_A;
    if (!left && key != Qt::Key_Right && key != Qt::Key_D)
        return MenuScreen::keyPressed(key);
    const int entry = frame.currentEntry();
    switch (entry) {
    case 3:
    case 6:
    case 7:
        activate(entry, left);
        break;
    case 2:
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
        activate(entry, false);
        break;
    case 11:
    case 12:
        frame.setCurrentEntry(23 - entry);
        break;
    default:
        break;
    }
    return true;
}

void OptionsScreen::activate(int entry, bool backwards)
{
    OptionValues o = frame.optionValues();
    switch (entry) {
    case 0:
        frame.startEditing(GuiPlayerName1);
        return;
    case 1:
        frame.startEditing(GuiPlayerName2);
        return;
    case 2:
        o.invertControls = !o.invertControls;
        break;
    case 3:
        o.showPreview = FormValues::stepCycle(o.showPreview, 3, backwards);
        break;
    case 4:
        o.showPointers = !o.showPointers;
        break;
    case 5:
        o.ignoreColors = !o.ignoreColors;
        break;
    case 6:
        o.resolutionText =
            FormValues::stepResolution(frame.resolutions(), o.resolutionText, backwards);
        break;
    case 7:
        frame.setQuality(FormValues::stepCycle(o.quality, 3, backwards));
        return;
    case 8:
        o.enableVSync = !o.enableVSync;
        frame.setOptionValues(o);
        frame.setVSync(o.enableVSync);
        return;
    case 9:
        o.playSounds = !o.playSounds;
        break;
    case 10:
        if (!isEntryEnabled(10))
            return;
        o.enableStatsSP = !o.enableStatsSP;
        break;
    case 11:
        save();
        return;
    case 12:
        escape();
        return;
    default:
        return;
    }
    frame.setOptionValues(o);
}

void OptionsScreen::save()
{
    const OptionValues o = frame.optionValues();
    // A choice that names no entry of the list passes 0 x 0, the desktop's size.
    const QSize size = ResolutionList::chosenSize(frame.resolutions(), o.resolutionText);
    const uint width = uint(size.width());
    const uint height = uint(size.height());
    frame.setNextGuiState(true);
    emit setOptions(o.name1, o.name2, o.invertControls, o.showPreview, o.showPointers, o.showFPS,
                    o.ignoreColors, width, height, o.quality, o.enableVSync, o.playSounds,
                    o.enableStatsSP, o.showIntro);
    if (o.resolutionText != frame.savedResolutionText()) {
        frame.storeResolution(width, height);
        emit setResolution(width, height);
    }
}

bool OptionsScreen::escape()
{
    frame.restoreOptions();
    frame.setNextGuiState(true);
    return true;
}
