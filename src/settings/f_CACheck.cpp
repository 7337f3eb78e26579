/*
 * Decides whether a taxpayer has to work with a CA key, checks that key at login and signs data
 * with it. CACheck::Common hands out one check object, whose per-taxpayer records carry the
 * bureau's answer, the user's choice and the PIN from login to signing. CAValidateLogin asks for
 * the status, shows the notice, asks for the PIN and has CheckDZ_ZJCa test the key; CASignData
 * then reuses the stored PIN and asks for one only when none is held. Questions to the user go
 * through ICAPrompts, the key itself through TCAKeyDevice.
 */
#include "settings/f_CACheck.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "foundation/f_BaseTaskDll.h"
#include "login/f_CAKeyDevice.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CADialogs.h"
#include "settings/f_CertExchange.h"
#include "settings/f_J3Task.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <vector>

namespace {

const QString caCheckResultKey = QStringLiteral("ResultMsgStr");
const QString Cancelled = QStringLiteral("用户操作已取消。");
const QString NoDriver = QStringLiteral("驱动识别错误，请先安装证书驱动。");
const QString ObjectEntry = QStringLiteral("_CACommonCheck");

// Objects handed out stay valid for the life of the process, also after being detached.
std::vector<std::unique_ptr<TCACheck_XJ>>& checks()
{
    // Holding pointers lets the vector grow without moving the check objects. Entries are not
    // removed, so a pointer obtained before FreeCommon still works afterwards, with its own old
    // records.
    static std::vector<std::unique_ptr<TCACheck_XJ>> list;
    return list;
}

void debugLog(const QString& text)
{
    KVRuntime::WriteDebugLog(text);
}

QString pinPrompt(const QString& nsrsbh)
{
    return QStringLiteral("CA将对您的操作提供安全保护。请输入税号[%1]对应的CA证书密码").arg(nsrsbh);
}

class DialogPrompts : public ICAPrompts
{
public:
    bool AskPin(const QString& caption, const QString& prompt, QString& pin) override
    {
        // The arguments after pin mean masked, single line and at least four characters before the
        // button can be pressed.
        return ShowInputDialog(caption, prompt, pin, true, false, 4);
    }
    // The leading :: is needed: without it the name would resolve to this method, which would call
    // itself without end.
    int ShowCANotice() override { return ::ShowCANotice(); }
    bool ShowDriverHelp() override { return ShowCADriverHelpFrm(); }
    bool AskNewPin(QString& newPin) override
    {
        const QString caption = QStringLiteral("修改CA证书密码");
        const QString factoryPin = KVRuntime::GetSysConfigParam(
            QStringLiteral("SysCofig"), QLatin1String(TCACheck_XJ::FactoryPinKey),
            QLatin1String(TCACheck_XJ::DefaultFactoryPin));
        // Repeats until the new PIN is accepted or one of the two dialogs is cancelled. The
        // factory PIN is tested first, so typing it twice alike is still turned down. On false,
        // newPin may hold a rejected or half-finished entry and must not be used.
        for (;;) {
            newPin.clear();
            if (!ShowInputDialog(caption,
                                 QStringLiteral("CA证书密码仍是出厂密码，请设置新的密码："), newPin,
                                 true, false, 4))
                return false;
            QString again;
            if (!ShowInputDialog(caption, QStringLiteral("请再次输入新的密码："), again, true,
                                 false, 4))
                return false;
            if (newPin == factoryPin)
                KVMessageBox::information(QStringLiteral("新的密码不能是出厂密码。"));
            else if (again != newPin)
                KVMessageBox::information(QStringLiteral("两次输入的密码不一致，请重新输入。"));
            else
                return true;
        }
    }
    bool UseCAWhenStatusUnknown(const QString& nsrsbh, const QString& reason) override
    {
        // Only an explicit Yes means going on with CA; any other result of the box counts as No.
        return KVMessageBox::show({QStringLiteral("无法从税务机关查询纳税人[%1]是否需要使用CA：%2\n"
                                                  "是否使用CA证书继续？选择“否”将不使用CA。")
                                       .arg(nsrsbh, reason),
                                   QStringLiteral("CA校验提示"), KVMessageBox::Icon::Question,
                                   KVMessageBox::Buttons::YesNo}) == KVMessageBox::Yes;
    }
};

// The bureau's reply file: the root's TYBZ.
std::optional<QString> readStatusFlag(const QString& reply)
{
    QStringList files;
    if (!TBaseTaskDll::ParsePackageFiles(reply, files) || files.isEmpty())
        return std::nullopt;
    QString text, error;
    if (!ReadXmlFileText(files.first(), text, error)) {
        KVRuntime::WriteLog(error);
        return std::nullopt;
    }
    QXmlStreamReader reader(text);
    if (!reader.readNextStartElement())
        return std::nullopt;
    // Looks at the direct children of the root only, skipping each other child with its whole
    // content, so a TYBZ nested deeper is not found. An empty TYBZ gives an empty string, which is
    // an answer, whereas a missing one gives nothing and makes the status unknown.
    while (reader.readNextStartElement()) {
        if (reader.name() == u"TYBZ")
            return reader.readElementText().trimmed();
        reader.skipCurrentElement();
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<ICAPrompts> NewDialogPrompts()
{
    return std::make_unique<DialogPrompts>();
}

bool SameTaxpayerNumber(const QString& certificateNumber, const QString& loginNumber)
{
    // An empty certificate number matches nothing, not even an empty login number. For example "
    // 91ab " matches "91AB", while "91AB" does not match "91AB0".
    const QString certificate = certificateNumber.trimmed();
    return !certificate.isEmpty() &&
           certificate.compare(loginNumber.trimmed(), Qt::CaseInsensitive) == 0;
}

TCACheck_XJ::TCACheck_XJ(std::unique_ptr<ICAPrompts> prompts) : m_prompts(std::move(prompts))
{
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    // Read once, when the object is made; a changed setting takes effect only with a new object,
    // as after FreeCommon. Without main-frame information, or with any value but "1", CA is off
    // and both login and signing return 0 without touching a key.
    m_caEnabled =
        frame && SubApps::GetSubAppSysConfigParam(frame->code, QStringLiteral("CAValidate"),
                                                  QStringLiteral("Enabled")) == u"1";
}

TCACheck_XJ::~TCACheck_XJ() = default;

// Looks up without creating: null means that no record was made for this number yet. The
// comparison is exact, including case and blanks, so callers have to pass the same spelling each
// time.
const TNsrCACheckInfo* TCACheck_XJ::Info(const QString& nsrsbh) const
{
    for (const TNsrCACheckInfo& info : m_nsrList)
        if (info.Nsrsbh == nsrsbh)
            return &info;
    return nullptr;
}

TNsrCACheckInfo& TCACheck_XJ::InfoFor(const QString& nsrsbh)
{
    for (TNsrCACheckInfo& info : m_nsrList)
        if (info.Nsrsbh == nsrsbh)
            return info;
    // A new record starts with NeedCA true and StatusQueried false, so its defaults are replaced
    // by CheckTaxpayerCAStatus before they are used.
    TNsrCACheckInfo& info = m_nsrList.emplace_back();
    info.Nsrsbh = nsrsbh;
    return info;
}

QString TCACheck_XJ::ModulePath() const
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QLatin1String(ModuleKey),
                                        QLatin1String(DefaultModule));
}

std::optional<bool> TCACheck_XJ::QueryStatus(const QString& nsrsbh, QString& reason)
{
    const CertExchange::TPrivateWorkFolder folder;
    const QString request = folder.File(QStringLiteral("TY19EQUEST.xml"));
    QString body;
    {
        // The writer lives in its own block so that it is finished with body before the text is
        // put into the file.
        QXmlStreamWriter writer(&body);
        writer.writeStartElement(QStringLiteral("REQUEST"));
        writer.writeTextElement(QStringLiteral("DJXH"), nsrsbh);
        writer.writeEndElement();
    }
    QFile output(request);
    // The flush pushes Qt's buffer out, so a write that fails late is noticed here, before the
    // file is packed for sending.
    if (!folder.IsValid() || !output.open(QIODevice::WriteOnly) ||
        output.write(
            (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + body).toUtf8()) < 0 ||
        !output.flush()) {
        reason = QStringLiteral("写入请求文件失败");
        return std::nullopt;
    }
    output.close();

    const TSubAppInfo* module = SubApps::GetMainFrameInfo();
    TJ3Task task;
    task.FCustomerPassword.clear();
    task.FApplicationAuthenticateType = QStringLiteral("1");
    task.FClientNo = module ? module->code : QString();
    task.FClientVersion = module ? module->version : QString();
    task.FNsrsbh = nsrsbh;
    task.FDjxh = nsrsbh;
    task.FApplicationId = QStringLiteral("QuenzorClient");
    QString reply, params;
    int result = task.DataTransmit(
        KVRuntime::GetAppPath() + QStringLiteral("AppComs/Task/ComponentCfg.xml"),
        QStringLiteral("XJCACHECK"), nsrsbh,
        TBaseTaskDll::BuildFilePackageXml(request, QString(), QString()), 0, 0, reply, params);
    // Result 1000 is treated as success, like 0. Any other value leaves the status unknown, with
    // the reason taken from the answer or, if that has none, built from the number: 5 gives
    // "税务机关无应答(5)".
    if (result == 1000)
        result = 0;
    if (result != 0) {
        reason = ReadParamValue(params, caCheckResultKey);
        if (reason.isEmpty())
            reason = QStringLiteral("税务机关无应答(%1)").arg(result);
        return std::nullopt;
    }
    const std::optional<QString> flag = readStatusFlag(reply);
    if (!flag) {
        reason = QStringLiteral("反馈文件不符合格式");
        return std::nullopt;
    }
    // The flag reads the opposite way to what one may expect: exactly "N" means that CA is
    // required, and any other text, such as "Y" or an empty one, means that it is not.
    return *flag == u"N";
}

bool TCACheck_XJ::CheckTaxpayerCAStatus(const QString& nsrsbh)
{
    if (!m_caEnabled)
        return false;
    // The pointer stays valid while further taxpayers are added, because the records live in a
    // std::list.
    m_curInfo = &InfoFor(nsrsbh);
    if (!m_curInfo->StatusQueried) {
        QString reason;
        const std::optional<bool> status = QueryStatus(nsrsbh, reason);
        if (status) {
            // Both fields start with the bureau's answer, but only NeedCA is later overwritten by
            // the choice made in the notice; StatusNeedCA keeps the answer itself.
            m_curInfo->StatusNeedCA = m_curInfo->NeedCA = *status;
            m_curInfo->StatusQueried = true;
        } else {
            // Unknown is not "not required": the user decides, and is asked again next time.
            const bool useCA = m_prompts->UseCAWhenStatusUnknown(nsrsbh, reason);
            KVRuntime::WriteLog(
                QStringLiteral("纳税人[%1]CA状态查询失败(%2)，用户选择%3")
                    .arg(nsrsbh, reason,
                         useCA ? QStringLiteral("使用CA") : QStringLiteral("不使用CA")));
            m_curInfo->StatusNeedCA = m_curInfo->NeedCA = useCA;
        }
    }
    // A forced notice goes by the status, not by the earlier choice. If the bureau requires CA and
    // the user once chose the ordinary way, NeedCA is false and a normal login passes without a
    // key, while a forced one gets true here and shows the notice again.
    return m_noticeForce ? m_curInfo->StatusNeedCA : m_curInfo->NeedCA;
}

int TCACheck_XJ::CAValidateLogin(const QString& nsrsbh, QString& params)
{
    debugLog(QStringLiteral("begin  CAValidateLogin Nsrsbh:[%1],aFuncParams:[%2]")
                 .arg(nsrsbh, KVRuntime::RedactParams(params)));
    // Stays -1 on the paths that return without setting it, which are the cancelled ones.
    int result = -1;
    m_noticeForce = ReadParamValue(params, QStringLiteral("NeedCANoticeForce")) == u"1";
    // The steps sit in a lambda so that each early return still reaches the code below it, which
    // resets m_noticeForce and writes the closing log line. A flag left set would make later calls
    // of CheckTaxpayerCAStatus, including those from CASignData, ignore the user's choice.
    [&] {
        if (!m_caEnabled || !CheckTaxpayerCAStatus(nsrsbh)) {
            result = 0;
            return;
        }
        TNsrCACheckInfo& info = InfoFor(nsrsbh);
        // The notice is shown once per taxpayer, until one of its two buttons is chosen; closing
        // it cancels the login and lets it appear again next time.
        if (!info.NoticeAnswered || m_noticeForce) {
            switch (m_prompts->ShowCANotice()) {
            case ICAPrompts::CADeclaration:
                info.NeedCA = true;
                info.NoticeAnswered = true;
                break;
            case ICAPrompts::OrdinaryDeclaration:
                info.NeedCA = false;
                info.NoticeAnswered = true;
                result = 0;
                return;
            default:
                info.NoticeAnswered = false;
                params = WriteParamValue(params, caCheckResultKey, Cancelled);
                return;
            }
        }
        if (!info.NeedCA)
            return;
        QString pin;
        if (!m_prompts->AskPin(QStringLiteral("CA登录验证"), pinPrompt(nsrsbh), pin)) {
            params = WriteParamValue(params, caCheckResultKey, Cancelled);
            return;
        }
        // From here on a failure is a refusal (1) with the reason in params, no longer a
        // cancellation.
        result = 1;
        QString message;
        const int check = CheckDZ_ZJCa(nsrsbh, pin, message);
        if (check == 0) {
            result = 0;
            // Only a PIN that passed the whole check is kept, since CASignData uses it without
            // asking again.
            info.PinCode = pin;
            return;
        }
        info.PinCode.clear();
        params = WriteParamValue(params, caCheckResultKey, message);
        // With a forced notice, a missing driver or key is explained by the help dialog instead.
        // The message is emptied and the result turned into -1, so the caller has no refusal text
        // to show a second time.
        if (check == -2 && m_noticeForce) {
            result = -1;
            params = WriteParamValue(params, caCheckResultKey, QString());
            m_prompts->ShowDriverHelp();
        }
    }();
    m_noticeForce = false;
    debugLog(QStringLiteral("End  CAValidateLogin Nsrsbh:[%1],aFuncParams:[%2]")
                 .arg(nsrsbh, KVRuntime::RedactParams(params)));
    return result;
}

int TCACheck_XJ::CheckDZ_ZJCa(const QString& nsrsbh, const QString& pin, QString& message)
{
    debugLog(QStringLiteral("begin  CheckDZ_ZJCa Nsrsbh:[%1]").arg(nsrsbh));
    const int result = [&] {
        TCAKeyDevice device(ModulePath());
        if (!device.KeyPresent()) {
            message = NoDriver;
            debugLog(QStringLiteral("OpenDevice error:%1").arg(device.ErrMsg()));
            return -2;
        }
        if (!device.VerifyPin(pin)) {
            message = device.ErrMsg();
            debugLog(QStringLiteral("OpenDevice error:%1").arg(message));
            return -1;
        }
        // The certificate is read only after the PIN was accepted, and its number is compared
        // before the factory PIN is looked at, so a key belonging to another taxpayer is never
        // offered a PIN change.
        const QString certificateNumber = device.CertificateField(TCAKeyDevice::TaxpayerId);
        if (certificateNumber.isEmpty()) {
            message = device.ErrMsg();
            debugLog(QStringLiteral("GetCertInfo error:%1").arg(message));
            return -1;
        }
        if (!SameTaxpayerNumber(certificateNumber, nsrsbh)) {
            message = QStringLiteral("当前USBKEY纳税人识别号[") + certificateNumber +
                      QStringLiteral("]与当前登录的纳税人识别号不符，请检查。");
            return -1;
        }
        const QString factoryPin =
            KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QLatin1String(FactoryPinKey),
                                         QLatin1String(DefaultFactoryPin));
        // With factory PIN "47205913", the first login using it goes on to ChangeFactoryPin;
        // another PIN, or a second login with the same one after the offer was made, passes here.
        if (m_pinChanged || pin != factoryPin)
            return 0;
        return ChangeFactoryPin(device, pin, message);
    }();
    debugLog(QStringLiteral("End  CheckDZ_ZJCa  Msg:[%1]").arg(message));
    return result;
}

