// The skinned base of the modules' modal dialogs: a borderless window with its own title bar
// (icon, caption, maximise/restore and close), a bottom bar for the dialog's buttons, a drop
// shadow, the portal's skin, and the help key. Creating, showing and freeing it always happen on
// the main thread, also when a worker asks.
#pragma once

#include "platform/WinTypes.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_ModuleContext.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <optional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class TFormShadow;
class TPNGImageButtonEx;

// A colour value of the original forms (0x00BBGGRR).
QColor FromTColor(unsigned value);
// A colour text of the configuration: "$" and hexadecimal digits in blue-green-red order, a
// decimal colour value, or a colour name with or without "cl"; fallback for any other text.
QColor ParseColorText(const QString& text, const QColor& fallback);
// A picture of the dialogs' own design, from Images/Forms/ of the installation, else from the
// built-in default tree.
QImage LoadFormImage(const QString& name);
// A picture named by the skin: as given when that file exists, else relative to the
// installation; a null image when there is none or it cannot be read.
QImage LoadSkinPicture(const QString& configured);

// The input-method rule of edits with an "imeMode" property ("open", "chinese", "dontcare",
// "closed"): open and Chinese edits take the operator's input method from the common user
// setting RunParameter/SysIME (none chosen: don't care); any other mode but don't care closes
// the input method ("英语").
void EditImeHandler(QLineEdit* edit);
// Clears the input-method name of every edit of the form and applies the rule on focus.
void HookFormEditIme(QWidget* form);

// A flat coloured push button with white text, its colour changing under the mouse and when
// pressed.
class TModalSpeedButton : public QPushButton
{
public:
    TModalSpeedButton(const QString& caption, QWidget* parent, QColor color,
                      QColor pressed = QColor(), QColor hot = QColor());
};

class Tfrm_CustomDlgNew : public QDialog, public TModuleContext
{
    Q_OBJECT
public:
    static constexpr int TitleHeight = 35;
    static constexpr int BottomHeight = 50;

    // Construct only on the main thread; from any thread use Create.
    explicit Tfrm_CustomDlgNew(QWidget* owner = nullptr);
    ~Tfrm_CustomDlgNew() override;

    // Constructs a dialog on the main thread from any thread; nullptr when a worker asks while
    // there is no main window to run the step.
    template <class Form = Tfrm_CustomDlgNew, class... Args> static Form* Create(Args... args)
    {
        return CreateFormOnMainThread<Form>(args...);
    }
    // Tears a dialog down on the main thread from any thread.
    static void Free(QWidget* form);

    // The modal result, shown on the main thread; -1 when a worker asks without main window.
    int ShowModal();
    // The window a dialog without parent is shown over: ShowModal centres it there and the
    // window system keeps it above that window. Without one it shows in the screen's middle.
    void SetOwnerWindow(QWidget* owner) { m_ownerWindow = owner; }
    // The window the person works in: the active modal window, else the active window (the
    // window a popup menu belongs to while the popup is active); nullptr when none is active.
    static QWidget* WorkingWindow();
    void SetTitle(const QString& text);
    QString Title() const;
    // Sizes the form so that the area between title and bottom bar is width x height.
    void SetClientSize(int width, int height);
    virtual void ApplySkin();
    // A flat button at the right of the bottom bar, after those added before, at least the size
    // of a message box's buttons.
    TModalSpeedButton* AddBottomButton(const QString& caption,
                                       QColor colour = DefaultButtonColour());
    static QColor DefaultButtonColour();
    // The colour of a bottom button beside the default one (取消, 否).
    static QColor SecondaryButtonColour();
    void HookEditIme();
    // This dialog in the window table: the main window sends it 1303 when the skin changes.
    HWND Handle() const { return m_handle; }
    bool IsMaximised() const { return windowState() & Qt::WindowMaximized; }

    // Designed controls; descendants put theirs into pnl_client and pnl_bottom.
    QFrame* pnlBody = nullptr;
    QWidget* pnl_Titile = nullptr;
    TPNGImageButtonEx* btn_SysTitile = nullptr;
    QLabel* lblSysTitle = nullptr;
    QWidget* vundPnlTopRight = nullptr;
    TPNGImageButtonEx* sbtn_restore = nullptr;
    TPNGImageButtonEx* sbtn_Max = nullptr;
    TPNGImageButtonEx* sbtn_Close = nullptr;
    QWidget* pnl_client = nullptr;
    QWidget* pnl_bottom = nullptr;

    TFormShadow* shadow = nullptr;
    bool maxVisibleAfterCreate = false;
    // The function that opened the dialog (the module context is taken at creation).
    QString funcCodeAtCreate;

public slots:
    void sbtn_MaxClick();
    void sbtn_CloseClick();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void BuildTitleBar();
    // The size the dialog shows with, its layouts' needs included.
    void SettleSize();
    // Centres the dialog on `centre` and keeps it there as it grows, until it is moved.
    void KeepCentredOn(const QPoint& centre);
    void CentreOnWorkArea();
    // Once the dialog is mapped: the place the toolkit believes made the X server's again.
    void CorrectStalePlace();

    // A title-bar drag: pending from the press until the mouse has gone the drag distance, then
    // moved by the window system or, where it cannot, by hand.
    enum class Drag { None, Pending, Manual };

    HWND m_handle = 0;
    QPointer<QWidget> m_ownerWindow;
    QHBoxLayout* m_bottomButtons = nullptr;
    QPoint m_dragStart;
    QPoint m_dragOffset;
    Drag m_drag = Drag::None;
    QPoint m_centredAt;
    std::optional<QPoint> m_keptCentre; // where the program centred the shown dialog
    QPoint m_keptAt;                    // the place that centring gave it
    bool m_shownOnce = false;
    bool m_watchingWindow = false;     // the dialog's window is watched for its mapping
    bool m_checkPlaceOnExpose = false; // shown, its place not yet checked
};
