// Addresses of the scheme "quenzor" that pages navigate to as commands: window commands and
// portal functions under "quenzor://kvportal/".
#pragma once

#include <QString>
#include <QUrl>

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
// that holds the browser). Functions run only for trusted pages and when the operator may use
// them. True when the address was a command, so the navigation is to be cancelled.
[[nodiscard]] bool HandleQuenzorUrl(QWidget* window, const QString& address, const QUrl& pageUrl);
// The address of the page that asks for a navigation, as far as the engine names it: the page
// itself for its main frame; nothing for an inner frame, whose own address the engine does not
// give, so that a frame of another site inside a trusted page is never taken for that page.
[[nodiscard]] QUrl AskingPage(const QUrl& pageUrl, bool isMainFrame);
