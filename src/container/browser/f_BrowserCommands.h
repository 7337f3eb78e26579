// The commands that pages of the separate browser program give by navigating to "quenzor://"
// addresses, and how the panel answers the events the program announces: recognised commands
// become calls of the panel's event handler or portal functions, everything else reaches the
// handler as it came.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Event code of the commands handed to the event handler.
inline constexpr int BrowserCommandEventCode = 90000001;
// Answer written into the parameter area when the panel has no event handler.
inline constexpr char NoEventHandlerAnswer[] = "NONEWebBrowserEvent";

// (event code, event name, in out parameter string).
using TProcWebBrowserEvent = std::function<void(int, const QString&, QString&)>;

struct TWebBrowserEventRef;
// The handler a module handed over, as an event of the browser; empty without a handler. The
// parameter string goes in with room for an answer of WebBrowserEventAnswerRoom bytes at least.
TProcWebBrowserEvent WebBrowserEventOf(const TWebBrowserEventRef& event);
inline constexpr int WebBrowserEventAnswerRoom = 10240;

// The items of a URL path: split at "/" and at blanks, double quotes group, items trimmed,
// empty items dropped.
QStringList SplitUrlPath(const QString& text);

struct TBrowserCommand
{
    bool recognised = false;
    QString name;
    QStringList segments;
    bool synchronous = false;
    bool posted = false; // already queued for the asynchronous run
};

// Examines an "OnBeforeNavigate2" event; params gets "Cancel" "1" for every "quenzor://" address.
TBrowserCommand ParseBrowserCommand(const QString& eventName, QString& params);

// Runs portal function funcCode with the items (each followed by ";") for a page at pageUrl:
// only for trusted pages and when the operator may use the function. The function's result
// code; -1 when refused or when the parameter text does not fit the 5000-byte buffer.
[[nodiscard]] int RunPortalFunc(const QString& funcCode, const QStringList& items,
                                const QUrl& pageUrl);

// An asynchronous command waiting to run.
struct TAsyncBrowserCommand
{
    QString name;
    QString params;
    QStringList segments;
};

// Handles one announced event as the panel does: answers without a handler, recognises commands
// (running synchronous ones at once, handing asynchronous ones to post), otherwise calls the
// handler with the event's own code and name. A command's items go into segmentList, whose
// address the handler finds in "funParams"; webId gets a "WebID" above 0. Returns the
// parameter string that goes back to the browser program.
QString DispatchBrowserEvent(const TProcWebBrowserEvent& handler, int code, const QString& name,
                             const QString& params, QStringList& segmentList, int& webId,
                             const std::function<void(TAsyncBrowserCommand)>& post);

// Runs a posted command: "OnlineService" and "CallFun" as portal functions for the page at
// pageUrl, anything else through the handler with the command code.
void RunAsyncBrowserCommand(const TAsyncBrowserCommand& command,
                            const TProcWebBrowserEvent& handler, const QUrl& pageUrl, int& webId);
