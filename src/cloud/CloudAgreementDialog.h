// The data service agreement window: shows the agreement page from the address in the settings
// (a local file or an http(s) page), offers a refresh when it cannot be had, and measures how
// long it was open.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;
class QWidget;

namespace Cloud {

// The agreement page's address: setting QuenzorCloud/AgreementUrl; a relative path counts from
// the installation folder.
QUrl CloudAgreementUrl();

class CloudAgreementDialog : public QDialog
{
public:
    // `ticks` gives monotonic milliseconds; the services' clock by default.
    explicit CloudAgreementDialog(QUrl url, QWidget* parent = nullptr,
                                  std::function<qint64()> ticks = {});

    // Milliseconds the window was open; 0 before it closed.
    qint64 openTime() const { return m_closed ? m_openTime : 0; }
    bool offline() const;
    // Loads the page again.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showPage(const QByteArray& html);
    void showOffline();

    QUrl m_url;
    std::function<qint64()> m_ticks;
    qint64 m_openTime = 0;
    bool m_closed = false;
    bool m_shown = false;
    QTextBrowser* m_browser;
    QWidget* m_offlineHint;
    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
};

} // namespace Cloud
