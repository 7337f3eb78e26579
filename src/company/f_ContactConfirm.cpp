/*
 * Checks once a month, for each taxpayer, that the contact record held by the tax bureau is still
 * right. A worker thread looks at the stored stamp, downloads the record if the month is still
 * open, and then waits while the main thread shows the dialog. The dialog validates the fields and
 * either confirms an unchanged record or uploads a changed one. Both paths write the stamp on
 * success; without it the record stays due and the next check asks again. The threads and the set
 * of running taxpayers share one mutex, and threads are joined before their objects are destroyed.
 */
#include "f_ContactConfirm.h"

#include "f_CommonSettings.h"
#include "f_CommonUnit.h"

#include "core/Gbk.h"
#include "core/TaxpayerId.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_AgencyMgr.h"
#include "foundation/GbkXml.h"
#include "foundation/tools_vund.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_CustomProgress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QVBoxLayout>
#include <QXmlStreamWriter>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Names the same encoding that joinLines produces; the two must change together.
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>");

// One element on a line, its text escaped by the writer.
QString elementLine(const QString& name, const QString& text)
{
    QString line;
    QXmlStreamWriter writer(&line);
    writer.writeTextElement(name, text);
    return line;
}

QByteArray joinLines(const QStringList& lines)
{
    return Gbk::encode(lines.join(QStringLiteral("\r\n")));
}

QString tempFolder()
{
    return KVRuntime::GetAppPath() + QStringLiteral("Temp/");
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    // The folder may not exist yet, and opening the file would then fail. Truncating removes the
    // rest of a longer file left under the same name.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QString taskTaxpayerIdOf()
{
    TDataVO* company = KVRuntime::GetCompanyInfoVO();
    QString id;
    // With an agency present, the task runs under the agency's code, not the company's number. If
    // its manager is not published the id stays empty.
    if (KVRuntime::CheckAgencyExist()) {
        if (const TBaseAgencyMgrImpl* agency = PublishedAgencyManager(QStringLiteral("DLJGXX")))
            id = agency->GetCode();
    } else {
        id = company->getStringParameter(QStringLiteral("QYSBH"));
    }
    // Only the part before the first '@' is used: "123@4" gives "123", and an id without '@' is
    // kept whole.
    const qsizetype at = id.indexOf(u'@');
    return at < 0 ? id : id.left(at);
}

QDate today()
{
    // The due test and the stamp both take their day from here, so they are measured by the same
    // clock.
    return KVRuntime::ChinaNow().date();
}

// The running checks, one per taxpayer; every worker is joined.
class ContactChecks
{
public:
    // Destroying a std::thread that is still joinable ends the process, so the threads are joined
    // first.
    ~ContactChecks() { waitAll(); }

    void start(const QString& taxpayerId)
    {
        // Held until the new thread is in its slot, so two calls for one taxpayer cannot both find
        // it idle and start a check.
        std::lock_guard lock(m_mutex);
        if (m_running.count(taxpayerId))
            return;
        std::thread& slot = m_threads[taxpayerId];
        // Assigning to a joinable thread would end the process, so the finished one is joined.
        // Waiting under the mutex cannot deadlock: the old worker removed its id under this mutex
        // and needs it no more.
        if (slot.joinable())
            slot.join(); // its check has ended
        // Entered before the thread starts. The worker's erase has to wait for the mutex held
        // here, so even a very short check cannot remove the id before it is in the set.
        m_running.insert(taxpayerId);
        slot = std::thread([this, taxpayerId] {
            runCheck(taxpayerId);
            std::lock_guard done(m_mutex);
            m_running.erase(taxpayerId);
        });
    }

    void waitAll()
    {
        // A running check may need the main thread for its dialog: keep it turning.
        for (;;) {
            {
                // Locked only for the look at the set: a worker needs the mutex to remove its id,
                // and events handled below may start another check.
                std::lock_guard lock(m_mutex);
                if (m_running.empty())
                    break;
            }
            if (qApp && QThread::currentThread() == qApp->thread())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The threads are moved out under the lock and joined without it, so a worker that still
        // wants the mutex is not blocked by this wait.
        std::map<QString, std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto& [id, thread] : threads)
            if (thread.joinable())
                thread.join();
    }

private:
    static void runCheck(const QString& taxpayerId)
    {
        // Built on the worker for this one check. The dialog keeps a reference to it, so it has to
        // live until the dialog is closed.
        const TContactBusiness business(taxpayerId);
        // The local stamp is read first, so nothing is sent when the month is already done or no
        // sub-application serves the record.
        if (!business.IsDue())
            return;
        TCompanyContact contact;
        QString message;
        if (!business.Download(contact, message)) {
            KVRuntime::WriteDebugLog(QStringLiteral("[PopContactToRevenue]") + message);
            return;
        }
        if (!qApp)
            return;
        // Widgets must live on the main thread. The blocking connection also keeps this stack
        // frame alive while the lambda uses its variables by reference. Called from the main
        // thread itself, it would deadlock.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                Tfrm_UpdateContactnew dialog(business, contact);
                dialog.ShowModal();
            },
            Qt::BlockingQueuedConnection);
    }

    std::mutex m_mutex;
    std::set<QString> m_running;
    std::map<QString, std::thread> m_threads;
};

