// The window of the splash of the windowless backup and restore (datamgr/DMSplash.h): a
// frameless, topmost picture with one line of status text and an optional frame animation,
// fading in when shown and out when closed.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace DataMgr {

// One line of text drawn over the splash's picture.
struct TTextItem
{
    bool visible = false;
    bool shadow = true;
    QString text;
    QRect rect{0, 0, 100, 20};
    QColor colour = QColor(255, 255, 255);
    QColor shadowColour = QColor::fromRgba(0xFF6C6C39);
    QString fontName = QStringLiteral("Verdana");
    int pointSize = 11;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// Frames of an animation from a frames file: a 24-byte little-endian head (unused, x, y, ticks
// per frame, block length) and a block of entries, each a 64-bit length and that many bytes of
// one PNG.
class TAnimationFrames
{
public:
    // The frames of the file; nothing, with "File <name> not found" or the fault, when the file
    // is missing or damaged.
    static std::optional<TAnimationFrames> Load(const QString& file, QString* error = nullptr);

    QList<QImage> images;
    int x = 0;
    int y = 0;
    int ticksPerFrame = 1;

    const QImage& Current() const { return images.at(m_index); }
    int CurrentIndex() const { return m_index; }
    // Counts one tick down; the next frame comes when the count runs out, after the last the
    // first again.
    void Advance();

private:
    int m_countdown = 1;
    int m_index = 0;
};

class TAnimationSplashForm : public QWidget
{
public:
    static constexpr int TickMs = 15;
    static constexpr int FadeStep = 7;
    static constexpr int MaxAlpha = 255;
    static constexpr char NoFile[] = "*NotFile*";

    // The picture of `backgroundFile` gives the window its size and shape; NoFile gives a blank
    // picture of `blankSize`. A missing picture leaves a splash that never shows.
    explicit TAnimationSplashForm(const QString& backgroundFile, const QSize& blankSize = {});

    bool HasBackground() const { return !m_background.isNull(); }
    int AddTextItem(const TTextItem& item);
    void SetItemText(int index, const QString& text);
    const TTextItem& TextItem(int index) const { return m_items.at(index); }
    void AddAnimation(const TAnimationFrames& frames);
    const QList<TAnimationFrames>& Animations() const { return m_animations; }

    // Fades in (again) from where the alpha stands.
    void Start();
    // Fades out after `holdTicks` ticks and hides; the window stays for a later Start.
    void Close(int holdTicks);
    bool IsRunning() const { return m_running; }
    int Alpha() const { return m_alpha; }
    // One step of the timer; public so that the fading can be stepped without waiting.
    void Tick();
    // The picture as the screen gets it, before the window's alpha.
    QImage Render();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void hideSplash();

    QImage m_background;
    QList<TTextItem> m_items;
    QList<TAnimationFrames> m_animations;
    QImage m_frame;
    QTimer m_timer;
    int m_alpha = 0;
    int m_ticks = 0;
    int m_holdTicks = 0;
    bool m_running = false;
    bool m_closing = false;
};

// The splash of the status texts from the pictures of `folder` (SplashBack.png, and the frames
// of SplashImgs.dat when they are there); `statusItem` gets the index of its status line. The
// caller owns it.
TAnimationSplashForm* MakeStatusSplash(const QString& folder, int& statusItem);
// The splash of SplashStatus, nullptr before the first call or without a display.
TAnimationSplashForm* CurrentSplash();
// Makes the splash and the box of windowless runs windows on screen where a display shows them
// (datamgr/DMRunWindows.h); the tool's window library does it before it runs the tool.
void InstallRunWindows();

} // namespace DataMgr
