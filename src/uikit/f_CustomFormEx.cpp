/*
 * Lays a small panel with maximise, restore and close buttons over the right end of a module
 * page's tool bar. The zooming is asked of the main window by message, while the page remembers
 * the state and swaps the buttons. The panel is in no layout, so each resize places it again.
 */
#include "uikit/f_CustomFormEx.h"

#include "platform/MessageCodes.h"
#include "uikit/f_CustomDlgNew.h"

#include <QToolBar>
#include <QToolButton>

namespace {

QToolButton* pageButton(QWidget* parent, const QString& glyph, const QString& hint, int x)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QPixmap::fromImage(LoadFormImage(QStringLiteral("page_%1.png").arg(glyph))));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(hint);
    button->setGeometry(x, 0, 22, 22);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

Tfrm_CustomEx::Tfrm_CustomEx(QWidget* parent) : Tfrm_Custom(parent)
{
    setObjectName(QStringLiteral("frm_CustomEx"));
    setWindowTitle(QStringLiteral("frm_CustomEx"));
    pnlToolResize = new QWidget(this);
    pnlToolResize->setObjectName(QStringLiteral("pnlToolResize"));
    pnlToolResize->resize(47, 22);
    pnlToolResize->setAutoFillBackground(true);
    pnlToolResize->hide();
    spToolPageForm =
        pageButton(pnlToolResize, QStringLiteral("restore"), QStringLiteral("恢复窗口"), 1);
    // Shares the restore button's place, as one of the two is hidden; both end at 23, before the
    // close button at 24.
    spToolPageMax =
        pageButton(pnlToolResize, QStringLiteral("max"), QStringLiteral("最大化窗口"), 1);
    spToolPageClose =
        pageButton(pnlToolResize, QStringLiteral("close"), QStringLiteral("关闭窗口"), 24);
    spToolPageForm->hide();

    connect(spToolPageMax, &QToolButton::clicked, this, [this] {
        SendCopyDataToMainFrame(KVMsg::PageZoom, QStringLiteral("max"));
        SetZoomState(Maximised);
    });
    connect(spToolPageForm, &QToolButton::clicked, this, [this] {
        SendCopyDataToMainFrame(KVMsg::PageZoom, QStringLiteral("reset"));
        SetZoomState(Normal);
    });
    connect(spToolPageClose, &QToolButton::clicked, this, [this] {
        // Put the main window back before the page goes away.
        if (m_zoomState == Maximised)
            SendCopyDataToMainFrame(KVMsg::PageZoom, QStringLiteral("reset"));
        close();
    });
    SetZoomState(Normal);
    // The base constructor's own call ran only the base version, so the panel still lacks its
    // colour.
    ApplySkin();
}

void Tfrm_CustomEx::ApplySkin()
{
    Tfrm_Custom::ApplySkin();
    if (!pnlToolResize)
        return;
    QPalette pal = pnlToolResize->palette();
    // The base call above has just set this colour on the tool bar.
    pal.setColor(QPalette::Window, ModuleToolbar->palette().color(QPalette::Window));
    pnlToolResize->setPalette(pal);
}

// Sends nothing to the main window; a state other than these two is stored but leaves the buttons
// as they are.
void Tfrm_CustomEx::SetZoomState(quint8 state)
{
    m_zoomState = state;
    if (state == Normal) {
        spToolPageMax->show();
        spToolPageForm->hide();
    } else if (state == Maximised) {
        spToolPageMax->hide();
        spToolPageForm->show();
    }
}

void Tfrm_CustomEx::PlaceResizePanel()
{
    if (ModuleToolbar->isHidden())
        return;
    pnlToolResize->raise();
    // Right-aligned: a bar 800 wide puts the 47 wide panel at 753.
    pnlToolResize->move(ModuleToolbar->width() - pnlToolResize->width(),
                        ModuleToolbar->geometry().top() + 2);
}

void Tfrm_CustomEx::resizeEvent(QResizeEvent* event)
{
    Tfrm_Custom::resizeEvent(event);
    PlaceResizePanel();
}
