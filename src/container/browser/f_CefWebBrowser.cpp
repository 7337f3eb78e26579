/*
 * Runs the separate browser program as a child process and lets a widget stand for its page.
 * SetUrl starts the program on first use and sends the page script and address; until the program
 * has connected to the panel's socket and said hello, these messages wait in a list. Afterwards
 * the messages coming in are sorted into events to answer, window states, unhandled keys and
 * titles. The destructor ends the program before the native container goes. Two engine classes at
 * the end fit this panel and the tab browser to the browser control, and InstallSeparateBrowser
 * registers them.
 */
#include "container/browser/f_CefWebBrowser.h"

#include "container/browser/f_Browse.h"
#include "container/browser/f_BrowserLink.h"
#include "container/browser/f_QuenzorBrowse.h"
#include "container/browser/f_TrustedAuthority.h"
#include "container/browser/f_UrlCommands.h"
#include "container/browser/f_WebShowProc.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_ModuleServices.h"
#include "platform/KVHttpClient.h"
#include "platform/KVPaths.h"
#include "platform/RuntimeFolder.h"
#include "platform/UnixSocket.h"
#include "platform/f_ProcessUtils.h"
#include "runtime/KVLog.h"
#include "runtime/KVStartedBrowsers.h"
#include "uikit/f_X11Connection.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QSocketNotifier>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// Given separately to the flush, to the wait after "close" and to the wait after kill, so these
// limits add up rather than share one budget.
constexpr int ProgramEndWaitMs = 5000;

QString onOff(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Starts the program stand-alone; false when it is missing or did not start.
bool startStandAlone(const QString& address, bool useIE, const QString& params)
{
    const QString program = BrowserProgramPath();
    // Without "WaitProcess" the call returns as soon as the program has started; with it, the call
    // blocks until the program ends.
    const bool wait = ReadParamValue(params, QStringLiteral("WaitProcess")) == u"1";
    QString target = address;
    // Only blanks are escaped: "a b" becomes "a%20b", while other characters pass unchanged.
    target.replace(u' ', QStringLiteral("%20"));
    QStringList arguments{useIE ? QStringLiteral("IE") : QStringLiteral("CEF"), target};
    // Empty parameters are left out altogether, so the program then gets two arguments instead of
    // an empty third one.
    if (!params.isEmpty())
        arguments << params;
    if (program.isEmpty()) {
        if (wait)
            KVRuntime::WriteDebugLog(QStringLiteral("未找到浏览器程序 ZIVuredov"));
        return false;
    }
    if (!wait) {
        qint64 pid = 0;
        if (!QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath(), &pid))
            return false;
        KVRuntime::NoteStartedBrowser(pid); // the portal ends it when it closes
        return true;
    }
    QString error;
    // Only -1 counts as failure; any other result, a non-zero one included, is reported as
    // started.
    if (WinExecAndWait32(program, arguments, error) == -1) {
        KVRuntime::WriteDebugLog(error);
        return false;
    }
    return true;
}

// Whether the X server's keyboard focus lies in `window` or in a window inside it (the embedded
// program's among them).
bool holdsX11Focus(const QWidget* window)
{
    // Asks for internalWinId because winId would create a native window just for this question.
    // Without an X11 connection or a native window the answer is false.
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window->internalWinId())
        return false;
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
    const auto target = xcb_window_t(window->internalWinId());
    // Climbs from the focused window towards the root: focus in a program window inside the
    // container inside `window` matches at the third step. The values 0 (none) and 1 (pointer
    // root) name no real window, so the loop does not start for them.
    for (xcb_window_t at = focus ? focus->focus : XCB_WINDOW_NONE;
         at > XCB_INPUT_FOCUS_POINTER_ROOT;) {
        if (at == target)
            return true;
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, at), nullptr), &std::free);
        // The comparison with the target comes before this test, so a target lying directly under
        // the root is still found. A failed reply, such as for a window just destroyed, ends the
        // search.
        if (!tree || tree->parent == tree->root)
            return false;
        at = tree->parent;
    }
    return false;
}

} // namespace

