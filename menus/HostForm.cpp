/*
 * Draws the host form and turns its keys and activations into changes of the frame's host-form
 * values, edits of a text field, or a host request. Paint and activate each take a copy of the
 * values from the frame; activate changes its copy and hands it back with setHostForm, while the
 * three text rows are handed to the frame's editing states, which editedRow maps back to rows 0, 3
 * and 5. Hit rectangles are added only by a paint that finds the frame's list empty.
 */
#include "menus/HostForm.h"

#include "menus/EntryRects.h"
#include "menus/FormRows.h"
#include "menus/FormValues.h"
#include "menus/MenuFrame.h"
#include "menus/Overlay.h"

#include <QPainter>

QStringList HostForm::labels()
{
    const QString colon = QStringLiteral(":");
    return {OverlayText::tr("Name") + colon,         OverlayText::tr("Ranked") + colon,
            OverlayText::tr("Use password") + colon, OverlayText::tr("Password") + colon,
            OverlayText::tr("Max. players") + colon, OverlayText::tr("Port") + colon};
}

// GuiHostName, GuiHostPassword and GuiHostPort map to the rows they edit; any other top state
// gives -1, so no row is greyed out for editing.
int HostForm::editedRow(GuiState top)
{
    switch (top) {
    case GuiHostName:
        return 0;
    case GuiHostPassword:
        return 3;
    case GuiHostPort:
        return 5;
    default:
        return -1;
    }
}

void HostForm::paint(QPainter &painter, QSize size)
{
    const OverlayStyle &style = frame.overlayStyle();
    OverlayPainter overlay(painter, size, style);
    EntryRects &rects = frame.entryRects();
    const bool registering = rects.isEmpty();
    const GuiState top = frame.topState();
    const int edited = editedRow(top);
    const HostFormValues form = frame.hostForm();
    const int current = frame.currentEntry();
    const int W = size.width();
    const int H = size.height();

    overlay.drawTitle(splitscreenRoute() ? OverlayText::tr("Splitscreen (host)")
                                         : OverlayText::tr("Multiplayer (host)"),
                      top != GuiHostMenu);

    painter.setFont(style.fontMenu);
    const QFontMetrics metrics = painter.fontMetrics();
    const QStringList label = labels();
    // The room is as wide as the wider of the name label with eighteen 'W's and the switch label
    // with its off text, plus 100 pixels; its height serves as the height of every row.
    const QRect measure = metrics.boundingRect(label.at(0) + QString(18, QLatin1Char('W'))) |
                          metrics.boundingRect(label.at(2) + Overlay::yesNoText(false));
    const int T = measure.width() + 100;
    const int h = measure.height();
    const int left = (W - T) / 2;
    const int right = (W + T) / 2;
    // Seven rows: the six fields, then Host and Back sharing the last one.
    const QList<int> tops = FormRows::rowTops(7, h, H);

    // While a field is edited only its own row keeps its colour.
    auto disabled = [&](int entry) {
        if (edited >= 0 && entry != edited)
            return true;
        return entry == 3 && !form.usePassword;
    };
    auto pen = [&](int entry) -> const QColor & {
        return FormRows::entryPen(disabled(entry), entry == current);
    };
    const FormRows::Editing editing{frame.editCursor(), frame.editAnchor(), frame.blinkCounter()};
    const QString values[6] = {form.serverName,
                               Overlay::yesNoText(form.ranked),
                               Overlay::yesNoText(form.usePassword),
                               FormRows::masked(form.password),
                               QString::number(form.maxPlayers),
                               form.port};
    for (int k = 0; k < 6; ++k) {
        const int y = tops.at(k);
        const QRect labelRect = overlay.drawText(metrics, pen(k), label.at(k), left, y,
                                                 Qt::AlignLeft, Qt::TextWordWrap, true, 0);
        // The frame's cursor and anchor count UTF-16 units of the password, while the row shows
        // asterisks, so they are turned into asterisk indices first.
        const FormRows::Editing edit =
            k == 3 ? FormRows::maskedEditing(form.password, editing) : editing;
        FormRows::drawValue(overlay, metrics, values[k], FormRows::rightOf(labelRect), right, y, h,
                            k == edited ? &edit : nullptr);
        // The password row can be hovered while the switch is off; it does nothing then.
        if (registering && (edited < 0 || k == edited))
            rects.add(QRect(left, y, right - left, h), k);
    }

    const QString host = OverlayText::tr("Host");
    const QString back = OverlayText::tr("Back");
    // Host is left-aligned and Back right-aligned at the ends of a span as wide as both words plus
    // 100 pixels, centred in the widget.
    const int B = metrics.boundingRect(host + back).width() + 100;
    const int y6 = tops.at(6);
    const QRect hostRect = overlay.drawText(metrics, pen(6), host, (W - B) / 2, y6, Qt::AlignLeft,
                                            Qt::TextWordWrap, true, 0);
    const QRect backRect = overlay.drawText(metrics, pen(7), back, (W + B) / 2, y6, Qt::AlignRight,
                                            Qt::TextWordWrap, true, 0);
    // While a field is edited neither button takes the mouse.
    if (registering && edited < 0) {
        rects.add(hostRect, 6);
        rects.add(backRect, 7);
    }
}

