/*
 * Paints and drives the two three-entry forms on the way to a server. Each paint registers hit
 * rectangles only if the frame's table was empty as it began. paintButtons adds the Connect and
 * Back rows under entries 1 and 2, which activate handles; entry 0 starts editing the field.
 * Connect pushes the message screen and emits menuMainJoin. Back and Escape leave, with the join
 * form restoring its saved address and the prompt forgetting the typed password.
 */
#include "menus/JoinForms.h"

#include "menus/EntryRects.h"
#include "menus/FormRows.h"
#include "menus/MenuFrame.h"
#include "menus/Overlay.h"

#include <QPainter>

#include <cmath>

bool ThreeEntryForm::splitscreenRoute() const
{
    return frame.secondState() == GuiSplitscreenMenu;
}

bool ThreeEntryForm::keyPressed(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_A:
    case Qt::Key_Right:
    case Qt::Key_D: {
        // 3 - entry swaps 1 and 2; on the field (entry 0) the keys are still consumed, but the
        // entry stays.
        const int entry = frame.currentEntry();
        if (entry == 1 || entry == 2)
            frame.setCurrentEntry(3 - entry);
        return true;
    }
    default:
        return MenuScreen::keyPressed(key);
    }
}

void ThreeEntryForm::paintButtons(OverlayPainter &overlay, const QFontMetrics &metrics, int y,
                                  bool editing)
{
    const int W = overlay.width();
    const int current = frame.currentEntry();
    const QString connect = OverlayText::tr("Connect");
    const QString back = OverlayText::tr("Back");
    // B is the width of both words together plus 100 px. Connect starts at (W - B) / 2 and Back
    // ends at (W + B) / 2, so the pair is centred about 100 px apart. For example, W = 800 with
    // 150 px of text gives a row from 275 to 525.
    const int B = metrics.boundingRect(connect + back).width() + 100;
    const QRect connectRect =
        overlay.drawText(metrics, FormRows::entryPen(editing, current == 1), connect, (W - B) / 2,
                         y, Qt::AlignLeft, Qt::TextWordWrap, true, 0);
    const QRect backRect =
        overlay.drawText(metrics, FormRows::entryPen(editing, current == 2), back, (W + B) / 2, y,
                         Qt::AlignRight, Qt::TextWordWrap, true, 0);
    // Not registered while editing, so clicks reach only the field until editing ends.
    if (registering && !editing) {
        frame.entryRects().add(connectRect, 1);
        frame.entryRects().add(backRect, 2);
    }
}

// --- join by address ---

void JoinForm::paint(QPainter &painter, QSize size)
{
    const OverlayStyle &style = frame.overlayStyle();
    OverlayPainter overlay(painter, size, style);
    // Taken before anything is added, so all rectangles of one paint are registered together, and
    // none are added while the table is still filled.
    registering = frame.entryRects().isEmpty();
    const bool editing = frame.topState() == GuiJoinAddress;
    const int W = size.width();
    const double H = size.height();

    overlay.drawTitle(splitscreenRoute() ? OverlayText::tr("Splitscreen (join)")
                                         : OverlayText::tr("Multiplayer (join)"),
                      frame.topState() != GuiJoinMenu);

    painter.setFont(style.fontMenu);
    const QFontMetrics metrics = painter.fontMetrics();
    const QString label = OverlayText::tr("IP-Address") + QStringLiteral(":");
    // The sample address sizes the field for a full dotted address with a port, whatever is typed.
    const QRect measure = metrics.boundingRect(label + QStringLiteral("123.123.123.123:12345"));
    const int w = measure.width();
    const int h = measure.height();
    // The field's top is at 0.4625 of the height and the buttons' at 0.5375, one 0.075 row lower.
    // In a 600 px widget, 277.5 rounds to 278 and 322.5 to 323.
    const int y = int(std::lround(0.35 * H + 1.5 * 0.075 * H));
    const int xl = (W - w) / 2 - 50;
    const int xr = (W + w) / 2 + 50;
    const QString address = frame.joinAddress();

    // The label is lit when the field is current or being edited.
    painter.setPen(FormRows::entryPen(false, frame.currentEntry() == 0 || editing));
    painter.drawText(QRect(xl, y, w, h), Qt::AlignLeft, label);
    const FormRows::Editing edit{frame.editCursor(), frame.editAnchor(), frame.blinkCounter()};
    // The value starts right after the label and may run to xr; cursor, anchor and blink are
    // passed only while editing.
    FormRows::drawValue(overlay, metrics, address, xl + metrics.horizontalAdvance(label), xr, y, h,
                        editing ? &edit : nullptr);
    if (registering)
        frame.entryRects().add(QRect(xl, y, w + 100, h), 0);

    paintButtons(overlay, metrics, int(std::lround(0.35 * H + 2.5 * 0.075 * H)), editing);
}