// The bridge registration lasts as long as the panel; its token goes into the script that
// OpenUrlEx sends. Strong focus lets both Tab and a click reach the panel, which then passes the
// keys on.
TCefWebBrowser::TCefWebBrowser(QWidget* parent)
    : QWidget(parent), m_bridgeToken(RegisterBridgePage(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
}

// The bridge page is withdrawn first, so that no call is routed to a panel being taken down.
// OnFreeEvent runs last, when the program has ended; its handler gets a pointer to an object
// already in its destructor and must not keep it.
TCefWebBrowser::~TCefWebBrowser()
{
    UnregisterBridgePage(m_bridgeToken);
    ReleaseBrowserWindow();
    if (OnFreeEvent)
        OnFreeEvent(this);
}

void TCefWebBrowser::SetUrl(const QString& url)
{
    m_url = url;
    // Must come before OpenUrlEx only in the sense of starting the program; the messages
    // themselves may be sent at once, as send holds them back until the program has connected.
    EnsureBrowserWindow();
    OpenUrlEx(url);
}

// Unlike send, this does not queue: code given before the program has connected is dropped and 0
// returned. 1 means the code was sent, not that it ran.
int TCefWebBrowser::ExecuteJavaScript(int webId, const QString& code)
{
    if (!IsBrowserWindowAlive())
        return 0;
    m_link->Send({{"op", "script"}, {"webId", webId > 0 ? webId : m_defaultWebId}, {"code", code}});
    return 1;
}

bool TCefWebBrowser::IsBrowserWindowAlive() const
{
    // The link pointer clears itself when the link object is deleted after a disconnect, so a
    // running program that has lost its connection counts as not alive.
    return m_process && m_process->state() == QProcess::Running && m_link && m_link->IsConnected();
}

qint64 TCefWebBrowser::ProcessId() const
{
    return m_process ? m_process->processId() : 0;
}

// Builds one parameter string by writing each pair into the result of the previous one. It is read
// once, at program start, so an option changed later does not reach a running program.
QString TCefWebBrowser::ProgramOptions() const
{
    QString options;
    const std::pair<const char*, QString> items[] = {
        {"OpenMode", QString::number(OpenMode)},
        {"HidePageControl", onOff(bHidePageControl)},
        {"HideToolBar", onOff(bHideToolBar)},
        {"HideNativate", onOff(bHideNativate)},
        {"HideHeadBar", onOff(bHideHeadBar)},
        {"HideStatusBar", onOff(bHideStatusBar)},
        {"HideWebBoarder", QString::number(bHideWebBoarder)},
        {"framecode", framecode.left(3)},
        {"PopMax", onOff(PopMax)},
    };
    for (const auto& [name, value] : items)
        options = WriteParamValue(options, QString::fromLatin1(name), value);
    return options;
}

void TCefWebBrowser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_problem)
        m_problem->setGeometry(rect());
    if (!m_container)
        return;
    // Qt resizes the container but not the other process's window inside it, so the program has to
    // be told the new size. There is no container outside X11 or after the program has finished.
    m_container->setGeometry(rect());
    if (IsBrowserWindowAlive())
        placeProgramWindow();
}

void TCefWebBrowser::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Repeated on each show because the fallback name is the window's title, which may have been
    // set after the panel was made.
    nameAfterPage();
}

void TCefWebBrowser::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    handKeysToPage();
}

// Called on focus and again once the program has connected: a panel focused while the program was
// still starting hands the keys over then. Does nothing when the program's window is not embedded.
void TCefWebBrowser::handKeysToPage()
{
    if (hasFocus() && m_container && IsBrowserWindowAlive())
        m_link->Send({{"op", "focus"}});
}

void TCefWebBrowser::nameAfterPage()
{
    setAccessibleName(m_pageTitle.isEmpty() ? window()->windowTitle().trimmed() : m_pageTitle);
}

