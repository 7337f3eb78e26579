// The main window's command interface: its command tables (TMainFrameCommandTable) with the
// handlers that reach windows. The window is published in the window table as "Tfrm_MainFrame";
// other processes of the same user reach only the codes the portal's windows declare
// (KVRuntime::PortalWindowPolicy), never a code that carries an address.
#pragma once

#include "mainwindow/f_MainFrameCommandTable.h"

class QObject;

class TMainFrameCommands : public TMainFrameCommandTable
{
public:
    // Publishes `frame` as the main window (its handle becomes the session's main-frame
    // handle) and installs the handlers of 1366, 1367 and 5120 (brings `frame` to the front)
    // beside the tables' built-in ones.
    explicit TMainFrameCommands(QObject* frame);
    ~TMainFrameCommands();

    HWND Handle() const { return m_handle; }

private:
    HWND m_handle = 0;
};

// Every modal window: hidden, messages pumped, modal result cancel (2).
void CloseAllModalForms();
