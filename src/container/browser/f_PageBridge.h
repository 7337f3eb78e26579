// The page object "external": a script injected into each page defines one function per
// published name; each call is a synchronous request to the portal's scheme that carries the
// page's token, the name and the arguments, and is answered with the result at once. Only pages
// of trusted origins are answered. Main thread only.
#pragma once

#include "foundation/f_BrowsePluginIntf.h"

#include <QByteArray>
#include <QColor>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QWidget;
class TWebValue;
class TWebValues;

// Host of the addresses of the portal's scheme through which "external" calls the portal.
inline const QString ExternalCallHost = QStringLiteral("kvexternal");

// A page that offers "external".
class IBridgePage
{
public:
    virtual ~IBridgePage() = default;
    // The caller's own plug-in and its function list; nullptr when the page has none.
    virtual KVBrowsePlugin* OwnPlugin() const = 0;
    virtual QStringList OwnFuncList() const = 0;
    // Runs script in the page's main frame.
    virtual void RunJavaScript(const QString& code, const QString& scriptUrl) = 0;
    // The top-level window the window functions act on.
    virtual QWidget* RootWindow() const = 0;
    virtual void SetWindowColor(const QColor& color) = 0;
};

// Registers the page for calls; its token goes into the page's script.
QString RegisterBridgePage(IBridgePage* page);
void UnregisterBridgePage(const QString& token);

// The names page publishes: its own function list when it has a plug-in of its own, else
// every name registered in the process.
QStringList PublishedNames(const IBridgePage* page);
// The script that defines "external" with names for the page of token.
QString BuildExternalScript(const QString& token, const QStringList& names);

// Arguments of a call as the script sends them ([kind, value] pairs) made into page values;
// unknown kinds are skipped.
TWebValues ArgumentsFromJson(const QJsonArray& args);
// The answer the script reads: {"handled": bool, "value": ...}, no value when the result has
// none for the page (undefined, null, unsigned, date).
QByteArray AnswerFromResult(bool handled, const TWebValue& result);

// Answers a call address of the scheme made by a page of origin initiator; nullopt refuses it
// (untrusted origin or a malformed call).
std::optional<QByteArray> AnswerExternalCall(const QUrl& callUrl, const QUrl& initiator);

// "#RGB" or "#RRGGBB" as a colour value (red in the low byte); 0 for text that does not convert.
unsigned ParseHtmlColor(const QString& text);
