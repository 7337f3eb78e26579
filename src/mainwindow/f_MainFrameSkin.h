// What the main window's skin is made of: panels with a flat border of the skin's width and
// colour, the skin's colour texts and the fixed look of the function tab strip.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QTabBar;

// A panel with a flat border inside its edge; its children sit inside the border.
class TBorderPanel : public QWidget
{
public:
    explicit TBorderPanel(QWidget* parent = nullptr) : QWidget(parent) {}

    // Width 0 or less: no border.
    void SetBorder(int width, const QColor& color);
    int BorderWidth() const { return m_borderWidth; }
    QColor BorderColor() const { return m_borderColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_borderWidth = 0;
    QColor m_borderColor;
};

// The function tab strip's look: margins, frame colour, colours per state and a close button
// on each tab.
void ApplyTabStripLook(QTabBar* strip);
