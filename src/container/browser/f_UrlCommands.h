// Addresses of the scheme "quenzor" that pages navigate to as commands: window commands and
// portal functions under "quenzor://kvportal/".
#pragma once

#include "container/browser/f_CommandNavigations.h"

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The scheme of command addresses, as it starts an address.
inline constexpr QLatin1String CommandSchemePrefix("quenzor://");

struct TUrlCommand
{
    enum Kind { None, CloseWindow, MaxWindow, RestoreWindow, MinWindow, Portal };
    Kind kind = None;
    // Portal commands: the query as a parameter string ("a=1;b=2") and what it asks for.
    QString params;
    QString appCode;
    QString funcCode; // '' unless the document is "executefuncode.func"
    bool closeWindow = false;
};

// What the address asks for; kind None for an address that is no command.
TUrlCommand ParseQuenzorUrl(const QString& address);

// Carries out a command address navigated to by the page at pageUrl inside window (the form
// that holds the browser). Commands are carried out only for trusted pages, functions only when
// the operator may use them. True when the address was a command, so the navigation is to be
// cancelled.
[[nodiscard]] bool HandleQuenzorUrl(QWidget* window, const QString& address, const QUrl& pageUrl);
// Decides on a navigation of a page of the portal's profile to url; true lets it go on.
// handle(askingPage) carries out a command address for the page that asks and answers whether
// it was one. A command of the top frame goes on to the scheme's handler, which carries it out
// for the origin its request names and stops it there (PortalCommandNavigations), so a frame of
// another site that navigates the top page is never taken for that page. An inner frame's
// command is handled at once for no page, which is refused: its own address is not known here.
[[nodiscard]] bool AcceptQuenzorNavigation(const QUrl& url, bool isMainFrame,
                                           const std::function<bool(const QUrl&)>& handle);
// The portal commands waiting for their request, shared by the pages of the portal's profile.
TCommandNavigations& PortalCommandNavigations();
