/*
 * Builds a pane for a splitter, with a title bar over a text browser, and loads help pages into it
 * by name. Two states decide what is seen: whether the pane is hidden, and m_expanded, which
 * belongs to the page alone and outlives hiding. The browser shows only when both allow it, so
 * each method that changes one state sets the browser's visibility from both. Pages are loaded
 * only while the pane is not hidden, so it has to be shown first.
 */
#include "mainwindow/f_HelpPane.h"

#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

namespace {

// The current sub-application's folder, else the program's.
QString helpBaseFolder()
{
    const QString current = KVRuntime::GetCurSubAppCode();
    if (!current.isEmpty()) {
        if (const TSubAppInfo* info = SubApps::GetpSubAppInfo(current);
            info && !info->path.isEmpty())
            return info->path;
    }
    return KVRuntime::GetAppPath();
}

} // namespace

THelpPane::THelpPane(QSplitter* splitter) : QWidget(splitter), m_splitter(splitter)
{
    setObjectName(QStringLiteral("pnlGuide"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_pnlHelpTitle = new QWidget(this);
    m_pnlHelpTitle->setObjectName(QStringLiteral("pnlHelpTitle"));
    m_pnlHelpTitle->setFixedHeight(24);
    m_pnlHelpTitle->setAutoFillBackground(true);
    auto* title = new QHBoxLayout(m_pnlHelpTitle);
    title->setContentsMargins(46, 0, 6, 0);
    title->addWidget(new QLabel(QStringLiteral("帮助信息"), m_pnlHelpTitle), 1);
    m_tbtnHelp = new QToolButton(m_pnlHelpTitle);
    m_tbtnHelp->setObjectName(QStringLiteral("tbtnHelp"));
    m_tbtnHelp->setAutoRaise(true);
    connect(m_tbtnHelp, &QToolButton::clicked, this, &THelpPane::ToggleHelpInfo);
    title->addWidget(m_tbtnHelp);
    column->addWidget(m_pnlHelpTitle);

    m_wbHelp = new QTextBrowser(this);
    m_wbHelp->setObjectName(QStringLiteral("wbHelp"));
    // A clicked link does not replace the page; the browser only reports the click.
    m_wbHelp->setOpenLinks(false);
    // The splitter accepts only heights below 173 for the page.
    m_wbHelp->setMaximumHeight(MaxInfoHeight);
    column->addWidget(m_wbHelp);

    splitter->addWidget(this);
    // indexOf finds the pane only after addWidget, so this order is needed.
    splitter->setCollapsible(splitter->indexOf(this), false);
    hide();
    updateHelpButton();
}

void THelpPane::ShowHelpPane(bool shown, const QString& name)
{
    // Comes before the load, since ShowHelpPage refuses while the pane is hidden. A missing page
    // leaves the pane open and empty.
    setVisible(shown);
    if (shown)
        (void)ShowHelpPage(name);
    m_wbHelp->setVisible(shown && m_expanded);
}

bool THelpPane::ShowHelpPage(const QString& name)
{
    // isHidden() asks about the pane itself, not its parents, so a page can load before the main
    // window is on screen.
    if (isHidden())
        return false;
    // The name "main.htm" gives "help/help_main.htm" under the base folder.
    const QString file = QDir(helpBaseFolder()).filePath(QStringLiteral("help/help_") + name);
    if (name.isEmpty() || !QFileInfo(file).isFile()) {
        // The old page goes too, so that PageFile() and the browser agree.
        m_pageFile.clear();
        m_wbHelp->clear();
        return false;
    }
    m_pageFile = file;
    m_wbHelp->setSource(QUrl::fromLocalFile(file));
    return true;
}

void THelpPane::ToggleHelpInfo()
{
    m_expanded = !m_expanded;
    m_wbHelp->setVisible(m_expanded && !isHidden());
    updateHelpButton();
    // Sent last, when button and page already match the new state; collapsing sends nothing.
    if (m_expanded)
        emit helpExpanded();
}

void THelpPane::CollapseHelpInfo()
{
    // Goes through the toggle so that arrow, tip and cursor follow.
    if (m_expanded)
        ToggleHelpInfo();
}

void THelpPane::updateHelpButton()
{
    m_tbtnHelp->setArrowType(m_expanded ? Qt::DownArrow : Qt::UpArrow);
    m_tbtnHelp->setToolTip(m_expanded ? QStringLiteral("隐藏帮助信息")
                                      : QStringLiteral("显示帮助信息"));
    // The resize cursor appears only while there is a page to resize. The handle is null when the
    // splitter has none for this index.
    if (QSplitterHandle* handle = m_splitter->handle(m_splitter->indexOf(this)))
        handle->setCursor(m_expanded ? Qt::SplitVCursor : Qt::ArrowCursor);
}
