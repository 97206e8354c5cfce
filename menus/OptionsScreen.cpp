/*
 * Draws the options form, turns keys and activations into changes of the frame's option values,
 * and on Save hands them on through signals. paint reads the values and the edit state from the
 * frame on each call. It registers hit rectangles only when the frame has emptied them, so they
 * are rebuilt once after each state change or resize. Left and right keys go through activate,
 * which writes back to the frame at once; escape restores the frame's snapshot and pops the state.
 */
#include "menus/OptionsScreen.h"

#include "menus/EntryRects.h"
#include "menus/FormRows.h"
#include "menus/FormValues.h"
#include "menus/MenuFrame.h"
#include "menus/Overlay.h"
#include "menus/ResolutionList.h"

#include <QPainter>

// The list order is the entry order; values returns the matching list, and paint indexes both by
// entry 0 to 10.
QStringList OptionsScreen::labels()
{
    const QString colon = QStringLiteral(":");
    const QString name = OverlayText::tr("Playername");
    return {name + QStringLiteral(" 1:"),
            name + QStringLiteral(" 2:"),
            OverlayText::tr("Invert horiz. controls") + colon,
            OverlayText::tr("Show next blocks") + colon,
            OverlayText::tr("Show target-marker") + colon,
            OverlayText::tr("Draw all blocks with the same color") + colon,
            OverlayText::tr("Resolution") + colon,
            OverlayText::tr("Visual quality") + colon,
            OverlayText::tr("Activate VSync") + colon,
            OverlayText::tr("Play sounds") + colon,
            OverlayText::tr("Play ranked (local)") + colon};
}

QStringList OptionsScreen::values(const OptionValues &o, const QMap<QString, QSizeF> &resolutions)
{
    // Any showPreview above 1 reads as Bottom, and any quality above 1 as High.
    const QString preview = o.showPreview == 0   ? OverlayText::tr("No")
                            : o.showPreview == 1 ? OverlayText::tr("Top")
                                                 : OverlayText::tr("Bottom");
    const QString quality = o.quality == 0   ? OverlayText::tr("Low")
                            : o.quality == 1 ? OverlayText::tr("Normal")
                                             : OverlayText::tr("High");
    return {o.name1,
            o.name2,
            Overlay::yesNoText(o.invertControls),
            preview,
            Overlay::yesNoText(o.showPointers),
            Overlay::yesNoText(o.ignoreColors),
            ResolutionList::displayText(resolutions, o.resolutionText),
            quality,
            Overlay::yesNoText(o.enableVSync),
            Overlay::yesNoText(o.playSounds),
            Overlay::yesNoText(o.enableStatsSP)};
}

