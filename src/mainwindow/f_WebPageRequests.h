// Web pages a module of this process asks the main window to show (WM_COPYDATA 3031). The
// module leaves its request here and sends only the id it got: the message never carries an
// address, so nothing another program sends can make the portal read its memory.
#pragma once

#include <QString>
#include <functional>
#include <optional>

struct TWebPageRequest
{
    QString url;
    QString funcList;  // the page's browser plug-in functions
    QString webParams; // the page's parameters
    QString options;   // an item "1" without a name: the main window's browser panel
};

// Keeps the request until the main window takes it; the decimal id to send. Modules reach it
// through the portal's export of the same name.
QString PostWebPageRequest(TWebPageRequest request);
// The request of that id, taken out; nothing for an unknown or already taken id.
std::optional<TWebPageRequest> TakeWebPageRequest(const QString& id);
// The options ask for the main window's browser panel (an item without a name whose value is
// "1"); otherwise the current sub-application's parent form hosts the page.
bool WebPageInBrowserPanel(const QString& options);

// The main window's side of 3031: shows the request of the id through `show`; false for an
// unknown id or when the page was not shown.
using TWebPageShow = std::function<bool(const TWebPageRequest& page, bool inBrowserPanel)>;
bool ShowWebPageRequest(const QString& id, const TWebPageShow& show);
