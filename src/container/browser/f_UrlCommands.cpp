/*
 * Recognises command addresses and carries them out on the window that holds the page.
 * ParseQuenzorUrl only classifies an address and has no side effects, so it runs both when a
 * navigation is judged and again when the command is carried out. AcceptQuenzorNavigation parks a
 * main-frame command in the list shared through PortalCommandNavigations and passes other
 * addresses straight to its handler. HandleQuenzorUrl checks the asking page before it touches the
 * window or runs a function, and window actions are queued rather than called directly.
 */
#include "container/browser/f_UrlCommands.h"

#include "container/browser/f_TrustedOrigins.h"
#include "container/f_FuncExecution.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"

#include <QMetaObject>
#include <QUrlQuery>
#include <QWidget>

namespace {

const QString PortalPrefix = QStringLiteral("quenzor://kvportal/");

// The queued call runs once control is back in the event loop, so the window does not change while
// the navigation is still being decided. Qt drops the call if the window is destroyed first.
void runOnWindow(QWidget* window, void (QWidget::*action)())
{
    if (window)
        QMetaObject::invokeMethod(window, action, Qt::QueuedConnection);
}

// Separate from runOnWindow because QWidget::close returns bool and does not fit its void member
// pointer.
void closeWindow(QWidget* window)
{
    if (window)
        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
}

} // namespace

TUrlCommand ParseQuenzorUrl(const QString& address)
{
    TUrlCommand command;
    if (!address.startsWith(CommandSchemePrefix, Qt::CaseInsensitive))
        return command;
    static const struct
    {
        const char* address;
        TUrlCommand::Kind kind;
    } windowCommands[] = {
        {"quenzor://windowcmd.closewindow/", TUrlCommand::CloseWindow},
        {"quenzor://windowcmd.maxwindow/", TUrlCommand::MaxWindow},
        {"quenzor://windowcmd.restorewindow/", TUrlCommand::RestoreWindow},
        {"quenzor://windowcmd.minwindow/", TUrlCommand::MinWindow},
    };
    for (const auto& windowCommand : windowCommands) {
        // The whole address must match, case and final "/" included: with "?x=1" added it is no
        // window command, and as it lacks the portal prefix it ends as None.
        if (address == QLatin1String(windowCommand.address)) {
            command.kind = windowCommand.kind;
            return command;
        }
    }
    if (!address.startsWith(PortalPrefix, Qt::CaseInsensitive))
        return command;
    const QUrl url(address);
    if (url.host() != QLatin1String("kvportal"))
        return command;
    const QString query = url.query(QUrl::FullyDecoded);
    command.params = query.startsWith(QLatin1Char('?')) ? query.mid(1) : query;
    // The "&" separators become ";" so that GetFuncParamsValue can read the text:
    // "appcode=A&funccode=B" turns into "appcode=A;funccode=B".
    command.params.replace(QLatin1Char('&'), QLatin1Char(';'));
    const QString document = url.path().section(QLatin1Char('/'), -1);
    if (document == QLatin1String("executefuncode.func")) {
        command.appCode = GetFuncParamsValue(command.params, QStringLiteral("appcode"));
        command.funcCode = GetFuncParamsValue(command.params, QStringLiteral("funccode"));
    }
    command.closeWindow =
        GetFuncParamsValue(command.params, QStringLiteral("winclose")) == QLatin1String("1");
    // "winclose=1" is enough under any document name, while an application code without a function
    // code leaves the kind None.
    if (!command.funcCode.isEmpty() || command.closeWindow)
        command.kind = TUrlCommand::Portal;
    return command;
}

bool AcceptQuenzorNavigation(const QUrl& url, bool isMainFrame,
                             const std::function<bool(const QUrl&)>& handle)
{
    if (isMainFrame && ParseQuenzorUrl(url.toString()).kind != TUrlCommand::None) {
        // The handler is captured by value because it runs after this function has returned, when
        // the initiator is known.
        PortalCommandNavigations().Expect(
            url, [handle](const QUrl& initiator) { (void)handle(initiator); });
        return true;
    }
    // Main-frame addresses that are no command also come here; they go on when handle answers
    // false.
    return !handle(QUrl());
}

TCommandNavigations& PortalCommandNavigations()
{
    static TCommandNavigations navigations;
    return navigations;
}

bool HandleQuenzorUrl(QWidget* window, const QString& address, const QUrl& pageUrl)
{
    const TUrlCommand command = ParseQuenzorUrl(address);
    if (command.kind == TUrlCommand::None)
        return false;
    // Every command acts on the window that holds the page: only a trusted page gives one.
    if (!IsTrustedOrigin(pageUrl)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("拒绝不受信任页面的命令：%1 来自 %2").arg(address, pageUrl.toString()));
        // True although nothing was carried out: the address is still a command, and false would
        // let the navigation go on.
        return true;
    }
    switch (command.kind) {
    case TUrlCommand::None:
        return false;
    case TUrlCommand::CloseWindow:
        closeWindow(window);
        return true;
    case TUrlCommand::MaxWindow:
        runOnWindow(window, &QWidget::showMaximized);
        return true;
    case TUrlCommand::RestoreWindow:
        runOnWindow(window, &QWidget::showNormal);
        return true;
    case TUrlCommand::MinWindow:
        runOnWindow(window, &QWidget::showMinimized);
        return true;
    case TUrlCommand::Portal:
        break;
    }
    if (!command.funcCode.isEmpty()) {
        // A function of a sub-application still to be deployed is deployed first, for an
        // operator whose permits name it.
        if (!KVRuntime::ReadyFunctionForRun(command.appCode, command.funcCode)) {
            KVRuntime::WriteDebugLog(
                QStringLiteral("操作员无权使用功能：%1").arg(command.funcCode));
        } else {
            // A copy, since command is const and the call takes a buffer from which "ExecuteMsg"
            // is read after a failure.
            QString params = command.params;
            if (ExecuteFuncExWithBuffer(command.appCode, command.funcCode, params) != 0)
                KVRuntime::WriteDebugLog(
                    QStringLiteral("页面调用功能失败：%1 %2")
                        .arg(command.funcCode, GetFuncParamsValue(params, "ExecuteMsg")));
        }
    }
    // Reached after a refused or failed function too, so "winclose=1" closes the window whatever
    // the function's outcome.
    if (command.closeWindow)
        closeWindow(window);
    return true;
}
