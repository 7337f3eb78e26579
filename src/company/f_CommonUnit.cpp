/*
 * Offers stateless helpers to the login and company code: splitting and encoding text, looking up
 * the portal's record, testing configuration values and checking form input. The portal facts go
 * through frame(), which may return null, and the published VOVI values go through mainFrameData,
 * so both are looked up at each call and not cached. The input checks test form only, and several
 * accept an empty text so that optional fields pass.
 */
#include "company/f_CommonUnit.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppUniqInitStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const TSubAppInfo* frame()
{
    return SubApps::GetMainFrameInfo();
}

QString mainFrameData(const QString& key)
{
    return KVRuntime::GetMainFrameDataVO()->getStringParameter(key);
}

} // namespace

QString GetDelimitedField(const QString& text, int index, QChar separator)
{
    // The added separator makes field 0 start like any other, just after a separator. For "a;b;c"
    // and index 1 the rest goes from ";a;b;c" to "a;b;c" to "b;c", which yields "b". Index 3 finds
    // no separator any more and gives an empty text, and so does a negative index.
    QString rest = separator + text;
    for (int i = 0; i <= index; ++i) {
        const int at = rest.indexOf(separator);
        if (at < 0)
            return QString();
        rest.remove(0, at + 1);
    }
    const int end = rest.indexOf(separator);
    return end < 0 ? rest : rest.left(end);
}

int CountChar(const QString& text, QChar c)
{
    return static_cast<int>(text.count(c));
}

QString URLEncode(const QString& text)
{
    static const QByteArray kept = QByteArrayLiteral("!$'()*-.@_");
    QString out;
    for (const char c : Gbk::encode(text)) {
        // The unsigned value matters for GBK bytes from 0x80 up, which as a signed char could be
        // negative and spoil the two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || kept.contains(c))
            out += QLatin1Char(c);
        else if (byte == ' ')
            out += u'+';
        else
            out += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString BoolToFlag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString GetMainFrameAppCode()
{
    return frame() ? frame()->shortCode : QString();
}

QString GetFrameAppName()
{
    return frame() ? frame()->name : QString();
}

QString GetFrameVersion()
{
    return frame() ? frame()->version : QString();
}

QString GetFrameProductCode()
{
    return frame() ? frame()->code : QString();
}

bool IsFrameProductCode(const QString& code)
{
    return code.compare(GetFrameProductCode(), Qt::CaseInsensitive) == 0;
}

QString GetProductVersionOrCaption(const QString& productCode, const QString& kind)
{
    // The frame's own code is served from its record and not from the list of sub-applications.
    // This comparison heeds letter case, unlike IsFrameProductCode.
    const TSubAppInfo* info =
        productCode == GetFrameProductCode() ? frame() : SubApps::GetpSubAppInfo(productCode);
    if (!info)
        return QString();
    if (kind == u"0")
        return info->version;
    if (kind == u"1")
        return info->name;
    return QString();
}

QString GetPortalTempDir()
{
    const QString folder = KVRuntime::GetAppPath() + QStringLiteral("KVPortalTemp/");
    // mkpath also succeeds when the folder already exists. The fallback folder is returned without
    // being created here.
    if (QDir().mkpath(folder))
        return folder;
    return KVRuntime::GetAppPath() + QStringLiteral("Temp/");
}

QString GetMainCommunicationFile()
{
    return KVRuntime::GetAppPath() + QStringLiteral("MainCommunication.ncc");
}

bool IsEnterpriseEdition()
{
    return KVRuntime::gsAppVerTypeCode() == u"10";
}

bool IsAccountingFirmEdition()
{
    return KVRuntime::gsAppVerTypeCode() == u"50";
}

bool IsLoadAllCompany()
{
    const QString value =
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("LoadAllCompany"),
                                     QStringLiteral("0"))
            .trimmed();
    // A text that parses as a number is judged as a number, so "2" and "-1" turn the option on and
    // "0" turns it off. Only other texts are compared with "True"; "yes" or an empty value means
    // off.
    bool number = false;
    const long long n = value.toLongLong(&number);
    return number ? n != 0 : value.compare(u"True", Qt::CaseInsensitive) == 0;
}

bool IsSyncQdk()
{
    return mainFrameData(QStringLiteral("VOVI_SyncQdk")) == u"1";
}

bool IsNeedRegNbglSvr()
{
    return mainFrameData(QStringLiteral("VOVI_NeedRegNbglSvr")) == u"1";
}

QString GetVOVIRegMobile()
{
    return mainFrameData(QStringLiteral("VOVI_RegMobile"));
}

QString GetVOVIRegBsyMC()
{
    return mainFrameData(QStringLiteral("VOVI_RegBsyMC"));
}

bool CheckCompanyNameLength(const QString& name)
{
    bool ok = false;
    int limit = KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                             QStringLiteral("qymclength"), QStringLiteral("200"))
                    .trimmed()
                    .toInt(&ok);
    if (!ok)
        limit = 200;
    // The limit is inclusive and counts UTF-16 units, not bytes: with 200, a name of 200 Chinese
    // characters from the basic plane passes.
    return name.size() <= limit;
}

bool CheckPostCode(const QString& text)
{
    // Only the length is checked, so six letters pass too.
    return text.isEmpty() || text.size() == 6;
}

bool CheckEmail(const QString& text)
{
    if (text.isEmpty())
        return true;
    const int at = text.indexOf(u'@');
    if (at <= 0)
        return false;
    const QString domain = text.mid(at + 1);
    const int dot = domain.indexOf(u'.');
    return dot > 0 && dot < domain.size() - 1;
}

bool CheckPhoneChars(const QString& text)
{
    for (const QChar c : text) {
        // Blanks and "+" are refused, and an empty text passes.
        if (!(c >= u'0' && c <= u'9') && c != u'(' && c != u')' && c != u'-')
            return false;
    }
    return true;
}

bool CheckMobileNo(const QString& text)
{
    if (text.size() != 11) {
        KVRuntime::WriteDebugLog(QStringLiteral("经校验当前的手机号码不足11位[") + text + u']');
        return false;
    }
    for (const QChar c : text) {
        // The range test admits ASCII digits only; full-width digits are refused.
        if (c < u'0' || c > u'9') {
            KVRuntime::WriteDebugLog(QStringLiteral("经校验当前的手机号码不正确[") + text + u']');
            return false;
        }
    }
    return true;
}

void GetLoginErrorText(int kind, QString& text)
{
    switch (kind) {
    case 0:
        text = KVRuntime::GetMsg(QStringLiteral("104003"));
        break;
    case 1:
    case 3:
        text = KVRuntime::GetMsg(QStringLiteral("104002"));
        break;
    case 2:
        text = KVRuntime::GetMsg(QStringLiteral("101000"), QStringLiteral("登录过程发生异常"));
        break;
    default:
        // The text is left untouched here, so a caller that may pass another kind has to set it
        // beforehand.
        break;
    }
}

void SaveStrToFile(const QString& fileName, const QString& text)
{
    // The result is not checked, because a folder that could not be created makes the open below
    // fail. Existing content of the file is replaced.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

TAppInitStatusScope::TAppInitStatusScope(const QString& text)
{
    SendStatusToInitRelay(text);
}

TAppInitStatusScope::~TAppInitStatusScope()
{
    // The close is sent on every way out of the block, including an early return or an exception.
    // Scopes are not counted, so the end of an inner one sends it while an outer one still lives.
    SendCloseToInitRelay();
}
