// The portal's application window: the handle other processes find in the shared block. It
// brings the application to the front (5120) and logs the start it stands for, passes the
// start-up parameters of a second start's command line (WM_COPYDATA 3030) on to the main
// window, and ends the program on WM_CLOSE of its own process. From other processes it takes
// only what the portal's windows declare (KVRuntime::PortalWindowPolicy).
#pragma once

#include "platform/WinTypes.h"

#include <QObject>
#include <QString>

class PortalAppWindow : public QObject
{
public:
    explicit PortalAppWindow(const QString& title);
    HWND handle() const { return m_handle; }

private:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT takeCommandLine(const COPYDATASTRUCT& data, WPARAM sender);
    void bringToFront();

    HWND m_handle = 0;
};