int TCACheck_XJ::ChangeFactoryPin(TCAKeyDevice& device, const QString& pin, QString& message)
{
    // Set before the user is asked, so the offer is made once per check object, whether it is
    // accepted, declined or fails.
    m_pinChanged = true;
    QString newPin;
    if (!m_prompts->AskNewPin(newPin))
        return 0;
    if (!device.ChangePin(pin, newPin)) {
        message = QStringLiteral("修改密码失败！") + device.ErrMsg();
        debugLog(QStringLiteral("ChangePinEx error:%1").arg(device.ErrMsg()));
        return -1;
    }
    message = QStringLiteral("修改密码成功！");
    // A successful change also returns -1: the caller then drops the old PIN, which no longer
    // opens the key, and reports a refusal carrying this message.
    return -1;
}

int TCACheck_XJ::CASignData(const QString& nsrsbh, QString& data, QString& signature,
                            QString& certificate, QString& params)
{
    debugLog(QStringLiteral("begin CASignData nsrsbh:[%1] ").arg(nsrsbh));
    // Written first, so that a result of 0 can be told apart: "0" means that nothing had to be
    // signed, "1" that the outputs are filled.
    params = WriteParamValue(params, QStringLiteral("isSignData"), QStringLiteral("0"));
    int result = -1;
    [&] {
        if (!m_caEnabled || !CheckTaxpayerCAStatus(nsrsbh)) {
            result = 0;
            return;
        }
        TNsrCACheckInfo& info = InfoFor(nsrsbh);
        QString pin = info.PinCode;
        if (pin.isEmpty() && !m_prompts->AskPin(QStringLiteral("CA签名"), pinPrompt(nsrsbh), pin)) {
            params = WriteParamValue(params, caCheckResultKey, Cancelled);
            return;
        }
        TCAKeyDevice device(ModulePath());
        if (!device.KeyPresent()) {
            // Dropping the stored PIN makes the next signature ask for it again.
            info.PinCode.clear();
            params = WriteParamValue(params, caCheckResultKey, NoDriver);
            return;
        }
        const QByteArray der = device.CertificateDer();
        // The key is given the Base64 form of the UTF-8 text, not the text itself, and data is
        // replaced by that same form on success: "abc" becomes "YWJj". Whoever uses the signature
        // has to pair it with the returned data.
        const QString encoded = QString::fromLatin1(data.toUtf8().toBase64());
        const QString signed_ = der.isEmpty() ? QString() : device.SignChallenge(pin, encoded);
        if (signed_.isEmpty()) {
            info.PinCode.clear();
            params = WriteParamValue(params, caCheckResultKey,
                                     QStringLiteral("证书签名失败。") + device.ErrMsg());
            return;
        }
        // The outputs are assigned only once the signature exists, so a failed or cancelled call
        // leaves data, signature and certificate as they were.
        data = encoded;
        certificate = QString::fromLatin1(der.toBase64());
        signature = signed_;
        // A PIN typed for this signature is kept too, so the next one does not ask.
        info.PinCode = pin;
        params = WriteParamValue(params, QStringLiteral("isSignData"), QStringLiteral("1"));
        result = 0;
    }();
    debugLog(QStringLiteral("End CASignData nsrsbh:[%1] ").arg(nsrsbh));
    return result;
}

namespace CACheck {

ICACommonCheck* Common()
{
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    // The entry is an untyped pointer, so it must be stored and read back as the same type,
    // ICACommonCheck*; storing a TCACheck_XJ* here would make the cast rely on the class layout.
    if (void* held = frame->getObjectParameter(ObjectEntry))
        return static_cast<ICACommonCheck*>(held);
    checks().push_back(std::make_unique<TCACheck_XJ>());
    ICACommonCheck* check = checks().back().get();
    frame->setObjectParameter(ObjectEntry, check);
    return check;
}

void FreeCommon()
{
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    // Only the entry is cleared; the object stays in checks() for those who still hold it.
    if (frame->getObjectParameter(ObjectEntry))
        frame->setObjectParameter(ObjectEntry, nullptr);
}

int ValidateCACompany(const QString& nsrsbh, QString& params)
{
    return Common()->CAValidateLogin(nsrsbh, params);
}

} // namespace CACheck