// The order matters: the listener must exist before the program starts, since the program is given
// the socket path and connects to it. On the two early failures m_process stays null, so a later
// SetUrl tries again.
void TCefWebBrowser::EnsureBrowserWindow()
{
    if (m_creating || m_process)
        return;
    m_creating = true;
    const QString program = BrowserProgramPath();
    if (program.isEmpty()) {
        showProblem(QStringLiteral("未找到浏览器程序 ZIVuredov，页面无法显示。"));
        m_creating = false;
        return;
    }
    // Made anew for each start; it makes the socket name unique among several panels and is what
    // acceptProgram compares with the program's hello.
    m_token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The socket lies in the user's own runtime folder, which no other account can enter.
    const QString folder = KVPlatform::runtimeFolder();
    const QString socketPath = folder + QStringLiteral("kvbrowser-") + m_token;
    m_listener = std::make_unique<KVPlatform::UnixListener>();
    // The folder is tested first, so with an empty one Listen is not tried on a path relative to
    // the working directory.
    if (folder.isEmpty() || !m_listener->Listen(socketPath)) {
        showProblem(QStringLiteral("浏览器通道无法建立，页面无法显示：") +
                    (folder.isEmpty() ? KVPlatform::runtimeFolderProblem()
                                      : QStringLiteral("无法创建[%1]。").arg(socketPath)));
        m_listener.reset();
        m_creating = false;
        return;
    }
    m_accepting =
        std::make_unique<QSocketNotifier>(m_listener->Descriptor(), QSocketNotifier::Read);
    connect(m_accepting.get(), &QSocketNotifier::activated, this, &TCefWebBrowser::acceptProgram);

    m_process = new QProcess(this);
    // Starts from a copy of the portal's environment. That is why the certificate variable is
    // removed below when there is no file: an inherited value would otherwise reach the program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(BrowserTokenVariable), m_token);
    // The program's pages trust the authorities the portal's own clients trust, and no others.
    if (const QString caFile = KVHttp::defaultExtraCaFile(); !caFile.isEmpty())
        environment.insert(QString::fromLatin1(TrustedCaFileVariable), caFile);
    else
        environment.remove(QString::fromLatin1(TrustedCaFileVariable));
    m_process->setProcessEnvironment(environment);
    m_process->setWorkingDirectory(QFileInfo(program).absolutePath());
    // The program's output goes straight to the portal's own streams, so no pipe has to be read
    // here.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Deleting the container also clears its guarded pointer, so IsEmbedded turns false before
    // programFinished is announced. Having the panel as context lets ReleaseBrowserWindow cut this
    // connection.
    connect(m_process, &QProcess::finished, this, [this] {
        delete m_container;
        emit programFinished();
    });
    m_process->start(program,
                     {QStringLiteral("--portal"), socketPath,
                      bUseIe ? QStringLiteral("IE") : QStringLiteral("CEF"), ProgramOptions()});
    m_creating = false;
}

void TCefWebBrowser::showProblem(const QString& sentence)
{
    KVRuntime::WriteDebugLog(sentence);
    // One label is made on first need and reused; resizeEvent keeps it over the whole panel.
    if (!m_problem) {
        m_problem = new QLabel(this);
        // The sentence can contain a file path, which must not be read as markup.
        m_problem->setTextFormat(Qt::PlainText);
        m_problem->setWordWrap(true);
        m_problem->setAlignment(Qt::AlignCenter);
        m_problem->setAutoFillBackground(true);
        QPalette white = m_problem->palette();
        white.setColor(QPalette::Window, Qt::white);
        m_problem->setPalette(white);
    }
    m_problem->setText(sentence);
    m_problem->setGeometry(rect());
    m_problem->show();
    m_problem->raise();
}

void TCefWebBrowser::RunJavaScript(const QString& code, const QString& /*scriptUrl*/)
{
    (void)ExecuteJavaScript(0, code);
}

