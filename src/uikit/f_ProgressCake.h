// A borderless, always-on-top window that shows the progress of a long operation as a pie: a
// grey ring filling clockwise from twelve o'clock, the percentage in the middle and a hint below.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>

struct TProgressCakeLook
{
    int percent = 0;
    int pieSize = 200;
    int numberSize = 55;
    QString prefix;
    QString suffix = QStringLiteral("%");
    QString hint;
    int hintSize = 16;
    QColor pieColor1 = QColor(100, 200, 50);
    QColor pieColor2 = QColor(65, 186, 99);
    QColor pieColor3 = QColor(25, 212, 32);
    bool hintBubble = false;
};

namespace ProgressCake {
// The pie's rectangle in a window of `size`.
QRectF PieRect(const QSize& size, int pieSize);
// The bubble behind the hint, from the hint's measured bounds.
QRect BubbleRect(const QRectF& textBounds, int windowWidth, const QRectF& pie);
// The whole picture of the window.
QImage Draw(const QSize& size, const TProgressCakeLook& look);
} // namespace ProgressCake

class TfrmProgressCake : public QWidget
{
public:
    TfrmProgressCake();
    TProgressCakeLook look;
    // Draw count, for the look of repeated settings.
    int draws() const { return m_draws; }
    void redraw();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QImage m_picture;
    int m_draws = 0;
};

// The process-wide controller of the progress window.
class TProgressCake
{
public:
    TfrmProgressCake* Form() const { return m_form.get(); }
    void Reset();
    void ShowProgress(int percent, const QString& text);
    void HideProgress(bool reenableOwner);
    void SetOwnerWindow(QWidget* window) { m_owner = window; }
    void SetPieColor1(const QColor& color) { m_form->look.pieColor1 = color; }
    void SetPieColor2(const QColor& color) { m_form->look.pieColor2 = color; }
    void SetPieColor3(const QColor& color) { m_form->look.pieColor3 = color; }
    void SetPieOption(bool hintBubble) { m_form->look.hintBubble = hintBubble; }
    void SetPercent(int percent);
    void SetHint(const QString& text);

private:
    friend TProgressCake* GetProgressCake();
    TProgressCake();
    std::unique_ptr<TfrmProgressCake> m_form;
    QPointer<QWidget> m_owner;
};

TProgressCake* GetProgressCake();
