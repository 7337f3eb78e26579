/*
 * Turns the events of browser pages into calls of the panel's handler or into portal functions.
 * DispatchBrowserEvent takes an event first and has ParseBrowserCommand decide whether it is a
 * command: an ordinary event goes to the handler unchanged in code and name, a synchronous command
 * runs at once, and any other command is handed to post. The poster must later pass it to
 * RunAsyncBrowserCommand, which is where RunPortalFunc comes in. WebBrowserEventOf stands before
 * all this and wraps a module's plain function pointer as such a handler.
 */
#include "container/browser/f_BrowserCommands.h"

#include "container/browser/f_BrowserEngine.h"

#include "container/browser/f_TrustedOrigins.h"
#include "container/browser/f_UrlCommands.h"
#include "container/f_FuncExecution.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"

#include <QObject>
#include <QPointer>

namespace {

const QString OnlineServiceFunc = QStringLiteral("01004-02-02");
// Counted in characters after the scheme prefix; whatever lies beyond is cut before the command is
// split.
constexpr int MaxCommandLength = 1000;
constexpr int PortalFuncBufferSize = 5000;

// Everything up to and including the space counts, so tabs and line breaks split items too.
bool isSeparator(QChar c)
{
    return c == u'/' || c <= u' ';
}

bool isPortalFuncCommand(const QString& name)
{
    return name.compare(u"OnlineService", Qt::CaseInsensitive) == 0 ||
           name.compare(u"CallFun", Qt::CaseInsensitive) == 0;
}

void takeWebId(const QString& params, int& webId)
{
    // Missing or non-numeric text reads as 0, which leaves the caller's webId as it was.
    const int id = ReadParamValue(params, QStringLiteral("WebID")).toInt();
    if (id > 0)
        webId = id;
}

} // namespace

