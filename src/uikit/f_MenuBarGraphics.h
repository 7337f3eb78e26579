// Graphic layers of the menu bar: change-notifying property sets (margins, padding, border,
// font, picture), the sized, coloured, picture and container layers, and the rectangle and
// drawing helpers the menu layout uses.
#pragma once

#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <ostream>
#include <typeinfo>

class QPainter;

namespace f_MenuBarGraphics {

// A length in pixels (0 .. 2147483647); setters clamp negative values to 0.
using TUISize = int;

// A colour: 0x00BBGGRR, or a system colour (clSystemColor | index).
using TColor = qint32;
constexpr TColor clSystemColor = TColor(0xFF000000u);
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuBar = clSystemColor | 30;

// RGB of a colour value; system colours take the classic desktop scheme's values.
QColor ColorToQColor(TColor color);
// Whether the desktop draws with a visual theme: every style but the classic Windows look.
bool VisualThemesEnabled();
constexpr TColor RGBColor(int red, int green, int blue)
{
    return TColor((blue & 0xFF) << 16 | (green & 0xFF) << 8 | (red & 0xFF));
}

enum THorzAlign { haLeft, haCenter, haRight };
enum TVertAlign { vaTop, vaCenter, vaBottom };
enum TStretchEffect { seNone, seStretchX, seStretchY, seStretchAll, seStretchProportional };
enum TRepeatEffect { reNone, reRepeatX, reRepeatY, reRepeatAll };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// Item placement and text settings the list menu and the menu bar share.
enum TMenuItemAlign { miaTop, miaBottom, miaLeft, miaRight };
enum TGlyphLayout { glGlyphLeft, glGlyphRight, glGlyphTop, glGlyphBottom };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// Items stacked from the top or the bottom run down a column.
inline bool IsVerticalAlign(TMenuItemAlign align)
{
    return align == miaTop || align == miaBottom;
}

// Sides that carry a border; a set of them is a bit mask.
enum TSide : quint8 { sdLeft = 1, sdTop = 2, sdRight = 4, sdBottom = 8 };
using TSides = quint8;
constexpr TSides AllSides = sdLeft | sdTop | sdRight | sdBottom;

// A rectangle by its edges; right and bottom are exclusive. Unlike QRect it keeps inverted
// rectangles as they are, which the layout arithmetic relies on.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool IsEmpty() const { return Left >= Right || Top >= Bottom; }
    QRect toQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect fromQRect(const QRect& r)
    {
        return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};
std::ostream& operator<<(std::ostream& out, const TRect& rect);

// Base of every property set: owners bind OnChange to their own Changed, so an edit at any depth
// reaches the top-level owner. BeginUpdate/EndUpdate fold a batch into one notification.
class TPersistentSet
{
public:
    TPersistentSet() = default;
    TPersistentSet(const TPersistentSet&) = delete;
    TPersistentSet& operator=(const TPersistentSet&) = delete;
    virtual ~TPersistentSet() = default;

    std::function<void()> OnChange;

    // Copies what `source` knows how to give to this object's class; nothing between unrelated
    // classes.
    void Assign(const TPersistentSet& source) { source.AssignTo(*this); }
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    virtual void Changed();

protected:
    virtual void AssignTo(TPersistentSet& destination) const {}
    template <class T> void setValue(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Changed();
    }
    // Binds an owned sub-object's notification to this object's Changed.
    void chain(TPersistentSet& owned)
    {
        owned.OnChange = [this] { Changed(); };
    }

private:
    int m_updateCount = 0;
};

// For AssignTo: the destination as a `T` when it is one (or derives from one), else null. A
// destination of the source's own class, the usual case, is known to be one without searching
// the class tree, which costs many times more.
template <class T> T* AssignTarget(const T& source, TPersistentSet& destination)
{
    if (typeid(destination) == typeid(source))
        return static_cast<T*>(&destination);
    return dynamic_cast<T*>(&destination);
}

// For AssignTo: runs `copy` on the destination when it is a `T` (or derives from one), inside one
// update bracket so the destination reports a single change; false when it is not a `T`.
template <class T, class Copy>
bool AssignAs(const T& source, TPersistentSet& destination, Copy copy)
{
    T* target = AssignTarget(source, destination);
    if (!target)
        return false;
    target->BeginUpdate();
    copy(*target);
    target->EndUpdate();
    return true;
}

class TMargins : public TPersistentSet
{
public:
    TUISize Left() const { return m_left; }
    TUISize Top() const { return m_top; }
    TUISize Right() const { return m_right; }
    TUISize Bottom() const { return m_bottom; }
    void SetLeft(TUISize value);
    void SetTop(TUISize value);
    void SetRight(TUISize value);
    void SetBottom(TUISize value);
    void SetAll(TUISize left, TUISize top, TUISize right, TUISize bottom);

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TUISize m_left = 0;
    TUISize m_top = 0;
    TUISize m_right = 0;
    TUISize m_bottom = 0;
};

class TPadding : public TMargins
{
};

class TBorder : public TPersistentSet
{
public:
    TPenStyle Style() const { return m_style; }
    TSides BorderSides() const { return m_sides; }
    int Width() const { return m_width; }
    TColor Color() const { return m_color; }
    void SetStyle(TPenStyle value) { setValue(m_style, value); }
    void SetBorderSides(TSides value) { setValue(m_sides, TSides(value & AllSides)); }
    void SetWidth(int value) { setValue(m_width, qMax(0, value)); }
    void SetColor(TColor value) { setValue(m_color, value); }

