// The separate browser program takes over the pages that do not run in the portal's own engine:
// stand-alone browser windows and the browser controls of the other engines. Installed once the
// application object exists, after every static slot of the browser library is ready.
#include "container/browser/f_CefWebBrowser.h"

#include <QCoreApplication>

namespace {

void installSeparateBrowser()
{
    InstallSeparateBrowser();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installSeparateBrowser)