void OptionsScreen::paint(QPainter &painter, QSize size)
{
    const OverlayStyle &style = frame.overlayStyle();
    OverlayPainter overlay(painter, size, style);
    EntryRects &rects = frame.entryRects();
    // The frame empties the rects on each state change and resize, so a non-empty set means they
    // were already registered.
    const bool registering = rects.isEmpty();
    const GuiState top = frame.topState();
    // Entry 0 or 1 while its name is edited, else -1; only the edited entry stays enabled.
    const int edited = top == GuiPlayerName1 ? 0 : top == GuiPlayerName2 ? 1 : -1;
    const bool chat = top == GuiChat;
    const int current = frame.currentEntry();
    const int W = size.width();

    overlay.drawTitle(OverlayText::tr("Options"), top != GuiOptions);

    painter.setFont(style.fontMenu);
    const QFontMetrics metrics = painter.fontMetrics();
    const QStringList label = labels();
    const QString no = Overlay::yesNoText(false);
    // The text block is as wide as the widest of three samples (the first label plus twelve W's as
    // room for a name, and labels 10 and 5 with "No"), plus 100 px of gap.
    const QRect measure = metrics.boundingRect(label.at(0) + QString(12, QLatin1Char('W'))) |
                          metrics.boundingRect(label.at(10) + no) |
                          metrics.boundingRect(label.at(5) + no);
    const int blockWidth = measure.width() + 100;
    const int lineHeight = measure.height();
    const int left = (W - blockWidth) / 2;
    const int right = (W + blockWidth) / 2;
    // Twelve rows: entries 0 to 10, then the Save/Back line as row 11.
    const QList<int> tops = FormRows::rowTops(12, lineHeight, size.height());

    auto disabled = [&](int entry) {
        // Entry 10 is also greyed out whenever isEntryEnabled refuses it, that is, when the base
        // state is not the main menu.
        return (entry == 10 && !isEntryEnabled(10)) || (edited >= 0 && entry != edited) || chat;
    };
    const QStringList value = values(frame.optionValues(), frame.resolutions());
    // Only the edited row is given the cursor, anchor and blink; the other rows draw plain values.
    const FormRows::Editing editing{frame.editCursor(), frame.editAnchor(), frame.blinkCounter()};
    for (int k = 0; k <= 10; ++k) {
        const int y = tops.at(k);
        const QRect labelRect =
            overlay.drawText(metrics, FormRows::entryPen(disabled(k), k == current), label.at(k),
                             left, y, Qt::AlignLeft, Qt::TextWordWrap, true, 0);
        FormRows::drawValue(overlay, metrics, value.at(k), FormRows::rightOf(labelRect), right, y,
                            lineHeight, k == edited ? &editing : nullptr);
        // While a name is edited only that row gets a hit rectangle, under chat none does, and
        // otherwise each enabled entry does, so entry 10 cannot be clicked outside the main menu.
        const bool offered = edited >= 0 ? k == edited : !chat && isEntryEnabled(k);
        if (registering && offered)
            rects.add(QRect(left, y, right - left, lineHeight), k);
    }

    const QString save = OverlayText::tr("Save");
    const QString back = OverlayText::tr("Back");
    // Save is left-aligned and Back right-aligned, their outer edges half the pair width from the
    // centre, leaving about 100 px between them.
    const int pairWidth = metrics.boundingRect(save + back).width() + 100;
    const bool buttonsOff = edited >= 0 || chat;
    const int y = tops.at(11);
    const QRect saveRect =
        overlay.drawText(metrics, FormRows::entryPen(buttonsOff, current == 11), save,
                         (W - pairWidth) / 2, y, Qt::AlignLeft, Qt::TextWordWrap, true, 0);
    const QRect backRect =
        overlay.drawText(metrics, FormRows::entryPen(buttonsOff, current == 12), back,
                         (W + pairWidth) / 2, y, Qt::AlignRight, Qt::TextWordWrap, true, 0);
    if (registering && !buttonsOff) {
        rects.add(saveRect, 11);
        rects.add(backRect, 12);
    }
}

bool OptionsScreen::isEntryEnabled(int entry) const
{
    // Whether local games are ranked is not to be changed in a game.
    return entry != 10 || frame.baseState() == GuiMainMenu;
}

bool OptionsScreen::keyPressed(int key)
{
    // A and D act as Left and Right; every other key goes to the MenuScreen handling.
    const bool left = key == Qt::Key_Left || key == Qt::Key_A;
    if (!left && key != Qt::Key_Right && key != Qt::Key_D)
        return MenuScreen::keyPressed(key);
    const int entry = frame.currentEntry();
    switch (entry) {
    // Cycled entries step in the key's direction, while toggles flip the same way for either key.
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
        // 23 - entry swaps 11 and 12, so Left or Right moves between Save and Back.
        frame.setCurrentEntry(23 - entry);
        break;
    default:
        break;
    }
    // Every Left/Right key counts as handled, even on entries that ignore it, such as the names.
    return true;
}

void OptionsScreen::activate(int entry, bool backwards)
{
    // A copy is changed and written back once at the end, for the cases that break out of the
    // switch.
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
        // Quality is not put in the copy but goes through setQuality, which stores it and applies
        // it to the scene.
        frame.setQuality(FormValues::stepCycle(o.quality, 3, backwards));
        return;
    case 8:
        o.enableVSync = !o.enableVSync;
        // The values are stored first, then vertical sync is applied to the window.
        frame.setOptionValues(o);
        frame.setVSync(o.enableVSync);
        return;
    case 9:
        o.playSounds = !o.playSounds;
        break;
    case 10:
        // keyPressed calls activate for entry 10 without checking, so the guard belongs here.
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
    // Only a resolution text that differs from the one saved when the screen opened stores the new
    // size and emits setResolution; stepping away and back to the saved entry emits nothing.
    if (o.resolutionText != frame.savedResolutionText()) {
        frame.storeResolution(width, height);
        emit setResolution(width, height);
    }
}

bool OptionsScreen::escape()
{
    // The snapshot, including quality and vertical sync, is restored before the state is popped,
    // so the screen below sees the old options.
    frame.restoreOptions();
    frame.setNextGuiState(true);
    return true;
}
