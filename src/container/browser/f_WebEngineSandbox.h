// The web engine's sandbox refuses to start for the superuser ("Running as root without
// --no-sandbox is not supported"), and its pages then never show. A program that runs as root
// turns the sandbox off before the web engine starts: the portal before it loads the browser
// library, the browser program before its application object.
#pragma once

#include <QtGlobal>

#include <unistd.h>

// True when this call turned the sandbox off (the process runs as root and nobody chose yet).
inline bool TurnOffWebSandboxForRoot()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}
