#include "uikit/f_CustomForm.h"

#include "desktop/KVSkin.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "uikit/f_CoveredPages.h"
#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_ModuleSkin.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr UINT WM_NCACTIVATE = 0x0086;

// The tool bar's buttons, whether pages add them as actions or as their own tool buttons: at
// least 85 x 30 with the caption beside the picture, flat on the bar's colour with a thin edge
// at rest, so that a page's only button, without a picture, still reads as a button; lighter
// under the mouse, darker while pressed.
QString ModuleToolButtonStyle(const QColor& bar)
{
    return QStringLiteral("QToolBar#ModuleToolbar QToolButton{min-width:%1px;min-height:%2px;"
                          "padding:1px 3px;border:1px solid %3;border-radius:3px;background:%4}"
                          "QToolBar#ModuleToolbar QToolButton:hover{border-color:%5;background:%6}"
                          "QToolBar#ModuleToolbar QToolButton:pressed{background:%7}")
        .arg(QString::number(Tfrm_Custom::ToolButtonWidth - 8),
             QString::number(Tfrm_Custom::ToolButtonHeight - 4), bar.darker(125).name(),
             bar.lighter(104).name(), bar.darker(145).name(), bar.lighter(112).name(),
             bar.darker(110).name());
}

// A page shown as a window of its own: the skinned dialog's title bar, with the page's caption
// and a close button, over the page. Closing the window asks the page to close; the window ends
// when the page has closed, however it was asked to. The page leaves the window with it.
class TPageWindow : public Tfrm_CustomDlgNew
{
public:
    explicit TPageWindow(Tfrm_Custom* page) : m_page(page)
    {
        setObjectName(QStringLiteral("frm_PageWindow"));
        SetTitle(page->windowTitle());
        pnl_bottom->hide();
        const QSize size = page->size();
        auto* layout = new QVBoxLayout(pnl_client);
        layout->setContentsMargins(0, 0, 0, 0);
        page->setParent(pnl_client, Qt::Widget);
        layout->addWidget(page);
        page->show();
        page->installEventFilter(this);
        SetClientSize(size.width(), size.height());
        // Never smaller than the page's controls need: placed over its owner at the size it
        // shows with.
        resize(this->size().expandedTo(minimumSizeHint()));
    }
    ~TPageWindow() override
    {
        if (m_page) {
            m_page->removeEventFilter(this);
            m_page->hide();
            m_page->setParent(nullptr);
        }
    }

    void reject() override
    {
        if (m_page)
            m_page->close();
        else
            Tfrm_CustomDlgNew::reject();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_page) {
            if (event->type() == QEvent::Hide && m_page->isHidden() && isVisible())
                done(QDialog::Rejected);
            return false;
        }
        return Tfrm_CustomDlgNew::eventFilter(watched, event);
    }

private:
    QPointer<Tfrm_Custom> m_page;
};

} // namespace

Tfrm_Custom::Tfrm_Custom(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frm_Custom"));
    setWindowTitle(QStringLiteral("frm_Custom"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Shape1 = new QFrame(this);
    Shape1->setFixedHeight(1);
    Shape1->setStyleSheet(QStringLiteral("background:%1;").arg(FromTColor(8618883).name()));
    Shape1->hide();
    layout->addWidget(Shape1);
    ModuleToolbar = new QToolBar(this);
    ModuleToolbar->setObjectName(QStringLiteral("ModuleToolbar"));
    ModuleToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ModuleToolbar->setIconSize(QSize(24, 24));
    // A page with less room than its body wants squeezes the body, never its tool bar: the bar
    // keeps the height its buttons ask for.
    ModuleToolbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ModuleToolbar->setMovable(false);
    ModuleToolbar->setAutoFillBackground(true);
    ModuleToolbar->installEventFilter(this);
    layout->addWidget(ModuleToolbar);
    layout->addStretch(1);

    m_handle =
        KVWin::registerWindow(this, QStringLiteral("Tfrm_Custom"), QString(),
                              [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });

    LoadModuleContext();
    pageFuncCode = curFuncCode;
    ApplySkin();
    HookFormEditIme(this);
}

Tfrm_Custom::~Tfrm_Custom()
{
    if (m_tabRecord)
        m_tabRecord->state = 0;
    SendCopyDataToMainFrame(KVMsg::PageDestroyed,
                            pageFuncCode + QLatin1Char('|') +
                                QString::number(reinterpret_cast<quintptr>(this)));
}

void Tfrm_Custom::Free(QWidget* form)
{
    FreeFormOnMainThread(form);
}

int Tfrm_Custom::ShowModal()
{
    int result = -1;
    RunFormStepOnMainThread([&] {
        QPointer<Tfrm_Custom> self(this);
        m_modalResult = 0;
        // Kept until its result is taken; the page frees itself afterwards.
        setAttribute(Qt::WA_DeleteOnClose, false);
        {
            TPageWindow window(this);
            window.SetOwnerWindow(Tfrm_CustomDlgNew::WorkingWindow());
            (void)window.ShowModal();
        }
        result = self && m_modalResult != 0 ? m_modalResult : 2;
        if (self)
            deleteLater();
    });
    return result;
}

void Tfrm_Custom::ApplySkin()
{
    ApplySkinFontAndColours(this);
    const QColor barColour = KVRuntime::gclModuleToolBarColor();
    QPalette barPal = ModuleToolbar->palette();
    barPal.setColor(QPalette::Window, barColour);
    barPal.setColor(QPalette::Button, barColour);
    ModuleToolbar->setPalette(barPal);
    ModuleToolbar->setStyleSheet(ModuleToolButtonStyle(barColour));
}

bool Tfrm_Custom::eventFilter(QObject* watched, QEvent* event)
{
    // The tool bar leaves the buttons of its actions ("新增", "关闭(&X)") out of the focus
    // chain; like the buttons a page adds itself, the Tab key reaches them.
    if (watched == ModuleToolbar && event->type() == QEvent::ChildPolished) {
        auto* button = qobject_cast<QToolButton*>(static_cast<QChildEvent*>(event)->child());
        if (button && ModuleToolbar->actions().contains(button->defaultAction()))
            button->setFocusPolicy(Qt::TabFocus);
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrm_Custom::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        NotifyMainFrame(KVMsg::HelpF1);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Tfrm_Custom::event(QEvent* event)
{
    // A page placed into another control lies over what is there: that takes no keys then.
    if (event->type() == QEvent::Show && !isWindow())
        TCoveredPages::Watch(parentWidget());
    const bool handled = QWidget::event(event);
    // Keep the main window's title active while the embedded page has the focus.
    if (event->type() == QEvent::WindowActivate && KVRuntime::GetMainFrameHandle() != 0)
        SendMainFrameMessage(WM_NCACTIVATE, 1, 0);
    return handled;
}

LRESULT Tfrm_Custom::WindowProc(UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case KVMsg::PageClose:
        close();
        break;
    case KVMsg::SkinChanged:
        ApplySkin();
        HookFormEditIme(this);
        break;
    case KVMsg::TabActivated:
        TabActivated();
        break;
    case KVMsg::TabRecord:
        m_tabRecord = reinterpret_cast<TModuleTabState*>(lParam);
        break;
    default:
        break;
    }
    return 0;
}
