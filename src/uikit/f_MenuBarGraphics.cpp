/*
 * Supplies the drawing parts of the menu bar: margins, borders, fonts, pictures and the layers
 * built from them, with the rectangle, picture and text helpers they use. The property sets report
 * changes through OnChange, and BeginUpdate and EndUpdate bundle several changes into one report.
 * Larger sets chain their parts, so a change in a part is reported by its owner. Copying goes from
 * the source's AssignTo into the destination, with each class adding its own properties to those
 * of its base. A container draws border and fill first, then its background picture inside the
 * border.
 */
#include "uikit/f_MenuBarGraphics.h"

#include "desktop/KVWindowsFonts.h"

#include <QApplication>
#include <QCache>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QStyle>
#include <new>

namespace f_MenuBarGraphics {

bool VisualThemesEnabled()
{
    // Only a QApplication has a widget style. With none, or with the plain "windows" style, the
    // answer is false.
    const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    return application && QApplication::style()->name().compare(QLatin1String("windows"),
                                                                Qt::CaseInsensitive) != 0;
}

// Turns a colour number into a QColor. With the clSystemColor bits set, the low byte picks an
// entry of the fixed table below, and an index not listed gives black. Otherwise red is in the
// lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
QColor ColorToQColor(TColor color)
{
    if ((color & clSystemColor) == clSystemColor) {
        switch (color & 0xFF) {
        case 0:
            return QColor(200, 200, 200); // scroll bar
        case 3:
            return QColor(191, 205, 219); // inactive caption
        case 4:
            return QColor(240, 240, 240); // menu
        case 5:
            return QColor(255, 255, 255); // window
        case 8:
            return QColor(0, 0, 0); // window text
        case 11:
            return QColor(244, 247, 252); // inactive border
        case 15:
            return QColor(240, 240, 240); // button face
        case 19:
            return QColor(67, 78, 84); // inactive caption text
        case 21:
            return QColor(105, 105, 105); // 3-D dark shadow
        case 27:
            return QColor(185, 209, 234); // gradient active caption
        case 28:
            return QColor(215, 228, 242); // gradient inactive caption
        case 30:
            return QColor(240, 240, 240); // menu bar
        default:
            return QColor(0, 0, 0);
        }
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

std::ostream& operator<<(std::ostream& out, const TRect& rect)
{
    return out << '(' << rect.Left << ", " << rect.Top << ", " << rect.Right << ", " << rect.Bottom
               << ')';
}

// ---- TPersistentSet

void TPersistentSet::EndUpdate()
{
    // Pairs may be nested: Changed stays silent until the outermost pair has ended. The report
    // then comes even if no value changed in between.
    --m_updateCount;
    Changed();
}

void TPersistentSet::Changed()
{
    if (OnChange && m_updateCount < 1)
        OnChange();
}

// ---- TMargins

void TMargins::SetLeft(TUISize value)
{
    // A negative margin becomes 0, as in the three setters below.
    setValue(m_left, qMax(0, value));
}

void TMargins::SetTop(TUISize value)
{
    setValue(m_top, qMax(0, value));
}

void TMargins::SetRight(TUISize value)
{
    setValue(m_right, qMax(0, value));
}

void TMargins::SetBottom(TUISize value)
{
    setValue(m_bottom, qMax(0, value));
}

void TMargins::SetAll(TUISize left, TUISize top, TUISize right, TUISize bottom)
{
    // The four setters give one report together instead of up to four.
    BeginUpdate();
    SetLeft(left);
    SetTop(top);
    SetRight(right);
    SetBottom(bottom);
    EndUpdate();
}

// Copies these margins into the destination. When AssignTarget yields no target the base class
// handles the call. The base part runs inside the update pair, so the destination reports once,
// when all is copied; the other AssignTo methods follow the same scheme.
void TMargins::AssignTo(TPersistentSet& destination) const
{
    auto* target = AssignTarget<TMargins>(*this, destination);
    if (!target) {
        TPersistentSet::AssignTo(destination);
        return;
    }
    target->BeginUpdate();
    target->SetLeft(m_left);
    target->SetTop(m_top);
    target->SetRight(m_right);
    target->SetBottom(m_bottom);
    TPersistentSet::AssignTo(destination);
    target->EndUpdate();
}

// ---- TBorder

TRect TBorder::ContentRect(const TRect& rect) const
{
    // An empty rectangle is returned as it is. Otherwise each side in m_sides moves inwards by the
    // width, but not past the opposite edge of the rectangle: 0 to 10 with a width of 3 on both
    // sides leaves 3 to 7. The pen style plays no part here.
    if (rect.IsEmpty())
        return rect;
    TRect inner = rect;
    if (m_sides & sdTop)
        inner.Top = qMin(rect.Top + m_width, rect.Bottom);
    if (m_sides & sdBottom)
        inner.Bottom = qMax(rect.Bottom - m_width, rect.Top);
    if (m_sides & sdLeft)
        inner.Left = qMin(rect.Left + m_width, rect.Right);
    if (m_sides & sdRight)
        inner.Right = qMax(rect.Right - m_width, rect.Left);
    return inner;
}

// Returns the area left inside the border, for the caller to fill. With no width, no sides or an
// empty rectangle nothing is drawn and the whole rectangle comes back.
TRect TBorder::Draw(QPainter* canvas, const TRect& rect) const
{
    if (m_width != 0 && m_sides != 0 && !rect.IsEmpty())
        return DrawBorder(canvas, rect, m_width, m_sides, m_style, m_color);
    return rect;
}

void TBorder::AssignTo(TPersistentSet& destination) const
{
    auto* target = AssignTarget<TBorder>(*this, destination);
    if (!target) {
        TPersistentSet::AssignTo(destination);
        return;
    }
    target->BeginUpdate();
    target->SetStyle(m_style);
    target->SetBorderSides(m_sides);
    target->SetWidth(m_width);
    target->SetColor(m_color);
    TPersistentSet::AssignTo(destination);
    target->EndUpdate();
}

// ---- TFont

TFont::TFont()
{
    // Without an application object there is no font to ask for; the name then stays as it was and
    // toQFont falls back on the default font.
    if (QGuiApplication::instance())
        m_name = QGuiApplication::font().family();
}

void TFont::SetHeight(int pixels)
{
    // Converts pixels at 96 per inch to points at 72 per inch and ignores the sign: 16 and -16
    // both give 12.
    SetSize(qRound(qAbs(pixels) * 72.0 / 96.0));
}

QFont TFont::toQFont() const
{
    // A font without a name (a view model's that names none) is the application's, not the
    // first face the font database lists, which lacks the Chinese characters.
    QFont font;
    if (!m_name.isEmpty())
        font.setFamilies({KVWindowsFonts::InstalledFamily(m_name)});
    // Qt accepts only point sizes above 0, so a size of 0 or less is drawn as 1.
    font.setPointSize(qMax(1, m_size));
    font.setBold(m_bold);
    font.setItalic(m_italic);
    font.setUnderline(m_underline);
    return font;
}

void TFont::AssignTo(TPersistentSet& destination) const
{
    auto* target = AssignTarget<TFont>(*this, destination);
    if (!target) {
        TPersistentSet::AssignTo(destination);
        return;
    }
    target->BeginUpdate();
    target->SetName(m_name);
    target->SetSize(m_size);
    target->SetColor(m_color);
    target->SetBold(m_bold);
    target->SetItalic(m_italic);
    target->SetUnderline(m_underline);
    target->SetCharset(m_charset);
    TPersistentSet::AssignTo(destination);
    target->EndUpdate();
}

// ---- TPicture

void TPicture::SetGraphic(const QImage& image)
{
    m_image = image;
    Changed();
}

namespace {

// Menus give the same few picture files to many styles; each file is decoded once while it is
// unchanged on disk (same size and modification time), and the styles share the decoded image.
class TDecodedPictureCache
{
public:
    // Returns the decoded picture, from the cache when the file's stamp still matches, or a null
    // image when the file is missing or cannot be read.
    QImage load(const QString& path)
    {
        const QFileInfo file(path);
        if (!file.isFile())
            return {};
        // The absolute path is the key, so relative and absolute spellings of a file share one
        // entry.
        const QString key = file.absoluteFilePath();
        // Taken before the file is read. If the file changes during decoding, the entry carries
        // the old stamp and the next load decodes it again.
        const Stamp stamp{file.lastModified(), file.size()};
        {
            // The lock covers the lookup but not the decoding, so a slow file does not hold up
            // other threads. Two threads may then decode the same file, and the later insert
            // replaces the earlier entry.
            QMutexLocker lock(&m_mutex);
            if (const Entry* entry = m_entries.object(key); entry && entry->stamp == stamp)
                return entry->image;
        }
        QImage image = readImageFile(path);
        // Failures are not stored, so the next call tries the file again.
        if (image.isNull())
            return {};
        QMutexLocker lock(&m_mutex);
        // The cache owns the entry and deletes it at once if it costs more than the whole limit.
        // The image is therefore returned from the local copy, not from the cache.
        m_entries.insert(key, new Entry{stamp, image}, costOf(image));
        return image;
    }

private:
    // Named by its suffix, the format is read by its own handler: a reader left to detect it
    // loads every image plug-in first to ask each whether it reads the file. A file whose
    // content is of another kind than its name says is then read the detecting way.
    static QImage readImageFile(const QString& path)
    {
        QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.read();
        if (image.isNull())
            (void)image.load(path);
        return image;
    }

    // Identifies one state of a file on disk; two stamps match when both time and size are equal.
    struct Stamp
    {
        QDateTime modified;
        qint64 size = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry
    {
        Stamp stamp;
        QImage image;
    };
    // Costs are counted in KiB, so this limit is 16 MiB of decoded pixels.
    static constexpr qsizetype MaxKiB = 16 * 1024;
    static qsizetype costOf(const QImage& image)
    {
        // A picture of 40000 bytes costs 39. Below 1 KiB the division gives 0, which is raised to
        // 1 so that small icons still count towards the limit.
        return qMax<qsizetype>(1, image.sizeInBytes() / 1024);
    }

    // Guards m_entries; even a lookup needs it, because QCache reorders its entries on access.
    QMutex m_mutex;
    QCache<QString, Entry> m_entries{MaxKiB};
};

TDecodedPictureCache& decodedPictures()
{
    // Created on the first call; the language makes this initialisation thread-safe.
    static TDecodedPictureCache cache;
    return cache;
}

} // namespace

QImage DecodedPictureFile(const QString& path)
{
    return decodedPictures().load(path);
}

// On failure the present picture stays and no change is reported.
bool TPicture::LoadFromFile(const QString& path)
{
    const QImage image = DecodedPictureFile(path);
    if (image.isNull())
        return false;
    SetGraphic(image);
    return true;
}

// For a picture that is not to be transparent the alpha channel is dropped by converting to RGB32.
// An image without alpha is returned as it is and costs no conversion.
QImage TPicture::DrawableImage() const
{
    if (m_transparent || !m_image.hasAlphaChannel())
        return m_image;
    return m_image.convertToFormat(QImage::Format_RGB32);
}

void TPicture::AssignTo(TPersistentSet& destination) const
{
    auto* target = AssignTarget<TPicture>(*this, destination);
    if (!target) {
        TPersistentSet::AssignTo(destination);
        return;
    }
    target->BeginUpdate();
    // The image is set without a report of its own; EndUpdate reports it with the rest.
    target->m_image = m_image;
    target->SetTransparent(m_transparent);
    TPersistentSet::AssignTo(destination);
    target->EndUpdate();
}

// ---- TLayer

TLayer::TLayer() : m_margins(std::make_unique<TMargins>()), m_padding(std::make_unique<TPadding>())
{
    // Chaining makes a change in the margins or the padding count as a change of the layer.
    chain(*m_margins);
    chain(*m_padding);
}

void TLayer::AssignTo(TPersistentSet& destination) const
{
    auto* target = AssignTarget<TLayer>(*this, destination);
    if (!target) {
        TPersistentSet::AssignTo(destination);
        return;
    }
    target->BeginUpdate();
    target->SetWidth(m_width);
    target->SetHeight(m_height);
    target->SetSize(m_size);
    target->m_margins->Assign(*m_margins);
    target->m_padding->Assign(*m_padding);
    TPersistentSet::AssignTo(destination);
    target->EndUpdate();
}

// ---- TGraphicLayer

TGraphicLayer::TGraphicLayer() : m_border(std::make_unique<TBorder>())
{
    chain(*m_border);
}

// Draws the border, then fills what the border leaves free. A transparent layer still shows its
// border but gets no fill.
void TGraphicLayer::Draw(QPainter* canvas, const TRect& rect) const
{
    if (!canvas)
        return;
    const TRect inner = m_border->Draw(canvas, rect);
    if (m_transparent || inner.IsEmpty())
        return;
    canvas->fillRect(inner.toQRect(), ColorToQColor(m_color));
}

void TGraphicLayer::AssignTo(TPersistentSet& destination) const
{
    auto* target = AssignTarget<TGraphicLayer>(*this, destination);
    // Passes on to TLayer, so a destination that is a plain layer can still receive size, margins
    // and padding.
    if (!target) {
        TLayer::AssignTo(destination);
        return;
    }
    target->BeginUpdate();
    target->SetColor(m_color);
    target->SetTransparent(m_transparent);
    target->m_border->Assign(*m_border);
    TLayer::AssignTo(destination);
    target->EndUpdate();
}

// ---- TPictureLayer

TPictureLayer::TPictureLayer() : m_picture(std::make_unique<TPicture>())
{
    chain(*m_picture);
}

void TPictureLayer::SetPicture(const TPicture& value)
{
    // Running out of memory during the copy is logged and does not reach the caller; other
    // exceptions pass through.
    try {
        m_picture->Assign(value);
    } catch (const std::bad_alloc& error) {
        qDebug().noquote() << "[TPictureLayer.SetPicture]" + QString::fromLocal8Bit(error.what());
    }
}

void TPictureLayer::Draw(QPainter* canvas, const TRect& rect) const
{
    if (!canvas || !m_picture->HasGraphic())
        return;
    // Applying the layer's transparency to the graphic must not report a change of the layer.
    struct Unbound
    {
        TPicture& picture;
        std::function<void()> saved;
        // Takes OnChange off the picture and gives it back in the destructor, however Draw is
        // left. It is cleared explicitly, because a moved-from std::function has no defined
        // content.
        explicit Unbound(TPicture& p) : picture(p), saved(std::move(p.OnChange))
        {
            p.OnChange = {};
        }
        ~Unbound() { picture.OnChange = std::move(saved); }
    } unbound(*m_picture);
    m_picture->SetTransparent(m_transparent);
    const QImage image = m_picture->DrawableImage();
    DrawPicture(canvas, &image, rect, m_vertAlign, m_horzAlign, m_repeat, m_stretch);
}

void TPictureLayer::AssignTo(TPersistentSet& destination) const
{
    auto* target = AssignTarget<TPictureLayer>(*this, destination);
    if (!target) {
        TLayer::AssignTo(destination);
        return;
    }
    target->BeginUpdate();
    target->SetStretchEffect(m_stretch);
    target->SetRepeatEffect(m_repeat);
    target->SetHorzAlign(m_horzAlign);
    target->SetVertAlign(m_vertAlign);
    target->SetTransparent(m_transparent);
    target->m_picture->Assign(*m_picture);
    TLayer::AssignTo(destination);
    target->EndUpdate();
}

// ---- TGraphicContainer

TGraphicContainer::TGraphicContainer() : m_background(std::make_unique<TBackgroundImage>())
{
    chain(*m_background);
}

// The fill comes first and the background picture on top, kept inside the border. The picture is
// also drawn when the layer itself is transparent.
void TGraphicContainer::Draw(QPainter* canvas, const TRect& rect) const
{
    if (!canvas)
        return;
    TGraphicLayer::Draw(canvas, rect);
    m_background->Draw(canvas, Border()->ContentRect(rect));
}

void TGraphicContainer::AssignTo(TPersistentSet& destination) const
{
    auto* target = AssignTarget<TGraphicContainer>(*this, destination);
    if (!target) {
        TGraphicLayer::AssignTo(destination);
        return;
    }
    target->BeginUpdate();
    target->m_background->Assign(*m_background);
    TGraphicLayer::AssignTo(destination);
    target->EndUpdate();
}

// ---- TNotificationComponent

void TNotificationComponent::Watch(QObject* component)
{
    if (!component)
        return;
    if (OnNotification)
        OnNotification(component, opInsert);
    // QObject sends destroyed from its own destructor, when the derived parts are already gone, so
    // the receiver may use the pointer for comparison only. With this object as context, the
    // connection ends if it is destroyed first.
    connect(component, &QObject::destroyed, this, [this](QObject* gone) {
        if (OnNotification)
            OnNotification(gone, opRemove);
    });
}

// ---- rectangle helpers

TRect DeflateByMargins(const TRect& rect, const TMargins* margins)
{
    // Null margins leave the rectangle unchanged. The result is not clamped: large margins can
    // push the left side past the right.
    if (!margins)
        return rect;
    return {rect.Left + margins->Left(), rect.Top + margins->Top(), rect.Right - margins->Right(),
            rect.Bottom - margins->Bottom()};
}

TRect InflateByMargins(const TRect& rect, const TMargins* margins)
{
    if (!margins)
        return rect;
    return {rect.Left - margins->Left(), rect.Top - margins->Top(), rect.Right + margins->Right(),
            rect.Bottom + margins->Bottom()};
}

// Moves the sides that have a border, inwards for direction 1 and outwards for -1. With a width of
// 2, a Right of 100 becomes 98 or 102. Unlike TBorder::ContentRect it does not stop at the
// opposite edge, which lets inflating undo deflating exactly.
static TRect moveSidesBy(const TRect& rect, const TBorder* border, int direction)
{
    if (!border)
        return rect;
    const int w = border->Width() * direction;
    const TSides sides = border->BorderSides();
    TRect result = rect;
    if (sides & sdLeft)
        result.Left += w;
    if (sides & sdTop)
        result.Top += w;
    if (sides & sdRight)
        result.Right -= w;
    if (sides & sdBottom)
        result.Bottom -= w;
    return result;
}

TRect DeflateByBorder(const TRect& rect, const TBorder* border)
{
    return moveSidesBy(rect, border, 1);
}

TRect InflateByBorder(const TRect& rect, const TBorder* border)
{
    return moveSidesBy(rect, border, -1);
}

int MarginsWidth(const TMargins* margins)
{
    return margins ? margins->Left() + margins->Right() : 0;
}

int MarginsHeight(const TMargins* margins)
{
    return margins ? margins->Top() + margins->Bottom() : 0;
}

// Horizontal room taken by the border: a width of 2 gives 4 with both left and right sides, 2 with
// one of them, and 0 with neither or without a border.
int BorderWidthX(const TBorder* border)
{
    if (!border || border->Width() == 0)
        return 0;
    return border->Width() * (((border->BorderSides() & sdLeft) ? 1 : 0) +
                              ((border->BorderSides() & sdRight) ? 1 : 0));
}

int BorderWidthY(const TBorder* border)
{
    if (!border || border->Width() == 0)
        return 0;
    return border->Width() * (((border->BorderSides() & sdTop) ? 1 : 0) +
                              ((border->BorderSides() & sdBottom) ? 1 : 0));
}

// Places the inner rectangle horizontally and keeps its width; its old Left is not used. In 0 to
// 100, a width of 30 starts at 35 for align 1, at 70 for align 2 and at 0 otherwise. DrawPicture
// passes its alignment enums here as numbers, so their order must match.
TRect AlignRectHorz(const TRect& outer, const TRect& inner, int align)
{
    const int width = RectWidth(inner);
    int left = outer.Left;
    if (align == 1)
        left = outer.Left + (RectWidth(outer) - width) / 2;
    else if (align == 2)
        left = outer.Right - width;
    return {left, inner.Top, left + width, inner.Bottom};
}

TRect AlignRectVert(const TRect& outer, const TRect& inner, int align)
{
    const int height = RectHeight(inner);
    int top = outer.Top;
    if (align == 1)
        top = outer.Top + (RectHeight(outer) - height) / 2;
    else if (align == 2)
        top = outer.Bottom - height;
    return {inner.Left, top, inner.Right, top + height};
}

TRect OffsetRectX(const TRect& rect, int delta)
{
    return {rect.Left + delta, rect.Top, rect.Right + delta, rect.Bottom};
}

TRect OffsetRectY(const TRect& rect, int delta)
{
    return {rect.Left, rect.Top + delta, rect.Right, rect.Bottom + delta};
}

// All four edges count as inside, so two rectangles that touch share their common edge. Callers
// that test several in turn let the first match win.
bool PointInRect(const TRect& rect, const QPoint& point)
{
    return rect.Left <= point.x() && point.x() <= rect.Right && rect.Top <= point.y() &&
           point.y() <= rect.Bottom;
}

// ---- drawing

static Qt::PenStyle qtPenStyle(TPenStyle style)
{
    switch (style) {
    case psDash:
        return Qt::DashLine;
    case psDot:
        return Qt::DotLine;
    case psDashDot:
        return Qt::DashDotLine;
    case psDashDotDot:
        return Qt::DashDotDotLine;
    case psClear:
        return Qt::NoPen;
    // psInsideFrame is drawn as a solid line.
    case psSolid:
    case psInsideFrame:
        break;
    }
    return Qt::SolidLine;
}

// Draws the chosen sides inside the rectangle and returns what is left. For 0, 0, 100, 40 with a
// width of 2 on all sides that is 2, 2, 98, 38. psClear draws nothing and takes no room. Solid
// borders are filled bars; the other styles are drawn as parallel lines one pixel wide.
TRect DrawBorder(QPainter* canvas, const TRect& rect, int width, TSides sides, TPenStyle style,
                 TColor color)
{
    TRect inner = rect;
    if (!canvas || width == 0 || style == psClear || (sides & AllSides) == 0 || rect.IsEmpty())
        return inner;

    const QColor qcolor = ColorToQColor(color);
    const bool solid = style == psSolid || style == psInsideFrame;
    canvas->save();
    QPen pen(qcolor, 1, qtPenStyle(style));
    // Flat caps keep a line from reaching past its end points.
    pen.setCapStyle(Qt::FlatCap);
    canvas->setPen(pen);
    canvas->setBrush(Qt::NoBrush);
    // Lines run from their start to one pixel before their end, like the platform's LineTo.
    auto hline = [&](int y, int x0, int x1) {
        if (x1 > x0)
            canvas->drawLine(QLineF(x0, y + 0.5, x1, y + 0.5));
    };
    auto vline = [&](int x, int y0, int y1) {
        if (y1 > y0)
            canvas->drawLine(QLineF(x + 0.5, y0, x + 0.5, y1));
    };
    auto fill = [&](int l, int t, int r, int b) {
        if (r > l && b > t)
            canvas->fillRect(QRect(l, t, r - l, b - t), qcolor);
    };

    bool bottomAsLines = false;
    if (sides & sdTop) {
        inner.Top = qMin(rect.Top + width, rect.Bottom);
        if (solid)
            fill(rect.Left, rect.Top, rect.Right, inner.Top);
        else
            for (int i = 0; i < width; ++i)
                hline(rect.Top + i, rect.Left, rect.Right);
    }
    if (sides & sdBottom) {
        inner.Bottom = qMax(rect.Bottom - width, rect.Top);
        if (solid) {
            fill(rect.Left, inner.Bottom, rect.Right, rect.Bottom);
        } else {
            bottomAsLines = true;
            for (int i = 0; i < width; ++i)
                hline(rect.Bottom - 1 - i, rect.Left, rect.Right);
        }
    }
    // When the bottom is drawn as lines, the vertical ones stop one pixel earlier, so the last row
    // is not drawn over by them.
    const int lowerEnd = bottomAsLines ? rect.Bottom - 1 : rect.Bottom;
    if (sides & sdLeft) {
        inner.Left = qMin(rect.Left + width, rect.Right);
        if (solid)
            fill(rect.Left, rect.Top, inner.Left, rect.Bottom);
        else
            for (int i = 0; i < width; ++i)
                vline(rect.Left + i, rect.Top, lowerEnd);
    }
    if (sides & sdRight) {
        inner.Right = qMax(rect.Right - width, rect.Left);
        if (solid)
            fill(inner.Right, rect.Top, rect.Right, rect.Bottom);
        else
            for (int i = 0; i < width; ++i)
                vline(rect.Right - 1 - i, rect.Top, lowerEnd);
    }
    canvas->restore();
    return inner;
}

namespace {

// Stretch-draws `graphic` at P, then moves P by its own size while it starts inside the limit.
void tileX(QPainter* canvas, const QImage& graphic, QRect p, int limit)
{
    // A width of 0 would never advance the loop below.
    if (p.width() <= 0)
        return;
    for (; p.left() < limit; p.translate(p.width(), 0))
        canvas->drawImage(p, graphic);
}

void tileY(QPainter* canvas, const QImage& graphic, QRect p, int limit)
{
    if (p.height() <= 0)
        return;
    for (; p.top() < limit; p.translate(0, p.height()))
        canvas->drawImage(p, graphic);
}

// Walks the columns and lets tileY fill each one; tileY also turns away an empty height.
void tileBoth(QPainter* canvas, const QImage& graphic, QRect p, int w, int h)
{
    if (p.width() <= 0)
        return;
    for (; p.left() < w; p.translate(p.width(), 0))
        tileY(canvas, graphic, p, h);
}

} // namespace

void DrawPicture(QPainter* canvas, const QImage* graphic, const TRect& rect, TVertAlign vertAlign,
                 THorzAlign horzAlign, TRepeatEffect repeat, TStretchEffect stretch)
{
    if (!canvas || !graphic || graphic->isNull() || graphic->width() <= 0 ||
        graphic->height() <= 0 || rect.IsEmpty())
        return;
    // Fills the whole rectangle, so alignment and repetition have no meaning here.
    if (stretch == seStretchAll) {
        canvas->drawImage(rect.toQRect(), *graphic);
        return;
    }

    const int w = RectWidth(rect);
    const int h = RectHeight(rect);
    const int gw = graphic->width();
    const int gh = graphic->height();
    // Drawing in (0, 0, W, H) clipped to the rect: tiles never spill out of it and transparent
    // pictures keep what lies underneath.
    canvas->save();
    canvas->setClipRect(rect.toQRect(), Qt::IntersectClip);
    // Comes after the clip, which was given in the canvas's earlier coordinates.
    canvas->translate(rect.Left, rect.Top);

    const TRect bounds{0, 0, w, h};
    // Aligns a tile only along the axes asked for. An axis that is stretched or repeated starts at
    // 0.
    auto aligned = [&](TRect p, bool horz, bool vert) {
        if (horz)
            p = AlignRectHorz(bounds, p, horzAlign);
        if (vert)
            p = AlignRectVert(bounds, p, vertAlign);
        return p.toQRect();
    };

    switch (stretch) {
    case seStretchX: {
        // The picture takes the full width and its own height. It is placed once by the vertical
        // alignment, or tiled downwards when the repetition includes the vertical direction.
        const TRect p{0, 0, w, gh};
        if (repeat == reNone || repeat == reRepeatX)
            canvas->drawImage(aligned(p, false, true), *graphic);
        else
            tileY(canvas, *graphic, p.toQRect(), h);
        break;
    }
    case seStretchY: {
        const TRect p{0, 0, gw, h};
        if (repeat == reNone || repeat == reRepeatY)
            canvas->drawImage(aligned(p, true, false), *graphic);
        else
            tileX(canvas, *graphic, p.toQRect(), w);
        break;
    }
    default: {
        TRect p{0, 0, gw, gh};
        if (stretch == seStretchProportional) {
            // Fits the picture by width first, then by height if it is too tall. A 200 x 100
            // picture in 100 x 80 becomes 100 x 50; a 100 x 200 one would be 200 high, so it
            // becomes 40 x 80.
            const long double ratio = static_cast<long double>(gw) / gh;
            p = {0, 0, w, static_cast<int>(w / ratio)};
            if (p.Bottom > h)
                p = {0, 0, static_cast<int>(h * ratio), h};
        }
        switch (repeat) {
        case reNone:
            canvas->drawImage(aligned(p, true, true), *graphic);
            break;
        case reRepeatX:
            tileX(canvas, *graphic, aligned(p, false, true), w);
            break;
        case reRepeatY:
            tileY(canvas, *graphic, aligned(p, true, false), h);
            break;
        case reRepeatAll:
            tileBoth(canvas, *graphic, p.toQRect(), w, h);
            break;
        }
        break;
    }
    }
    canvas->restore();
}

// Finds where text of the given height goes. In an area from 0 to 40, text 16 high starts at 24
// for tlBottom and takes 12 to 28 when centred. Text taller than the area is cut to it: a height
// of 60 gives -10 to 50, clamped to 0 to 40.
TRect CaptionTextRect(const TRect& captionRect, TTextLayout layout, int textHeight)
{
    TRect r = captionRect;
    if (layout == tlTop)
        return r;
    if (layout == tlBottom) {
        r.Top = captionRect.Bottom - textHeight;
    } else {
        r.Top = captionRect.Top + (captionRect.Bottom - captionRect.Top - textHeight) / 2;
        r.Bottom = r.Top + textHeight;
    }
    r.Top = qMax(r.Top, captionRect.Top);
    r.Bottom = qMin(r.Bottom, captionRect.Bottom);
    return r;
}

void DrawMenuText(QPainter* canvas, const QString& text, const TRect& area,
                  const TMenuTextLook& look)
{
    if (text.trimmed().isEmpty())
        return;
    int flags = Qt::TextExpandTabs | Qt::AlignTop;
    switch (look.Alignment) {
    case taLeftJustify:
        flags |= Qt::AlignLeft;
        break;
    case taRightJustify:
        flags |= Qt::AlignRight;
        break;
    case taCenter:
        flags |= Qt::AlignHCenter;
        break;
    }
    if (look.WordWrap)
        flags |= Qt::TextWordWrap;
    if (look.ShowAccelChar)
        flags |= Qt::TextShowMnemonic;
    // With mnemonics on, a lone "&" would be read as a mark for the next character, so a space is
    // added after it.
    const QString shown =
        (text == QLatin1String("&") && look.ShowAccelChar) ? QStringLiteral("& ") : text;
    canvas->save();
    canvas->setFont(look.Font->toQFont());
    canvas->setPen(ColorToQColor(look.Font->Color()));
    canvas->setBrush(Qt::NoBrush);
    TRect target = area;
    if (look.Layout != tlTop) {
        // Measured with the font already set on the canvas and with the same flags as the drawing,
        // so wrapped lines count in the height. Text at the top needs no measuring.
        const QRect measured = canvas->boundingRect(area.toQRect(), flags, shown);
        target = CaptionTextRect(area, look.Layout, measured.height());
    }
    if (!target.IsEmpty())
        canvas->drawText(target.toQRect(), flags, shown);
    canvas->restore();
}

} // namespace f_MenuBarGraphics
