/*
 * Gathers the contents of an About box from ini files, configuration and the sub-application
 * registry, lays them out, and runs an upgrade check while they are shown. The free functions of
 * AboutBox read and interpret the data without touching a widget; the form turns their results
 * into labels. The first show fills the box and starts the check on the async pool, and the
 * outcome comes back as a queued call on the application's thread. That outcome decides whether a
 * link follows the status text. The labels that act as links get their clicks through the event
 * filter.
 */
#include "modulepages/f_KVAbout.h"

#include "modulepages/f_HelpFiles.h"

#include "company/f_CommonUnit.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_AsyncCallsHelper.h"
#include "foundation/f_ModuleServices.h"
#include "platform/KVPaths.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_UpgradeCheck.h"
#include "startup/f_CompanyMgrDll.h"
#include "startup/f_PortableDevice.h"
#include "uikit/f_OutsideText.h"
#include "uikit/f_UikitAccessible.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace AboutBox {

namespace {

const QString kAbout = QStringLiteral("About");
constexpr char kCheckFailed[] = "获取升级信息失败。";

// The ini of a sub-application's About values: its folder + its configured ini name.
QString aboutIni(const TSubAppInfo* app)
{
    // A null app or one without a configured ini gives an empty path, so callers may pass a
    // missing portal or frame without a test of their own.
    return app && !app->aboutConfig.isEmpty() ? KVPaths::fromConfig(app->aboutConfig, app->path)
                                              : QString();
}

QString iniValue(const QString& file, const QString& section, const QString& key)
{
    // An ini that is not configured answers with an empty value here, which sets off the fallbacks
    // in picture, aboutRow and ReadAboutContent.
    return file.isEmpty() ? QString() : KVRuntime::ReadIniValueStr(file, section, key);
}

// The picture a key names, micro portal first (relative to its folder), then the main ini
// (relative to the application folder); empty when neither names an existing file.
QString picture(const TSubAppInfo* portal, const QString& mainIni, const QString& key)
{
    // The portal's entry wins only when its file exists; a name that leads nowhere falls through
    // to the main ini instead of leaving the picture blank.
    if (portal) {
        const QString name = iniValue(aboutIni(portal), kAbout, key);
        if (!name.isEmpty()) {
            const QString file = KVPaths::fromConfig(name, portal->path);
            if (QFileInfo(file).isFile())
                return file;
        }
    }
    const QString name = iniValue(mainIni, kAbout, key);
    const QString file = name.isEmpty() ? QString() : KVPaths::fromConfig(name);
    // isFile is false for a folder and for an empty path, so both end as the empty string that
    // loadPicture skips.
    return QFileInfo(file).isFile() ? file : QString();
}

// The product type serves as the key into the list of names: with the list "1=Basic;2=Full" and
// ProductType "2" the caption is "Full".
QString editionCaption(const TSubAppInfo& app)
{
    if (!app.params)
        return {};
    return GetFuncParamsValue(app.params->getStringParameter(QStringLiteral("FuncTypeNameList")),
                              app.params->getStringParameter(QStringLiteral("ProductType")));
}

// The name is sought in the portal's AppAbout section by short code, then by code, and only then
// taken from the record. portal may be null, which leaves just the record.
TAboutRow aboutRow(const TSubAppInfo& app, const TSubAppInfo* portal)
{
    TAboutRow row;
    row.name = iniValue(aboutIni(portal), QStringLiteral("AppAbout"), app.shortCode);
    if (row.name.isEmpty())
        row.name = iniValue(aboutIni(portal), QStringLiteral("AppAbout"), app.code);
    if (row.name.isEmpty()) {
        const QString edition = editionCaption(app);
        // Record name "Tax" with edition "Full" gives "Tax(Full)"; without an edition the brackets
        // are left out too.
        row.name = edition.isEmpty() ? app.name : app.name + u'(' + edition + u')';
    }
    // Trimmed, so that a value of nothing but blanks counts as unset and the record's version is
    // used.
    row.version = iniValue(aboutIni(&app), kAbout, QStringLiteral("版本")).trimmed();
    if (row.version.isEmpty())
        row.version = app.version;
    return row;
}

QString deviceVersion()
{
    QByteArray buffer(255, '\0');
    const int result = GetWNBVersion(buffer);
    // Reading from constData stops at the first zero byte, so the unused rest of the buffer does
    // not get into the text.
    const QString text = QString::fromUtf8(buffer.constData());
    const QString version = GetFuncParamsValue(text, QStringLiteral("Version"));
    // The version text decides, not the result code: an empty one is logged with the code, and the
    // caller still adds its row with a blank version.
    if (version.isEmpty())
        KVRuntime::WriteDebugLog(QStringLiteral("未获取到当前岚芯匣的版本号为空.iRet:%1,Params:%2")
                                     .arg(result)
                                     .arg(text));
    return version;
}

} // namespace

