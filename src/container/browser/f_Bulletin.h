// The announcements window: a frame for the form the business components embed into it. It
// floats above the main window or covers the main window's application area; its title strip
// moves it (only while floating) and switches between the two; it is never closed, only
// hidden.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QFrame;
class QTabBar;
class QToolButton;

enum TBulletinState : quint8 {
    BulletinNone = 0,
    BulletinCreated = 1,
    BulletinFloating = 2,
    BulletinCovering = 3,
};

// The floating rectangle: floatSize centred on the main window, halves rounded towards zero.
QRect FloatingBulletinRect(const QRect& mainWindow, const QSize& floatSize);

class Tfrm_bulletin : public QWidget
{
    Q_OBJECT
public:
    Tfrm_bulletin();

    // The main window and its application area, which the covering window lies over; a covering
    // window is hidden when the main window closes.
    void SetMainWindow(QWidget* mainWindow, QWidget* appEdge);

    void SetWindowState(quint8 state);
    quint8 BulletinState() const { return m_state; }
    quint8 LastDockedState() const { return m_lastDocked; }
    QSize FloatSize() const { return {FloatWidth, FloatHeight}; }

    // In the covering state: exactly over the application area.
    void AlignToAppEdge();
    void ApplySkin();
    // Frees the embedded forms, last first.
    void FreeChildForms();
    // Where embedded forms go.
    QWidget* ContentArea() const { return m_content; }

    // The title strip's actions.
    void Maximise();
    void Restore();
    void ToggleSize();

    QWidget* TitleStrip() const { return m_titleStrip; }
    QToolButton* MaxButton() const { return m_maxButton; }
    QToolButton* RestoreButton() const { return m_restoreButton; }
    QToolButton* CloseButton() const { return m_closeButton; }

    int FloatWidth = 645;
    int FloatHeight = 463;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_appEdge;
    quint8 m_state = BulletinCreated;
    quint8 m_lastDocked = BulletinCreated;
    QWidget* m_titleStrip;
    QTabBar* m_tab;
    QWidget* m_buttons;
    QToolButton* m_maxButton;
    QToolButton* m_restoreButton;
    QToolButton* m_closeButton;
    QWidget* m_content;
    QFrame* m_frameLines[4];
};

// The single bulletin window, made on first use.
Tfrm_bulletin* GetBulletinForm();
bool BulletinFormExists();
void FreeBulletinForm();
