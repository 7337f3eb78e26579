// A soft drop shadow for borderless top-level forms: a translucent frameless window 16 pixels
// larger than the form on every side, kept behind the form and following it.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

namespace ShadowImage {

constexpr int Margin = 16; // the shadow reaches this far beyond the form on each side
constexpr int TemplateSize = 135;

// One in-place blur pass per distance 1..passes over the colour bytes (alpha untouched): each
// byte becomes the sum of its four diagonal neighbours at that distance, shifted right by 2.
void Blur(QImage& image, int passes);
// The blurred 135 x 135 corner-and-edge template in the given colour, premultiplied ARGB.
QImage MakeTemplate(const QColor& color, int blurPasses);
// The shadow of a rectangular form of width x height, assembled from the template:
// (width + 32) x (height + 32), transparent where the form lies.
QImage BuildRectangular(const QImage& templ, int width, int height);
// The shadow of a form with a non-rectangular region (form coordinates): shadow outside the
// region, transparent inside it.
QImage BuildFromRegion(const QRegion& region, const QSize& formSize, const QColor& color,
                       int blurPasses);

} // namespace ShadowImage

class TFormShadow : public QWidget
{
public:
    explicit TFormShadow(QWidget* owner = nullptr);
    ~TFormShadow() override;

    // Follows a top-level form (nullptr detaches); a form embedded in another widget gets no
    // shadow.
    void AttachForm(QWidget* form);
    QWidget* AttachedForm() const { return m_form.data(); }
    // Asks for the shadow on (shown 20 ms later) or off (hidden at once).
    void SetShadowVisible(bool on);
    void SetShadowOffset(int offset);
    void SetShadowColor(const QColor& color);
    void SetBlurPasses(int passes);

    bool IsActive() const { return m_active; }
    const QImage& ShadowBitmap() const { return m_bitmap; }
    // How many times the shadow picture was built (moves re-place it without a build).
    int BuildCount() const { return m_buildCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool FormShowsNormally() const;
    void FollowForm();
    void BuildShadow();
    void PlaceShadow();
    void ShowShadow();
    void HideShadow();
    void ShowTimerTick();
    void StartRefresh();
    void RefreshTimerTick();
    void WatchdogTick();
    void CopyFormImage();
    void Detach();

    QPointer<QWidget> m_form;
    bool m_requested = false;
    bool m_active = false;
    bool m_tracking = false;
    bool m_regionMode = false;
    int m_offset = 0;
    QColor m_color = Qt::black;
    int m_blurPasses = 2;
    QImage m_template;
    QImage m_bitmap;
    QSize m_builtSize;
    QSize m_copiedSize;
    int m_buildCount = 0;
    QTimer m_timer;
};