QString MainAppVersion()
{
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    // Without a frame record the version is empty, and the box then shows the bare caption.
    if (!frame)
        return {};
    const QString version = iniValue(aboutIni(frame), kAbout, QStringLiteral("版本")).trimmed();
    return version.isEmpty() ? frame->version : version;
}

// Reads everything anew at each call. frame and portal may each be null; what depends on them then
// stays empty or comes from the other source.
TAboutContent ReadAboutContent()
{
    TAboutContent content;
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    const QString mainIni = aboutIni(frame);
    const QString portalIni = aboutIni(portal);

    content.title = KVRuntime::GetIndividuationValue(QStringLiteral("title"));
    if (content.title.isEmpty())
        content.title = QGuiApplication::applicationDisplayName(); // the application's title
    // Last resort for the title, reached only when neither the configuration nor the application
    // names one.
    if (content.title.isEmpty() && frame)
        content.title = frame->name;
    content.companyName =
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("CompanyName"),
                                     QStringLiteral("睿衡软件集团股份有限公司"));
    // Only the exact value "1" shows the agreement link.
    content.agreementVisible = KVRuntime::GetIndividuationValue(QStringLiteral("AgreementVisible"),
                                                                QStringLiteral("1")) == u"1";
    content.backImage = picture(portal, mainIni, QStringLiteral("AboutBackImg"));
    content.logoImage = picture(portal, mainIni, QStringLiteral("AboutLogoImg"));
    content.verBackImage = picture(portal, mainIni, QStringLiteral("AboutVerBackImg"));
    content.companyLogoImage = picture(portal, mainIni, QStringLiteral("CompanyLogoImg"));
    // Under a frame code other than A01 the logo shows whatever the ini says; under A01 the
    // portal's ini has to hold "1".
    content.companyLogoVisible =
        iniValue(portalIni, kAbout, QStringLiteral("CompanyLogoVisble")) == u"1" ||
        KVRuntime::gsFrameAppCode() != u"A01";
    // The main ini's statements are the base. Each is replaced by the portal's own only if that
    // holds more than blanks, so a portal can change one statement and keep the other.
    content.devStatement = iniValue(mainIni, kAbout, QStringLiteral("DevStatement"));
    content.copyRightStatement = iniValue(mainIni, kAbout, QStringLiteral("CopyRightStatement"));
    if (const QString dev = iniValue(portalIni, kAbout, QStringLiteral("DevStatement")).trimmed();
        !dev.isEmpty())
        content.devStatement = dev;
    if (const QString copyRight =
            iniValue(portalIni, kAbout, QStringLiteral("CopyRightStatement")).trimmed();
        !copyRight.isEmpty())
        content.copyRightStatement = copyRight;
    content.innerVersion = MainAppVersion();

    QStringList codes = SubApps::GetALLSubAppCodeList();
    if (frame)
        codes << frame->code;
    // Runs backwards so that the frame, appended last, gets the first row: codes A, B and frame F
    // give the rows F, B, A.
    for (qsizetype i = codes.size() - 1; i >= 0; --i) {
        const TSubAppInfo* app = SubApps::GetpSubAppInfo(codes.at(i));
        // A code without a record is passed over, and a sub-application is left out only by the
        // exact value "0".
        if (!app || SubApps::GetSubAppIndividuationParam(app->code, QStringLiteral("ShowInAbout"),
                                                         QStringLiteral("1")) == u"0")
            continue;
        content.apps << aboutRow(*app, portal);
    }
    // Added after the loop, so the device's row stands below the sub-applications.
    if (IsRunningFromDevice())
        content.apps << TAboutRow{QStringLiteral("岚芯匣"), deviceVersion()};
    return content;
}

