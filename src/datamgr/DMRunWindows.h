// The windows of a windowless run where a display exists: the splash of its status texts and its
// message box. The tool's window library installs them (InstallRunWindows, datamgr/DMSplashForm.h)
// before it runs the tool; without them, as in a run that can show no window, the status texts
// only go to the log and the boxes to the suite's message-box service, which answers unseen.
#pragma once

#include <QString>

#include <memory>

namespace DataMgr {

class IDMRunWindows
{
public:
    virtual ~IDMRunWindows() = default;
    // Whether the windows are seen: a GUI application on a platform that shows them.
    virtual bool Visible() const = 0;
    // Shows the splash with the status text, made on the first call; callable from any thread.
    virtual void ShowStatus(const QString& text) = 0;
    // Fades the splash out after a few ticks; a later status shows it again.
    virtual void CloseSplash() = 0;
    // Fades the splash out at the end of the run and waits until it is gone.
    virtual void FreeSplash() = 0;
    // Shows the box modally on the window thread and answers as ShowMsgDlg does.
    virtual int ShowBox(quint8 kind, const QString& message, const QString& details,
                        const QString& remindText, bool remindChecked) = 0;
};

// Never null: the windowless default shows nothing.
IDMRunWindows& RunWindows();
// nullptr restores the windowless default.
void SetRunWindows(std::shared_ptr<IDMRunWindows> windows);

} // namespace DataMgr
