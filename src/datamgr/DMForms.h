// The base form of the one-click tool's windows (borderless, coloured title bar with a close
// button, drop shadow, dragged by its title) and its two hint boxes.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TFormShadow;

namespace DataMgr {

class Tfrm_base : public QDialog
{
public:
    explicit Tfrm_base(QWidget* parent = nullptr);
    ~Tfrm_base() override;
    void SetTitle(const QString& title);
    QLabel* TitleLabel() const { return m_titleLabel; }
    // A one-pixel frame of `colour` around the title bar and the body.
    void SetFrameColour(const QColor& colour);
    // The area below the title bar that each window fills.
    QWidget* Body() const { return m_body; }
    // Top of a window of `height` centred vertically in the work area `top` + `available`.
    static int CentredTop(int areaTop, int areaHeight, int height);
    // Where a window of `size` opens: centred in `area`, but never above its top nor outside
    // `screen`.
    static QPoint OpeningPlace(const QRect& area, const QSize& size, const QRect& screen);
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The area a window opens over: its owner's client area below the owner's title bar, or
    // the screen's work area for a window of its own.
    QRect openingArea() const;

    QWidget* m_title = nullptr;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_close = nullptr;
    QWidget* m_body = nullptr;
    TFormShadow* m_shadow = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
    bool m_placed = false;
};

class Tfrm_HintBase : public Tfrm_base
{
public:
    Tfrm_HintBase(bool yesNo, QWidget* parent = nullptr);
    void SetHintText(const QString& text);
    QPushButton* FirstButton() const { return m_first; }
    QPushButton* SecondButton() const { return m_second; }

private:
    QLabel* m_hint = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_second = nullptr;
};

// Whether windows are seen: not on the offscreen and minimal platforms nor without a GUI
// application, where boxes go through the suite's message-box service and the splash only logs.
bool BoxesVisible();
// Runs `work` on the thread of the windows: at once there, else queued, waiting when asked.
void RunOnWindowThread(const std::function<void()>& work, bool wait);
// The OK box.
void ShowHintOk(const QString& text);
// 6 for "是", 7 for "否", 2 when closed otherwise. On a screen nobody sees, and when a test
// answers boxes, both go through the suite's message-box service instead.
int ShowHintYesNo(const QString& text);
// The folder browser; empty when nothing was picked.
QString SelectFolder(QWidget* parent, const QString& title, const QString& root);
// The "浏览" link beside a path field: the Tab key reaches it and Enter follows it, as a click
// does (its linkActivated).
QLabel* BrowseLink(QWidget* parent);

} // namespace DataMgr
