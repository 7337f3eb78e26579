// The tab browser: pages of the web engine in a tab control (or one page straight in a parent),
// with a loading status line, titles cut to fit a tab, a script run once after a page has loaded
// and pages that close their own tab. Main thread only.
#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTabWidget>
#include <QWebEngineView>
#include <QWidget>

#include <functional>

class TBrowserManager;

// The tab caption of a title: up to 20 GBK bytes as they are; a longer title is cut to its first
// 20 bytes without splitting a character, and "..." follows.
QString TabCaptionOfTitle(const QString& title);
// A page script with the two-character sequences backslash-r and backslash-n as line breaks.
QString UnescapePageScript(const QString& script);
// Runs the parameter "Script" (line breaks unescaped) in page when there is one and its
// "language" is JavaScript (the default); the web engine runs no other language.
void RunPageScript(QWebEnginePage* page, const QString& params);

class TBrowserPage : public QObject
{
    Q_OBJECT
public:
    TBrowserPage(TBrowserManager* manager, QWidget* parent, bool tabMode);
    ~TBrowserPage() override;

    void LoadPage(const QString& address, const QString& title, const QString& params);
    void NavigatePage();
    void SetPageTitle(const QString& text);
    // The title; else the address when one was asked for; else "空白页".
    QString ShowDefaultTitle() const;

    QWebEngineView* Browser() const { return m_browser; }
    QWidget* Sheet() const { return m_sheet; }
    QLabel* StatusPanel() const { return m_status; }
    QString RequestedUrl() const { return m_requestedUrl; }
    void SetRequestedUrl(const QString& url) { m_requestedUrl = url; }
    QString CurrentUrl() const { return m_currentUrl; }
    QString Title() const { return m_title; }
    bool ScriptHasRun() const { return m_scriptRun; }

private:
    void bindEvents();
    void runScriptOnce();

    TBrowserManager* m_manager;
    bool m_tabMode;
    QPointer<QWidget> m_sheet; // the tab sheet, or the parent without tab mode
    QPointer<QWebEngineView> m_browser;
    QPointer<QLabel> m_status;
    QString m_requestedUrl = QStringLiteral("about:blank");
    QString m_currentUrl = QStringLiteral("about:blank");
    QString m_title;
    QString m_params;
    bool m_scriptRun = false;
};

class TBrowserManager : public QObject
{
    Q_OBJECT
public:
    // (can go forward, can go back)
    using StateEvent = std::function<void(bool, bool)>;

    TBrowserManager(QWidget* parent, StateEvent stateEvent, bool statusBar, bool tabMode);
    ~TBrowserManager() override;

    // nullptr for an empty address. With reuse asked for here and switched on in the manager,
    // an open page of the same requested address is activated instead.
    TBrowserPage* OpenPage(const QString& address, const QString& title, const QString& params,
                           bool allowReuse);
    void ClosePage(int index);
    void ClosePageOf(TBrowserPage* page);
    // Hides the parent when the last tab goes.
    void CloseActivePage();
    int FindPageByUrl(const QString& address) const;
    TBrowserPage* Page(int index) const;
    int IndexOf(const TBrowserPage* page) const;
    int PageCount() const { return int(m_pages.size()); }
    void FreePagesFrom(int index);

    void SetReuse(bool reuse) { m_reuse = reuse; }
    void SetFixedPages(int count) { m_fixedPages = count; }
    bool StatusBarShown() const { return m_statusBar; }
    bool TabMode() const { return m_tabs != nullptr; }
    QTabWidget* Tabs() const { return m_tabs; }
    QWidget* Parent() const { return m_parent; }
    bool CanGoBack() const { return m_canGoBack; }
    bool CanGoForward() const { return m_canGoForward; }

    // Decides on the pages' navigations to addresses of the suite's own scheme (address, page
    // address): true when it was a command, so the navigation is dropped.
    using CommandHandler = std::function<bool(const QUrl&, const QUrl&)>;
    void SetCommandHandler(CommandHandler handler) { m_commandHandler = std::move(handler); }
    bool HandleCommand(const QUrl& url, const QUrl& pageUrl) const
    {
        return m_commandHandler && m_commandHandler(url, pageUrl);
    }

    // A page asked for a new window: a page added for it.
    TBrowserPage* AddPage();
    void SetCaptionOf(const TBrowserPage* page, const QString& caption);
    void UpdateHistoryState(QWebEngineView* browser);
    void ResetHistoryState();

private:
    QPointer<QWidget> m_parent;
    QPointer<QTabWidget> m_tabs;
    QList<TBrowserPage*> m_pages;
    StateEvent m_stateEvent;
    CommandHandler m_commandHandler;
    bool m_statusBar;
    bool m_reuse = false;
    int m_fixedPages = 0;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_closingActive = false;
};
