/*
 * Draws the status splash as a translucent animated window and offers it, with the message box, as
 * the windows of a run. A timer drives the form: each tick moves the opacity, renders background,
 * texts and animation into one picture and requests a repaint with that opacity. Start and Close
 * only choose the direction of the fade, so nothing moves unless the window thread handles events.
 * One static record keeps the current splash and the index of its status line.
 */
#include "datamgr/DMSplashForm.h"

#include "datamgr/DMForms.h"
#include "datamgr/DMLog.h"
#include "datamgr/DMMsgDlgForm.h"
#include "datamgr/DMRunWindows.h"
#include "datamgr/DMToolBase.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace DataMgr {

namespace {

QString notFound(const QString& file)
{
    return QStringLiteral("File %1 not found").arg(file);
}

} // namespace

std::optional<TAnimationFrames> TAnimationFrames::Load(const QString& file, QString* error)
{
    const auto failed = [error](const QString& text) -> std::optional<TAnimationFrames> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return failed(notFound(file));
    QDataStream stream(&in);
    stream.setByteOrder(QDataStream::LittleEndian);
    qint32 unused = 0, x = 0, y = 0, ticks = 0;
    qint64 blockLength = 0;
    // The header takes 24 bytes, four 4-byte integers and one 8-byte length, which is why the
    // block may be at most the file size less 24.
    stream >> unused >> x >> y >> ticks >> blockLength;
    if (stream.status() != QDataStream::Ok || blockLength < 0 || blockLength > in.size() - 24)
        return failed(QStringLiteral("%1: 动画文件头损坏").arg(file));
    TAnimationFrames frames;
    frames.x = x;
    frames.y = y;
    // A zero or negative count becomes 1, so a frame lasts at least one tick.
    frames.ticksPerFrame = std::max(1, int(ticks));
    frames.m_countdown = frames.ticksPerFrame;
    const qint64 blockEnd = 24 + blockLength;
    // Each frame is an 8-byte length followed by that many bytes of an image file. A block of 108
    // bytes holding one 100-byte image ends at 132; fewer than 8 bytes left over end the loop
    // unread.
    while (in.pos() + 8 <= blockEnd) {
        qint64 length = 0;
        stream >> length;
        if (length < 0 || in.pos() + length > blockEnd)
            return failed(QStringLiteral("%1: 动画帧长度越界").arg(file));
        QImage image;
        if (!image.loadFromData(in.read(length)))
            return failed(
                QStringLiteral("%1: 第%2帧不是图片").arg(file).arg(frames.images.size() + 1));
        frames.images << image;
    }
    if (frames.images.isEmpty())
        return failed(QStringLiteral("%1: 没有动画帧").arg(file));
    return frames;
}

void TAnimationFrames::Advance()
{
    // With ticksPerFrame 3 the countdown goes 2, 1, 0, so a frame is drawn three times before the
    // next one. The modulo needs at least one image, which Load ensures.
    if (--m_countdown > 0)
        return;
    m_countdown = ticksPerFrame;
    m_index = (m_index + 1) % int(images.size());
}

TAnimationSplashForm::TAnimationSplashForm(const QString& backgroundFile, const QSize& blankSize)
{
    if (backgroundFile == QLatin1String(NoFile)) {
        m_background = QImage(blankSize, QImage::Format_ARGB32_Premultiplied);
        m_background.fill(Qt::transparent);
    } else if (!m_background.load(backgroundFile)) {
        qDebug().noquote() << QStringLiteral("[TAnimationSplashForm.InitData]") +
                                  notFound(backgroundFile);
    }
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the splash leaves the keyboard focus with the window that has it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("..."));
    if (HasBackground())
        setFixedSize(m_background.size());
    m_timer.setInterval(TickMs);
    connect(&m_timer, &QTimer::timeout, this, &TAnimationSplashForm::Tick);
}

int TAnimationSplashForm::AddTextItem(const TTextItem& item)
{
    m_items << item;
    return int(m_items.size()) - 1;
}

// The index must be one that AddTextItem returned. The new text enters the picture when the next
// tick renders it.
void TAnimationSplashForm::SetItemText(int index, const QString& text)
{
    m_items[index].text = text;
    update();
}

void TAnimationSplashForm::AddAnimation(const TAnimationFrames& frames)
{
    m_animations << frames;
}

void TAnimationSplashForm::Start()
{
    if (!HasBackground())
        return;
    // The opacity is left as it is, so a start during a fade-out brightens from the current level
    // instead of flashing.
    m_closing = false;
    m_running = true;
    m_timer.start();
}

void TAnimationSplashForm::Close(int holdTicks)
{
    // Only notes the wish; Tick holds the opacity for holdTicks ticks and then lowers it.
    m_holdTicks = holdTicks;
    m_closing = true;
}

void TAnimationSplashForm::hideSplash()
{
    m_alpha = 0;
    if (!m_running)
        return;
    m_running = false;
    m_timer.stop();
    hide();
    m_ticks = 0; // the next start shows the window again on its first tick
}

