/*
 * Connects the main window with the portable device. The window's Show event starts the
 * process-wide watch, writes the running mark and refreshes the pull-out link; a mouse release on
 * the link runs the pull-out. A report from the watch enters through a static function, is carried
 * to the panel's thread and ends the program there. Questions about the installation go through
 * the TDeviceFacts callbacks first and fall back to the real functions, so callers in the class
 * use the private wrappers instead of those functions.
 */
#include "mainwindow/f_DevicePanel.h"

#include "core/f_GlobalDefine.h"
#include "desktop/KVSkin.h"
#include "foundation/f_ModuleServices.h"
#include "mainwindow/f_FunNavigationIntf.h"
#include "mainwindow/f_LocateRequests.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_PortableDevice.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QThread>

#include <atomic>

namespace {

// The panel the device's watch reports to; the watch is registered once per process.
QPointer<TDevicePanel>& devicePanelWatching()
{
    // The QPointer turns null when the panel is destroyed, so a later report finds no panel
    // instead of a dangling one.
    static QPointer<TDevicePanel> panel;
    return panel;
}

std::atomic<bool>& devicePanelMonitorStarted()
{
    static std::atomic<bool> started{false};
    return started;
}

void devicePanelWatch(const char* text)
{
    TDevicePanel::DevicePulledOut(text);
}

} // namespace

int KillSuiteBrowserProcesses()
{
    try {
        const QString image = BrowserImagePath(GetCommonBrowserDir(), KVRuntime::GetAppPath());
        // Class-room pages are spared unless the setting is exactly "1"; without a setting the
        // default "0" spares them.
        const bool keepClassRoom =
            KVRuntime::GetIndividuationValue(QStringLiteral("CloseOnlineHelp"),
                                             QStringLiteral("0")) != u"1";
        return KillBrowserProcesses(image, KVRuntime::gsFrameAppCode(), keepClassRoom);
    } catch (const std::exception& error) {
        KVRuntime::WriteDebugLog(QStringLiteral("[kill ZIVuredov.exe err]") +
                                 QString::fromUtf8(error.what()));
        return 0;
    }
}

TDevicePanel::TDevicePanel(QWidget& window, QWidget* statusBar, TDeviceFacts facts)
    : QObject(&window), m_window(window), m_facts(std::move(facts))
{
    window.installEventFilter(this);
    auto* row = statusBar ? qobject_cast<QHBoxLayout*>(statusBar->layout()) : nullptr;
    // Without a horizontal layout there is no link and both label pointers stay null; the window's
    // filter is already in place, so the watch still starts.
    if (!row)
        return;
    m_imgPopQdk = new QLabel(statusBar);
    m_imgPopQdk->setObjectName(QStringLiteral("imgPopQdk"));
    m_lblPopQdk = new QLabel(QStringLiteral("拔出U盘"), statusBar);
    m_lblPopQdk->setObjectName(QStringLiteral("lblPopQdk"));
    for (QLabel* label : {m_imgPopQdk.data(), m_lblPopQdk.data()}) {
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        label->hide();
    }
    // Left of the strip's last control ("关于"), 26 px apart, the picture 2 px before the text.
    const int last = row->count() - 1;
    // Everything is inserted at the same index, so each insert pushes the earlier ones to the
    // right. The row ends up as picture, 2 px, text, 26 px, last control.
    row->insertSpacing(last, 26);
    row->insertWidget(last, m_lblPopQdk);
    row->insertSpacing(last, 2);
    row->insertWidget(last, m_imgPopQdk);
}

TDevicePanel::~TDevicePanel() = default;

QString TDevicePanel::frameCode() const
{
    return m_facts.frameCode ? m_facts.frameCode() : KVRuntime::gsFrameAppCode();
}

bool TDevicePanel::runsOnDevice() const
{
    return m_facts.runsOnDevice ? m_facts.runsOnDevice() : IsRunningFromDevice();
}

bool TDevicePanel::runsOnDevice5() const
{
    return m_facts.runsOnDevice5 ? m_facts.runsOnDevice5() : ISRunAtQDK5();
}

int TDevicePanel::killBrowsers() const
{
    return m_facts.killBrowsers ? m_facts.killBrowsers() : KillSuiteBrowserProcesses();
}

bool TDevicePanel::backupData(const QString& params) const
{
    if (m_facts.backupData)
        return m_facts.backupData(params);
    QString request = params;
    return KVDataBackup(1, request);
}

void TDevicePanel::UpdatePullOutLink()
{
    // The labels are created together, so testing one covers both.
    if (!m_lblPopQdk)
        return;
    const bool shown =
        KVRuntime::GetSysSkinConfigParam(QStringLiteral("StatusBar"), QStringLiteral("ShowPopQDK"),
                                         QStringLiteral("1")) == u"1" &&
        runsOnDevice();
    m_lblPopQdk->setVisible(shown);
    m_imgPopQdk->setVisible(shown);
}