QStringList SplitUrlPath(const QString& text)
{
    QStringList items;
    QString item;
    bool quoted = false;
    auto finishItem = [&] {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items << trimmed;
        item.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes separators are ordinary characters and a doubled quote stands for one:
        // a/"b/c ""d"""/e gives the items a, b/c "d" and e. A quote may also open in the middle of
        // an item.
        if (quoted) {
            if (c != u'"')
                item += c;
            else if (i + 1 < text.size() && text[i + 1] == u'"')
                item += text[++i];
            else
                quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (isSeparator(c)) {
            finishItem();
        } else {
            item += c;
        }
    }
    finishItem();
    return items;
}

TBrowserCommand ParseBrowserCommand(const QString& eventName, QString& params)
{
    TBrowserCommand command;
    if (eventName != u"OnBeforeNavigate2")
        return command;
    // The added slash lets an address that ends right after the command name still match a prefix
    // such as "CallFun/". The empty item it may cause is dropped by SplitUrlPath.
    const QString address = ReadParamValue(params, QStringLiteral("URL")) + u'/';
    if (!address.startsWith(CommandSchemePrefix, Qt::CaseInsensitive))
        return command;
    // Set before the branches, so that addresses returned as unrecognised below carry it as well.
    params = WriteParamValue(params, QStringLiteral("Cancel"), QStringLiteral("1"));
    const QString rest = address.mid(CommandSchemePrefix.size(), MaxCommandLength);
    auto after = [&rest](const QString& prefix) {
        return rest.startsWith(prefix, Qt::CaseInsensitive) ? std::optional(rest.mid(prefix.size()))
                                                            : std::nullopt;
    };
    if (const auto tail = after(QStringLiteral("OnlineService/"))) {
        command.name = QStringLiteral("OnlineService");
        command.segments = SplitUrlPath(*tail);
        // Puts the function code first, where "CallFun" has it from the address, so
        // RunAsyncBrowserCommand can treat both alike.
        command.segments.prepend(OnlineServiceFunc);
        command.recognised = true;
    } else if (const auto tail = after(QStringLiteral("CallFun/"))) {
        command.name = QStringLiteral("CallFun");
        command.segments = SplitUrlPath(*tail);
        command.recognised = !command.segments.isEmpty();
    } else if (after(QStringLiteral("windowcmd.")) || after(QStringLiteral("kvportal/"))) {
        // Left unrecognised, so the handler receives the event under its own code and name.
        return command;
    } else {
        // "syncFun/Foo/1/2" gives the name Foo, the segments 1 and 2 and a synchronous command;
        // "Foo/1/2" gives the same but asynchronous.
        const auto tail = after(QStringLiteral("syncFun/"));
        command.synchronous = tail.has_value();
        command.segments = SplitUrlPath(tail.value_or(rest));
        command.recognised = !command.segments.isEmpty();
        if (command.recognised)
            command.name = command.segments.takeFirst();
    }
    return command;
}

int RunPortalFunc(const QString& funcCode, const QStringList& items, const QUrl& pageUrl)
{
    if (!IsTrustedOrigin(pageUrl)) {
        KVRuntime::WriteDebugLog(QStringLiteral("拒绝不受信任页面的功能调用：%1 来自 %2")
                                     .arg(funcCode, pageUrl.toString()));
        return -1;
    }
    if (!CheckFunctionCanUse(funcCode)) {
        KVRuntime::WriteDebugLog(QStringLiteral("操作员无权使用功能：%1").arg(funcCode));
        return -1;
    }
    QString text;
    for (const QString& item : items)
        text += item + u';';
    // Measured in UTF-8 bytes, not characters: 4999 bytes pass, 5000 are refused. The separators
    // count too, so the items "a" and "b" take four bytes as "a;b;".
    if (text.toUtf8().size() >= PortalFuncBufferSize) {
        KVRuntime::WriteDebugLog(QStringLiteral("功能参数过长：%1").arg(funcCode));
        return -1;
    }
    return ExecuteFuncExWithBuffer(QString(), funcCode, text);
}

TProcWebBrowserEvent WebBrowserEventOf(const TWebBrowserEventRef& event)
{
    if (!event.handler)
        return {};
    // The owner is the object whose method the handler stands for: once it is gone, so is the
    // handler's target.
    const bool owned = event.owner != nullptr;
    // A null QPointer alone cannot tell an owner that is gone from one never given, so the flag
    // remembers which it was. Without an owner the handler is still called.
    return [owned, owner = QPointer<QObject>(event.owner),
            handler = event.handler](int code, const QString& name, QString& params) {
        if (owned && !owner)
            return;
        QByteArray text = params.toUtf8();
        // A text of 300 bytes gets a buffer of 10240, one of 20000 gets 20001, so the closing zero
        // always fits. Reading back stops at the first zero or at capacity, even if the handler
        // overwrote the terminator.
        const qsizetype capacity = qMax<qsizetype>(text.size() + 1, WebBrowserEventAnswerRoom);
        text.resize(capacity, '\0');
        handler(owner.data(), code, name.toUtf8().constData(), text.data(), uint32_t(capacity));
        params = QString::fromUtf8(text.constData(), qstrnlen(text.constData(), capacity));
    };
}

QString DispatchBrowserEvent(const TProcWebBrowserEvent& handler, int code, const QString& name,
                             const QString& params, QStringList& segmentList, int& webId,
                             const std::function<void(TAsyncBrowserCommand)>& post)
{
    if (!handler)
        return QString::fromLatin1(NoEventHandlerAnswer);
    QString answer = params;
    takeWebId(answer, webId);
    const TBrowserCommand command = ParseBrowserCommand(name, answer);
    if (!command.recognised) {
        handler(code, name, answer);
        return answer;
    }
    segmentList = command.segments;
    // The handler gets the address of the caller's list, not a copy, so the list must stay alive
    // as long as these parameters are in use, for posted commands too.
    answer = WriteParamValue(answer, QStringLiteral("funParams"),
                             QString::number(reinterpret_cast<quintptr>(&segmentList)));
    // Only a synchronous handler can change the answer returned here; a posted command runs after
    // the answer has gone.
    if (command.synchronous)
        handler(BrowserCommandEventCode, command.name, answer);
    else if (post)
        post({command.name, answer, command.segments});
    return answer;
}

void RunAsyncBrowserCommand(const TAsyncBrowserCommand& command,
                            const TProcWebBrowserEvent& handler, const QUrl& pageUrl, int& webId)
{
    takeWebId(command.params, webId);
    // The name may come straight from the address, as in "CallFun 01", which misses the "CallFun/"
    // prefix but is split at the blank. The check for segments keeps first() off an empty list.
    if (!command.segments.isEmpty() && isPortalFuncCommand(command.name)) {
        const int result =
            RunPortalFunc(command.segments.first(), command.segments.mid(1), pageUrl);
        if (result != 0)
            KVRuntime::WriteDebugLog(
                QStringLiteral("页面命令 %1 未执行：%2").arg(command.name).arg(result));
    } else if (handler) {
        // A working copy, because the handler wants a writable string; what it writes is
        // discarded.
        QString params = command.params;
        handler(BrowserCommandEventCode, command.name, params);
    }
}