TCheckOutcome InterpretCheck(int result, const QString& answer, const QString& params)
{
    // A check that did not run ends here: its answer is not parsed, and the text comes from the
    // parameters.
    if (result != 0)
        return {false, false, UpgradeFailureText(params)};
    // Text that is no JSON object reads as an object without "urls". So {"urls":["x"]} means a new
    // version, while {"urls":[]} and {} both mean up to date.
    const QJsonValue urls = QJsonDocument::fromJson(answer.toUtf8()).object().value(u"urls");
    const bool newVersion = urls.isArray() && !urls.toArray().isEmpty();
    return {true, newVersion,
            newVersion ? QStringLiteral("发现新版本. ") : QStringLiteral("当前已是最新版本.")};
}

QString UpgradeFailureText(const QString& params)
{
    const QString message = GetFuncParamsValue(params, QStringLiteral("ResultMsgStr"));
    return message.isEmpty() ? QString::fromUtf8(kCheckFailed) : message;
}

QString FillLicencePage(const QString& html, const QString& title, const QString& companyName)
{
    QString page = html;
    // The title goes in first, so a "%CompanyName%" within the title is replaced by the next step
    // as well.
    page.replace(QStringLiteral("%systemName%"), title, Qt::CaseInsensitive);
    page.replace(QStringLiteral("%CompanyName%"), companyName, Qt::CaseInsensitive);
    return page;
}

TUpgradeService CompanyUpgradeService()
{
    TUpgradeService service;
    // Captures nothing, so the copy that StartCheck gives to the pool works also after the box is
    // gone.
    service.check = [](QString& answer, QString& params) {
        return CompanyDllCheckUpgrade(answer, params);
    };
    service.upgrade = [](QString& params) { return CompanyDllUpgradeApp(params); };
    return service;
}

} // namespace AboutBox

using namespace AboutBox;

namespace {

QLabel* imageLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The label only looks like a link. Its click is handled in the form's eventFilter, so a new link
// needs an entry in the constructor's filter list and a branch there.
QLabel* linkLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setCursor(Qt::PointingHandCursor);
    label->setStyleSheet(QStringLiteral("color: #2f7bd6; text-decoration: underline;"));
    KVUikitAccessible::FollowedByKeys(label);
    return label;
}

void loadPicture(QLabel* label, const QString& file)
{
    if (!file.isEmpty())
        label->setPixmap(QPixmap(file));
}

} // namespace

