// The panel that shows pages of the suite's separate browser program: it starts the program,
// talks to it over a local socket of the user, embeds its window where the windowing system
// allows it (X11; elsewhere the program's window stands on its own), and answers the events
// the program announces through its event handler. Its pages get the same page object
// "external" as pages of the embedded engine: the panel hands the program the script and
// answers the calls through the page bridge. The panel takes the focus like a field; while it
// holds it, the program's page holds the keyboard. LaunchBrowser makes such a panel, or starts the
// program stand-alone.
#pragma once

#include "container/browser/f_BrowserCommands.h"
#include "container/browser/f_BrowserLink.h"
#include "container/browser/f_PageBridge.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QProcess;
class QLabel;
class QSocketNotifier;

// How the browser program opens further pages.
enum TOpenState : quint8 { OSInSelf = 0, OSNewWindow = 1, OSInTAB = 2, OSAuto = 3 };

class TCefWebBrowser : public QWidget, private IBridgePage
{
    Q_OBJECT
public:
    explicit TCefWebBrowser(QWidget* parent);
    ~TCefWebBrowser() override;

    // Writing navigates; the first write starts the browser program.
    void SetUrl(const QString& url);
    QString Url() const { return m_url; }

    // Options; they reach the browser program when it starts.
    bool bHideToolBar = false;
    TOpenState OpenMode = OSNewWindow;
    TOpenState preOpenMode = OSInSelf;
    bool bHidePageControl = false;
    bool bHideStatusBar = true;
    bool bHideHeadBar = true;
    bool bHideNativate = false;
    quint8 bHideWebBoarder = 0;
    bool bUseIe = false;
    TProcWebBrowserEvent WebBrowserEvent;
    std::function<void(TCefWebBrowser*)> OnFreeEvent;
    QString framecode = QStringLiteral("A01");
    bool PopMax = false;

    // Runs code in the page of webId (0 or less: the default one); 0 without a browser window.
    int ExecuteJavaScript(int webId, const QString& code);

    // Whether the browser program is running and connected.
    [[nodiscard]] bool IsBrowserWindowAlive() const;
    // Whether the program's window sits inside this panel.
    [[nodiscard]] bool IsEmbedded() const { return m_container != nullptr; }
    int DefaultWebId() const { return m_defaultWebId; }
    // Title and address of the shown page as the program last reported them.
    QString PageTitle() const { return m_pageTitle; }
    QString PageUrl() const { return m_pageUrl; }
    // The program's process id; 0 when none runs.
    qint64 ProcessId() const;
    // The options as the program receives them.
    QString ProgramOptions() const;

signals:
    void connected();
    void pageTitleChanged(const QString& title);
    void programFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The page object: the registry's names; the program's window is its own.
    KVBrowsePlugin* OwnPlugin() const override { return nullptr; }
    QStringList OwnFuncList() const override { return {}; }
    void RunJavaScript(const QString& code, const QString& scriptUrl) override;
    QWidget* RootWindow() const override { return nullptr; }
    void SetWindowColor(const QColor&) override {}

    void EnsureBrowserWindow();
    // Logs why the program could not be started and says it in the panel, where its page
    // would have been.
    void showProblem(const QString& sentence);
    void OpenUrlEx(const QString& url);
    // Sends message now, or once the program has connected.
    void send(const QJsonObject& message);
    void acceptProgram();
    // No more programs are taken; the link taken goes on.
    void stopListening();
    void follow(const QJsonObject& message);
    void embedProgramWindow();
    // Tells the program the panel's native window and size.
    void placeProgramWindow();
    void answerEvent(const QJsonObject& message);
    // The embedded program's page takes the keys the panel holds.
    void handKeysToPage();
    // Screen readers name the panel after its page, before the page names itself after the
    // window.
    void nameAfterPage();
    // A key the program's page left unhandled.
    void handBackKey(const QString& key);
    void onWindowState(int state);
    void ReleaseBrowserWindow();

    QString m_url;
    bool m_creating = false;
    QString m_token;
    QString m_bridgeToken;
    std::unique_ptr<KVPlatform::UnixListener> m_listener;
    std::unique_ptr<QSocketNotifier> m_accepting;
    QPointer<QProcess> m_process;
    QPointer<TBrowserLink> m_link;
    QPointer<QWidget> m_container;
    QPointer<QLabel> m_problem;
    QList<QJsonObject> m_waiting; // sent once the program has connected
    int m_defaultWebId = 0;
    QStringList m_segments;
    QString m_pageTitle;
    QString m_pageUrl;
};

// The browser program: the common browser folder's, else the one under "CefLib/" in the
// program folder; '' when neither exists.
QString BrowserProgramPath();

// With a parent: a panel configured from the arguments and the parameters "HideWebBoarder",
// "framecode" and "popURLMax" (the caller sets Url). Without: starts the program stand-alone
// with (CEF|IE, address with blanks as "%20", params), waiting for it when "WaitProcess" is
// "1", and answers nullptr.
TCefWebBrowser* LaunchBrowser(QWidget* parent, bool useIE, const QString& address,
                              TProcWebBrowserEvent event, bool hidePageControl, bool hideHeadBar,
                              bool hideNativate, bool hideStatusBar, bool hideToolBar,
                              TOpenState openMode, const QString& params);

// Lets the web show's stand-alone pages and the browser controls of the separate engine open in
// the separate browser program, and those of the Internet Explorer kind in the tab browser.
void InstallSeparateBrowser();