ContactChecks& checks()
{
    // Created at the first call; its destructor joins whatever is left when the library's static
    // objects are destroyed.
    static ContactChecks instance;
    return instance;
}

} // namespace

// ---- The record and its XML ----

const std::array<const char*, TCompanyContact::FieldCount>& TCompanyContact::Names()
{
    // The position of a name is also the index of its value, and the order in which Record writes
    // the elements. The list and FieldCount have to change together.
    static const std::array<const char*, FieldCount> names = {
        "NSRSBH",    "NSRMC", "FRXM",    "FRGDDH",  "FRYDDH", "CWFZRXM", "CWFZRGDDH",
        "CWFZRYDDH", "BSRXM", "BSRGDDH", "BSRYDDH", "ZCDZ",   "SCJYDZ"};
    return names;
}

QString TCompanyContact::value(const char* name) const
{
    // Compares the characters, not the pointers, so any string with the same text works. An
    // unknown name gives an empty text here and is ignored by set.
    for (int i = 0; i < FieldCount; ++i)
        if (qstrcmp(Names()[i], name) == 0)
            return values[i];
    return QString();
}

void TCompanyContact::set(const char* name, const QString& text)
{
    for (int i = 0; i < FieldCount; ++i)
        if (qstrcmp(Names()[i], name) == 0)
            values[i] = text;
}

QByteArray ContactXml::Request(const QString& taxpayerId)
{
    // Only the taxpayer number varies; the other elements are sent with these fixed contents.
    return joinLines({kDeclaration, QStringLiteral("<REQUEST>"),
                      elementLine(QStringLiteral("NSRSBH"), taxpayerId),
                      elementLine(QStringLiteral("SSSQ"), QStringLiteral("000000")),
                      QStringLiteral("<SCRQ_Q></SCRQ_Q>"), QStringLiteral("<SCRQ_Z></SCRQ_Z>"),
                      QStringLiteral("<QQWJ></QQWJ>"), QStringLiteral("<YHQBZ></YHQBZ>"),
                      QStringLiteral("</REQUEST>")});
}

QByteArray ContactXml::Record(const TCompanyContact& contact)
{
    QStringList lines{kDeclaration, QStringLiteral("<JBXX>"), QStringLiteral("<KZ>")};
    // Every field gets its element, also an empty one, so the record always has the same shape.
    for (int i = 0; i < TCompanyContact::FieldCount; ++i)
        lines << elementLine(QLatin1String(TCompanyContact::Names()[i]), contact.values[i]);
    lines << QStringLiteral("</KZ>") << QStringLiteral("</JBXX>");
    return joinLines(lines);
}

