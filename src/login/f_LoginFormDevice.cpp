// The login window's links at the top: the network settings and, on the portable tax device,
// its data tool, with the device's login guide and the watch for the device being pulled out.
#include "f_LoginForm.h"

#include "core/f_GlobalDefine.h"
#include "foundation/f_FunNavigation.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "startup/f_PortableDevice.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <exception>

namespace {

// The portal function of the network settings page, with the size the login window asks for.
const QString kNetworkSettingsFunc = QStringLiteral("01010-01-04-04-00");

} // namespace

bool Tfrm_Login::linkEvent(QLabel* link, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: {
        QFont font = link->font();
        font.setBold(event->type() == QEvent::Enter);
        font.setUnderline(event->type() == QEvent::Enter);
        link->setFont(font);
        return false;
    }
    case QEvent::MouseButtonPress:
        // A press on the link is a click, not the start of a window drag.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (link->rect().contains(mouse->position().toPoint())) {
            if (link == lbl_config)
                btn_cfg_sysClick();
            else
                lblQdkClick();
        }
        return true;
    }
    default:
        return false;
    }
}

void Tfrm_Login::btn_cfg_sysClick()
{
    QString params = WriteParamValue(QString(), QStringLiteral("Width"), QStringLiteral("485"));
    params = WriteParamValue(params, QStringLiteral("Height"), QStringLiteral("308"));
    params = WriteParamValue(params, QStringLiteral("canResize"), QStringLiteral("0"));
    if (!ExecuteFuncWithBuffer(nullptr, kNetworkSettingsFunc, params))
        KVRuntime::InfoMsgBox(QStringLiteral("无法打开网络设置：%1")
                                  .arg(ReadParamValue(params, QStringLiteral("ExecuteMsg"))));
}

void Tfrm_Login::setUpDeviceItems()
{
    m_deviceItemsShown = DevicePanelSwitchValue(QStringLiteral("1")) == u"1" && IsQdkExecDevice() &&
                         KVRuntime::gsFrameAppCode() == u"A01";
    lblQdk->setVisible(m_deviceItemsShown);
    if (m_deviceItemsShown) {
        // Left of the network link, or of the settings button standing in for it.
        const QWidget* anchor = !lbl_config->isHidden()    ? static_cast<QWidget*>(lbl_config)
                                : !btn_cfg_sys->isHidden() ? static_cast<QWidget*>(btn_cfg_sys)
                                                           : nullptr;
        QFont font = lblQdk->font();
        font.setPointSize(lbl_config->font().pointSize());
        lblQdk->setFont(font);
        lblQdk->setStyleSheet(lbl_config->styleSheet());
        lblQdk->adjustSize();
        lblQdk->move(anchor ? anchor->x() - 45 : lbl_config->x(), lbl_config->y());
    }
    // Without the device the program cannot go on: it ends when the device is pulled out.
    if (m_deviceMonitorRegistered || !IsRunningFromDevice())
        return;
    m_deviceMonitorRegistered = true;
    QByteArray reply(1024, '\0');
    (void)WNBUDiskMonit(reinterpret_cast<void*>(KVRuntime::GetAppHandle()), &EndOnDeviceUnplugged,
                        reply);
}

void Tfrm_Login::lblQdkClick()
{
    (void)ShowDeviceDataTool(true);
}

void Tfrm_Login::showDeviceGuide()
{
    if (!m_deviceItemsShown)
        return;
    try {
        if (!m_deviceGuide && m_options.newTour)
            m_deviceGuide = m_options.newTour();
        if (!m_deviceGuide || m_deviceGuide->IsRunning())
            return;
        m_deviceGuide->SetTarget(this);
        if (m_deviceGuide->parseConfig(KVRuntime::GetAppPath(),
                                       QStringLiteral("Guide/QDKLoginGuid.xml")))
            m_deviceGuide->StartOn(this);
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("[Tfrm_Login] device guide: ") +
                                 QString::fromLocal8Bit(e.what()));
    }
}
