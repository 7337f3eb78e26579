/*
 * Looks up a company's tax-office code in database rows and derives area codes from office codes,
 * session data or the installation's settings. The lookups share one helper that binds the company
 * id, and a code of even length counts as invalid. GetCompanySWJGDM has the longest chain: it
 * tries the tax rows, then the extension row, and at last builds a code itself. GetCompanyAreaCode
 * works on the current company's session data instead of the database.
 */
#include "company/f_TaxOfficeCodes.h"

#include "core/f_DataVO.h"
#include "foundation/f_SimAdoQuery.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

namespace {

// Eleven characters is an odd length, so this value passes the parity test and has to be compared
// for separately.
const QString kNoOffice = QStringLiteral("00000000000");

// The first row's column of a query with the company id bound; empty without a row. `found`
// tells whether the query ran and gave a row.
QString firstValue(const QString& sql, const QString& qyid, const QString& column,
                   bool* found = nullptr)
{
    TSimAdoQuery query;
    QString error;
    const bool ran =
        ExecSimQuery(QLatin1String(KVRuntime::MainAppCon), sql, {qyid}, query, error, true);
    const bool hasRow = ran && !query.Eof();
    if (found)
        *found = hasRow;
    if (!hasRow)
        return QString();
    const TSimField* field = query.FieldByName(column);
    return field ? field->AsString() : QString();
}

bool evenLength(const QString& code)
{
    // An empty code has length 0 and counts as even, so callers test for empty first.
    return code.size() % 2 == 0;
}

QString companyData(const QString& key)
{
    return KVRuntime::GetCompanyInfoVO()->getStringParameter(key);
}

QString innerVersion()
{
    return QString::number(SubApps::FrameInnerVersion());
}

} // namespace

QString GetSWJGDMFromGDS(const QString& qyid)
{
    QString code = firstValue(QStringLiteral("select SSSWJG_DM from KV_QYGSXX where qyid=?"), qyid,
                              QStringLiteral("SSSWJG_DM"));
    // The local-tax row is asked when the first code is empty, not when it is invalid: a
    // 10-character state-tax code ends in an empty result.
    if (code.isEmpty())
        code = firstValue(QStringLiteral("select ZGSWJG from KV_QYDSXX where qyid=?"), qyid,
                          QStringLiteral("ZGSWJG"));
    if (!code.isEmpty() && evenLength(code)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("从国地税中获取的税务机关代码经校验不正确,将忽略... [%1]").arg(code));
        return QString();
    }
    return code;
}

QString GetExtSWJGDM(const QString& qyid)
{
    bool found = false;
    const QString stored = firstValue(QStringLiteral("select SSSWJG from KV_QYKZXX where QYID=?"),
                                      qyid, QStringLiteral("SSSWJG"), &found);
    if (!found)
        return QString();
    QString code = GetSWJGDMFromGDS(qyid);
    if (code.isEmpty())
        code = stored;
    // The tax rows' code has already passed this test, so it is the stored one that can fail here.
    if (!code.isEmpty() && evenLength(code)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("从扩展信息表中获取的税务机关代码经校验不正确,将忽略... [%1]")
                .arg(code));
        code = GetDefaultSWJGDM();
    }
    return code == kNoOffice ? QString() : code;
}

QString GetLocalSWJGDM(const QString& qyid)
{
    return firstValue(QStringLiteral("select SSSWJG from KV_QYKZXX where QYID=?"), qyid,
                      QStringLiteral("SSSWJG"));
}

QString GetDefaultSWJGDM()
{
    QString code = innerVersion() + KVRuntime::GetKVStaticParam(QStringLiteral("AreaCode"));
    // With inner version 1 and area 4403 the code has 5 characters and gets six zeros:
    // 14403000000. A longer one is not cut.
    if (code.size() < 11)
        code += QString(11 - code.size(), u'0');
    return code;
}

QString GetCompanySWJGDM(const QString& qyid)
{
    QString code;
    if (!qyid.isEmpty()) {
        code = GetSWJGDMFromGDS(qyid);
        if (code.isEmpty())
            code = GetExtSWJGDM(qyid);
    } else {
        code = companyData(QStringLiteral("ZONECODE"));
    }
    if (!code.isEmpty())
        return code;
    const QString region = companyData(QStringLiteral("XZQHDM"));
    return innerVersion() + (region.isEmpty() ? GetStaticAreaCode() : region) +
           QStringLiteral("000000");
}

QString GetAreaCodeFromXZQHDM(const QString& value)
{
    QString answer = value;
    // An odd length, or 10 characters and more, is taken for an office code: 14403000000 gives
    // 4403. Values such as 4403 or 440300 are returned unchanged.
    if ((!value.isEmpty() && value.size() % 2 == 1) || value.size() >= 10) {
        if (value.startsWith(u'1') || value.startsWith(u'2'))
            answer = value.mid(1, 4);
        else
            answer = KVRuntime::GetKVStaticParam(QStringLiteral("Areacode"));
    }
    KVRuntime::WriteDebugLog(QStringLiteral("input sXZQHDM:%1, Resutl:%2").arg(value, answer));
    return answer;
}

QString GetCompanyAreaCode()
{
    const QString zone = companyData(QStringLiteral("ZONECODE"));
    // Drops the first character, so 14403000000 gives 4403; the region code below is returned as
    // stored.
    if (!zone.isEmpty())
        return zone.mid(1, 4);
    const QString region = companyData(QStringLiteral("XZQHDM"));
    if (!region.isEmpty())
        return region;
    return KVRuntime::GetKVStaticParam(QStringLiteral("AreaCode"));
}

QString GetStaticAreaCode()
{
    const QString value = IniFile::read(KVRuntime::GetKVStaticFile(), QStringLiteral("StaticInfo"),
                                        QStringLiteral("areaCode"))
                              .trimmed();
    // The length decides, hence the trim above: 44 becomes 4400, and 144 loses its first digit and
    // becomes 4400 too.
    switch (value.size()) {
    case 2:
        return value + QStringLiteral("00");
    case 3:
        return value.mid(1, 2) + QStringLiteral("00");
    case 4:
        return value;
    default:
        return QString();
    }
}