bool ContactXml::ParseAnswer(const QByteArray& bytes, TCompanyContact& contact)
{
    QDomDocument document;
    QString error;
    // Both early returns come before the first assignment, so a rejected answer leaves the
    // caller's record as it was.
    if (!ParseXmlBytes(bytes, document, error))
        return false;
    const QDomElement kz = document.documentElement().firstChildElement(QStringLiteral("KZ"));
    if (kz.isNull())
        return false;
    // A missing element reads as an empty text and is no failure. Values are trimmed here, and the
    // dialog later compares the operator's input with these trimmed texts.
    for (int i = 0; i < TCompanyContact::FieldCount; ++i)
        contact.values[i] =
            kz.firstChildElement(QLatin1String(TCompanyContact::Names()[i])).text().trimmed();
    return true;
}

bool IsContactDue(const QString& lastUploadTime, const QDate& today)
{
    bool ok = false;
    const int last = lastUploadTime.trimmed().toInt(&ok);
    // Dividing by 100 drops the day: 20240531 becomes 202405, which is below 202406, so the record
    // is due on any day of June. 20240601 gives 202406 and is not due again that month. The year
    // comes first, so December to January also works: 202312 is below 202401.
    return (ok ? last : 0) / 100 < DateToYmdInt(today) / 100;
}

// ---- The business ----

TContactBusiness::TContactBusiness(const QString& taxpayerId)
    : m_taxpayerId(taxpayerId), m_subAppCode(FindContactSubApp()),
      m_taskTaxpayerId(taskTaxpayerIdOf())
{
}

static QString componentConfigOf(const QString& subAppCode)
{
    // The search for a sub-application and the transfers both use this path, so the file whose
    // existence was tested is the one handed to the task component.
    return KVPaths::resolveCaseInsensitive(SubApps::GetSubAppPath(subAppCode) +
                                           QStringLiteral("appcoms/Task/ComponentCfg.xml"));
}

QString TContactBusiness::FindContactSubApp()
{
    // A sub-application needs both the parameter set to "1" and the component file; a missing
    // parameter counts as "0". With several candidates the order of the enabled list decides.
    for (const QString& code : SubApps::GetEnabledSubAppCodeList())
        if (SubApps::GetSubAppIndividuationParam(code, QStringLiteral("NeedContactPop"),
                                                 QStringLiteral("0")) == u"1" &&
            QFile::exists(componentConfigOf(code)))
            return code;
    return QString();
}

QString TContactBusiness::StampSection(const QString& taxpayerId)
{
    // The taxpayer number in the section name keeps the stamps of several taxpayers apart in one
    // configuration file.
    return QStringLiteral("Contact_") + taxpayerId;
}

bool TContactBusiness::IsDue() const
{
    // Without a serving sub-application nothing is ever due, so the transfers are not reached with
    // an empty code. A missing stamp reads as "0", which lies before every month, so the first
    // check is due.
    return !m_subAppCode.isEmpty() &&
           IsContactDue(
               KVRuntime::ReadIniValueStr(GetSubAppUserConfigFile(), StampSection(m_taxpayerId),
                                          QStringLiteral("LastUploadTime"), QStringLiteral("0")),
               today());
}

QString TContactBusiness::componentConfig() const
{
    return componentConfigOf(m_subAppCode);
}

QString TContactBusiness::packageHeader() const
{
    // An unknown sub-application gives a header with empty code and version.
    const TSubAppInfo* info = SubApps::GetpSubAppInfo(m_subAppCode);
    return TBaseTaskDll::AddPackageHeader(info ? info->code : QString(),
                                          info ? info->version : QString(), QString(), QString());
}

