#include "CloudAgreementDialog.h"

#include "container/f_WebShowSeam.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Cloud {

namespace {

const QString kDefaultAgreementPage = QStringLiteral("AppComs/Cloud/CloudAgreement.html");

} // namespace

QUrl CloudAgreementUrl()
{
    const QString address = KVRuntime::GetSysConfigParam(
        QStringLiteral("QuenzorCloud"), QStringLiteral("AgreementUrl"), kDefaultAgreementPage);
    const QUrl url(address);
    if (url.scheme() == u"http" || url.scheme() == u"https" || url.scheme() == u"file")
        return url;
    const QString file = QDir(KVRuntime::GetAppPath()).absoluteFilePath(address);
    // An installation laid before the page came with the default tree shows the built-in copy.
    if (address == kDefaultAgreementPage && !QFileInfo::exists(file))
        return QUrl(QStringLiteral("qrc:/install/") + kDefaultAgreementPage);
    return QUrl::fromLocalFile(file);
}

CloudAgreementDialog::CloudAgreementDialog(QUrl url, QWidget* owner, std::function<qint64()> ticks)
    : CloudDialog(owner), m_url(std::move(url)), m_ticks(std::move(ticks)),
      m_pageArea(new QWidget(pnl_client)), m_pageHost(new QWidget(m_pageArea)),
      m_offlineHint(new QWidget(m_pageArea))
{
    if (!m_ticks)
        m_ticks = [] { return KVRuntime::Services::Clock().monotonicMs(); };
    m_openTime = m_ticks();
    setObjectName(QStringLiteral("frmCloudAgreement"));
    SetTitle(QStringLiteral("数据服务协议"));
    SetClientSize(760, 500);

    m_pageArea->setObjectName(QStringLiteral("pnl1"));
    m_pageHost->setObjectName(QStringLiteral("WebBrowser1"));
    // The offline hint lies over the page, white, with its message and refresh in the middle.
    m_offlineHint->setObjectName(QStringLiteral("pnlOfflineHint"));
    m_offlineHint->setAutoFillBackground(true);
    QPalette white = m_offlineHint->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_offlineHint->setPalette(white);
    auto* sub = new QWidget(m_offlineHint);
    sub->setObjectName(QStringLiteral("pnlOfflineHintSub"));
    auto* hint = new QLabel(QStringLiteral("网络不通，请确认网络正常后查看。"), sub);
    auto* refreshButton = new TModalSpeedButton(QStringLiteral("刷新"), sub, DefaultButtonColour());
    refreshButton->setObjectName(QStringLiteral("btnRefresh"));
    refreshButton->setMinimumSize(72, 28);
    auto* subLayout = new QHBoxLayout(sub);
    subLayout->addWidget(hint);
    subLayout->addWidget(refreshButton);
    auto* centred = new QGridLayout(m_offlineHint);
    centred->addWidget(sub, 0, 0, Qt::AlignCenter);
    m_offlineHint->hide();

    auto* area = new QGridLayout(m_pageArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(m_pageHost, 0, 0);
    area->addWidget(m_offlineHint, 0, 0);
    auto* client = new QVBoxLayout(pnl_client);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(m_pageArea);

    connect(refreshButton, &QPushButton::clicked, this, &CloudAgreementDialog::refresh);
    connect(addBottomButton(QStringLiteral("关闭"), "btnCancel"), &QPushButton::clicked, this,
            &QDialog::reject);
}

bool CloudAgreementDialog::offline() const
{
    return !m_offlineHint->isHidden();
}

void CloudAgreementDialog::showEvent(QShowEvent* event)
{
    CloudDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    refresh();
}

void CloudAgreementDialog::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        m_openTime = m_ticks() - m_openTime;
    }
    CloudDialog::done(result);
}

void CloudAgreementDialog::refresh()
{
    m_offlineHint->hide();
    // The suite's web view, reused by later requests for the same host control.
    if (!ModuleWebShowProc(
            {m_pageHost, m_url.toString(), QString(), nullptr, QStringLiteral("ctrType=1")})) {
        showOffline();
        return;
    }
    // The engine's view tells how the page ended; this library links no web engine, so the
    // view is found by its class and heard through its meta-object.
    for (QWidget* widget : m_pageHost->findChildren<QWidget*>()) {
        if (!widget->inherits("QWebEngineView"))
            continue;
        if (m_view != widget) {
            m_view = widget;
            connect(widget, SIGNAL(loadFinished(bool)), this, SLOT(pageLoaded(bool)));
        }
        return;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("数据服务协议页面没有网页控件：") + m_url.toString());
}

void CloudAgreementDialog::pageLoaded(bool ok)
{
    if (!ok)
        showOffline();
}

// The page could not be had: the white panel with the refresh offer in front of it.
void CloudAgreementDialog::showOffline()
{
    m_offlineHint->show();
    m_offlineHint->raise();
}

} // namespace Cloud
