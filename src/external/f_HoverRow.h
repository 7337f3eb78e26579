// A row of a list that takes the hover colour while the mouse is over it and its own colour
// otherwise.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>

class THoverRow : public QFrame
{
public:
    THoverRow(const QColor& rowColour, const QColor& hoverColour, QWidget* parent)
        : QFrame(parent), m_rowColour(rowColour), m_hoverColour(hoverColour)
    {
        setAutoFillBackground(true);
        paint(m_rowColour);
    }
    QColor rowColour() const { return m_rowColour; }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QFrame::enterEvent(event);
        paint(m_hoverColour);
    }
    void leaveEvent(QEvent* event) override
    {
        QFrame::leaveEvent(event);
        paint(m_rowColour);
    }

private:
    void paint(const QColor& colour)
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
    }

    QColor m_rowColour;
    QColor m_hoverColour;
};
