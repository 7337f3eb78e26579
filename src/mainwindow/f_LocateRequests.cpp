/*
 * Opens functions and menus on request, from parameter texts, and holds the related company,
 * settings and browser operations. A request enters at LocateOperatorAction, which parks it while
 * a modal window is open, adds or changes the company if needed, checks the operator's right and
 * closes the other tabs before DoLocateOperation opens the target. AppChangeCompany switches
 * companies between entering and leaving a busy state. Both reach the main window through hooks:
 * an unset hook is skipped, and where a yes or no is expected it counts as no.
 */
#include "mainwindow/f_LocateRequests.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "platform/KVMessageBox.h"
#include "platform/f_ProcessUtils.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVStartedBrowsers.h"
#include "uikit/f_MenuBar.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QWidget>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Browsers this process started detached.

QString locateParam(const QString& params, const char* name)
{
    return GetFuncParamsValue(params, QLatin1String(name));
}

// What a locate request asks to open.
struct LocateTarget
{
    explicit LocateTarget(const QString& params)
        : appCode(locateParam(params, "Appcode")), funcCode(locateParam(params, "funcode")),
          lookForPath(locateParam(params, "lookForPath")), menuPath(locateParam(params, "menuPath"))
    {
        // Requests come with either spelling of the key; "funcode" wins when both are filled.
        if (funcCode.isEmpty())
            funcCode = locateParam(params, "funccode");
    }
    // Both values are needed. With lookForPath=1 and a menuPath the menu is run, with
    // lookForPath=0 and a menuPath nothing opens, and without a menuPath the function code is
    // used.
    bool byMenuPath() const { return !lookForPath.isEmpty() && !menuPath.isEmpty(); }
    // A menu path with "lookForPath" other than "1" opens nothing.
    bool opensSomething() const { return !byMenuPath() || lookForPath == u"1"; }

    QString appCode;
    QString funcCode;
    QString lookForPath;
    QString menuPath;
};

template <typename Fn, typename... Args> void locateCallIfSet(const Fn& fn, const Args&... args)
{
    // A result would be dropped here, so hooks whose answer matters are tested and called in
    // place.
    if (fn)
        fn(args...);
}

} // namespace

// ---- Locate requests ----

TLocateRequests::TLocateRequests(TLocateHooks hooks, TFunctionOpener opener, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_opener(std::move(opener))
{
}

void TLocateRequests::LocateOperatorAction(const QString& params)
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        m_waiting << params;
        // The filter sits on one window at a time. If a different modal window is active by now,
        // it moves there, and the requests already waiting then wait for that one.
        if (m_modal != modal) {
            if (m_modal)
                m_modal->removeEventFilter(this);
            m_modal = modal;
            modal->installEventFilter(this);
        }
        KVRuntime::WriteDebugLog(QStringLiteral("定位请求等待模态窗口关闭:") +
                                 modal->windowTitle());
        return;
    }

    QString taxId = locateParam(params, "QYSBH");
    if (!taxId.isEmpty()) {
        if (!(m_hooks.companyKnown && m_hooks.companyKnown(taxId))) {
            locateCallIfSet(m_hooks.storeCmdLineParams, params);
            locateCallIfSet(m_hooks.showSplash, QStringLiteral("正在添加企业，请稍候。"));
            QString result;
            const bool added = m_hooks.addCompany && m_hooks.addCompany(result);
            locateCallIfSet(m_hooks.closeSplash);
            if (!added) {
                if (!result.isEmpty())
                    locateCallIfSet(m_hooks.showInfo, result);
                return;
            }
            // The answer may name a different tax number than the request did; the comparison and
            // the change below go by that one.
            const QString real = locateParam(result, "RealNsrsbh");
            if (!real.isEmpty())
                taxId = real;
        }
        const QString current =
            m_hooks.currentCompanyTaxId ? m_hooks.currentCompanyTaxId() : QString();
        if (current != taxId && m_hooks.companyKnown && m_hooks.companyKnown(taxId)) {
            // The operator's rights are those of the company changed to: the request rides
            // along and is checked there.
            locateCallIfSet(m_hooks.closeOtherTabs);
            QString change = SetFuncParamsValue(QString(), QStringLiteral("pamQysbh"), taxId);
            change = SetFuncParamsValue(change, QStringLiteral("inParam"), params);
            if (!(m_hooks.changeCompany && m_hooks.changeCompany(change)))
                KVRuntime::WriteDebugLog(
                    QStringLiteral("[Tfrm_MainFrame.LocateOperatorAction]切换企业错误..."));
            return;
        }
    }
    // A request the operator has no right to leaves the open pages as they are.
    if (refusedWithoutRight(params))
        return;
    locateCallIfSet(m_hooks.closeOtherTabs);
    DoLocateOperation(params);
}

