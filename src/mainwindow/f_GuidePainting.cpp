/*
 * Turns the tour's pictures and texts into pixels. The insets stored in a picture decide both the
 * size of its text area and how it is stretched, so layout and drawing agree on where the text
 * goes. Texts are first broken with WrappedLines and then drawn with DrawGuideLines; both need a
 * font of the same settings, or the lines won't fit the area. Nothing is kept between calls.
 */
#include "mainwindow/f_GuidePainting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace {

// Red sits in the lowest byte: 0x0000FF gives red 255, green 0 and blue 0. qRgb makes the result
// opaque.
QRgb rgbOfColorKey(int colorKey)
{
    return qRgb(colorKey & 0xFF, (colorKey >> 8) & 0xFF, (colorKey >> 16) & 0xFF);
}

} // namespace

QMargins TextAreaInsets(const QImage& image)
{
    // A picture without this text splits into one empty part, gets zero insets and so stretches as
    // a whole. A part that is no number counts as 0.
    const QStringList parts = image.text(QStringLiteral("TextArea")).split(u',');
    if (parts.size() != 4)
        return {};
    return QMargins(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt(),
                    parts.at(3).toInt());
}

QSize TextAreaSize(const QImage& image)
{
    return image.isNull() ? QSize() : image.size().shrunkBy(TextAreaInsets(image));
}

QImage NineGridResized(const QImage& image, QSize textSize)
{
    if (image.isNull() || textSize.width() <= 0 || textSize.height() <= 0)
        return {};
    const QMargins m = TextAreaInsets(image);
    // With insets 10, 5, 10, 5 and a text area of 100 x 40 the result is 120 x 50.
    const QSize out(m.left() + textSize.width() + m.right(),
                    m.top() + textSize.height() + m.bottom());
    QImage result(out, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Four cuts bound three bands each way. The outer bands are equally wide in source and target,
    // so corners are copied unscaled and the middle bands take up the change.
    const int sx[4] = {0, m.left(), image.width() - m.right(), image.width()};
    const int sy[4] = {0, m.top(), image.height() - m.bottom(), image.height()};
    const int dx[4] = {0, m.left(), out.width() - m.right(), out.width()};
    const int dy[4] = {0, m.top(), out.height() - m.bottom(), out.height()};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            // A QRect built from two points includes its bottom-right one, hence the -1. A band of
            // zero width thus becomes invalid and is skipped below.
            const QRect source(QPoint(sx[column], sy[row]),
                               QPoint(sx[column + 1] - 1, sy[row + 1] - 1));
            const QRect target(QPoint(dx[column], dy[row]),
                               QPoint(dx[column + 1] - 1, dy[row + 1] - 1));
            if (source.isValid() && target.isValid())
                painter.drawImage(target, image, source);
        }
    return result;
}

void PunchHole(QImage& highlight, QImage& mask, QPoint at, int colorKey, int alpha)
{
    const QRgb key = rgbOfColorKey(colorKey);
    for (int y = 0; y < highlight.height(); ++y) {
        // Each pixel is read as one QRgb, so the highlight must be a 32-bit image.
        auto* line = reinterpret_cast<QRgb*>(highlight.scanLine(y));
        const int maskY = at.y() + y;
        for (int x = 0; x < highlight.width(); ++x) {
            if (qAlpha(line[x]) != 255 || (line[x] & 0xFFFFFF) != (key & 0xFFFFFF))
                continue;
            line[x] = qRgba(qRed(key), qGreen(key), qBlue(key), alpha);
            const int maskX = at.x() + x;
            // The highlight may reach past the mask's edge; those pixels change in the highlight
            // alone.
            if (maskX >= 0 && maskY >= 0 && maskX < mask.width() && maskY < mask.height())
                mask.setPixel(maskX, maskY, line[x]);
        }
    }
}

QFont GuideFont(const TNavFont& navFont)
{
    QFont font(navFont.FontName);
    font.setPointSize(navFont.FontSize > 0 ? navFont.FontSize : 12);
    return font;
}

int GuideLineHeight(const QFont& font)
{
    return QFontMetrics(font).boundingRect(QStringLiteral("ABCabc中文")).height();
}

QStringList WrappedLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A width of at least 1 lets the layout proceed even when the area has none.
            line.setLineWidth(qMax(1, width));
            lines << paragraph.mid(line.textStart(), line.textLength());
            any = true;
        }
        layout.endLayout();
        if (!any)
            lines << QString();
    }
    return lines;
}

void DrawGuideLines(QPainter& painter, const QStringList& lines, const QRect& area,
                    const TNavFont& navFont, quint8 verAlign, quint8 horAlign)
{
    if (lines.isEmpty() || area.isEmpty())
        return;
    const QFont font = GuideFont(navFont);
    const QFontMetrics metrics(font);
    const int height = metrics.height();
    const int block = height * int(lines.size());
    int y = area.top();
    // A block taller than the area starts above it: 60 in 40 begins 10 higher when centred.
    if (verAlign == VAMid)
        y += (area.height() - block) / 2;
    else if (verAlign == VABottom)
        y += area.height() - block;
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(navFont.FontColor));
    for (const QString& line : lines) {
        const int width = metrics.horizontalAdvance(line);
        int x = area.left();
        if (horAlign == HAMid)
            x += (area.width() - width) / 2;
        else if (horAlign == HARight)
            x += area.width() - width;
        // drawText expects the baseline, so the ascent is added to the line's top.
        painter.drawText(x, y + metrics.ascent(), line);
        y += height;
    }
}