    // The rect less the border, each new edge clamped against the opposite edge of `rect`.
    virtual TRect ContentRect(const TRect& rect) const;
    // Draws the border; answers the rect inside it.
    virtual TRect Draw(QPainter* canvas, const TRect& rect) const;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TPenStyle m_style = psSolid;
    TSides m_sides = AllSides;
    int m_width = 0;
    TColor m_color = clInactiveBorder;
};

// A font with change notification; Size is in points.
class TFont : public TPersistentSet
{
public:
    TFont();
    QString Name() const { return m_name; }
    int Size() const { return m_size; }
    // Pixel height at 96 dpi, negative like the platform's (character height without leading).
    int Height() const { return -qRound(m_size * 96.0 / 72.0); }
    TColor Color() const { return m_color; }
    bool Bold() const { return m_bold; }
    bool Italic() const { return m_italic; }
    bool Underline() const { return m_underline; }
    int Charset() const { return m_charset; }
    void SetName(const QString& value) { setValue(m_name, value); }
    void SetSize(int value) { setValue(m_size, value); }
    void SetHeight(int pixels);
    void SetColor(TColor value) { setValue(m_color, value); }
    void SetBold(bool value) { setValue(m_bold, value); }
    void SetItalic(bool value) { setValue(m_italic, value); }
    void SetUnderline(bool value) { setValue(m_underline, value); }
    void SetCharset(int value) { setValue(m_charset, value); }

    QFont toQFont() const;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    QString m_name;
    int m_size = 9;
    TColor m_color = clWindowText;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    int m_charset = 1;
};

// The image a picture file holds, decoded once while the file is unchanged on disk (same size and
// modification time) and shared by all who show it; null when the file cannot be read.
QImage DecodedPictureFile(const QString& path);

// A picture holding one graphic (an image); Transparent is the graphic's own flag: a
// non-transparent graphic is drawn with its pixels made opaque.
class TPicture : public TPersistentSet
{
public:
    const QImage& Graphic() const { return m_image; }
    bool HasGraphic() const
    {
        return !m_image.isNull() && m_image.width() > 0 && m_image.height() > 0;
    }
    void SetGraphic(const QImage& image);
    bool LoadFromFile(const QString& path);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value) { setValue(m_transparent, value); }
    // The image as it is drawn, with the transparency flag applied.
    QImage DrawableImage() const;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    QImage m_image;
    bool m_transparent = true;
};

// A layer with a size, margins and padding; the layout reads them, Draw never applies them.
class TLayer : public TPersistentSet
{
public:
    TLayer();
    TUISize Width() const { return m_width; }
    TUISize Height() const { return m_height; }
    TUISize Size() const { return m_size; }
    TMargins* Margins() const { return m_margins.get(); }
    TPadding* Padding() const { return m_padding.get(); }
    void SetWidth(TUISize value) { setValue(m_width, qMax(0, value)); }
    void SetHeight(TUISize value) { setValue(m_height, qMax(0, value)); }
    void SetSize(TUISize value) { setValue(m_size, qMax(0, value)); }
    void SetMargins(const TMargins& value) { m_margins->Assign(value); }
    void SetPadding(const TPadding& value) { m_padding->Assign(value); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TUISize m_width = 32;
    TUISize m_height = 32;
    TUISize m_size = 32;
    std::unique_ptr<TMargins> m_margins;
    std::unique_ptr<TPadding> m_padding;
};

// A layer filled with a colour inside its border.
class TGraphicLayer : public TLayer
{
public:
    TGraphicLayer();
    TColor Color() const { return m_color; }
    bool Transparent() const { return m_transparent; }
    TBorder* Border() const { return m_border.get(); }
    void SetColor(TColor value) { setValue(m_color, value); }
    void SetTransparent(bool value) { setValue(m_transparent, value); }
    void SetBorder(const TBorder& value) { m_border->Assign(value); }

    virtual void Draw(QPainter* canvas, const TRect& rect) const;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TColor m_color = clWindow;
    bool m_transparent = false;
    std::unique_ptr<TBorder> m_border;
};

// A layer showing a picture, aligned, stretched or tiled inside the rect.
class TPictureLayer : public TLayer
{
public:
    TPictureLayer();
    TStretchEffect StretchEffect() const { return m_stretch; }
    TRepeatEffect RepeatEffect() const { return m_repeat; }
    THorzAlign HorzAlign() const { return m_horzAlign; }
    TVertAlign VertAlign() const { return m_vertAlign; }
    bool Transparent() const { return m_transparent; }
    TPicture* Picture() const { return m_picture.get(); }
    void SetStretchEffect(TStretchEffect value) { setValue(m_stretch, value); }
    void SetRepeatEffect(TRepeatEffect value) { setValue(m_repeat, value); }
    void SetHorzAlign(THorzAlign value) { setValue(m_horzAlign, value); }
    void SetVertAlign(TVertAlign value) { setValue(m_vertAlign, value); }
    void SetTransparent(bool value) { setValue(m_transparent, value); }
    void SetPicture(const TPicture& value);

