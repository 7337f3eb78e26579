/*
 * Works out window and caption geometry from plain numbers, without touching a widget or keeping
 * state between calls. The caption links go through two steps: the options become visibility
 * flags, and these flags with the measured widths become left positions.
 */
#include "mainwindow/f_MainFrameLayout.h"

namespace MainFrameLayout {

QSize NormalWindowSize(const QString& frameCode)
{
    const bool tall = frameCode == u"A02" || frameCode == u"A03";
    return QSize(1010, tall ? 720 : 688);
}

QPoint CentredOrigin(const QRect& workArea, const QSize& size)
{
    // A window larger than the work area gets offset 0, so its top left corner stays reachable. A
    // width of 1010 on an area 1920 wide gives an offset of 455.
    return QPoint(workArea.left() + qMax(0, (workArea.width() - size.width()) / 2),
                  workArea.top() + qMax(0, (workArea.height() - size.height()) / 2));
}

QRect RestoredNormalBounds(const QRect& saved, const QRect& workArea, const QSize& minimum)
{
    if (saved.width() <= 0 || saved.height() <= 0 || workArea.isEmpty())
        return QRect();
    // The work area is applied after the minimum, so on a small screen it wins over the minimum.
    // It also keeps the upper bounds below from falling under the lower ones, as qBound requires.
    const QSize size = saved.size().expandedTo(minimum).boundedTo(workArea.size());
    // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919 a window 1010
    // wide saved at 1200 moves to 910.
    const int left = qBound(workArea.left(), saved.left(), workArea.right() + 1 - size.width());
    const int top = qBound(workArea.top(), saved.top(), workArea.bottom() + 1 - size.height());
    return QRect(QPoint(left, top), size);
}

std::array<bool, CaptionLinkCount> VisibleCaptionLinks(const CaptionLinkOptions& options)
{
    std::array<bool, CaptionLinkCount> visible{};
    visible[ExitLink] = !options.hideExit;
    visible[LogoutLink] = !options.hideLogout && !options.hideLogoutByFrame;
    visible[HelpLink] = !options.hideHelp;
    visible[DeveloperLink] = !options.hideUrl;
    visible[NoticesLink] = !options.hideAffiche;
    return visible;
}

std::array<CaptionLinkPlace, CaptionLinkCount>
ArrangeCaptionLinks(int stripWidth, const std::array<bool, CaptionLinkCount>& visible,
                    const std::array<int, CaptionLinkCount>& linkWidths, int separatorWidth)
{
    std::array<CaptionLinkPlace, CaptionLinkCount> places{};
    // Right edge of the run so far: the left of the last separator placed; without the exit
    // link the first link ends 10 px from the right edge.
    int edge = stripWidth;
    for (int link = ExitLink; link < CaptionLinkCount; ++link) {
        if (!visible[link])
            continue;
        CaptionLinkPlace& place = places[link];
        // With a strip of 1000, an exit link 100 wide and a separator 2 wide, the link starts at
        // 880 and its separator at 868. A logout link 50 wide then starts at 808.
        place.linkLeft =
            link == ExitLink ? stripWidth - linkWidths[link] - 20 : edge - 10 - linkWidths[link];
        // Notices close the run without a separator.
        if (link != NoticesLink)
            place.separatorLeft = place.linkLeft - 10 - separatorWidth;
        // Notices leaves separatorLeft at 0, which would be a wrong edge for a further link, so it
        // has to stay last in the enum.
        edge = place.separatorLeft;
    }
    return places;
}

int ListPanelWidth(int rememberedWidth)
{
    return rememberedWidth > 180 && rememberedWidth < 250 ? rememberedWidth : 195;
}

} // namespace MainFrameLayout
