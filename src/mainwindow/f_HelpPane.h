// The main window's help pane under the client area: a title bar with its toggle button and,
// while expanded, the help page of the current sub-application.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QSplitter;
class QTextBrowser;
class QToolButton;

class THelpPane : public QWidget
{
    Q_OBJECT
public:
    // The pane joins `splitter` (`HelpSplitter`) below the client area; hidden until shown.
    explicit THelpPane(QSplitter* splitter);

    // Shows or hides the pane; when shown, loads the page of that name. The page itself shows
    // only while the pane is expanded.
    void ShowHelpPane(bool shown, const QString& name);
    // Loads "help/help_<name>" of the current sub-application's folder (else the program's)
    // while the pane is shown; false when there is no such page.
    bool ShowHelpPage(const QString& name);
    // The toggle button: expands or collapses the page.
    void ToggleHelpInfo();
    // Private 1286: collapses the page when it is expanded.
    void CollapseHelpInfo();

    bool IsExpanded() const { return m_expanded; }
    // The file the page shows (empty: none).
    QString PageFile() const { return m_pageFile; }
    // The title bar ("帮助信息"), coloured by the skin.
    QWidget* pnlHelpTitle() const { return m_pnlHelpTitle; }
    // Heights of the page the splitter may give it.
    static constexpr int MaxInfoHeight = 172;

signals:
    // The user expanded the page: the active tab's form is told (1286).
    void helpExpanded();

private:
    void updateHelpButton();

    QSplitter* m_splitter;
    QWidget* m_pnlHelpTitle;
    QToolButton* m_tbtnHelp;
    QTextBrowser* m_wbHelp;
    QString m_pageFile;
    bool m_expanded = true;
};
