// The portal's application window: the handle other processes find in the shared block. It
// brings the application to the front (5120), passes the command line of a second start
// (WM_COPYDATA 3030) on to the main window, and ends the program on WM_CLOSE.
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
    void bringToFront();

    HWND m_handle = 0;
};
