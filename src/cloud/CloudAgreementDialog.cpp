#include "CloudAgreementDialog.h"

#include "runtime/KVConfig.h"
#include "runtime/KVServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace Cloud {

namespace {

const QString kDefaultAgreementPage = QStringLiteral("AppComs/Cloud/CloudAgreement.html");
constexpr int kLoadTimeoutMs = 15000;

} // namespace

QUrl CloudAgreementUrl()
{
    const QString address = KVRuntime::GetSysConfigParam(
        QStringLiteral("QuenzorCloud"), QStringLiteral("AgreementUrl"), kDefaultAgreementPage);
    const QUrl url(address);
    if (url.scheme() == u"http" || url.scheme() == u"https" || url.scheme() == u"file")
        return url;
    return QUrl::fromLocalFile(QDir(KVRuntime::GetAppPath()).absoluteFilePath(address));
}

CloudAgreementDialog::CloudAgreementDialog(QUrl url, QWidget* parent, std::function<qint64()> ticks)
    : QDialog(parent), m_url(std::move(url)), m_ticks(std::move(ticks)),
      m_browser(new QTextBrowser(this)), m_offlineHint(new QWidget(this))
{
    if (!m_ticks)
        m_ticks = [] { return KVRuntime::Services::Clock().monotonicMs(); };
    m_openTime = m_ticks();
    setWindowTitle(QStringLiteral("数据服务协议"));
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    m_browser->setOpenLinks(false);
    m_offlineHint->setObjectName(QStringLiteral("pnlOfflineHint"));
    auto* hint = new QLabel(QStringLiteral("网络不通，请确认网络正常后查看。"), m_offlineHint);
    auto* refreshButton = new QPushButton(QStringLiteral("刷新"), m_offlineHint);
    refreshButton->setObjectName(QStringLiteral("btnRefresh"));
    auto* offline = new QHBoxLayout(m_offlineHint);
    offline->addStretch();
    offline->addWidget(hint);
    offline->addWidget(refreshButton);
    offline->addStretch();
    m_offlineHint->hide();
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addWidget(m_offlineHint);
    layout->addLayout(buttons);
    connect(refreshButton, &QPushButton::clicked, this, &CloudAgreementDialog::refresh);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 520);
}

bool CloudAgreementDialog::offline() const
{
    return !m_offlineHint->isHidden();
}

void CloudAgreementDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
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
    QDialog::done(result);
}

void CloudAgreementDialog::refresh()
{
    m_offlineHint->hide();
    if (m_reply) {
        m_reply->abort();
        m_reply = nullptr;
    }
    if (m_url.isLocalFile()) {
        QFile page(m_url.toLocalFile());
        if (page.open(QIODevice::ReadOnly))
            showPage(page.readAll());
        else
            showOffline();
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_url);
    request.setTransferTimeout(kLoadTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != m_reply)
            return; // a refresh replaced it
        m_reply = nullptr;
        if (reply->error() == QNetworkReply::NoError)
            showPage(reply->readAll());
        else
            showOffline();
    });
}

void CloudAgreementDialog::showPage(const QByteArray& html)
{
    m_browser->setHtml(QString::fromUtf8(html));
}

// The page could not be had: a blank page and the refresh offer.
void CloudAgreementDialog::showOffline()
{
    m_browser->setHtml(
        QStringLiteral("<html><body style = \"background-color:#ffffff;\" ></body></html>"));
    m_offlineHint->show();
    m_offlineHint->raise();
}

} // namespace Cloud
