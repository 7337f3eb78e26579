/*
 * Turns calls that page script makes on window.external into calls of native functions and returns
 * their results as JSON. A page is registered under a token, the script built for it carries that
 * token, and AnswerExternalCall uses it to find the page again before it picks a window function,
 * the page's own plug-in or the process-wide functions. Scripts that plug-ins send back take the
 * same way, by token and not by pointer, so a page that has gone is just not found. The registry
 * and the other statics have no lock; javaScriptCallback hands its work to the application's
 * thread for that reason.
 */
#include "container/browser/f_PageBridge.h"

#include "container/browser/f_AppCefLoad.h"
#include "container/browser/f_TrustedOrigins.h"
#include "foundation/f_WebValues.h"
#include "platform/TickCount.h"
#include "runtime/KVLog.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScreen>
#include <QUrlQuery>
#include <QUuid>
#include <QWidget>
#include <QWindow>

#include <map>
#include <memory>

namespace {

// Bare pointers, not owned: a page has to be unregistered before it is destroyed.
std::map<QString, IBridgePage*> g_pages;
// All bits set means that windowMax has not run yet.
uint32_t g_lastMaxTick = 0xFFFFFFFFu;

IBridgePage* findPage(const QString& token)
{
    const auto found = g_pages.find(token);
    return found == g_pages.end() ? nullptr : found->second;
}

// The data of a call's page callback: the token of the calling page. Lives as long as the
// registry of pages needs it (tokens are never reused).
const QString* callbackToken(const QString& token)
{
    // Entries are not erased, so a plug-in that keeps the pointer after its page closed still
    // reads a valid string. A token no page is registered under gets an entry too.
    static std::map<QString, std::unique_ptr<QString>> tokens;
    auto& slot = tokens[token];
    if (!slot)
        slot = std::make_unique<QString>(token);
    return slot.get();
}

// Runs a plug-in's script in the calling page; plug-ins may call it from their threads.
void javaScriptCallback(void* data, const char* code, const char* scriptUrl)
{
    if (!data || !code)
        return;
    // Copied before returning, since the caller's buffers need not outlive this call.
    const QString token = *static_cast<const QString*>(data);
    const QString script = QString::fromUtf8(code);
    const QString url = QString::fromUtf8(scriptUrl ? scriptUrl : "");
    // Runs in place when called on the application's thread and is queued from any other. The page
    // is looked up when the lambda runs, as it may have closed in between.
    QMetaObject::invokeMethod(qApp, [token, script, url] {
        if (IBridgePage* page = findPage(token))
            page->RunJavaScript(script, url);
    });
}

// The index is a position in WindowFunctionNames, so the cases here have to follow the order of
// that list. Maximising, minimising and closing are queued: the page is still waiting for its
// answer, and a close carried out at once would run with this call on the stack.
void runWindowFunction(IBridgePage* page, int index, TWebValues& args)
{
    QWidget* root = page ? page->RootWindow() : nullptr;
    if (!root)
        return;
    switch (index) {
    case 0: // windowMove: the user drags the window by the page
        // The handle is null until the window has been created natively; then there is nothing to
        // drag.
        if (QWindow* handle = root->windowHandle())
            handle->startSystemMove();
        break;
    case 1: { // windowMax, at most once a second
        const uint32_t now = GetTickCount();
        // The unsigned difference holds across a wrap of the counter: last 4294967000 and now 200
        // give 496, so the call is dropped. A dropped call leaves g_lastMaxTick as it was and does
        // not prolong the wait.
        if (g_lastMaxTick != 0xFFFFFFFFu && now - g_lastMaxTick < 1000)
            break;
        QMetaObject::invokeMethod(
            root, root->isMaximized() ? &QWidget::showNormal : &QWidget::showMaximized,
            Qt::QueuedConnection);
        g_lastMaxTick = now;
        break;
    }
    case 2:
        QMetaObject::invokeMethod(root, &QWidget::showMinimized, Qt::QueuedConnection);
        break;
    case 3:
        QMetaObject::invokeMethod(root, &QWidget::close, Qt::QueuedConnection);
        break;
    case 4: {
        // Without an argument the text is empty, which converts to 0, so the window turns black.
        const unsigned value =
            ParseHtmlColor(args.Count() > 0 ? args.Item(0)->Value().toString() : QString());
        page->SetWindowColor(QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
        break;
    }
    case 5: {
        if (args.Count() < 2)
            break;
        const QSize size(args.Item(0)->Value().toInt(), args.Item(1)->Value().toInt());
        root->resize(size);
        // The third argument asks for centring, worked out from the size asked for: 800 × 600 in a
        // free area of 1920 × 1040 at (0, 0) goes to (560, 220).
        if (args.Count() > 2 && args.Item(2)->Value().toBool()) {
            const QRect area = root->screen()->availableGeometry();
            root->move(area.left() + qRound((area.width() - size.width()) / 2.0),
                       area.top() + qRound((area.height() - size.height()) / 2.0));
        }
        break;
    }
    default:
        break;
    }
}

int windowFunctionIndex(const QString& name)
{
    const QStringList& names = WindowFunctionNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

QString RegisterBridgePage(IBridgePage* page)
{
    // This format is 32 hex digits without braces or hyphens, so the token goes into the script
    // and the query without escaping.
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    g_pages[token] = page;
    return token;
}

void UnregisterBridgePage(const QString& token)
{
    g_pages.erase(token);
}

QStringList PublishedNames(const IBridgePage* page)
{
    // A page with a plug-in of its own gets that list even when it is empty, and none of the
    // process-wide names.
    if (page && page->OwnPlugin())
        return page->OwnFuncList();
    return ExternalNames();
}

// The names go in as a JSON array, which is also a JavaScript array literal. All four values are
// filled in by one arg call, so a percent sign in a name is not taken for a placeholder. The
// script leaves out arguments that are not strings, booleans or numbers, and later ones move up:
// ('a', null, 3) is sent as [["s","a"],["i",3]]. A whole number beyond 32 bits, such as
// 2147483648, goes as a double.
QString BuildExternalScript(const QString& token, const QStringList& names)
{
    const QString namesJson = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
    return QStringLiteral(R"JS((function () {
  var token = '%1', names = %2, external = {};
  function call(name, args) {
    var sent = [];
    for (var i = 0; i < args.length; ++i) {
      var v = args[i];
      if (typeof v === 'string') sent.push(['s', v]);
      else if (typeof v === 'boolean') sent.push(['b', v]);
      else if (typeof v === 'number') {
        if (Number.isInteger(v) && v >= -2147483648 && v <= 2147483647) sent.push(['i', v]);
        else sent.push(['d', v]);
      }
    }
    var request = new XMLHttpRequest();
    request.open('GET', '%3://%4/' + encodeURIComponent(name) + '?page=' + token +
                 '&args=' + encodeURIComponent(JSON.stringify(sent)), false);
    try { request.send(); } catch (e) { throw new Error('external.' + name + ': refused'); }
    var answer = JSON.parse(request.responseText);
    if (!answer.handled) throw new Error('external.' + name + ': not handled');
    return answer.value;
  }
  names.forEach(function (name) {
    Object.defineProperty(external, name, { enumerable: true, value: function () {
      return call(name, arguments); } });
  });
  Object.defineProperty(window, 'external', { value: Object.freeze(external),
                                              writable: false, configurable: false });
})();)JS")
        .arg(token, namesJson, QString::fromLatin1(QuenzorSchemeName), ExternalCallHost);
}

TWebValues ArgumentsFromJson(const QJsonArray& args)
{
    TWebValues values;
    for (const QJsonValue& arg : args) {
        // An entry that is no array yields an empty one, whose elements read as undefined; its
        // kind then matches nothing and it is skipped.
        const QJsonArray pair = arg.toArray();
        const QString kind = pair.at(0).toString();
        const QJsonValue value = pair.at(1);
        // The kind has to agree with the JSON type of the value, so ["i","5"] adds nothing.
        if (kind == QLatin1String("s") && value.isString())
            values.Add()->Set(KVWebString, value.toString());
        else if (kind == QLatin1String("b") && value.isBool())
            values.Add()->Set(KVWebBool, value.toBool());
        else if (kind == QLatin1String("i") && value.isDouble())
            values.Add()->Set(KVWebInt, qint32(value.toInt()));
        else if (kind == QLatin1String("d") && value.isDouble())
            values.Add()->Set(KVWebDouble, value.toDouble());
    }
    return values;
}

QByteArray AnswerFromResult(bool handled, const TWebValue& result)
{
    QJsonObject answer{{QStringLiteral("handled"), handled}};
    if (handled) {
        const QVariant value = result.Value();
        switch (result.Kind()) {
        case KVWebBool:
            answer.insert(QStringLiteral("value"), value.toBool());
            break;
        case KVWebInt:
            answer.insert(QStringLiteral("value"), value.toInt());
            break;
        case KVWebDouble:
            answer.insert(QStringLiteral("value"), value.toDouble());
            break;
        case KVWebString:
            answer.insert(QStringLiteral("value"), value.toString());
            break;
        default: // undefined, null, unsigned and dates give the page no value
            break;
        }
    }
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The origin is checked before anything is read from the address or run. The page named by the
// token may be null: the call then still goes to the process-wide functions, but a window function
// does nothing.
std::optional<QByteArray> AnswerExternalCall(const QUrl& callUrl, const QUrl& initiator)
{
    if (!IsTrustedOrigin(initiator)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("[TQuezorAppExternal.Execute] 拒绝来源：%1").arg(initiator.toString()));
        return std::nullopt;
    }
    // The path is "/name"; mid(1) drops the slash.
    const QString name = callUrl.path(QUrl::FullyDecoded).mid(1);
    const QUrlQuery query(callUrl);
    const QJsonDocument args = QJsonDocument::fromJson(
        query.queryItemValue(QStringLiteral("args"), QUrl::FullyDecoded).toUtf8());
    if (name.isEmpty() || !args.isArray())
        return std::nullopt;
    const QString token = query.queryItemValue(QStringLiteral("page"));
    IBridgePage* page = findPage(token);
    KVRuntime::WriteDebugLog(QStringLiteral("[TQuezorAppExternal.Execute]") + name);

    TWebValue result(QStringLiteral("RETURNVALUE"));
    TWebValues values = ArgumentsFromJson(args.array());
    const int windowIndex = windowFunctionIndex(name);
    // A page with its own plug-in does not get the built-in window functions; a call by such a
    // name is looked up in its list and then process-wide. The name matches here in any letter
    // case, in the plug-in's list only exactly.
    if (windowIndex >= 0 && !(page && page->OwnPlugin())) {
        runWindowFunction(page, windowIndex, values);
        return AnswerFromResult(true, result);
    }
    // The callback interface takes a plain void pointer; javaScriptCallback reads the token as
    // const again.
    void* callbackData = const_cast<QString*>(callbackToken(token));
    bool handled = false;
    KVBrowsePlugin* own = page ? page->OwnPlugin() : nullptr;
    if (own && page->OwnFuncList().contains(name)) {
        // Held in a variable so that the bytes last through the plug-in's call.
        const QByteArray funcName = name.toUtf8();
        // A return of -1 counts as not handled, which the script turns into an exception in the
        // page.
        handled = own->funcs->InvokFunc(own, funcName.constData(), &values, &result,
                                        javaScriptCallback, callbackData) != -1;
    } else {
        handled = TAppCefLoadMgr::Instance().InvokeAppFunc(name, values, result, javaScriptCallback,
                                                           callbackData);
    }
    return AnswerFromResult(handled, result);
}

unsigned ParseHtmlColor(const QString& text)
{
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    if (hex.size() == 3)
        hex = hex + hex;
    // Short text is filled up with zeros on the right, so "FF" reads as red 255 with no green or
    // blue. Of the seven characters only the first six are used.
    if (hex.size() < 7)
        hex = hex.leftJustified(7, QLatin1Char('0'));
    bool okRed = false, okGreen = false, okBlue = false;
    const unsigned red = hex.mid(0, 2).toUInt(&okRed, 16);
    const unsigned green = hex.mid(2, 2).toUInt(&okGreen, 16);
    const unsigned blue = hex.mid(4, 2).toUInt(&okBlue, 16);
    if (!okRed || !okGreen || !okBlue)
        return 0;
    // "#FF8000" gives 255 + 128 * 256 + 0 = 33023.
    return red + green * 256 + blue * 65536;
}
