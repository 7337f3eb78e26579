// The main window's page mode and its legacy status setters.
#include "mainwindow/f_InputHold.h"
#include "mainwindow/f_MainFrame.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

namespace {

// A tool button that takes its style's icon when it is first shown: the style reads some of its
// icons through Qt's image plugins, which a start need not load before the login step.
class StyleIconButton final : public QToolButton
{
public:
    StyleIconButton(QWidget* parent, QStyle::StandardPixmap icon)
        : QToolButton(parent), m_styleIcon(icon)
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        if (icon().isNull())
            setIcon(style()->standardIcon(m_styleIcon));
        QToolButton::showEvent(event);
    }
    // Enter presses the focused button, as Space does.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            animateClick();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
    // The style draws no focus mark on a flat tool button: the keyboard's place shows as a frame.
    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QStyle::StandardPixmap m_styleIcon;
};

// An icon button; its caption names it for screen readers.
QToolButton* pageButton(QWidget* parent, const QByteArray& name, QStyle::StandardPixmap icon,
                        const QString& caption)
{
    auto* button = new StyleIconButton(parent, icon);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setText(caption);
    button->setToolTip(caption);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(22, 22);
    return button;
}

} // namespace

QWidget* Tfrm_MainFrame::buildPageButtons(QWidget* parent, int set, const char* holderName)
{
    // The tab strip's twins take the names of the navigation bar's with "Tab" after "pngbtn".
    const auto name = [set](const char* own) {
        return set == NavBarButtons ? QByteArray(own)
                                    : QByteArray("pngbtnTab") + QByteArray(own).mid(6);
    };
    auto* holder = new QWidget(parent);
    holder->setObjectName(QLatin1String(holderName));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(6, 0, 0, 0);
    row->setSpacing(0);
    auto* closePage = pageButton(holder, name("pngbtnPageClose"), QStyle::SP_TitleBarCloseButton,
                                 QStringLiteral("关闭当前业务窗体"));
    closePage->setEnabled(false);
    closePage->setToolTip(QString());
    connect(closePage, &QToolButton::clicked, this, &Tfrm_MainFrame::closeCurrentPage);
    if (set == NavBarButtons)
        for (const QKeySequence keys :
             {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)})
            connect(new QShortcut(keys, this), &QShortcut::activated, this,
                    &Tfrm_MainFrame::closeCurrentPage);
    auto* maximise = pageButton(holder, name("pngbtnPageMax"), QStyle::SP_TitleBarMaxButton,
                                QStringLiteral("最大化"));
    auto* reset = pageButton(holder, name("pngbtnPageReset"), QStyle::SP_TitleBarNormalButton,
                             QStringLiteral("还原"));
    connect(maximise, &QToolButton::clicked, this, [this] { SetPageMode(true); });
    connect(reset, &QToolButton::clicked, this, [this] { SetPageMode(false); });
    reset->hide();
    row->addWidget(maximise);
    row->addWidget(reset);
    row->addWidget(closePage);
    m_pageButtons[size_t(set)] = {closePage, maximise, reset};
    return holder;
}

QWidget* Tfrm_MainFrame::buildLegacyStatusBar()
{
    // Modules still write these panels; the window shows its own status line instead.
    m_sbar = new QWidget(this);
    m_sbar->setObjectName(QStringLiteral("sbar"));
    auto* row = new QHBoxLayout(m_sbar);
    row->setContentsMargins(0, 0, 0, 0);
    for (QLabel*& panel : m_sbarPanels) {
        panel = new QLabel(m_sbar);
        row->addWidget(panel);
    }
    m_sbar->hide();
    return m_sbar;
}

void Tfrm_MainFrame::closeCurrentPage()
{
    // The flag, not a button: the set of the hidden bar is disabled with its bar.
    if (!m_pageCloseEnabled)
        return;
    // A maximised page comes back first.
    SetPageMode(false);
    if (m_closePage)
        m_closePage();
}

void Tfrm_MainFrame::EnablePageClose(bool enabled)
{
    m_pageCloseEnabled = enabled;
    for (const PageButtons& buttons : m_pageButtons) {
        buttons.close->setEnabled(enabled);
        buttons.close->setToolTip(enabled ? QStringLiteral("关闭当前业务窗体") : QString());
    }
}

void Tfrm_MainFrame::HoldInput(bool held)
{
    m_inputHold->SetHeld(held);
}

void Tfrm_MainFrame::SetToolAreaShown(bool shown)
{
    m_pnlTools->setVisible(shown);
}

void Tfrm_MainFrame::SetPageMode(bool maximise)
{
    if (maximise == (m_pageMode == 2))
        return;
    setUpdatesEnabled(false);
    m_pageMode = maximise ? 2 : 1;
    m_pnlBannerArea->setVisible(!maximise);
    if (maximise)
        m_pnlAppCaption->hide();
    // The list panel's own wish is kept in m_listPanelShown; it returns with the normal page.
    SetListPanelShown(m_listPanelShown);
    for (const PageButtons& buttons : m_pageButtons) {
        buttons.max->setVisible(!maximise);
        buttons.reset->setVisible(maximise);
    }
    setUpdatesEnabled(true);
}

bool Tfrm_MainFrame::SetStatusPanel(int panel, const QString& text)
{
    if (panel < 1 || panel > StatusPanelCount)
        return false;
    m_sbarPanels[panel - 1]->setText(text);
    return true;
}

QString Tfrm_MainFrame::StatusPanel(int panel) const
{
    if (panel < 1 || panel > StatusPanelCount)
        return {};
    return m_sbarPanels[panel - 1]->text();
}

void Tfrm_MainFrame::SetStatusPanelText(const QString& text)
{
    m_pnlStatus->setText(text);
    m_pnlStatus->setFixedWidth(
        text.isEmpty() ? 0 : m_pnlStatus->fontMetrics().horizontalAdvance(text) + 10);
}

void Tfrm_MainFrame::SetAppUserInfo(const QString& text)
{
    if (!text.isEmpty())
        m_lblAppUserInfo->setText(text);
}