void JoinForm::activate(int entry, bool)
{
    switch (entry) {
    case 0:
        frame.startEditing(GuiJoinAddress);
        break;
    case 1:
        frame.pushGuiState(GuiMessage, false);
        // The address is emitted with saveAddress set and an empty password.
        emit menuMainJoin(splitscreenRoute(), frame.joinAddress(), true, QLatin1String(""));
        break;
    case 2:
        // Puts back the address that saveJoinAddress stored when a menu opened the form, so the
        // edits are dropped.
        frame.restoreJoinAddress();
        frame.setNextGuiState(true);
        break;
    default:
        break;
    }
}

bool JoinForm::escape()
{
    activate(2, false);
    return true;
}

// --- password prompt ---

void PasswordPrompt::paint(QPainter &painter, QSize size)
{
    const OverlayStyle &style = frame.overlayStyle();
    OverlayPainter overlay(painter, size, style);
    registering = frame.entryRects().isEmpty();
    const bool editing = frame.topState() == GuiPassword;
    const int W = size.width();

    overlay.drawTitle(OverlayText::tr("Password"), frame.topState() != GuiPasswordMenu);

    painter.setFont(style.fontMenu);
    const QFontMetrics metrics = painter.fontMetrics();
    const QString explanation = OverlayText::tr("You need a password to enter this server.");
    const QString label = OverlayText::tr("Password") + QStringLiteral(":");
    // The box takes the wider of the explanation and the label with twelve masked characters, plus
    // 100 px, centred.
    const QRect measure = metrics.boundingRect(explanation) |
                          metrics.boundingRect(label + QString(12, QLatin1Char('*')));
    const int T = measure.width() + 100;
    const int h = measure.height();
    const int left = (W - T) / 2;
    const int right = (W + T) / 2;
    const QList<int> tops = FormRows::rowTops(3, h, size.height());

    overlay.drawText(metrics, FormRows::entryPen(editing, false), explanation, left, tops.at(0),
                     Qt::AlignLeft, Qt::TextWordWrap, true, 0);

    const QString password = frame.promptPassword();
    // Only the masked text is drawn; maskedEditing derives the edit state for it from the real
    // password.
    const QString shown = FormRows::masked(password);
    const int y1 = tops.at(1);
    const QRect labelRect =
        overlay.drawText(metrics, FormRows::entryPen(false, frame.currentEntry() == 0), label, left,
                         y1, Qt::AlignLeft, Qt::TextWordWrap, true, 0);
    const FormRows::Editing edit = FormRows::maskedEditing(
        password, {frame.editCursor(), frame.editAnchor(), frame.blinkCounter()});
    FormRows::drawValue(overlay, metrics, shown, FormRows::rightOf(labelRect), right, y1, h,
                        editing ? &edit : nullptr);
    if (registering)
        frame.entryRects().add(QRect(left, y1, right - left, h), 0);

    paintButtons(overlay, metrics, tops.at(2), editing);
}

void PasswordPrompt::activate(int entry, bool)
{
    switch (entry) {
    case 0:
        frame.startEditing(GuiPassword);
        break;
    case 1: {
        // The password is sent with a leading 'P'. It is copied before the field is cleared, so
        // the value survives the clear.
        const QString password = QLatin1Char('P') + frame.promptPassword();
        frame.clearPromptPassword();
        frame.pushGuiState(GuiMessage, false);
        // The Client joins the server it probed last, now with the password.
        emit menuMainJoin(splitscreenRoute(), QStringLiteral("USEOLDONE"), true, password);
        break;
    }
    case 2:
        // Back to the screen the join started from, on the entry it had.
        frame.clearPromptPassword();
        frame.setNextGuiState(false);
        break;
    default:
        break;
    }
}

bool PasswordPrompt::escape()
{
    activate(2, false);
    return true;
}
