// The cloud backup settings page: enable with the agreement, disable, manual backup and restore,
// and the security settings. The page only shows; its actions run through the handler the
// owner gives it, and it reports once, on close, whether the user enabled the service.
#pragma once

#include "CloudDataAccess.h"
#include "uikit/f_CustomFormEx.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextBrowser;

namespace Cloud {

// The page is shown as its own window or embedded by the caller; it is freed by its owner (the
// portal's page sets delete-on-close).
// The settings page's text: the enabled one starts with "您已开通云备份服务，".
QString CloudSetupContentRtf(bool enabled);

// Hands the "kv-CloudRegister" gathering event to the environment-update object: how the
// service came to be opened, whether and how long the agreement was read and whether it is now
// enabled, with the company's keys.
void SendCloudOpenEvent(bool autoOpened, qint64 agreementTime, bool enabled);

class CloudSetupPage : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    // action: 0 backup, 1 restore, 2 enable, 3 disable; message tells why it failed.
    using ActionHandler = std::function<bool(int action, const QString& mobile, QString& message,
                                             const QString& password, const QString& account)>;

    explicit CloudSetupPage(QWidget* parent = nullptr);
    ~CloudSetupPage() override;

    void setActionHandler(ActionHandler handler) { m_action = std::move(handler); }
    // Shows the agreement window modally; returns the milliseconds it was open.
    void setAgreementWindow(std::function<qint64()> show) { m_showAgreement = std::move(show); }
    void setSecurityWindow(std::function<void()> show) { m_showSecurity = std::move(show); }
    // Sends the open event (agreement time, enabled); called once.
    void setOpenEvent(std::function<void(qint64, bool)> send) { m_sendEvent = std::move(send); }

    // The security settings button needs a known registration number.
    void showState(bool enabled, bool djxhKnown);
    // The service could not be reached: the reason instead of the content.
    void showFailure(const QString& text);
    bool enabledLayout() const;
    qint64 agreementTime() const { return m_agreementTime; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void enable();
    void disable();
    void sendOpenEventOnce();

    ActionHandler m_action;
    std::function<qint64()> m_showAgreement;
    std::function<void()> m_showSecurity;
    std::function<void(qint64, bool)> m_sendEvent;
    bool m_eventSent = false;
    bool m_djxhKnown = false;
    qint64 m_agreementTime = 0;
    QTextBrowser* m_content;
    QWidget* m_agreementPanel;
    QCheckBox* m_agreement;
    QPushButton* m_setEnable;
    QPushButton* m_backup;
    QPushButton* m_restore;
    QPushButton* m_setup;
    QLabel* m_hint;
    QPushButton* m_closeFun;
};

// Sets the page from the current company's cloud state: the first valid entry's switch, or the
// remembered state or switch of the taxpayer without one. `entryDjxh` is the registration
// number held by the taxpayer's first initialised entry.
void InitCloudSetupPage(CloudSetupPage& page, CloudDataAccess& access, ICloudEntries& entries,
                        const CloudRegStateStore& store, const CloudCompany& company,
                        const QString& entryDjxh);

} // namespace Cloud