// True when the frame's second state is the splitscreen menu, which raises the least Max. players
// to 2 and changes the title.
bool HostForm::splitscreenRoute() const
{
    return frame.secondState() == GuiSplitscreenMenu;
}

bool HostForm::isEntryEnabled(int entry) const
{
    return entry != 3 || frame.hostForm().usePassword;
}

bool HostForm::keyPressed(int key)
{
    const bool left = key == Qt::Key_Left || key == Qt::Key_A;
    if (!left && key != Qt::Key_Right && key != Qt::Key_D)
        return MenuScreen::keyPressed(key);
    const int entry = frame.currentEntry();
    // Left steps Max. players backwards and Right forwards; on the two switches either key
    // toggles. On any other entry the key is still consumed and does nothing.
    if (entry == 4)
        activate(entry, left);
    else if (entry == 1 || entry == 2)
        activate(entry, false);
    return true;
}

void HostForm::activate(int entry, bool backwards)
{
    HostFormValues form = frame.hostForm();
    switch (entry) {
    case 0:
        frame.startEditing(GuiHostName);
        break;
    case 1:
        form.ranked = !form.ranked;
        frame.setHostForm(form);
        break;
    case 2:
        form.usePassword = !form.usePassword;
        frame.setHostForm(form);
        break;
    case 3:
        // Activating this row while the switch is off leaves the form as it is.
        if (form.usePassword)
            frame.startEditing(GuiHostPassword);
        break;
    case 4:
        form.maxPlayers =
            FormValues::stepMaxPlayers(form.maxPlayers, splitscreenRoute(), backwards);
        frame.setHostForm(form);
        break;
    case 5:
        frame.startEditing(GuiHostPort);
        break;
    case 6: {
        // A server on port 0 would listen wherever the system puts it, and
        // the port would be saved as the player's choice.
        const int port = FormValues::portFromText(form.port);
        // portFromText gives 0 for an empty text, any non-digit, more than five digits or a value
        // outside 1-65535; then no state is pushed and nothing is emitted.
        if (port == 0) {
            frame.showError(FormValues::badPortMessage());
            break;
        }
        frame.pushGuiState(GuiMessage, false);
        // Every password travels with its marker, also an empty one.
        emit menuMainHost(form.serverName, port, form.maxPlayers, false, splitscreenRoute(),
                          form.ranked, form.usePassword, QLatin1Char('P') + form.password);
        break;
    }
    case 7:
        // Back first restores the values held by the frame, undoing the changes made in the form,
        // and then leaves; escape leaves without restoring.
        frame.restoreHostForm();
        frame.setNextGuiState(true);
        break;
    default:
        break;
    }
}

bool HostForm::escape()
{
    frame.setNextGuiState(true);
    return true;
}