// Builds the widgets only. The configuration is read at the first show, so texts that depend on it
// are set later by FillContent.
TfrmKVAbout::TfrmKVAbout(TUpgradeService service, QWidget* owner)
    : Tfrm_CustomDlgNew(owner), m_service(std::move(service))
{
    setObjectName(QStringLiteral("frmKVAbout"));
    SetTitle(QStringLiteral("关于"));
    SetClientSize(481, 440);
    // m_title is still empty here; the lambda reads it when called, after FillContent has stored
    // it.
    openLicence = [this](const QString& file) {
        // The window is named as the filled page names itself.
        return HelpFiles::OpenLocalPage(QUrl::fromLocalFile(file),
                                        m_title + QStringLiteral(" 软件使用协议"));
    };

    ImgBak = imageLabel(pnl_client);
    // A child of the back picture, so the logo lies on top of it.
    ImgLogo = imageLabel(ImgBak);
    ImgVerBack = imageLabel(pnl_client);
    ImgQZLogo = imageLabel(pnl_client);
    ImgQZLogo->hide();
    lblDev = new QLabel(pnl_client);
    lblCopyRight = new QLabel(pnl_client);
    for (QLabel* statement : {lblDev, lblCopyRight}) {
        statement->setWordWrap(true);
        statement->setStyleSheet(QStringLiteral("color: #555555;"));
    }
    lblInnerVersion =
        OutsideText::MakePlain(new QLabel(QStringLiteral("系统内部版本号："), pnl_client));
    lblCheckUpdate = OutsideText::MakePlain(linkLabel(QStringLiteral("检查更新"), pnl_client));
    lblUpdate = linkLabel(QStringLiteral("立即升级"), pnl_client);
    lblUpdate->hide();
    lblAgreement = linkLabel(QStringLiteral("软件使用协议"), pnl_client);

    pnlAppVer = new QScrollArea(pnl_client);
    // 451 is the client width of 481 less the layout's margins of 15 on either side.
    pnlAppVer->setFixedSize(451, 140);
    pnlAppVer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pnlAppVer->setFrameShape(QFrame::NoFrame);
    // Tab reaches the list to scroll it: a screen reader names it.
    pnlAppVer->setAccessibleName(QStringLiteral("应用版本"));
    auto* list = new QWidget(pnlAppVer);
    list->setObjectName(QStringLiteral("pnlAppVerList"));
    pnlAppVer->setWidget(list);
    // The list keeps the size FillContent works out for it; resized to the area, it would not
    // scroll.
    pnlAppVer->setWidgetResizable(false);

    auto* logoRow = new QVBoxLayout(ImgBak);
    logoRow->addWidget(ImgLogo, 0, Qt::AlignCenter);
    auto* checkRow = new QHBoxLayout;
    checkRow->setSpacing(2);
    checkRow->addWidget(lblInnerVersion);
    checkRow->addStretch(1);
    checkRow->addWidget(lblCheckUpdate);
    checkRow->addWidget(lblUpdate);
    auto* client = new QVBoxLayout(pnl_client);
    client->setContentsMargins(15, 10, 15, 10);
    client->addWidget(ImgBak);
    client->addWidget(ImgQZLogo, 0, Qt::AlignRight);
    client->addWidget(lblDev);
    client->addWidget(lblCopyRight);
    client->addLayout(checkRow);
    client->addWidget(ImgVerBack);
    client->addWidget(pnlAppVer, 0, Qt::AlignHCenter);
    // Takes up the spare height, which keeps the agreement link at the bottom.
    client->addStretch(1);
    client->addWidget(lblAgreement, 0, Qt::AlignLeft);

    btn_KvClose = new TModalSpeedButton(QStringLiteral("关闭"), pnl_bottom, FromTColor(0xCC7A00));
    btn_KvClose->setMinimumSize(80, 30);
    auto* bottom = new QHBoxLayout(pnl_bottom);
    bottom->addStretch(1);
    bottom->addWidget(btn_KvClose);
    // Closing ends the dialog as rejected; RunUpgrade alone ends it as accepted.
    connect(btn_KvClose, &QPushButton::clicked, this, &QDialog::reject);

    for (QLabel* watched : {ImgBak, ImgLogo, lblCheckUpdate, lblUpdate, lblAgreement})
        watched->installEventFilter(this);
}

TfrmKVAbout::~TfrmKVAbout()
{
    // A check still running finds no box when it ends (its finish holds a guarded pointer).
    if (m_dots)
        m_dots->stop();
}

void TfrmKVAbout::showEvent(QShowEvent* event)
{
    Tfrm_CustomDlgNew::showEvent(event);
    // A box hidden and shown again keeps its content and does not start a second check.
    if (!m_filled)
        FillAndCheck();
}