void TCefWebBrowser::OpenUrlEx(const QString& url)
{
    // The names published now, as the embedded engine does at each open.
    send(
        {{"op", "external"}, {"script", BuildExternalScript(m_bridgeToken, PublishedNames(this))}});
    // Follows the script so that the program has the page object's code before it loads the page.
    // send keeps this order, whether it sends or queues.
    send({{"op", "navigate"}, {"url", url}});
}

// Waiting messages are delivered in the order they were given, once acceptProgram has taken the
// link.
void TCefWebBrowser::send(const QJsonObject& message)
{
    if (m_link && m_link->IsConnected())
        m_link->Send(message);
    else
        m_waiting << message;
}

void TCefWebBrowser::stopListening()
{
    if (m_accepting) {
        // Switched off before the listener closes, so it cannot fire on a closed descriptor. It is
        // deleted later rather than at once because its own signal may still be running.
        m_accepting->setEnabled(false);
        m_accepting.release()->deleteLater();
    }
    m_listener.reset();
}

void TCefWebBrowser::acceptProgram()
{
    // One activation can stand for several pending connections, so they are accepted until none is
    // left.
    for (KVPlatform::UnixStream stream = m_listener->Accept(); stream.IsOpen();
         stream = m_listener->Accept()) {
        if (!KVPlatform::PeerIsSameUser(stream.Descriptor())) {
            KVRuntime::WriteDebugLog(QStringLiteral("拒绝未知的浏览器连接"));
            continue;
        }
        // Until it has said hello with the token, a peer is only a candidate.
        auto* candidate = new TBrowserLink(std::move(stream), this);
        // A link that disconnects deletes itself, which also clears m_link if it was the accepted
        // one.
        connect(candidate, &TBrowserLink::disconnected, candidate, &QObject::deleteLater);
        connect(candidate, &TBrowserLink::received, this,
                [this, candidate](const QJsonObject& message) {
                    if (candidate == m_link) {
                        follow(message);
                        return;
                    }
                    // The first valid hello wins. A second peer is refused even with the right
                    // token, and so is one whose first message is anything else.
                    if (m_link || message.value("op").toString() != u"hello" ||
                        message.value("token").toString() != m_token) {
                        KVRuntime::WriteDebugLog(QStringLiteral("拒绝未知的浏览器连接"));
                        candidate->Abort();
                        return;
                    }
                    // The link is set first because embedding already sends "place" through it.
                    // "place" precedes "show", so the program knows its parent window before it
                    // appears; then come the waiting script and address, and last the focus.
                    m_link = candidate;
                    stopListening();
                    embedProgramWindow();
                    m_link->Send({{"op", "show"}});
                    for (const QJsonObject& waiting : std::as_const(m_waiting))
                        m_link->Send(waiting);
                    m_waiting.clear();
                    handKeysToPage();
                    emit connected();
                });
    }
}

void TCefWebBrowser::embedProgramWindow()
{
    // Foreign windows can be embedded only under X11. The program makes its window a child of
    // the panel's own native window before it first shows it: a window it showed as a window of
    // its own would be taken by the window manager.
    if (QGuiApplication::platformName() != u"xcb")
        return;
    m_container = new QWidget(this);
    // Gives the container an X window of its own, whose id can be handed to the other process.
    m_container->setAttribute(Qt::WA_NativeWindow);
    m_container->setGeometry(rect());
    m_container->show();
    placeProgramWindow();
}

// Needs both the link and the container; callers check this or have just made them. The window id
// travels as text, which keeps every digit where a JSON number might round a large one.
void TCefWebBrowser::placeProgramWindow()
{
    m_link->Send({{"op", "place"},
                  {"panel", QString::number(m_container->winId())},
                  {"width", width()},
                  {"height", height()}});
}

// Handles only messages from the accepted link; an unknown "op" is ignored.
void TCefWebBrowser::follow(const QJsonObject& message)
{
    const QString op = message.value("op").toString();
    if (op == u"event") {
        answerEvent(message);
    } else if (op == u"windowState") {
        onWindowState(message.value("state").toInt());
    } else if (op == u"key") {
        handBackKey(message.value("key").toString());
    } else if (op == u"title") {
        m_pageTitle = message.value("title").toString();
        m_pageUrl = message.value("url").toString();
        nameAfterPage();
        emit pageTitleChanged(m_pageTitle);
    }
}

