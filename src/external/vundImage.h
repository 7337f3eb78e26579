// An image control that can draw a one-pixel border around its picture and size its height to
// the picture once.
#pragma once

#include <QColor>
#include <QLabel>

class TVundImage : public QLabel
{
    Q_OBJECT
public:
    explicit TVundImage(QWidget* parent = nullptr);

    bool HasBoder() const { return m_hasBorder; }
    void SetHasBoder(bool value);
    QColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(const QColor& value);
    bool AutoHighth() const { return m_autoHeight; }
    // On: the height follows the picture once, the width stays.
    void SetAutoHighth(bool value);
    int Highth() const { return height(); }
    // Ignored while AutoHighth is on.
    void SetHighth(int value);
    // The picture scaled to the control; a file that does not load leaves it empty.
    bool LoadPicture(const QString& file);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hasBorder = false;
    bool m_autoHeight = false;
    QColor m_borderColor = Qt::black;
};