void TDevicePanel::ShowDevicePanel()
{
    if (DevicePanelSwitchValue(QStringLiteral("1")) != u"1" || !IsQdkExecDevice() ||
        frameCode() != u"A01")
        return;
    IFunctionNavInterface* tour = MainFrameFunNavigation(&m_window);
    // A tour already under way is left alone rather than pointed at a new target and restarted.
    if (!tour || tour->IsRunning())
        return;
    tour->SetTarget(&m_window);
    if (tour->parseConfig(KVRuntime::GetAppPath(), QStringLiteral("Guide/QDKMainGuid.xml")))
        tour->StartOn(&m_window);
}

bool TDevicePanel::KeepsDataOnDevice() const
{
    const QString frame = frameCode();
    // "A02" and "A03" qualify by their code alone; only "A01" goes on to the switch and the device
    // check.
    return frame == u"A02" || frame == u"A03" ||
           (frame == u"A01" && DevicePanelSwitchValue(QString()) == u"1" && runsOnDevice5());
}

void TDevicePanel::PullOut()
{
    if (!KVMessageBox::confirm(QStringLiteral("您确定要拔出U盘吗？")))
        return;
    if (KeepsDataOnDevice()) {
        QString params = QStringLiteral("NeedWait=1;");
        params = SetFuncParamsValue(params, QStringLiteral("ShowBackUpProgress"),
                                    QStringLiteral("True"));
        // The device goes whether or not the backup worked: the operator asked for it.
        if (!backupData(params))
            KVRuntime::WriteDebugLog(QStringLiteral("拔出U盘: data backup failed"));
    }
    const QString programPath = QCoreApplication::applicationFilePath();
    QByteArray buffer =
        ParamBuffer(QStringLiteral("ProcessName=") + programPath + QLatin1Char(';'), 1024);
    // The browsers end after the backup and before the device is asked to go, so none is still
    // running from this suite when the pull-out starts.
    killBrowsers();
    (void)WNBPullOut(reinterpret_cast<void*>(KVRuntime::GetAppHandle()), buffer);
}

void TDevicePanel::noteRunningOnDevice() const
{
    // The device's own tools read from this file that the portal did not end yet.
    if (runsOnDevice() &&
        !KVRuntime::WriteIniValueString(KVRuntime::GetAppPath() + QStringLiteral("KVOut.ini"),
                                        QStringLiteral("Info"), QStringLiteral("KVExit"),
                                        QStringLiteral("0")))
        KVRuntime::WriteDebugLog(QStringLiteral("KVOut.ini could not be written."));
}

bool TDevicePanel::StartQdkMonitor()
{
    // The device test comes first, so a call made off the device does not use up the single
    // registration. The exchange tests and sets the flag in one step, letting one caller through;
    // false therefore also means that the watch was registered earlier.
    if (!runsOnDevice() || devicePanelMonitorStarted().exchange(true))
        return false;
    // Set before the registration, so that a report arriving at once already finds its panel.
    devicePanelWatching() = this;
    QByteArray buffer(1024, '\0');
    return WNBUDiskMonit(reinterpret_cast<void*>(KVRuntime::GetAppHandle()), &devicePanelWatch,
                         buffer) == 0;
}

void TDevicePanel::ShowQdkDataTool()
{
    (void)ShowDeviceDataTool(false);
}

void TDevicePanel::DevicePulledOut(const char* text)
{
    // The text is copied into a QString before any change of thread, so the work does not depend
    // on the caller's buffer; a null text becomes an empty message.
    const QString message = text ? QString::fromUtf8(text) : QString();
    TDevicePanel* panel = devicePanelWatching();
    const auto work = [panel, message] {
        // With the panel gone the program still ends, using the real browser clean-up and no
        // replacement for ending the process.
        if (panel)
            panel->pulledOut(message);
        else
            EndAfterDevicePulledOut(message, [] { (void)KillSuiteBrowserProcesses(); }, {});
    };
    // A blocking queued call to the current thread would deadlock, so the work runs directly
    // there. From another thread the caller waits until the panel's thread has finished it.
    if (!panel || QThread::currentThread() == panel->thread())
        work();
    else
        QMetaObject::invokeMethod(panel, work, Qt::BlockingQueuedConnection);
}

void TDevicePanel::pulledOut(const QString& message)
{
    EndAfterDevicePulledOut(
        message, [this] { (void)killBrowsers(); }, m_facts.endProcess);
}

bool TDevicePanel::eventFilter(QObject* watched, QEvent* event)
{
    // Show comes again each time the window is shown: the mark and the link are renewed, while the
    // flag in StartQdkMonitor stops a second registration.
    if (watched == &m_window && event->type() == QEvent::Show) {
        (void)StartQdkMonitor();
        noteRunningOnDevice();
        UpdatePullOutLink();
    } else if ((watched == m_lblPopQdk || watched == m_imgPopQdk) &&
               event->type() == QEvent::MouseButtonRelease) {
        // The labels have no click signal of their own, so the release serves as the click,
        // whichever button it was; true keeps it from reaching the label.
        PullOut();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