void TCefWebBrowser::answerEvent(const QJsonObject& message)
{
    const int code = message.value("code").toInt();
    const QString name = message.value("name").toString();
    const QString params = message.value("params").toString();
    QString answer;
    // Calls of the page's "external" object are answered by the bridge, with both the called
    // address and the calling page's address taken from the parameters. Without a reply the answer
    // stays empty but is still sent.
    if (code == ExternalCallEventCode) {
        const std::optional<QByteArray> reply =
            AnswerExternalCall(QUrl(ReadParamValue(params, QStringLiteral("URL"))),
                               QUrl(ReadParamValue(params, QStringLiteral("PageURL"))));
        if (reply)
            answer =
                WriteParamValue(QString(), QStringLiteral("Answer"), QString::fromUtf8(*reply));
    } else {
        QPointer<TCefWebBrowser> self(this);
        answer = DispatchBrowserEvent(
            WebBrowserEvent, code, name, params, m_segments, m_defaultWebId,
            [self](TAsyncBrowserCommand command) {
                // Queued, so the command runs from the event loop and not inside the dispatch that
                // announced it. If the panel is destroyed first, Qt drops the call.
                QMetaObject::invokeMethod(
                    self,
                    [self, command] {
                        const QUrl page(ReadParamValue(command.params, QStringLiteral("PageURL")));
                        RunAsyncBrowserCommand(command, self->WebBrowserEvent, page,
                                               self->m_defaultWebId);
                    },
                    Qt::QueuedConnection);
            });
    }
    // The id is returned unchanged so that the program can match the answer to its event. The link
    // is checked again because it may have gone while a handler ran.
    if (m_link)
        m_link->Send({{"op", "answer"}, {"id", message.value("id")}, {"params", answer}});
}