void TfrmKVAbout::FillAndCheck()
{
    // Set before the work, so that a show event arriving during it does not start another fill.
    m_filled = true;
    const TAboutContent content = ReadAboutContent();
    FillContent(content);
    const QString statusWindow = KVRuntime::GetMainFrameDataVO()->getStringParameter(
        QStringLiteral("InnerTag_AppInitStatusHandle"));
    // The handle is kept as decimal text, and an empty one means there is no window to tell. The
    // message goes out once the content is in place.
    if (!statusWindow.isEmpty())
        KVWin::sendCopyData(HWND(statusWindow.toULongLong()), KVMsg::SplashClose, QByteArray());
    StartCheck();
}

// Adds row labels and removes none, so it expects an empty list.
void TfrmKVAbout::FillContent(const TAboutContent& content)
{
    // Kept for later: ShowLicence fills both names into the page, and the title also names the
    // page's window.
    m_title = content.title;
    m_companyName = content.companyName;
    lblAgreement->setVisible(content.agreementVisible);
    loadPicture(ImgBak, content.backImage);
    loadPicture(ImgLogo, content.logoImage);
    loadPicture(ImgVerBack, content.verBackImage);
    loadPicture(ImgQZLogo, content.companyLogoImage);
    // The back holds the logo whole also without a back picture of its own.
    ImgBak->setMinimumSize(ImgBak->layout()->minimumSize());
    ImgQZLogo->setVisible(content.companyLogoVisible);
    lblDev->setText(content.devStatement);
    lblCopyRight->setText(content.copyRightStatement);
    lblInnerVersion->setText(QStringLiteral("系统内部版本号：") + content.innerVersion);

    QWidget* list = pnlAppVer->widget();
    for (int n = 0; n < content.apps.size(); ++n) {
        const TAboutRow& row = content.apps.at(n);
        // Rows start at 10 and lie 24 apart: 10, 34, 58. With a label height of 19 this leaves 5
        // pixels between them.
        const int top = 10 + 24 * n;
        QLabel* name = OutsideText::NewLabel(list, row.name);
        name->setObjectName(QStringLiteral("lblAppName%1").arg(n));
        QLabel* version = OutsideText::NewLabel(list, row.version);
        version->setObjectName(QStringLiteral("lblVer%1").arg(n));
        for (QLabel* label : {name, version}) {
            label->setFont(QFont(QStringLiteral("微软雅黑"), 9));
            // Follows setFont, as the width is measured in the label's font; the height is then
            // fixed so that every row is alike.
            label->adjustSize();
            label->setFixedHeight(19);
        }
        name->move(15, top);
        version->move(250, top);
        // The list is filled while the box shows: new children must be shown themselves.
        name->show();
        version->show();
    }
    // The height is 10 above, 24 for each row and 10 below: five rows make 140 and just fit the
    // area, a sixth makes 164 and scrolls. The width leaves room for the vertical bar, since there
    // is no horizontal one.
    list->resize(pnlAppVer->width() - pnlAppVer->verticalScrollBar()->sizeHint().width(),
                 20 + 24 * int(content.apps.size()));
}

