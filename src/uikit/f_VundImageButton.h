// Buttons and a state picture drawn from PNG images with an alpha channel: TPNGImageButton (one
// image per mouse state, an overlay icon and a pop-up arrow), TPNGImageButtonEx (adds a caption
// and radio groups) and TPNGImageState (one of three pictures chosen by number).
#pragma once

#include <QImage>
#include <QMenu>
#include <QMetaMethod>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

// How a PNG control lays out and draws its image.
struct TPngDrawOptions
{
    bool stretch = false;
    bool tile = false;
    int fixedWidth = 0;  // columns kept unstretched at each end when stretching
    int fixedHeight = 0; // rows kept unstretched at each end when stretching
    QPixmap icon;        // drawn centred over the image
    QPoint iconOffset;
    QPixmap popupArrow; // drawn at the right edge; empty when no arrow is to be drawn
    QPoint popupArrowOffset;
};

// The rectangle an unstretched image of imageSize takes in a client of clientSize: centred,
// the extra pixel of an odd difference on the left and top, clipped at the right and bottom.
QRect CenteredImageRect(const QSize& clientSize, const QSize& imageSize);
// Stretches the image to the target size keeping `fixedHeight` rows at the top and bottom and
// `fixedWidth` columns at the left and right unscaled; a border is kept only when twice its
// size is below the target's.
QImage StretchThreeSlice(const QImage& image, const QSize& target, int fixedWidth, int fixedHeight);
// A faint copy for the disabled state: alpha divided by 3. A palette image stays as it is.
QImage MakeDisabledImage(const QImage& source);
// The control's picture at clientSize: the image (or a dashed black rectangle when there is
// none) with the icon and pop-up arrow over it, on a transparent background; drawn at the
// given device pixel ratio, so its pixel size is clientSize times that ratio.
QImage RenderPngControl(const QImage& image, const QSize& clientSize,
                        const TPngDrawOptions& options, qreal devicePixelRatio = 1.0);

// Shared state of the two buttons and the state picture: size handling, drawing options, icon.
class TPNGControlBase : public QWidget
{
    Q_OBJECT
public:
    explicit TPNGControlBase(QWidget* parent = nullptr);

    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on) { m_autoSize = on; }
    bool Stretch() const { return m_options.stretch; }
    void SetStretch(bool on);
    bool Tile() const { return m_options.tile; }
    void SetTile(bool on);
    int FixedWidth() const { return m_options.fixedWidth; }
    void SetFixedWidth(int columns);
    int FixedHeight() const { return m_options.fixedHeight; }
    void SetFixedHeight(int rows);
    QPixmap Icon() const { return m_options.icon; }
    void SetIcon(const QPixmap& icon);
    int IconOffsetX() const { return m_options.iconOffset.x(); }
    int IconOffsetY() const { return m_options.iconOffset.y(); }
    void SetIconOffsetX(int x);
    void SetIconOffsetY(int y);
    // Kept for forms; cleared when that control is destroyed.
    QWidget* FocusControl() const { return m_focusControl.data(); }
    void SetFocusControl(QWidget* control) { m_focusControl = control; }

    // The image Paint draws now (after the paint's own choice of a current image).
    virtual QImage ImageToDraw() const = 0;
    // Something answers a click: a picture nobody listens to is no button to assistive tools.
    bool AnswersClicks() const
    {
        return isSignalConnected(QMetaMethod::fromSignal(&TPNGControlBase::Clicked));
    }

signals:
    void Clicked();
    void DoubleClicked();
    void MouseEntered();
    void MouseLeft();
    void PictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual TPngDrawOptions DrawOptions() const { return m_options; }
    void SetOption(bool& field, bool value);
    void SetOption(int& field, int value);

    TPngDrawOptions m_options;
    bool m_autoSize = true;
    bool m_pressedInside = false;

private:
    QPointer<QWidget> m_focusControl;
};

class TPNGImageButton : public TPNGControlBase
{
    Q_OBJECT
public:
    enum class State { None, Over, Down, Up, Img, Disabled };

    explicit TPNGImageButton(QWidget* parent = nullptr);

    QImage PngOver() const { return m_over; }
    QImage PngDown() const { return m_down; }
    QImage PngUp() const { return m_up; }
    QImage PngImg() const { return m_img; }
    QImage PngDisabled() const { return m_disabled; }
    void SetPngOver(const QImage& image);
    void SetPngDown(const QImage& image);
    void SetPngUp(const QImage& image);
    // With AutoSize a given image also gives the button its size.
    void SetPngImg(const QImage& image);
    void SetPngDisabled(const QImage& image);

    QPixmap PopupArrow() const { return m_popupArrow; }
    void SetPopupArrow(const QPixmap& arrow);
    void SetPopupArrowOffsetX(int x);
    void SetPopupArrowOffsetY(int y);
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu);

    State CurrentState() const { return m_current; }
    QImage ImageToDraw() const override;

signals:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Space and Enter click a button somebody listens to, as the mouse does.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void connectNotify(const QMetaMethod& signal) override;
    TPngDrawOptions DrawOptions() const override;

    virtual void HandleMouseEnter();
    virtual void HandleMouseLeave();
    virtual void HandleMouseDown(QMouseEvent* event);
    virtual void HandleMouseUp(QMouseEvent* event);

    const QImage& Image(State state) const;
    static bool HasPicture(const QImage& image) { return !image.isNull() && image.width() > 0; }
    // Makes the state current and repaints when it was not current already.
    void MakeCurrent(State state);
    void StateImageChanged(State changed);

private:
    void SetStateImage(QImage& field, State state, const QImage& image);

    QImage m_over, m_down, m_up, m_img, m_disabled;
    State m_current = State::None;
    QPixmap m_popupArrow;
    QPoint m_popupArrowOffset;
    QPointer<QMenu> m_popupMenu;
};

class TPNGImageButtonEx : public TPNGImageButton
{
    Q_OBJECT
public:
    explicit TPNGImageButtonEx(QWidget* parent = nullptr);

    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index) { m_groupIndex = index; }
    bool Down() const { return m_downState; }
    // Pushing a group button down releases the others of its group; the image does not change.
    void SetDown(bool down);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    void SetCaptionOffsetX(int x);
    void SetCaptionOffsetY(int y);
    int FontSpace() const { return m_fontSpace; }
    void SetFontSpace(int space) { m_fontSpace = space; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void HandleMouseEnter() override;
    void HandleMouseLeave() override;
    void HandleMouseDown(QMouseEvent* event) override;
    void HandleMouseUp(QMouseEvent* event) override;

private:
    void ReleaseGroup();

    int m_groupIndex = 0;
    bool m_downState = false;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    QString m_caption;
    QPoint m_captionOffset;
    int m_fontSpace = 0; // kept for forms; no drawing uses it
};

class TPNGImageState : public TPNGControlBase
{
    Q_OBJECT
public:
    explicit TPNGImageState(QWidget* parent = nullptr);

    void SetPngState1(const QImage& image);
    void SetPngState2(const QImage& image);
    void SetPngState3(const QImage& image);
    void SetStateDisabled(const QImage& image);
    int StateIndex() const { return m_stateIndex; }
    // 2 and 3 show their pictures, any other value the first; nothing changes when the chosen
    // picture is missing.
    void SetStateIndex(int index);
    // 0 when no picture is current.
    int CurrentStateNumber() const { return m_current; }
    QImage ImageToDraw() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& StateImage(int number) const;
    void SetState(QImage& field, int number, const QImage& image);

    QImage m_states[4]; // 1..3 by number; [0] is the disabled picture
    int m_current = 0;
    int m_stateIndex = 1;
};
