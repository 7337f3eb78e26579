// The extended panel: a container that paints a frame of inner and outer styles on chosen sides,
// a flat colour, a gradient or a background picture, an optional grid and a word-wrapped
// caption; it can be transparent to its parent (fully, or blended by an opacity value) and
// scrolls its children through two attached scroll bar views.
#pragma once

#include "uikit/VundSclBar.h"
#include "uikit/f_ListMenuOptions.h"
#include "uikit/vundControls.h"

#include <QImage>
#include <QPointer>

namespace vundPanelEx {

using f_ListMenu::TAlignment;
using f_ListMenu::TGradientDirection;
using f_MenuBarGraphics::TSides;
using VundSclBar::TVundScrollBarView;

enum TFrameStyleEx {
    fsNone,
    fsFlat,
    fsGroove,
    fsBump,
    fsLowered,
    fsButtonDown,
    fsRaised,
    fsButtonUp,
    fsStatus,
    fsPopup,
    fsFlatBold,
    fsFlatRounded
};
enum TAlignmentVertical { avTop, avCenter, avBottom };
enum TVundGridStyle { gsDots, gsDottedLines, gsSolidLines };
enum TVundPictureOption : quint8 {
    poProportional = 1,
    poTile = 2,
    poStretch = 4,
    poCenter = 8,
    poTransparent = 16,
    poAutoSize = 32
};
using TVundPictureOptions = quint8;

// Pixels a frame style takes from each framed side.
int FrameWidth(TFrameStyleEx style, int bevelWidth);
// Where a picture of `picture` size is drawn inside `area` (placed at the area's origin).
QRect PictureRect(const QSize& picture, TVundPictureOptions options, const QSize& area);
// The flat frame's colour: `adjustment` added to each colour channel, kept within 0..255
// (positive lightens, negative darkens, 0 keeps the colour).
QColor AdjustedFlatColor(const QColor& flat, int adjustment);
// work = (v × work + (255 − v) × background) / 255 per colour channel, halves to even.
void BlendImages(QImage& work, const QImage& background, int value);

class TVundCustomPanelEx : public vundControls::TVundCustomControl
{
public:
    explicit TVundCustomPanelEx(QWidget* parent = nullptr);
    ~TVundCustomPanelEx() override;

    QString Caption() const { return m_caption; }
    TAlignment Alignment() const { return m_alignment; }
    TAlignmentVertical AlignmentVertical() const { return m_alignmentVertical; }
    int BevelWidth() const { return m_bevelWidth; }
    // The band of the panel's colour around its frames.
    int BorderWidth() const { return m_borderWidth; }
    // A gradient under the desktop's visual theme takes the theme's caption colours.
    bool ThemeAware() const { return m_themeAware; }
    TFrameStyleEx BorderInner() const { return m_borderInner; }
    TFrameStyleEx BorderOuter() const { return m_borderOuter; }
    TSides BorderSides() const { return m_borderSides; }
    QColor Color() const { return m_color; }
    QColor FlatColor() const { return m_flatColor; }
    int FlatColorAdjustment() const { return m_flatColorAdjustment; }
    bool Transparent() const { return m_transparent; }
    int TransparentValue() const { return m_transparentValue; }
    const QImage& BackgroundPicture() const { return m_picture; }
    TVundPictureOptions BackgroundOptions() const { return m_pictureOptions; }
    TVundScrollBarView* HScrollBar() const { return m_hBar; }
    TVundScrollBarView* VScrollBar() const { return m_vBar; }

