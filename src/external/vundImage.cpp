/*
 * Shows a picture stretched to the label, with an optional frame painted over it and a height that
 * can be taken from the picture.
 */
#include "external/vundImage.h"

#include <QPainter>
#include <QPixmap>

TVundImage::TVundImage(QWidget* parent) : QLabel(parent)
{
    setScaledContents(true);
}

void TVundImage::SetHasBoder(bool value)
{
    m_hasBorder = value;
    update();
}

void TVundImage::SetBorderColor(const QColor& value)
{
    m_borderColor = value;
    update();
}

void TVundImage::SetAutoHighth(bool value)
{
    m_autoHeight = value;
    // Covers a picture that is already set; LoadPicture does the same for later ones.
    const QPixmap picture = pixmap();
    if (value && !picture.isNull())
        resize(width(), picture.height());
}

void TVundImage::SetHighth(int value)
{
    if (!m_autoHeight)
        resize(width(), value);
}

bool TVundImage::LoadPicture(const QString& file)
{
    QPixmap picture;
    // A failed load returns before setPixmap, so the picture shown until then stays.
    if (!picture.load(file))
        return false;
    setPixmap(picture);
    if (m_autoHeight)
        resize(width(), picture.height());
    return true;
}

void TVundImage::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!m_hasBorder)
        return;
    QPainter painter(this);
    painter.setPen(m_borderColor);
    painter.setBrush(Qt::NoBrush);
    // drawRect reaches one pixel beyond the given width and height, hence the -1.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
