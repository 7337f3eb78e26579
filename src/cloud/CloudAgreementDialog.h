// The data service agreement window: shows the agreement page (a local file or a web address
// from the settings) in the suite's web view, offers a refresh when the page cannot be had, and
// measures how long it was open.
#pragma once

#include "CloudDialog.h"

#include <QPointer>
#include <QUrl>
#include <functional>

namespace Cloud {

// The agreement page's address: setting QuenzorCloud/AgreementUrl; a relative path counts from
// the installation folder. The default page is built in as well.
QUrl CloudAgreementUrl();

class CloudAgreementDialog : public CloudDialog
{
    Q_OBJECT
public:
    // `ticks` gives monotonic milliseconds; the services' clock by default.
    explicit CloudAgreementDialog(QUrl url, QWidget* owner = nullptr,
                                  std::function<qint64()> ticks = {});

    // Milliseconds the window was open; 0 before it closed.
    qint64 openTime() const { return m_closed ? m_openTime : 0; }
    bool offline() const;
    // Loads the page again.
    void refresh();
    // The control the web view shows the page in.
    QWidget* pageHost() const { return m_pageHost; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private slots:
    void pageLoaded(bool ok);

private:
    void showOffline();

    QUrl m_url;
    std::function<qint64()> m_ticks;
    qint64 m_openTime = 0;
    bool m_closed = false;
    bool m_shown = false;
    QWidget* m_pageArea;
    QWidget* m_pageHost;
    QWidget* m_offlineHint;
    QPointer<QObject> m_view;
};

} // namespace Cloud
