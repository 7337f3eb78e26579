// The arithmetic of the main window: its normal size per frame code, its place on a work area,
// the caption links' rules and positions and the list panel's width.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>

namespace MainFrameLayout {

// 1010 x 720 for the frame codes "A02" and "A03", 1010 x 688 otherwise.
QSize NormalWindowSize(const QString& frameCode);
// Centred on the work area, origin included; never left of or above it.
QPoint CentredOrigin(const QRect& workArea, const QSize& size);
// Where a window left in the normal state at `saved` comes back on this work area: its size,
// at least `minimum` and at most the work area, moved only as far as needed to lie on the work
// area (the screens may have changed since). Null when nothing usable was saved.
QRect RestoredNormalBounds(const QRect& saved, const QRect& workArea, const QSize& minimum);

// The caption links from the right edge: exit, logout, help, developer link, notices.
enum CaptionLink { ExitLink, LogoutLink, HelpLink, DeveloperLink, NoticesLink, CaptionLinkCount };

struct CaptionLinkOptions
{
    bool hideExit = false;
    bool hideLogout = false;
    bool hideHelp = false;
    bool hideUrl = false;
    bool hideAffiche = false;
    // The main-frame value object's VOVI_HIDELOGOUT.
    bool hideLogoutByFrame = false;
};
// Which links show, by the options.
std::array<bool, CaptionLinkCount> VisibleCaptionLinks(const CaptionLinkOptions& options);

struct CaptionLinkPlace
{
    int linkLeft = 0;
    int separatorLeft = 0; // the separator right of the link (none for notices)
};
// Lefts of the visible links and their separators, placed from the strip's right edge.
std::array<CaptionLinkPlace, CaptionLinkCount>
ArrangeCaptionLinks(int stripWidth, const std::array<bool, CaptionLinkCount>& visible,
                    const std::array<int, CaptionLinkCount>& linkWidths, int separatorWidth);

// The list panel's width when the right margin is off: the remembered width when it lies
// strictly between 180 and 250, else 195.
int ListPanelWidth(int rememberedWidth);

} // namespace MainFrameLayout
