// The portable tax device as the main window sees it: the guided tour of the device panel, the
// "拔出U盘" link of the status strip, the watch for the device being pulled out, the device's
// data-protection tool and the browsers that must end before the device goes.
#pragma once

#include "startup/f_PortableDevice.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

// What the panel asks of the installation; each one left empty takes the real answer.
struct TDeviceFacts
{
    std::function<QString()> frameCode;
    // The program runs on the device (the IO library's check or the installation's drive).
    std::function<bool()> runsOnDevice;
    // The program runs on a device of the fifth generation (both checks).
    std::function<bool()> runsOnDevice5;
    // The data backup before the device goes; false when it failed (default: the data manager
    // tool's backup, waited for).
    std::function<bool(const QString& params)> backupData;
    // Ends the suite's browsers of this user; the number ended.
    std::function<int()> killBrowsers;
    // Ends the process at once with the code.
    std::function<void(int code)> endProcess;
};

class TDevicePanel : public QObject
{
public:
    // window: the main window (the tour's target, the device's window); statusBar: the strip
    // that carries the pull-out link left of its last control.
    TDevicePanel(QWidget& window, QWidget* statusBar, TDeviceFacts facts = {});
    ~TDevicePanel() override;

    // The tour of the device panel (Guide/QDKMainGuid.xml) on the main window of "A01" on a
    // device, when the panel switch is on.
    void ShowDevicePanel();
    // "拔出U盘": asks, backs the data up where the frame keeps data on the device, ends the
    // browsers and hands the program's path to the device's pull-out.
    void PullOut();
    // Registers the pulled-out watch once per process; true when the device accepted it.
    [[nodiscard]] bool StartQdkMonitor();
    // The device's control window with the data manager tool's parameters.
    void ShowQdkDataTool();
    // The pull-out link and its picture, shown by the status strip's setting and the device
    // check.
    QLabel* lblPopQdk() const { return m_lblPopQdk; }
    QLabel* imgPopQdk() const { return m_imgPopQdk; }
    void UpdatePullOutLink();
    // The frame keeps its data where the run-time data backup takes it: frames "A02" and
    // "A03", or "A01" on a fifth-generation device with the device panel on.
    bool KeepsDataOnDevice() const;

    // What the device's watch calls when the device is gone: the message, the browsers ended,
    // the databases closed and the process ended with -1. Safe from any thread.
    static void DevicePulledOut(const char* text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString frameCode() const;
    bool runsOnDevice() const;
    bool runsOnDevice5() const;
    // On the device, KVOut.ini of the program folder records that the portal runs.
    void noteRunningOnDevice() const;
    int killBrowsers() const;
    bool backupData(const QString& params) const;
    void pulledOut(const QString& message);

    QWidget& m_window;
    TDeviceFacts m_facts;
    QPointer<QLabel> m_lblPopQdk;
    QPointer<QLabel> m_imgPopQdk;
};

// The suite's browser processes of this user ended: the class-room pages of this frame
// (unless "CloseOnlineHelp" lets them go too) and every browser this process started.
int KillSuiteBrowserProcesses();
