// The About box of the suite: title, statements, logos, the installed sub-applications with
// their versions, an upgrade check on a worker thread with a link that starts the upgrade, and
// the licence agreement, shown from a copy with the product's names filled in.
#pragma once

#include "uikit/f_CustomDlgNew.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QScrollArea;
class QTimer;

namespace AboutBox {

struct TAboutRow
{
    QString name;
    QString version;
};

// What the box shows, read from the configuration and the sub-application registry.
struct TAboutContent
{
    QString title;
    QString companyName;
    bool agreementVisible = true;
    QString backImage; // full paths; empty when no existing file is configured
    QString logoImage;
    QString verBackImage;
    QString companyLogoImage;
    bool companyLogoVisible = false;
    QString devStatement;
    QString copyRightStatement;
    QString innerVersion;
    QList<TAboutRow> apps; // in the order shown
};
TAboutContent ReadAboutContent();

// The portal's version as the installation records it: "About" / "版本" of the main
// application's ini when set, else the version of its record.
QString MainAppVersion();

// The outcome of an upgrade check: the text shown and which link follows it.
struct TCheckOutcome
{
    bool succeeded = false;
    bool newVersion = false;
    QString text;
};
// result: the check's answer (0 = it ran); answer: its JSON; params: its parameter text.
TCheckOutcome InterpretCheck(int result, const QString& answer, const QString& params);
// The text after a failed upgrade: the parameters' "ResultMsgStr", else the generic failure.
QString UpgradeFailureText(const QString& params);
// Every "%systemName%" and "%CompanyName%" (any case) replaced.
QString FillLicencePage(const QString& html, const QString& title, const QString& companyName);

// The company component's upgrade check and upgrade; tests give their own.
struct TUpgradeService
{
    // Fills the JSON answer and may rewrite the parameters; 0 when the check ran.
    std::function<int(QString& answer, QString& params)> check;
    // 0 when the upgrade started.
    std::function<int(QString& params)> upgrade;
};
// The CheckUpgrade and UpgradeApp exports of the company library, bound by name.
TUpgradeService CompanyUpgradeService();

} // namespace AboutBox

class TfrmKVAbout : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit TfrmKVAbout(AboutBox::TUpgradeService service, QWidget* owner = nullptr);
    ~TfrmKVAbout() override;

    // Shows the licence page copy; the default hands it to the portal's browser.
    std::function<bool(const QString& file)> openLicence;

    QLabel* lblDev = nullptr;
    QLabel* lblCopyRight = nullptr;
    QLabel* lblInnerVersion = nullptr;
    QLabel* lblCheckUpdate = nullptr;
    QLabel* lblUpdate = nullptr;
    QLabel* lblAgreement = nullptr;
    QLabel* ImgBak = nullptr;
    QLabel* ImgLogo = nullptr;
    QLabel* ImgVerBack = nullptr;
    QLabel* ImgQZLogo = nullptr;
    QScrollArea* pnlAppVer = nullptr;
    QPushButton* btn_KvClose = nullptr;

    // Fills the content and starts the upgrade check.
    void FillAndCheck();
    // Writes the filled licence page to the portal's temporary folder and shows it; false when
    // there is no licence page or the copy could not be written.
    bool ShowLicence();
    // Starts the upgrade (the "立即升级" / "重试" link).
    void RunUpgrade();
    bool IsChecking() const { return m_checking; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillContent(const AboutBox::TAboutContent& content);
    void StartCheck();
    void FinishCheck(const AboutBox::TCheckOutcome& outcome);
    void ShowUpdateLink(const QString& caption);

    AboutBox::TUpgradeService m_service;
    QString m_title;
    QString m_companyName;
    QTimer* m_dots = nullptr;
    int m_dotCount = 0;
    bool m_checking = false;
    bool m_filled = false;
};
