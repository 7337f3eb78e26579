// A borderless window that shows the progress of a long operation as a pie: a grey ring filling
// clockwise from twelve o'clock, the percentage in the middle and a hint below. The portal drives
// it through a controller with colours and a hint bubble, always on top; the modules library and
// the data manager tool use the form alone, with the default look, over their main window.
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
    enum class Variant { Controller, FormOnly };
    explicit TfrmProgressCake(Variant variant = Variant::Controller);
    TProgressCakeLook look;
    // Draw count, for the look of repeated settings.
    int draws() const { return m_draws; }
    void redraw();
    void setVisible(bool visible) override;
    // Clamped to 0..100; nothing is drawn when the value stays.
    void SetPercent(int percent);
    void SetHint(const QString& text);
    // The window centred on when shown, and enabled again when the progress hides.
    QPointer<QWidget> owner;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    Variant m_variant;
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
    void SetOwnerWindow(QWidget* window) { m_form->owner = window; }
    void SetPieColor1(const QColor& color) { m_form->look.pieColor1 = color; }
    void SetPieColor2(const QColor& color) { m_form->look.pieColor2 = color; }
    void SetPieColor3(const QColor& color) { m_form->look.pieColor3 = color; }
    void SetPieOption(bool hintBubble) { m_form->look.hintBubble = hintBubble; }
    void SetPercent(int percent) { m_form->SetPercent(percent); }
    void SetHint(const QString& text) { m_form->SetHint(text); }

private:
    friend TProgressCake* GetProgressCake();
    TProgressCake();
    std::unique_ptr<TfrmProgressCake> m_form;
};

TProgressCake* GetProgressCake();

// The form-only variant: one process-wide form, made on first use.
namespace ProgressCakeForm {
TfrmProgressCake* Form();
// Disables `owner` and shows the progress over it.
void ShowProgressWithOwner(QWidget* owner);
// Sets the percent (clamped) and the hint; does not show the window.
void ShowProgress(int percent, const QString& text);
// Hides the window, enabling the owner again when asked.
void HideProgress(bool reenableOwner);
bool IsProgressShowing();
} // namespace ProgressCakeForm