bool TLocateRequests::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_modal && event->type() == QEvent::Hide) {
        m_modal->removeEventFilter(this);
        m_modal = nullptr;
        // Queued because the window is still handling its hide event; the requests run once
        // control is back in the event loop.
        QMetaObject::invokeMethod(
            this, [this] { runWaiting(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void TLocateRequests::runWaiting()
{
    // The list is emptied before the loop because LocateOperatorAction appends to m_waiting again
    // if another modal window is open by then.
    const QStringList waiting = std::exchange(m_waiting, {});
    for (const QString& params : waiting)
        LocateOperatorAction(params);
}

// True means refused, and the operator has been told. A request without a function code passes,
// and so does one that would open nothing. The check runs before the tabs are closed and again in
// DoLocateOperation, which may be called directly; a refusal ends the request at once, so the
// message appears once.
bool TLocateRequests::refusedWithoutRight(const QString& params)
{
    const LocateTarget target(params);
    // Every branch that opens a function checks the operator's right to it.
    const bool permitted =
        target.funcCode.isEmpty() ||
        (m_opener.canUseFunction && m_opener.canUseFunction(target.appCode, target.funcCode));
    if (permitted || !target.opensSomething())
        return false;
    locateCallIfSet(m_hooks.showInfo, KVRuntime::NoPermitText(target.funcCode));
    return true;
}

void TLocateRequests::DoLocateOperation(const QString& params)
{
    const LocateTarget target(params);
    // A request that only names a company has done its work by now and ends here.
    if (target.appCode.isEmpty() && target.funcCode.isEmpty())
        return;
    if (refusedWithoutRight(params))
        return;
    QString text = params;
    if (!target.byMenuPath()) {
        if (m_opener.executeFuncPoint)
            m_opener.executeFuncPoint(target.appCode, target.funcCode, text);
        return;
    }
    if (!target.opensSomething())
        return;
    locateCallIfSet(m_opener.storeMenuParams, target.appCode, params);
    // A path of a single level, such as "A", closes the other tabs; "A|B" leaves them. After
    // LocateOperatorAction they are closed already, so this matters for direct calls.
    if (!target.menuPath.contains(u'|'))
        locateCallIfSet(m_hooks.closeOtherTabs);
    if (m_opener.runByMenuPath)
        m_opener.runByMenuPath(target.appCode, target.funcCode, text, target.menuPath);
}

// ---- Company change ----

bool AppChangeCompany(const TCompanyChangeHooks& hooks, const QString& params)
{
    // Nothing has been entered at this point, so this exit must not call leaveBusy; the paths
    // after it run through the single call below.
    if (!(hooks.tryEnterBusy && hooks.tryEnterBusy()))
        return false;
    const auto notify = [&] {
        if (hooks.notifyOtherProcessEnabled && hooks.notifyOtherProcessEnabled())
            locateCallIfSet(hooks.notifyOtherProcess);
    };
    bool result = false;
    bool changed = false;
    QString text = params;
    try {
        const QString current = hooks.currentCompanyTaxId ? hooks.currentCompanyTaxId() : QString();
        // Already on the requested company: this counts as success, but pages stay open and no
        // login takes place. An empty current number never matches, so the login runs then.
        if (!current.isEmpty() && locateParam(params, "pamQysbh") == current) {
            notify();
            result = true;
        } else if (hooks.reLoginOrChangeCompany && hooks.reLoginOrChangeCompany(text)) {
            changed = true;
            notify();
            locateCallIfSet(hooks.closeBrowserPages);
            locateCallIfSet(hooks.tellMessageCentre);
            locateCallIfSet(hooks.syncCompanyToCommon);
            result = true;
        }
    } catch (const std::exception& error) {
        KVRuntime::WriteLog(QStringLiteral("[Tfrm_MainFrame.AppChangeCompany]") +
                            QString::fromUtf8(error.what()));
        result = false;
    }
    locateCallIfSet(hooks.leaveBusy);
    // Depends on changed, not on result: if a hook throws after the login succeeded, the function
    // answers false but this still runs. A missing or non-numeric time becomes 0.
    if (changed)
        locateCallIfSet(hooks.gatherSwitch, locateParam(text, "LogOutSystemTime").toInt());
    return result;
}

// ---- Settings channel ----

QString SettingsSubApp(const QString& currentFuncApp, const QString& currentSubApp,
                       const QString& lastSettingsSubApp, const QString& activeTabApp,
                       const QString& baseAppCode)
{
    // Later rules override earlier ones. With base "B", no current function, current
    // sub-application "B" and last settings "X", the answer is "X"; an active tab "Y" turns it
    // into "Y".
    QString subApp = !currentFuncApp.isEmpty() ? currentFuncApp : currentSubApp;
    if (subApp == baseAppCode)
        subApp = lastSettingsSubApp;
    if (subApp.isEmpty())
        subApp = baseAppCode;
    if (!activeTabApp.isEmpty())
        subApp = activeTabApp;
    return subApp;
}

// ---- Browser processes ----

int KillBrowserProcesses(const QString& browserImage, const QString& frameCode, bool keepClassRoom)
{
    // BrowserImagePath answers an empty text when it finds no program, and then there is nothing
    // to search for.
    if (browserImage.isEmpty())
        return 0;
    const QString group = QStringLiteral("group=QuenzorClassRoom;framecode=%1").arg(frameCode);
    const QString exclude = keepClassRoom
                                ? QStringLiteral("QuenzorClassRoomMutex=%1")
                                      .arg(QStringLiteral("B20E8C57-4467-1F5E-AF9E-D66357F44CB3_"))
                                : QString();
    int ended = 0;
    const auto endAll = [&](const QList<pid_t>& pids) {
        for (const pid_t pid : pids)
            if (KillProcessById(pid))
                ++ended;
    };
    // The classroom exclusion applies to this pass only; the next one narrows by this process's id
    // instead, and the last takes the remembered browsers. Only successful kills are counted.
    endAll(FindProcessesByImagePath(browserImage, group, exclude));
    endAll(FindProcessesByImagePath(browserImage, QString(), QString(), ::getpid()));
    // A remembered process that no longer runs the browser program is left alone: its id may
    // belong to another program by now.
    const QList<pid_t> running = FindProcessesByImagePath(browserImage);
    QList<pid_t> started;
    for (const qint64 pid : KVRuntime::TakeStartedBrowsers())
        if (running.contains(pid_t(pid)))
            started.append(pid_t(pid));
    endAll(started);
    return ended;
}

QString BrowserImagePath(const QString& browserFolder, const QString& programFolder)
{
    const QString name = QStringLiteral("ZIVuredov");
    // The parts are joined without a separator, so both folders must end in a slash. The browser
    // folder is tried first, and a directory of that name does not count.
    for (const QString& candidate :
         {browserFolder + name, programFolder + QStringLiteral("CefLib/") + name})
        if (QFileInfo(candidate).isFile())
            return candidate;
    return QString();
}

void EndAfterDevicePulledOut(const QString& message, const std::function<void()>& killBrowsers,
                             const std::function<void(int code)>& end)
{
    (void)KVMessageBox::information(
        message.isEmpty() ? QStringLiteral("您的岚芯匣已被拔出，程序即将关闭！") : message);
    if (killBrowsers)
        killBrowsers();
    // No shutdown steps run, but the databases are closed so that nothing is left half
    // written.
    KVRuntime::CloseAllDBConn();
    // Without a hook the process ends with status 255, which is -1 cut to eight bits. _exit skips
    // exit handlers and static destructors, so the databases must be closed before this.
    if (end)
        end(-1);
    else
        ::_exit(-1 & 0xFF);
}

// ---- Small operations ----

namespace {

f_MenuBar::TQzMenuItem* findLeftMenuItem(f_MenuBar::TQzMenus* level, const QString& code)
{
    // Depth first: an item is tested before its submenu, and the first match wins. A null level
    // ends the recursion.
    for (int i = 0; level && i < level->Count(); ++i) {
        f_MenuBar::TQzMenuItem* item = level->Items(i);
        // A hidden item is skipped together with everything beneath it.
        if (!item || !item->Visible())
            continue;
        IExecPropModel* exec = TNavigateDispatch::ItemExecProp(item);
        if (exec && exec->GetExecMode() == 1 &&
            locateParam(exec->GetParams(), "funccode").compare(code, Qt::CaseInsensitive) == 0)
            return item;
        if (f_MenuBar::TQzMenuItem* inner = findLeftMenuItem(item->SubMenus(), code))
            return inner;
    }
    return nullptr;
}

} // namespace

f_MenuBar::TQzMenuItem* SelectLeftMenuByFuncCode(f_MenuBar::TMenuBar* menu, const QString& code)
{
    f_MenuBar::TQzMenuItem* item = menu ? findLeftMenuItem(menu->Menus(), code) : nullptr;
    // Without a match the present selection is left alone and the caller gets nullptr.
    if (item)
        item->SetSelected(true);
    return item;
}

void RunQrCodeFunction(const QString& funcCode)
{
    if (funcCode.isEmpty())
        return;
    constexpr size_t capacity = 5120;
    // Filled with zeros so that it starts out as an empty text. It is declared outside the try
    // block because the handler reads it too.
    QByteArray buffer(qsizetype(capacity), '\0');
    char* data = buffer.data();
    try {
        // A non-zero result is a failure; like an exception it is only logged, and the caller
        // learns nothing of it.
        if (KVRuntime::ExecuteFuncEx(QString(), funcCode, &data, capacity) != 0)
            KVRuntime::WriteDebugLog(QStringLiteral("执行功能点出错%1,err:%2")
                                         .arg(funcCode, ReadBufferText(data, capacity)));
    } catch (const std::exception& error) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("执行功能点出现异常%1,param:%2, err:%3")
                .arg(funcCode, ReadBufferText(data, capacity), QString::fromUtf8(error.what())));
    }
}