    virtual void Draw(QPainter* canvas, const TRect& rect) const;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TStretchEffect m_stretch = seNone;
    TRepeatEffect m_repeat = reNone;
    THorzAlign m_horzAlign = haLeft;
    TVertAlign m_vertAlign = vaTop;
    bool m_transparent = true;
    std::unique_ptr<TPicture> m_picture;
};

class TBackgroundImage : public TPictureLayer
{
};

// A coloured layer with a background picture drawn inside its border.
class TGraphicContainer : public TGraphicLayer
{
public:
    TGraphicContainer();
    TBackgroundImage* BackgroundImage() const { return m_background.get(); }
    void SetBackgroundImage(const TBackgroundImage& value) { m_background->Assign(value); }

    void Draw(QPainter* canvas, const TRect& rect) const override;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    std::unique_ptr<TBackgroundImage> m_background;
};

enum TOperation { opInsert, opRemove };

// How an item's caption is set: the text settings both menu controls give their items.
struct TMenuTextLook
{
    const TFont* Font = nullptr;
    TAlignment Alignment = taLeftJustify;
    TTextLayout Layout = tlCenter;
    bool WordWrap = false;
    bool ShowAccelChar = true;
};
// The text settings of an item's caption on top of the layer that holds them. What a copy of
// them takes over, and how a font is taken, is each holder's own rule.
template <class Base> class TTextSettings : public Base
{
public:
    TTextSettings() : m_font(std::make_unique<TFont>()) { this->chain(*m_font); }
    TAlignment Alignment() const { return m_alignment; }
    TFont* Font() const { return m_font.get(); }
    TTextLayout Layout() const { return m_layout; }
    bool WordWrap() const { return m_wordWrap; }
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetAlignment(TAlignment value) { this->setValue(m_alignment, value); }
    void SetLayout(TTextLayout value) { this->setValue(m_layout, value); }
    void SetWordWrap(bool value) { this->setValue(m_wordWrap, value); }
    void SetShowAccelChar(bool value) { this->setValue(m_showAccelChar, value); }
    TMenuTextLook TextLook() const
    {
        return {m_font.get(), m_alignment, m_layout, m_wordWrap, m_showAccelChar};
    }

private:
    TAlignment m_alignment = taLeftJustify;
    std::unique_ptr<TFont> m_font;
    TTextLayout m_layout = tlCenter;
    bool m_wordWrap = false;
    bool m_showAccelChar = true;
};

// Reports the arrival and the destruction of the objects it watches.
class TNotificationComponent : public QObject
{
public:
    using QObject::QObject;
    std::function<void(QObject* component, TOperation operation)> OnNotification;
    void Watch(QObject* component);
};

// Rectangle helpers; an absent (null) set leaves the rect unchanged or counts 0.
TRect DeflateByMargins(const TRect& rect, const TMargins* margins);
TRect InflateByMargins(const TRect& rect, const TMargins* margins);
TRect DeflateByBorder(const TRect& rect, const TBorder* border);
TRect InflateByBorder(const TRect& rect, const TBorder* border);
int MarginsWidth(const TMargins* margins);
int MarginsHeight(const TMargins* margins);
int BorderWidthX(const TBorder* border);
int BorderWidthY(const TBorder* border);
// align: 0 left/top, 1 centre (the half truncated toward zero), 2 right/bottom.
TRect AlignRectHorz(const TRect& outer, const TRect& inner, int align);
TRect AlignRectVert(const TRect& outer, const TRect& inner, int align);
TRect OffsetRectX(const TRect& rect, int delta);
TRect OffsetRectY(const TRect& rect, int delta);
bool PointInRect(const TRect& rect, const QPoint& point);
inline int RectWidth(const TRect& rect)
{
    return rect.Right - rect.Left;
}
inline int RectHeight(const TRect& rect)
{
    return rect.Bottom - rect.Top;
}

// Draws `width` pixels of border on `sides`; answers the rect inside it.
TRect DrawBorder(QPainter* canvas, const TRect& rect, int width, TSides sides, TPenStyle style,
                 TColor color);
// Draws a graphic into the rect, aligned, stretched and tiled; nothing spills out of the rect.
void DrawPicture(QPainter* canvas, const QImage* graphic, const TRect& rect, TVertAlign vertAlign,
                 THorzAlign horzAlign, TRepeatEffect repeat, TStretchEffect stretch);
// The text rectangle of a text laid out at `layout` inside `area` for a measured text height,
// kept inside the area.
TRect CaptionTextRect(const TRect& area, TTextLayout layout, int textHeight);

// Draws an item's caption in `area`: nothing for a text of blanks; a lone "&" shown as an
// accelerator sign is set with a blank after it so it still shows.
void DrawMenuText(QPainter* canvas, const QString& text, const TRect& area,
                  const TMenuTextLook& look);

} // namespace f_MenuBarGraphics