    void SetCaption(const QString& value);
    void SetAlignment(TAlignment value);
    void SetAlignmentVertical(TAlignmentVertical value);
    void SetBevelWidth(int value);
    void SetBorderWidth(int value);
    void SetThemeAware(bool value) { setLook(m_themeAware, value); }
    void SetBorderInner(TFrameStyleEx value);
    void SetBorderOuter(TFrameStyleEx value);
    void SetBorderSides(TSides value);
    void SetBorderColor(const QColor& value) { setLook(m_borderColor, value); }
    void SetBorderHighlight(const QColor& value) { setLook(m_borderHighlight, value); }
    void SetBorderShadow(const QColor& value) { setLook(m_borderShadow, value); }
    void SetFlatColor(const QColor& value) { setLook(m_flatColor, value); }
    void SetFlatColorAdjustment(int value) { setLook(m_flatColorAdjustment, value); }
    void SetColor(const QColor& value) { setLook(m_color, value); }
    void SetUseGradients(bool value) { setLook(m_useGradients, value); }
    void SetGradientColorStart(const QColor& value) { setLook(m_gradientStart, value); }
    void SetGradientColorStop(const QColor& value) { setLook(m_gradientStop, value); }
    void SetGradientDirection(TGradientDirection value) { setLook(m_gradientDirection, value); }
    void SetShowGrid(bool value) { setLook(m_showGrid, value); }
    void SetGridColor(const QColor& value) { setLook(m_gridColor, value); }
    void SetGridStyle(TVundGridStyle value) { setLook(m_gridStyle, value); }
    void SetGridXSize(int value) { setLook(m_gridXSize, qMax(0, value)); }
    void SetGridYSize(int value) { setLook(m_gridYSize, qMax(0, value)); }
    void SetTransparent(bool value);
    void SetTransparentValue(int value);
    void SetBackgroundPicture(const QImage& value);
    void SetBackgroundOptions(TVundPictureOptions value);
    // Attaching makes the bar enabled and hidden; the update shows it when the content overflows.
    void SetHScrollBar(TVundScrollBarView* bar);
    void SetVScrollBar(TVundScrollBarView* bar);

    // The rectangle less the border band on every side and the frames on the framed sides.
    QRect FrameInnerRect(const QRect& rect) const;
    QMargins ClientMargins() const override;
    // The attached scroll bars are shown and hidden with the panel.
    void setVisible(bool visible) override;
    // The panel's look over what lies under it, as painted.
    QImage RenderPanel();

    void UpdateHScrollBar();
    void UpdateVScrollBar();

    std::function<void(TVundCustomPanelEx*)> OnPaint;
    std::function<void(TVundCustomPanelEx*)> OnMouseEnter;
    std::function<void(TVundCustomPanelEx*)> OnMouseLeave;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    template <class T> void setLook(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        update();
    }
    void frameChanged();
    QImage captureBackground();
    void paintFill(QPainter& canvas, const QRect& r, const QImage& background);
    void paintGridLines(QPainter& canvas, const QRect& r) const;
    void paintCaptionText(QPainter& canvas, QRect r) const;
    void paintFrame(QPainter& canvas, QRect r) const;
    // The gradient's two colours: the theme's inactive caption colours for a theme-aware panel.
    std::pair<QColor, QColor> gradientColors() const;
    void attachScrollBar(TVundScrollBarView* bar, bool vertical);
    void updateScrollBar(bool vertical);

    QString m_caption;
    TAlignment m_alignment = f_ListMenu::taCenter;
    TAlignmentVertical m_alignmentVertical = avCenter;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    bool m_themeAware = true;
    TFrameStyleEx m_borderInner = fsNone;
    TFrameStyleEx m_borderOuter = fsNone;
    TSides m_borderSides = f_MenuBarGraphics::AllSides;
    QColor m_borderColor{142, 142, 142};
    QColor m_borderHighlight{255, 255, 255};
    QColor m_borderShadow{160, 160, 160};
    QColor m_flatColor{160, 160, 160};
    int m_flatColorAdjustment = 30;
    QColor m_color{240, 240, 240};
    bool m_useGradients = false;
    QColor m_gradientStart{255, 255, 255};
    QColor m_gradientStop{240, 240, 240};
    TGradientDirection m_gradientDirection = f_ListMenu::gdHorizontalEnd;
    bool m_showGrid = false;
    QColor m_gridColor{160, 160, 160};
    TVundGridStyle m_gridStyle = gsDots;
    int m_gridXSize = 8;
    int m_gridYSize = 8;
    bool m_transparent = false;
    int m_transparentValue = 255;
    QImage m_picture;
    TVundPictureOptions m_pictureOptions = 0;
    f_ListMenu::TGraphicContainerOptions m_gradient;

    QPointer<TVundScrollBarView> m_hBar;
    QPointer<TVundScrollBarView> m_vBar;
    bool m_scrollUpdating = false;
    int m_lastHPosition = 0;
    int m_lastVPosition = 0;
    int m_hGrowth = 0;
    int m_vGrowth = 0;
};

using TVundPanelEx = TVundCustomPanelEx;

} // namespace vundPanelEx