bool TContactBusiness::Download(TCompanyContact& contact, QString& message) const
{
    const QString request = tempFolder() + QStringLiteral("taxML_JBKZXX_%1.xml").arg(m_taxpayerId);
    // Names the temp file still to be deleted at the end: the request at first, then the answer
    // once there is one.
    QString last = request;
    bool ok = false;
    if (!writeBytes(request, ContactXml::Request(m_taxpayerId))) {
        message = QStringLiteral("写入请求文件失败");
    } else {
        // Goes in as the package header and is read again after the call, where a failed transfer
        // leaves its message under ResultMsgStr.
        QString params = packageHeader();
        QString answer;
        const int result = m_task.Transmit(
            componentConfig(), QStringLiteral("DownloadCompanyInfo"), m_taskTaxpayerId,
            TBaseTaskDll::BuildFilePackageXml(request, QString(), QString()), answer, params);
        QStringList files;
        if (result != 0) {
            message = ReadParamValue(params, QStringLiteral("ResultMsgStr"));
        } else if (!TBaseTaskDll::ParsePackageFiles(answer, files)) {
            message = QStringLiteral("解析反馈文件出现异常");
        } else if (files.isEmpty()) {
            message = QStringLiteral("没有找到反馈文件");
        } else {
            // The request is deleted here because `last` now passes to the answer file. Only the
            // first file of the package is read and removed.
            QFile::remove(request);
            last = files.first();
            QFile file(last);
            if (file.open(QIODevice::ReadOnly) && ContactXml::ParseAnswer(file.readAll(), contact))
                ok = true;
            else
                message = QStringLiteral("反馈文件不符合格式");
        }
    }
    // Reached on success and on failure alike. The QFile that read the answer has gone out of
    // scope by now, so the file is closed, which Windows usually requires before deleting.
    if (QFile::exists(last))
        QFile::remove(last);
    return ok;
}

bool TContactBusiness::Upload(const TCompanyContact& contact, QString& message) const
{
    const QString record = tempFolder() + QStringLiteral("taxML_SCJBKZXX_%1.xml").arg(m_taxpayerId);
    bool ok = false;
    if (writeBytes(record, ContactXml::Record(contact))) {
        QString params = packageHeader();
        QString answer;
        // A result of 0 alone decides success; the answer text is not examined.
        ok = m_task.Transmit(componentConfig(), QStringLiteral("UploadCompanyInfo"),
                             m_taskTaxpayerId,
                             TBaseTaskDll::BuildFilePackageXml(record, QString(), QString()),
                             answer, params) == 0;
        if (!ok)
            message = ReadParamValue(params, QStringLiteral("ResultMsgStr"));
    }
    // Deleted after a failed transfer too; the next attempt writes the record anew.
    QFile::remove(record);
    return ok;
}

bool TContactBusiness::StampConfirmation() const
{
    const QString file = GetSubAppUserConfigFile();
    const QString section = StampSection(m_taxpayerId);
    // IsContactDue reads this value as a number, so it must stay eight digits without separators.
    // The second key is written only if the first succeeded, and the due test does not need it.
    return KVRuntime::WriteIniValueString(file, section, QStringLiteral("LastUploadTime"),
                                          today().toString(QStringLiteral("yyyyMMdd"))) &&
           KVRuntime::WriteIniValueString(file, section, QStringLiteral("UploadSupAppCode"),
                                          m_subAppCode);
}

// ---- The dialog ----