void TfrmKVAbout::StartCheck()
{
    lblCheckUpdate->setText(QStringLiteral("正在检查新版本"));
    m_checking = true;
    m_dotCount = 0;
    m_dots = new QTimer(this);
    m_dots->setInterval(500);
    connect(m_dots, &QTimer::timeout, this, [this] {
        // Goes round 1, 2, 3, 1: a count of 3 gives 3 % 3 + 1 = 1.
        m_dotCount = m_dotCount % 3 + 1;
        lblCheckUpdate->setText(QStringLiteral("正在检查新版本") + QString(m_dotCount, u'.'));
    });
    m_dots->start();

    const QPointer<TfrmKVAbout> box(this);
    // Copied out of the form, as the task must not reach into a box that may be deleted while the
    // check runs.
    const auto check = m_service.check;
    // On the async pool, which the application waits for as it ends: the check reads the
    // databases, which must not be gone under it when the program ends during a check.
    AsyncCall([box, check] {
        QString answer;
        QString params;
        // A service without a check function counts as failed, which leads to the generic failure
        // text and the retry link.
        const int result = check ? check(answer, params) : -1;
        const TCheckOutcome outcome = InterpretCheck(result, answer, params);
        // Posted to the application object, not to the box, so the guarded pointer is tested on
        // the thread that owns the box and the box cannot go between the test and the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [box, outcome] {
                if (box)
                    box->FinishCheck(outcome);
            },
            Qt::QueuedConnection);
    });
}

void TfrmKVAbout::FinishCheck(const TCheckOutcome& outcome)
{
    m_checking = false;
    lblCheckUpdate->setText(outcome.text);
    // A new version and a failure each bring their link; an up-to-date answer leaves the link
    // hidden.
    if (outcome.newVersion)
        ShowUpdateLink(QStringLiteral("立即升级"));
    else if (!outcome.succeeded)
        ShowUpdateLink(QStringLiteral("重试"));
    if (m_dots) {
        // Stopped so that no later tick writes over the outcome; the pointer is cleared for the
        // destructor's test.
        m_dots->stop();
        m_dots->deleteLater();
        m_dots = nullptr;
    }
}

void TfrmKVAbout::ShowUpdateLink(const QString& caption)
{
    lblUpdate->setText(caption);
    lblUpdate->show();
}

// Serves both captions of the link, so a retry after a failed check also goes straight to the
// upgrade.
void TfrmKVAbout::RunUpgrade()
{
    // Hidden first, so that a second press cannot start another upgrade; ShowUpdateLink brings it
    // back after a failure.
    lblUpdate->hide();
    lblCheckUpdate->setText(QStringLiteral("正在升级，请稍等..."));
    ShowSplashStatus(QStringLiteral("正在启动升级，请稍候..."));
    QString params;
    const int result = m_service.upgrade ? m_service.upgrade(params) : -1;
    // Comes before the result is looked at, so the status window goes on success and on failure
    // alike.
    CloseSplashStatus();
    if (result == 0) {
        done(QDialog::Accepted);
        return;
    }
    lblCheckUpdate->setText(UpgradeFailureText(params));
    ShowUpdateLink(QStringLiteral("重试"));
}

bool TfrmKVAbout::ShowLicence()
{
    QFile installed(KVRuntime::GetAppPath() + QStringLiteral("license.html"));
    if (!installed.open(QIODevice::ReadOnly))
        return false;
    const QString page =
        FillLicencePage(QString::fromUtf8(installed.readAll()), m_title, m_companyName);
    // The installed page stays as shipped: the filled copy lives in the portal's temporary
    // folder and is rewritten on every click.
    QSaveFile copy(GetPortalTempDir() + QStringLiteral("license.html"));
    // QSaveFile puts the new file in place only at commit, so a failed write leaves an earlier
    // copy whole.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(page.toUtf8()) < 0 || !copy.commit())
        return false;
    // An unset openLicence gives false rather than a call into an empty function.
    return openLicence && openLicence(copy.fileName());
}

bool TfrmKVAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (watched == ImgBak || watched == ImgLogo) {
                // Lets the person drag the box by its pictures. There is no window handle until
                // the native window exists.
                if (QWindow* window = windowHandle())
                    window->startSystemMove();
                return true;
            }
            if (watched == lblUpdate) {
                // A started upgrade has ended the dialog by the time this returns, so nothing more
                // is done with the event.
                RunUpgrade();
                return true;
            }
            if (watched == lblAgreement) {
                (void)ShowLicence();
                return true;
            }
        }
    }
    return Tfrm_CustomDlgNew::eventFilter(watched, event);
}