// Only Escape is passed on; other key names are dropped. The event queue takes ownership of the
// posted event.
void TCefWebBrowser::handBackKey(const QString& key)
{
    // The key acts as if pressed in the panel before the page took the keys: the panel's window
    // decides (a dialog closes on Esc). Posted, as closing may free the panel and this link.
    if (key == u"Escape")
        QCoreApplication::postEvent(
            this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

// States 1 to 3 become handler events: state 2 gives code 1002 with the name "MaxWindow", taken
// from index 1. State 4 brings the panel forward, and other values do nothing. What the handler
// writes into params is not used.
void TCefWebBrowser::onWindowState(int state)
{
    static const char* const names[] = {"MinWindow", "MaxWindow", "CloseWindow"};
    if (state == 4) {
        raise();
        // The program is active inside this panel when the panel handed it the keys: the
        // window already holds them. Activating it would take them back from the page.
        if (!(m_container && holdsX11Focus(window())))
            window()->activateWindow();
    } else if (state >= 1 && state <= 3 && WebBrowserEvent) {
        QString params;
        WebBrowserEvent(1000 + state, QString::fromLatin1(names[state - 1]), params);
    }
}

void TCefWebBrowser::ReleaseBrowserWindow()
{
    if (!m_process)
        return;
    // Comes first so that the finished handler does not run during the waits below; it would
    // delete the container and emit a signal from a panel that may be in its destructor.
    m_process->disconnect(this);
    if (m_link && m_link->IsConnected()) {
        m_link->Send({{"op", "close"}});
        // This code blocks instead of returning to the event loop, so the message must be pushed
        // out here before the wait for the program's end.
        m_link->Flush(ProgramEndWaitMs);
        m_process->waitForFinished(ProgramEndWaitMs);
    }
    // A program that has not said hello yet cannot be told to end and has shown nothing:
    // waiting for it would only hold the portal.
    if (m_process->state() != QProcess::NotRunning) {
        // Also reached by a connected program that did not end within the time allowed after
        // "close".
        m_process->kill();
        m_process->waitForFinished(ProgramEndWaitMs);
    }
    // Only once the program has gone: its window still sat inside the container.
    delete m_container;
}

QString BrowserProgramPath()
{
    const QString name = KVPaths::programFileName(QStringLiteral("ZIVuredov.exe"));
    // The first folder that holds the program wins. Names are appended directly, so each folder
    // string has to end with a separator. The file test keeps a directory of the same name from
    // being taken.
    for (const QString& folder : {GetCommonBrowserDir(), GetExeDir() + QStringLiteral("CefLib/")}) {
        const QString program = KVPaths::resolveCaseInsensitive(folder + name);
        if (QFileInfo(program).isFile())
            return program;
    }
    return QString();
}

TCefWebBrowser* LaunchBrowser(QWidget* parent, bool useIE, const QString& address,
                              TProcWebBrowserEvent event, bool hidePageControl, bool hideHeadBar,
                              bool hideNativate, bool hideStatusBar, bool hideToolBar,
                              TOpenState openMode, const QString& params)
{
    if (!parent) {
        // The result is dropped: the caller gets nullptr whether or not the program started.
        startStandAlone(address, useIE, params);
        return nullptr;
    }
    auto* panel = new TCefWebBrowser(parent);
    // An existing layout is kept and the panel added to it; a new one gets no margins, so the
    // panel fills the parent.
    if (!parent->layout()) {
        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    parent->layout()->addWidget(panel);
    panel->bHideToolBar = hideToolBar;
    panel->bHidePageControl = hidePageControl;
    panel->bHideHeadBar = hideHeadBar;
    panel->bHideNativate = hideNativate;
    panel->bHideStatusBar = hideStatusBar;
    // Text that is not a number gives 0, and the cast keeps only the low eight bits: "300" becomes
    // 44.
    panel->bHideWebBoarder =
        quint8(ReadParamValue(params, QStringLiteral("HideWebBoarder")).toInt());
    panel->bUseIe = useIE;
    panel->OpenMode = openMode;
    panel->WebBrowserEvent = std::move(event);
    const QString frameCode = ReadParamValue(params, QStringLiteral("framecode"));
    // An absent or empty value keeps the panel's default, "A01".
    if (!frameCode.isEmpty())
        panel->framecode = frameCode;
    panel->PopMax = ReadParamValue(params, QStringLiteral("popURLMax")) == u"1";
    return panel;
}

namespace {
// The separate browser program as an engine of the browser control: its window commands and
// portal addresses act on the control's window.
class TQuenzorBrowserOnline : public TQuenzorBrowserBase
{
public:
    // The event handler holds a guarded pointer to the control, since the panel may announce an
    // event when the control is already going. Options are passed here, before Open, because the
    // program reads them at its start.
    TQuenzorBrowserOnline(TQuenzorBrowse* owner, bool useIE, quint8 openState)
        : TQuenzorBrowserBase(owner)
    {
        QPointer<TQuenzorBrowse> control(owner);
        m_panel = LaunchBrowser(
            owner, useIE, QString(),
            [control](int code, const QString& name, QString& params) {
                if (!control)
                    return;
                // A navigation is first offered as a portal command. The result is ignored, so the
                // control's own event handler still hears of it afterwards.
                if (name == u"OnBeforeNavigate2")
                    (void)HandleQuenzorUrl(control->CommandWindow(),
                                           ReadParamValue(params, QStringLiteral("URL")),
                                           QUrl(ReadParamValue(params, QStringLiteral("PageURL"))));
                // The control may be gone after a command of the page.
                if (control && control->BrowserEvent())
                    control->BrowserEvent()(code, name, params);
            },
            owner->PageControlHidden(), true, !owner->ToolBar(), true, !owner->ToolBar(),
            TOpenState(openState), QString());
        // A reported title is the sign used here that the page has loaded; Open resets the flag
        // for the next address.
        connect(m_panel, &TCefWebBrowser::pageTitleChanged, this, [this] { loaded = true; });
    }
    // The panel is also a child of the control, which may have deleted it earlier; the guarded
    // pointer is then null and the delete does nothing. Otherwise this may block while the program
    // ends.
    ~TQuenzorBrowserOnline() override { delete m_panel; }

    void Open() override
    {
        loaded = false;
        m_panel->SetUrl(m_owner->Address());
    }
    void ExecJavaScript(const QString& code, const QString&) override
    {
        (void)m_panel->ExecuteJavaScript(0, code);
    }
    QWidget* EngineControl() const override { return m_panel; }

private:
    QPointer<TCefWebBrowser> m_panel;
};

// The Internet Explorer kind of the control: the tab browser (its tab strip shown unless the
// control hides its page control), with the command addresses acting on the control's window.
class TQuenzorBrowserTabs : public TQuenzorBrowserBase
{
public:
    explicit TQuenzorBrowserTabs(TQuenzorBrowse* owner) : TQuenzorBrowserBase(owner)
    {
        m_host = new QWidget(owner);
        // The control must already have a layout at this point; none is made here.
        owner->layout()->addWidget(m_host);
        m_manager = new TBrowserManager(m_host, nullptr, false, !owner->PageControlHidden());
        QPointer<TQuenzorBrowse> control(owner);
        // Answers false once the control has gone, without touching its window.
        m_manager->SetCommandHandler([control](const QUrl& url, const QUrl& page) {
            return control && HandleQuenzorUrl(control->CommandWindow(), url.toString(), page);
        });
    }
    ~TQuenzorBrowserTabs() override { delete m_host; }

    void Open() override
    {
        loaded = false;
        // Without tabs the earlier pages are freed first, so that the new page is the only one and
        // current() finds it as the last.
        if (!m_manager->TabMode())
            m_manager->FreePagesFrom(0);
        TBrowserPage* page = m_manager->OpenPage(m_owner->Address(), QString(), QString(), false);
        if (!page)
            return;
        // loadFinished also comes after a failed load and its result is not looked at, so the flag
        // means that loading has ended, not that it succeeded.
        connect(page->Browser(), &QWebEngineView::loadFinished, this, [this] { loaded = true; });
    }
    void Back() override
    {
        if (QWebEngineView* view = current())
            view->back();
    }
    void Refresh() override
    {
        if (QWebEngineView* view = current())
            view->reload();
    }
    void ExecJavaScript(const QString& code, const QString&) override
    {
        if (QWebEngineView* view = current())
            view->page()->runJavaScript(code);
    }
    QWidget* EngineControl() const override { return m_host; }

private:
    // With tabs, finds the page whose sheet is the visible tab; without them, takes the last page.
    // Callers must expect null and then do nothing.
    QWebEngineView* current() const
    {
        if (m_manager->TabMode()) {
            for (int i = 0; i < m_manager->PageCount(); ++i)
                if (m_manager->Page(i)->Sheet() == m_manager->Tabs()->currentWidget())
                    return m_manager->Page(i)->Browser();
            return nullptr;
        }
        TBrowserPage* page = m_manager->Page(m_manager->PageCount() - 1);
        return page ? page->Browser() : nullptr;
    }

    QPointer<QWidget> m_host;
    TBrowserManager* m_manager; // belongs to m_host
};

} // namespace

// Registers the functions that later calls go through: the stand-alone launcher and the factory
// for the control's engines. No program is started here.
void InstallSeparateBrowser()
{
    SetBrowserProgramLauncher(&startStandAlone);
    SetOutOfProcessEngineFactory(
        [](TQuenzorBrowse* owner, quint8 kind, bool, quint8 openState) -> TQuenzorBrowserBase* {
            if (kind == EngineIE)
                return new TQuenzorBrowserTabs(owner);
            // Every kind other than EngineIE gets the separate program, started in its CEF mode.
            // The factory's third argument has no effect on the choice.
            return new TQuenzorBrowserOnline(owner, false, openState);
        });
}