Tfrm_UpdateContactnew::Tfrm_UpdateContactnew(const TContactBusiness& business,
                                             const TCompanyContact& downloaded, QWidget* owner)
    : Tfrm_CustomDlgNew(owner), m_business(business), m_downloaded(downloaded), m_edited(downloaded)
{
    // The edited copy starts equal to the downloaded one and is refilled from the line edits only
    // once all of them have passed the checks.
    setObjectName(QStringLiteral("frm_UpdateContactnew"));
    SetTitle(QStringLiteral("联系方式更新[%1]").arg(downloaded.value("NSRMC")));
    auto* layout = new QVBoxLayout(pnl_client);
    auto* heading = new QLabel(
        QStringLiteral("按照税务机关的要求，请对以下信息进行核对，若已更新，请填写最新的基本信息"),
        pnl_client);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto group = [&](const char* caption) {
        auto* box = new QGroupBox(QString::fromUtf8(caption), pnl_client);
        layout->addWidget(box);
        return new QFormLayout(box);
    };
    auto edit = [&](QFormLayout* form, const char* caption, int maxLength, bool digitsOnly) {
        auto* line = new QLineEdit(form->parentWidget());
        // The length limit also applies to text set by the program, so a longer downloaded value
        // is cut on display and then counts as changed. The validator restricts typing only; a
        // downloaded number is judged when the button is pressed.
        line->setMaxLength(maxLength);
        if (digitsOnly)
            line->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]*")), line));
        form->addRow(QString::fromUtf8(caption), line);
        return line;
    };
    QFormLayout* company = group("企业基本信息");
    edt_nrsbhh = edit(company, "纳税人识别号：", 20, false);
    edt_nsrmc = edit(company, "纳税人名称：", 80, false);
    // The operator cannot edit the number and the name, but both take part in the checks and the
    // comparison like the other fields.
    edt_nrsbhh->setEnabled(false);
    edt_nsrmc->setEnabled(false);
    edt_zcdz = edit(company, "注册地址：", 80, false);
    edt_scjydz = edit(company, "生产经营地址：", 80, false);
    QFormLayout* legal = group("法人联系信息");
    edt_frxm = edit(legal, "姓名：", 40, false);
    edt_frgddh = edit(legal, "固定电话：", 13, false);
    edt_fryddh = edit(legal, "移动电话：", 11, true);
    QFormLayout* finance = group("财务负责人联系信息");
    edt_cwxm = edit(finance, "姓名：", 40, false);
    edt_cwgddh = edit(finance, "固定电话：", 13, false);
    edt_cwyddh = edit(finance, "移动电话：", 11, true);
    QFormLayout* officer = group("办税人员联系信息");
    edt_bsrxm = edit(officer, "姓名：", 40, false);
    edt_bsrgddh = edit(officer, "固定电话：", 13, false);
    edt_bsryddh = edit(officer, "移动电话：", 11, true);

    // Rows follow the layout from top to bottom, so the first complaint concerns the topmost wrong
    // field. The names must be those of TCompanyContact::Names: a misspelt one would show an empty
    // field and lose its input.
    m_fields = {
        {edt_nrsbhh, "NSRSBH", "纳税人识别号不能为空！", nullptr},
        {edt_nsrmc, "NSRMC", "纳税人名称不能为空！", nullptr},
        {edt_zcdz, "ZCDZ", "企业注册地址不能为空！", nullptr},
        {edt_scjydz, "SCJYDZ", "企业生产经营地址不能为空！", nullptr},
        {edt_frxm, "FRXM", "法人姓名不能为空！", nullptr},
        {edt_frgddh, "FRGDDH", "法人固定电话不能为空！", nullptr},
        {edt_fryddh, "FRYDDH", "法人移动电话不能为空！", "法人移动电话不符合移动电话规则！"},
        {edt_cwxm, "CWFZRXM", "财务经理姓名不能为空！", nullptr},
        {edt_cwgddh, "CWFZRGDDH", "财务经理固定电话不能为空！", nullptr},
        {edt_cwyddh, "CWFZRYDDH", "财务经理移动电话不能为空！",
         "财务经理移动电话不符合移动电话规则！"},
        {edt_bsrxm, "BSRXM", "办税人员姓名不能为空！", nullptr},
        {edt_bsrgddh, "BSRGDDH", "办税人员固定电话不能为空！", nullptr},
        {edt_bsryddh, "BSRYDDH", "办税人员移动电话不能为空！",
         "办税人员移动电话不符合移动电话规则！"},
    };
    for (const FieldEdit& field : m_fields)
        field.edit->setText(downloaded.value(field.field));

    sBtnClose = new TModalSpeedButton(QStringLiteral("确定"), pnl_bottom, FromTColor(0xC07000));
    sBtnClose->setFixedSize(80, 28);
    auto* bottom = new QHBoxLayout(pnl_bottom);
    bottom->addStretch();
    bottom->addWidget(sBtnClose);
    connect(sBtnClose, &QPushButton::clicked, this, &Tfrm_UpdateContactnew::sBtnCloseClick);
    SetClientSize(460, 560);
}