void TAnimationSplashForm::Tick()
{
    if (!m_running)
        return;
    if (!m_closing) {
        // Capped, since paintEvent divides by MaxAlpha to get an opacity of at most 1.
        m_alpha = std::min(m_alpha + FadeStep, MaxAlpha);
    } else if (m_alpha <= 0) {
        hideSplash();
        return;
    } else if (m_holdTicks > 0) {
        --m_holdTicks;
    } else {
        m_alpha -= FadeStep;
        if (m_alpha < 0) {
            hideSplash();
            return;
        }
    }
    m_frame = Render();
    // The first frame is already rendered when the window appears. On a 1920x1080 screen at the
    // origin, a 300x100 window goes to 959-149 = 810 and 539-49 = 490.
    if (m_ticks == 0) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
        show();
    }
    ++m_ticks;
    update();
}

// Besides drawing, this advances the animations, so an extra call would speed them up. Painting on
// the copy leaves m_background unchanged.
QImage TAnimationSplashForm::Render()
{
    QImage picture = m_background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const TTextItem& item : std::as_const(m_items)) {
        if (!item.visible)
            continue;
        p.setFont(QFont(item.fontName, item.pointSize));
        // The shadow goes first, one pixel right and down, so that the text covers it.
        if (item.shadow) {
            p.setPen(item.shadowColour);
            p.drawText(item.rect.translated(1, 1), int(item.alignment), item.text);
        }
        p.setPen(item.colour);
        p.drawText(item.rect, int(item.alignment), item.text);
    }
    for (TAnimationFrames& animation : m_animations) {
        p.drawImage(animation.x, animation.y, animation.Current());
        animation.Advance();
    }
    return picture;
}

void TAnimationSplashForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Source mode replaces the old pixels with transparent ones; blending a transparent fill would
    // leave them, and frames would pile up.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(m_alpha / double(MaxAlpha));
    p.drawImage(0, 0, m_frame);
}

namespace {

// The splash of the status texts with the index of its status line.
struct TPNGSplashStatus
{
    // Becomes null when the form is deleted, which makes the next status build a new one.
    QPointer<TAnimationSplashForm> splash;
    int statusItem = -1;
};

TPNGSplashStatus& splashStatus()
{
    static TPNGSplashStatus status;
    return status;
}

} // namespace

// The form has no parent, so the caller must delete it. A missing animation file is passed over
// and an unreadable one logged; the splash works without either.
TAnimationSplashForm* MakeStatusSplash(const QString& folder, int& statusItem)
{
    auto* splash = new TAnimationSplashForm(folder + QStringLiteral("SplashBack.png"));
    TTextItem status;
    status.visible = true;
    status.shadow = false;
    status.rect = QRect(70, 33, 200, 20);
    status.fontName = QStringLiteral("微软雅黑");
    status.pointSize = 10;
    statusItem = splash->AddTextItem(status);
    const QString framesFile = folder + QStringLiteral("SplashImgs.dat");
    if (QFile::exists(framesFile)) {
        QString error;
        if (std::optional<TAnimationFrames> frames = TAnimationFrames::Load(framesFile, &error)) {
            // These positions replace those read from the file.
            frames->x = 20;
            frames->y = 15;
            splash->AddAnimation(*frames);
        } else {
            WriteDBBackupLog(error);
        }
    }
    return splash;
}

namespace {

// Creates and touches a widget, so it must run on the window thread.
void showStatus(const QString& text)
{
    TPNGSplashStatus& status = splashStatus();
    if (!status.splash)
        status.splash =
            MakeStatusSplash(GetExeFolder() + QStringLiteral("Image/Splash/"), status.statusItem);
    status.splash->SetItemText(status.statusItem, text);
    status.splash->Start();
}

// The splash and the box of a windowless run on the screen of its GUI application.
class TScreenRunWindows final : public IDMRunWindows
{
public:
    bool Visible() const override { return BoxesVisible(); }

    void ShowStatus(const QString& text) override
    {
        if (BoxesVisible())
            RunOnWindowThread([text] { showStatus(text); }, false);
    }

    void CloseSplash() override
    {
        if (BoxesVisible())
            RunOnWindowThread(
                [] {
                    if (TAnimationSplashForm* splash = splashStatus().splash)
                        splash->Close(5);
                },
                true);
    }

    void FreeSplash() override
    {
        // Works on the form directly, without RunOnWindowThread, so the call belongs on the window
        // thread.
        QPointer<TAnimationSplashForm> splash = splashStatus().splash;
        if (!splash)
            return;
        splash->Close(0);
        // The fade-out takes about half a second; it is not waited for longer than a second.
        const QDeadlineTimer deadline(1000);
        // Handling events lets the form's timer tick; a plain wait would stop the fade.
        while (splash->IsRunning() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, TAnimationSplashForm::TickMs);
        delete splash.data();
    }

    int ShowBox(quint8 kind, const QString& message, const QString& details,
                const QString& remindText, bool remindChecked) override
    {
        // The same answer as the windowless default, kept unless the box sets another. The lambda
        // writes it by reference, so the call has to finish before the return.
        int code = 3;
        RunOnWindowThread(
            [&] {
                Tfrm_MsgDlg box(kind, message, details, remindText, remindChecked);
                box.exec();
                code = box.ResultCode();
            },
            true);
        return code;
    }
};

} // namespace

void InstallRunWindows()
{
    SetRunWindows(std::make_shared<TScreenRunWindows>());
}

// Null before the first status and again after FreeSplash has deleted the form.
TAnimationSplashForm* CurrentSplash()
{
    return splashStatus().splash;
}

} // namespace DataMgr
