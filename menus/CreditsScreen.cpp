/*
 * Shows the credit blocks rising over a filled background, driven by the intro sequence's frame
 * counter. It ends through the sequence's skip(), either once the last block has passed above the
 * top or on a key or mouse press. The text is built once, in the constructor.
 */
#include "menus/CreditsScreen.h"

#include "menus/IntroSequence.h"
#include "menus/MenuFrame.h"
#include "menus/Overlay.h"
#include "menus/Palette.h"
#include "model/GameConstants.h"

#include <QPainter>

CreditsScreen::CreditsScreen(MenuFrame &frame, IntroSequence &video, QObject *parent)
    : Screen(frame, parent), video(video), text(buildCredits())
{}

// Each block's first entry is drawn as its heading, and the labels go through OverlayText::tr. The
// last block has no separate heading: its single entry starts with three newlines before the
// closing line.
QList<QStringList> CreditsScreen::buildCredits()
{
    return {
        {OverlayText::tr("Design") + QStringLiteral(" & ") + OverlayText::tr("Programming"),
         authorName},
        {OverlayText::tr("Beta-Tests"), QStringLiteral("Ada Brink"),
         QStringLiteral("Bram Kooistra"), QStringLiteral("Cato Verwey"),
         QStringLiteral("Dirk Sluiter"), QStringLiteral("Eline Haverkamp"),
         QStringLiteral("Femke Wolters"), QStringLiteral("Gijs Terpstra"),
         QStringLiteral("Hanna Ruitenberg"), QStringLiteral("Ivo Dekkers")},
        {OverlayText::tr("Special Thanks"),
         QStringLiteral("Jelle Oosting (") + OverlayText::tr("for the hosting") + QLatin1Char(')'),
         QStringLiteral("Karin Ploeg (") + OverlayText::tr("for the good advice") +
             QLatin1Char(')')},
        // The licence under which the game uses Qt 6: the LGPL version 3.
        {OverlayText::tr("Used Libraries"),
         QStringLiteral("Qt 6 (GNU LGPL v3) - Qt is a trademark of The Qt Company Ltd.")},
        {QStringLiteral("\n\n\n") + QStringLiteral("2026 ") + authorName},
    };
}

void CreditsScreen::paint(QPainter &painter, QSize size)
{
    OverlayPainter overlay(painter, size, frame.overlayStyle());
    painter.fillRect(QRect(QPoint(0, 0), size), Palette::backgroundFill);
    painter.setFont(frame.overlayStyle().fontMenu);
    const QFontMetrics metrics = painter.fontMetrics();
    // The line height is that of the first block's heading, measured unwrapped.
    const int lineHeight = metrics.boundingRect(text.first().first()).height();

    // Pixels, not scaled: the same speed at every window size.
    int y = size.height() - 2 * video.introFrame();
    for (const QStringList &block : text) {
        for (int i = 0; i < block.size(); ++i) {
            overlay.drawText(metrics, i == 0 ? Palette::creditsHeading : Palette::creditsLine,
                             block.at(i), size.width() / 2, y, Qt::AlignCenter, Qt::TextWordWrap,
                             true, 0);
            // Each line and each block end add 1.5 line heights, so a block of 3 lines advances 6
            // line heights.
            y = int(y + 1.5 * lineHeight);
        }
        y = int(y + 1.5 * lineHeight);
    }
    // y now lies below the last block. The credits end once even 3 more lines above it would be
    // off the top.
    if (y + 3 * lineHeight < 0)
        video.skip();
}

bool CreditsScreen::keyPressed(int key)
{
    // Other keys return false, so the caller may still handle them.
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    video.skip();
    return true;
}

// Any button is taken and ends the credits.
bool CreditsScreen::mousePressed(const QPoint &, Qt::MouseButton)
{
    video.skip();
    return true;
}