void Tfrm_UpdateContactnew::sBtnCloseClick()
{
    // Stops at the first field that fails, puts the cursor there and leaves the dialog open.
    // Nothing has been copied to the edited record by then.
    for (const FieldEdit& field : m_fields) {
        const QString text = field.edit->text();
        const char* failure = nullptr;
        // A text of blanks alone counts as empty. The mobile rule is applied only to rows that
        // carry a message for it.
        if (text.trimmed().isEmpty())
            failure = field.emptyMessage;
        else if (field.mobileMessage && !CheckMobileNo(text))
            failure = field.mobileMessage;
        if (failure) {
            KVRuntime::InfoMsgBox(QString::fromUtf8(failure));
            field.edit->setFocus();
            return;
        }
    }
    // Stored as typed, without trimming, so even an added blank makes the record differ from the
    // downloaded one.
    for (const FieldEdit& field : m_fields)
        m_edited.set(field.field, field.edit->text());
    if (m_edited == m_downloaded) {
        // Declining returns to the open dialog with nothing stamped, so the operator can still
        // make changes.
        if (!KVRuntime::ConfirmMsgBoxA(
                QStringLiteral("您的联系人信息没做任何修改，您确定不做任何修改么？")))
            return;
        // A failed write is only logged and the dialog still closes; this month's confirmation may
        // then be asked for again.
        if (!m_business.StampConfirmation())
            KVRuntime::WriteDebugLog(QStringLiteral("[联系方式更新]确认标记写入失败"));
    } else {
        UploadContact();
    }
    // Closes after a failed upload as well. No stamp was written in that case, so the next check
    // downloads the record and asks again.
    accept();
}

void Tfrm_UpdateContactnew::UploadContact()
{
    TMyProgress progress(QStringLiteral("上传企业联系人"), true, true, false, false,
                         TMyProgress::StepGauge);
    // The step receives the business by reference and the record as a copy of its own. The
    // business belongs to the dialog's creator and must outlive the dialog.
    const TContactBusiness& business = m_business;
    const TCompanyContact record = m_edited;
    TProgressItem item;
    item.caption = QStringLiteral("上传企业联系人数据");
    item.step = [&business, record](TMyProgress& p, void*, TDispResultList& results,
                                    qint16& itemProgress, QString& text) {
        itemProgress = 10;
        p.SetItemProgress(itemProgress, text);
        QString message;
        const bool ok = business.Upload(record, message);
        if (ok) {
            results.Add(QStringLiteral("上传企业联系人信息成功。"));
            // Stamped only after the transfer succeeded. If the stamp fails, the upload still
            // counts as successful, because the record has already been taken.
            if (!business.StampConfirmation())
                KVRuntime::WriteDebugLog(QStringLiteral("[联系方式更新]确认标记写入失败"));
        } else {
            results.AddColored(QStringLiteral("上传企业联系人信息失败。"), FromTColor(255));
        }
        itemProgress = 100;
        return ok;
    };
    progress.steps.Add(item);
    (void)progress.Execute();
}

void StartContactCheck(const QString& taxpayerId)
{
    // The id names the check's temp files and its stamp's section.
    if (!TaxpayerId::IsValid(taxpayerId)) {
        KVRuntime::WriteDebugLog(QStringLiteral("[PopContactToRevenue]纳税人识别号无效，未检查"));
        return;
    }
    checks().start(taxpayerId);
}

void WaitForContactChecks()
{
    // Called on the main thread, this keeps handling events, so a check's dialog can still open
    // and be answered while waiting.
    checks().waitAll();
}
