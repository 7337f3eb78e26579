/*
 * Moves company data between the account service, the portal tables KV_QYKZXX, KV_QYDSXX and
 * KV_QYGSXX, and the company value object shared by the whole process. Readers fill text records.
 * Names and addresses too long for a record field travel beside it in the jc or ds structure, or
 * for the bank name in the OVERFLOW field. Publishing copies records into the shared object and
 * replaces its QYDSXX and QYGSXX sub-objects as a whole. The value-object writers store first and
 * then, when the company is the current one, read it back and publish it again, so the shared
 * object follows what was stored.
 */
#include "f_CompanyMgr.h"

#include "f_CompanyDb.h"
#include "f_CompanyOperations.h"
#include "f_DeviceTaxpayerReg.h"
#include "f_KvAccountInterface.h"
#include "f_TaxOfficeCodes.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessageCenter.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "startup/f_PortableDevice.h"
#include "startup/f_pubfuncs.h"
#include "uikit/f_MainFrameMsg.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Each key serves twice: as the field read from the local-tax record and as the parameter set on
// the QYDSXX object. A new entry therefore has to be a field of that record as well.
const char* const kDSPublishOrder[] = {"KJYWRBM", "KJYWRMC", "NSRSBH",   "ZGSWJG", "ZGSWJGMC",
                                       "YZBM",    "DZ",      "DH",       "DZXX",   "CWFZR",
                                       "FRDB",    "DJZCLX",  "DJZCLXMC", "HY",     "HYMC",
                                       "SBYF",    "GSGBZE",  "SFSS",     "GXSJ",   "GXBZ"};

// Keys copied one to one from the state-tax record to the QYGSXX object. SWDJRQ is absent because
// SetGlobalCompanyGSInfo looks it up separately.
const char* const kGSPublishOrder[] = {
    "NSRSBH", "NSRBM",     "NSRMC", "FDDBRMC", "DHHM",  "YZBM",     "ZCDZ",   "YYDZ",
    "SSHY",   "DJZCLX_DM", "NSRZT", "KKYH",    "YHZH",  "NSRLX",    "XYDJ",   "SSSWJG_DM",
    "SSDLJG", "JKBZ",      "ZDH",   "SQR",     "SMR",   "KSSCJYRQ", "KSHLND", "KJZG",
    "ZJFMC",  "ZJGSWDJH",  "FZR",   "JBZH",    "FLZSH", "ICCARD",   "SSHYMC", "SSSWJG_MC",
    "QYLXDM", "QYLXMC",    "GXSJ",  "GXBZ"};

// Columns of KV_QYGSXX that the writers set, apart from GXSJ and GXBZ.
const char* const kGSWriteColumns[] = {
    "NSRSBH",    "NSRBM", "NSRMC",  "FDDBRMC",  "DHHM",   "YZBM",   "ZCDZ",      "YYDZ",     "SSHY",
    "DJZCLX_DM", "NSRZT", "KKYH",   "YHZH",     "NSRLX",  "XYDJ",   "SSSWJG_DM", "SSDLJG",   "JKBZ",
    "ZDH",       "SQR",   "SMR",    "KSSCJYRQ", "KSHLND", "KJZG",   "ZJFMC",     "ZJGSWDJH", "FZR",
    "JBZH",      "FLZSH", "ICCARD", "QYLXDM",   "QYLXMC", "SSHYMC", "SSSWJG_MC"};

// Columns of KV_QYDSXX that the writers set, apart from GSGBZE, GXSJ and GXBZ.
const char* const kDSWriteColumns[] = {
    "KJYWRMC", "KJYWRBM", "NSRSBH", "ZGSWJG",   "ZGSWJGMC", "YZBM", "DZ",   "DH",  "DZXX",
    "CWFZR",   "FRDB",    "DJZCLX", "DJZCLXMC", "HY",       "HYMC", "SBYF", "SFSS"};

using Columns = QList<QPair<QString, QVariant>>;

// Length in GBK bytes, not in characters. A Chinese character takes two bytes, so a 40-character
// name measures 80 and fails a "< 80" test, while 79 Latin letters pass it.
int gbkLength(const QString& text)
{
    return int(Gbk::encode(text).size());
}

// The one shared object that the publishing functions write to; a change made through this pointer
// is seen by whoever reads the company session.
TDataVO* companyVO()
{
    return KVRuntime::GetCompanyInfoVO();
}

// The value object never frees the objects it refers to, and other modules may still hold a
// replaced one: the sub-objects live as long as the process.
TDataVO* newSubObject()
{
    // Holding unique_ptr elements keeps each object at a fixed address when the vector grows, so
    // pointers handed out earlier stay valid. The vector gains one entry with each replacement.
    static std::vector<std::unique_ptr<TDataVO>> objects;
    objects.push_back(std::make_unique<TDataVO>());
    return objects.back().get();
}

// Installs an empty object in place of the old one instead of overwriting its keys, so no value of
// the previous company can linger in a key the new company leaves unset.
TDataVO* replaceSubObject(const QString& name)
{
    companyVO()->delParameter(name);
    TDataVO* object = newSubObject();
    companyVO()->setObjectParameter(name, object);
    return object;
}

QString fieldText(TSimAdoQuery& query, const QString& column)
{
    // A missing column and a null one both come back as an empty string, so callers cannot tell
    // either from stored empty text.
    TSimField* field = query.FieldByName(column);
    return field && !field->IsNull() ? field->AsString() : QString();
}

// A stored date as "yyyy-MM-dd"; today when the column is null.
QString fieldDate(TSimAdoQuery& query, const QString& column)
{
    TSimField* field = query.FieldByName(column);
    if (!field || field->IsNull())
        return CompanyDb::Today();
    // The text is tried first, on its first ten characters, so "2001-02-03 04:05:06" gives
    // "2001-02-03".
    const QString text = field->AsString();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    // Reached for text in another layout, such as "2001/2/3". The field's own conversion is tried,
    // and if that is invalid too the raw text is returned, so the result is not guaranteed to be
    // in the dashed form.
    const QDateTime stamp = field->AsDateTime();
    return stamp.isValid() ? stamp.date().toString(QStringLiteral("yyyy-MM-dd")) : text;
}

// A number text written as a number with two decimals; no number counts as 0.
double amount(const QString& text)
{
    // Rounding goes through text: "1234.567" is printed as "1234.57" and parsed back. The
    // conversion uses the C locale without group separators, so "1,234.5" fails to parse and
    // counts as 0.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? QString::number(value, 'f', 2).toDouble() : 0.0;
}

qint64 flag(const QString& text)
{
    // The whole text has to be an integer: " 1 " gives 1, while an empty text, "1.5" or "Y" gives
    // 0.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

using ValueOf = std::function<QString(const char*)>;

// The local-tax columns the writers set, from an entry or record field reader.
Columns dsColumns(const ValueOf& value)
{
    // The reader function hides where the values come from, so the value-object writer and the
    // record writer share one column list and one set of defaults.
    Columns columns;
    for (const char* column : kDSWriteColumns)
        columns.append({QLatin1String(column), value(column)});
    // Bound as a number, unlike the text columns above, so an empty or unreadable entry is stored
    // as 0 rather than as empty text.
    columns.append({QStringLiteral("GSGBZE"), amount(value("GSGBZE"))});
    // An empty update date becomes today's date, so the column does not receive empty text.
    columns.append(
        {QStringLiteral("GXSJ"), value("GXSJ").isEmpty() ? CompanyDb::Today() : value("GXSJ")});
    columns.append({QStringLiteral("GXBZ"), flag(value("GXBZ"))});
    return columns;
}

// The state-tax columns the writers set; the registration date only from a value object.
Columns gsColumns(const ValueOf& value, bool withRegistrationDate)
{
    Columns columns;
    for (const char* column : kGSWriteColumns) {
        QString text = value(column);
        // These two columns get "0" in place of an empty text; the others in the list are stored
        // empty as they come.
        if (text.isEmpty() && (qstrcmp(column, "DJZCLX_DM") == 0 || qstrcmp(column, "JKBZ") == 0))
            text = QStringLiteral("0");
        columns.append({QLatin1String(column), text});
    }
    // When this is left out, an UPDATE does not name SWDJRQ and the stored registration date
    // survives. Adding it for records would overwrite that date.
    if (withRegistrationDate)
        columns.append({QStringLiteral("SWDJRQ"), value("SWDJRQ")});
    columns.append(
        {QStringLiteral("GXSJ"), value("GXSJ").isEmpty() ? CompanyDb::Today() : value("GXSJ")});
    columns.append({QStringLiteral("GXBZ"), flag(value("GXBZ"))});
    return columns;
}

// UPDATE of the company's row when it exists, else INSERT; every value bound.
bool upsert(const QString& table, const QString& qyid, bool exists, const Columns& columns,
            QString& error)
{
    // Names and values are collected in the same pass because the placeholders are matched by
    // position alone. Table and column names go into the statement as text, so they have to come
    // from constants in the code, not from input.
    QStringList names;
    QVariantList values;
    for (const auto& [name, value] : columns) {
        names << name;
        values << value;
    }
    QString sql;
    if (exists) {
        // The separator closes each column but the last, and the pattern closes that one: QYMC and
        // YZBM give "SET QYMC=?, YZBM=? WHERE QYID=?". The company id is appended because its
        // placeholder comes last.
        sql = QStringLiteral("UPDATE %1 SET %2=? WHERE QYID=?")
                  .arg(table, names.join(QStringLiteral("=?, ")));
        values << qyid;
    } else {
        // Here QYID is the first column, so its value goes to the front of the list. Two columns
        // give "VALUES(?, ?, ?)", one mark for the id and one for each column.
        sql = QStringLiteral("INSERT INTO %1(QYID, %2) VALUES(?%3)")
                  .arg(table, names.join(QStringLiteral(", ")),
                       QStringLiteral(", ?").repeated(names.size()));
        values.prepend(qyid);
    }
    TSimAdoQuery query;
    return CompanyDb::Run(sql, values, query, error, false);
}

// Scope guard for a transaction on the main connection. An early return after a successful begin
// rolls the work back in the destructor, so callers need no clean-up on their error paths.
class Transaction
{
public:
    bool begin(QString& error)
    {
        // A failed begin leaves the flag false, so the destructor does not roll back a transaction
        // that was not opened.
        m_open = KVRuntime::DBBeginTrans(QLatin1String(KVRuntime::MainAppCon), error);
        return m_open;
    }
    bool commit(QString& error)
    {
        // Cleared before the attempt, so the destructor issues no rollback after commit has been
        // called, whatever commit returns.
        m_open = false;
        return KVRuntime::DBCommitTrans(QLatin1String(KVRuntime::MainAppCon), error);
    }
    ~Transaction()
    {
        if (m_open) {
            // The destructor has nobody to report to, so the rollback's error text is dropped.
            QString error;
            KVRuntime::DBRollbackTrans(QLatin1String(KVRuntime::MainAppCon), error);
        }
    }

private:
    bool m_open = false;
};

} // namespace

// ---- Reading ----

bool TCompanyMgr::GetCompanyBaseInfo(const QString& qyid, TTextRecord& record, TCompanyJCEx* jc)
{
    // Cleared before the checks, so a failed read leaves an empty record and not the data of the
    // company it held before.
    record.clear();
    if (qyid.isEmpty())
        return false;
    // The same string carries the request in and the reply out: after GetCompany returns 0 the
    // values below are taken from params.
    QString params = SetFuncParamsValue(QString(), QStringLiteral("qyid"), qyid);
    if (GetKVAccountImp()->GetCompany(params) != 0)
        return false;
    const TRecordLayout& layout = record.layout();
    for (int i = 0; i < layout.count; ++i) {
        const TRecordField& f = layout.fields[i];
        // The layout decides which reply value goes to which field. A field whose accountKey is
        // empty has no counterpart in the reply and is skipped here.
        if (*f.accountKey)
            record.set(QLatin1String(f.name),
                       GetFuncParamsValue(params, QLatin1String(f.accountKey)));
    }
    // The registration number falls back to GetCompanyZSID when the account service supplied none.
    if (record.value(QStringLiteral("djxh")).isEmpty())
        record.set(QStringLiteral("djxh"), GetCompanyZSID(qyid));
    const QString qymc = GetFuncParamsValue(params, QStringLiteral("qymc"));
    const QString zcdz = GetFuncParamsValue(params, QStringLiteral("zcdz"));
    const QString yydz = GetFuncParamsValue(params, QStringLiteral("yydz"));
    // Text that reaches the limit is blanked, not cut, so a record never holds half a name. A
    // 40-character Chinese name is 80 bytes and is left out; a caller that needs it must pass jc.
    record.set(QStringLiteral("qymc"), gbkLength(qymc) < 80 ? qymc : QString());
    record.set(QStringLiteral("zcdz"), gbkLength(zcdz) < 200 ? zcdz : QString());
    record.set(QStringLiteral("yydz"), gbkLength(yydz) < 200 ? yydz : QString());
    // Here jc receives the complete texts whatever their length, unlike the ds structure of
    // GetCompanyDSInfo, which is filled for long texts alone.
    if (jc) {
        jc->qymc = qymc;
        jc->zcdz = zcdz;
        jc->yydz = yydz;
        jc->fddbrmcReg = GetCompanyFDDBRMCReg(qyid);
    }
    // Replaces the value the layout loop may have copied with the area code derived from it.
    record.set(QStringLiteral("ssdxzqhdm"),
               GetAreaCodeFromXZQHDM(GetFuncParamsValue(params, QStringLiteral("ssdxzqhdm"))));
    QString code, name;
    // The industry comes from the portal tables and overwrites what the loop stored, even when no
    // table has a code and both values are empty.
    GetCompanyIndustry(qyid, code, name);
    record.set(QStringLiteral("hydm"), code);
    record.set(QStringLiteral("hymc"), name);
    return true;
}

bool TCompanyMgr::GetCompanyExtInfo(const QString& qyid, TTextRecord& record)
{
    // Emptied first, so the failure return below does not leave an older zone code in the record.
    record.set(QStringLiteral("ZONECODE"), QString());
    TSimAdoQuery query;
    QString error;
    // The row is required even though its value may not be used: a company without one makes this
    // function, and with it GetCompanyInfo, return false.
    if (!CompanyDb::Run(QStringLiteral("select SSSWJG from KV_QYKZXX where QYID=?"), {qyid}, query,
                        error, true) ||
        query.Eof())
        return false;
    // The code from GetSWJGDMFromGDS takes precedence; the stored SSSWJG is used when that one is
    // empty.
    QString code = GetSWJGDMFromGDS(qyid);
    if (code.isEmpty())
        code = fieldText(query, QStringLiteral("SSSWJG"));
    // A code is accepted when its length is odd: 11 characters pass, 10 do not. Length 0 is even,
    // so an empty code also ends up with the default.
    if (code.size() % 2 == 0) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("从扩展信息表中获取的税务机关代码经校验不正确,将忽略... [%1]")
                .arg(code));
        code = GetDefaultSWJGDM();
    }
    // If the field stays empty, SetGlobalSession later falls back to GetExtSWJGDM.
    if (!code.isEmpty() && code != QLatin1String("00000000000"))
        record.set(QStringLiteral("ZONECODE"), code);
    return true;
}

bool TCompanyMgr::GetCompanyInfo(const QString& qyid, TTextRecord& record, TCompanyJCEx* jc)
{
    // The order matters: GetCompanyBaseInfo clears the record, so running it second would erase
    // the ZONECODE set by GetCompanyExtInfo.
    return GetCompanyBaseInfo(qyid, record, jc) && GetCompanyExtInfo(qyid, record);
}

bool TCompanyMgr::GetCompanyFullInfo(const QString& qyid, TTextRecord& record)
{
    // Without a jc structure, a name or address over the limit appears as an empty field and the
    // caller gets no other copy of it.
    return GetCompanyInfo(qyid, record, nullptr);
}

bool TCompanyMgr::GetCompanyDSInfo(const QString& qyid, TTextRecord& record, TCompanyDSEx* ds)
{
    record.clear();
    TSimAdoQuery query;
    QString error;
    if (!CompanyDb::Run(QStringLiteral("select * from KV_QYDSXX where QYID=?"), {qyid}, query,
                        error, true))
        return false;
    // A company without a local-tax row is a success with an empty record; false is kept for a
    // query that failed. ChangeGlobalCompanyInfo relies on the difference.
    if (query.Eof())
        return true;
    const TRecordLayout& layout = record.layout();
    for (int i = 0; i < layout.count; ++i) {
        const QString name = QLatin1String(layout.fields[i].name);
        // Record field names double as column names. A field without a matching column becomes
        // empty, and the special fields are set again below.
        record.set(name, fieldText(query, name));
    }
    const QString kjywrmc = fieldText(query, QStringLiteral("KJYWRMC"));
    const QString dz = fieldText(query, QStringLiteral("DZ"));
    record.set(QStringLiteral("KJYWRMC"), gbkLength(kjywrmc) < 80 ? kjywrmc : QString());
    record.set(QStringLiteral("DZ"), gbkLength(dz) < 80 ? dz : QString());
    if (ds) {
        // The reverse of the record's test, so a text sits in exactly one of the two places. An
        // empty member here tells SetGlobalCompanyDSInfo to keep the record's value.
        ds->kjywrmc = gbkLength(kjywrmc) < 80 ? QString() : kjywrmc;
        ds->dz = gbkLength(dz) < 80 ? QString() : dz;
    }
    TSimField* capital = query.FieldByName(QStringLiteral("GSGBZE"));
    // The record holds the capital in units of ten thousand: a stored 1234567 becomes "123.46",
    // and a null or missing column becomes "0.00".
    const double tenThousands = capital && !capital->IsNull() ? capital->AsCurrency() / 10000 : 0;
    record.set(QStringLiteral("GSGBZE"), QString::number(tenThousands, 'f', 2));
    // Overwrites the raw text from the loop with a date without time, or with today when the
    // column is null.
    record.set(QStringLiteral("GXSJ"), fieldDate(query, QStringLiteral("GXSJ")));
    return true;
}

bool TCompanyMgr::GetCompanyGSInfo(const QString& qyid, TTextRecord& record)
{
    record.clear();
    TSimAdoQuery query;
    QString error;
    if (!CompanyDb::Run(QStringLiteral("select * from KV_QYGSXX where QYID=?"), {qyid}, query,
                        error, true))
        return false;
    // As with the local-tax read, no row means success with an empty record.
    if (query.Eof())
        return true;
    const TRecordLayout& layout = record.layout();
    for (int i = 0; i < layout.count; ++i) {
        const QString name = QLatin1String(layout.fields[i].name);
        record.set(name, fieldText(query, name));
    }
    const QString bank = fieldText(query, QStringLiteral("KKYH"));
    // The loop has already stored the full bank name, so the field is emptied first and filled
    // again if the name fits.
    record.set(QStringLiteral("KKYH"), QString());
    if (gbkLength(bank) < 40) {
        record.set(QStringLiteral("KKYH"), bank);
    } else {
        // A name of 40 GBK bytes or more is wrapped as a KKYH parameter in OVERFLOW, from where
        // SetGlobalCompanyGSInfo unwraps it. The limit of 254 applies to the wrapped text, not to
        // the name; beyond it both fields stay without the name.
        const QString overflow = SetFuncParamsValue(QString(), QStringLiteral("KKYH"), bank);
        if (gbkLength(overflow) <= 254)
            record.set(QStringLiteral("OVERFLOW"), overflow);
    }
    record.set(QStringLiteral("GXSJ"), fieldDate(query, QStringLiteral("GXSJ")));
    return true;
}

bool TCompanyMgr::CompanyDSExists(const QString& qyid)
{
    // The answer decides between UPDATE and INSERT in the local-tax writers, so it has to test the
    // same QYID that upsert will use.
    return CompanyDb::HasRow(QStringLiteral("select 1 from KV_QYDSXX where QYID=?"), {qyid});
}

bool TCompanyMgr::CompanyGSExists(const QString& qyid)
{
    return CompanyDb::HasRow(QStringLiteral("select 1 from KV_QYGSXX where QYID=?"), {qyid});
}

QString TCompanyMgr::GetCompanyExtColumn(const QString& qyid, const QString& column)
{
    return CompanyDb::Text(QStringLiteral("select * from KV_QYKZXX where QYID = ?"), {qyid},
                           column);
}

// Finds the row by taxpayer number, while the other state-tax reads go by QYID. A column name that
// fails the pattern gives an empty string without running a query.
QString TCompanyMgr::GetCompanyGSColumn(const QString& nsrsbh, const QString& column)
{
    // The column name goes into the statement: only a plain name is accepted.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plainName.match(column).hasMatch())
        return QString();
    return CompanyDb::Text(
        QStringLiteral("select [%1] from KV_QYGSXX where NSRSBH = ?").arg(column), {nsrsbh},
        column);
}

// Asks the state-tax, local-tax and extension tables in that order and stops at the first
// non-empty code. The name is taken from the same row, so code and name never come from different
// tables.
void TCompanyMgr::GetCompanyIndustry(const QString& qyid, QString& code, QString& name)
{
    code.clear();
    name.clear();
    const struct
    {
        const char* sql;
        const char* code;
        const char* name;
    } sources[] = {
        {"select SSHY,SSHYMC  from KV_QYGSXX where QYID = ?", "SSHY", "SSHYMC"},
        {"select HY,HYMC  from KV_QYDSXX where QYID = ?", "HY", "HYMC"},
        {"select HYDM,HYMC from KV_QYKZXX where QYID = ?", "HYDM", "HYMC"},
    };
    for (const auto& source : sources) {
        TSimAdoQuery query;
        QString error;
        // A failed query ends the search with both results empty; a missing row or an empty code
        // merely moves on to the next table.
        if (!CompanyDb::Run(QLatin1String(source.sql), {qyid}, query, error, true))
            return;
        if (query.Eof())
            continue;
        code = fieldText(query, QLatin1String(source.code));
        if (!code.isEmpty()) {
            name = fieldText(query, QLatin1String(source.name));
            return;
        }
    }
}

// ---- Publishing ----

bool TCompanyMgr::SetGlobalSession(const TTextRecord& record, const TCompanyJCEx* jc)
{
    // An exception thrown while publishing becomes a false result, and keys set before it keep
    // their new values.
    try {
        TDataVO* vo = companyVO();
        const QString qyid = record.value(QStringLiteral("qyid"));
        auto put = [vo](const char* key, const QString& value) {
            vo->setStringParameter(QLatin1String(key), value);
        };
        auto field = [&record](const char* name) { return record.value(QLatin1String(name)); };
        // Picks the complete text when there is one and the record's field otherwise, since the
        // record holds an empty field for a long text.
        auto fullOr = [](const QString& full, const QString& cut) {
            return full.isEmpty() ? cut : full;
        };
        put("QYID", qyid);
        put("QYSBH", field("nsrsbh"));
        put("QYDJXH", field("djxh"));
        put("QYMC", jc ? fullOr(jc->qymc, field("qymc")) : field("qymc"));
        put("FDDBRMC", field("fddbrmc"));
        // This value has no field in the record, so without jc the key is left as it was.
        if (jc)
            put("FDDBRMCReg", jc->fddbrmcReg);
        put("CWFZR", field("cwfzr"));
        put("ZCDZ", jc ? fullOr(jc->zcdz, field("zcdz")) : field("zcdz"));
        put("YYDZ", jc ? fullOr(jc->yydz, field("yydz")) : field("yydz"));
        put("YZBM", field("yzbm"));
        put("EMAIL", field("email"));
        put("QYDHHM", field("qydhhm"));
        put("QYCZHM", field("qyczhm"));
        put("HYDM", field("hydm"));
        put("HYMC", field("hymc"));
        put("SWDJZH", field("swdjzh"));
        put("CWFZR", field("cwfzr"));
        put("CWFZRLXHM", field("cwfzrlxhm"));
        put("CWFZRBGDH", field("cwfzrbgdh"));
        put("BSY", field("bsy"));
        put("BSYLXHM", field("bsylxhm"));
        put("BSYBGDH", field("bsybgdh"));
        put("XZQHDM", GetAreaCodeFromXZQHDM(field("ssdxzqhdm")));
        put("BZ", GetCompanyBZ(qyid));
        put("SHXYDM", GetCompanySHXYDM(qyid));
        // The record's zone code comes first; GetExtSWJGDM fills in when GetCompanyExtInfo left it
        // empty.
        const QString zone = field("ZONECODE");
        put("ZONECODE", zone.isEmpty() ? GetExtSWJGDM(qyid) : zone);
        put("LOCALSWJGDM", GetLocalSWJGDM(qyid));
        put("GDS_SWGGDM", GetSWJGDMFromGDS(qyid));
        // Remembers the taxpayer number in the user configuration. A failure is logged and does
        // not make the publishing fail.
        if (!KVRuntime::SetCommonUserConfigParam(QStringLiteral("Login"), QStringLiteral("Nsrsbh"),
                                                 field("nsrsbh")))
            KVRuntime::WriteDebugLog(QStringLiteral("SetGlobalSession: Nsrsbh not remembered"));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TCompanyMgr::SetGlobalCompanyDSInfo(const TTextRecord& record, const TCompanyDSEx* ds)
{
    // The new object is attached before it is filled, so later keys are set on an object that is
    // already reachable through the company value object.
    TDataVO* object = replaceSubObject(QStringLiteral("QYDSXX"));
    for (const char* key : kDSPublishOrder)
        object->setStringParameter(QLatin1String(key), record.value(QLatin1String(key)));
    // Must follow the loop, which has just stored the record's empty text for a long name. The ds
    // texts replace it.
    if (ds && !ds->kjywrmc.isEmpty())
        object->setStringParameter(QStringLiteral("KJYWRMC"), ds->kjywrmc);
    if (ds && !ds->dz.isEmpty())
        object->setStringParameter(QStringLiteral("DZ"), ds->dz);
    return true;
}

bool TCompanyMgr::ClearGlobalCompanyDSInfo()
{
    // Leaves an empty object under the key rather than no object, so a reader that fetches QYDSXX
    // still finds one.
    replaceSubObject(QStringLiteral("QYDSXX"));
    return true;
}

bool TCompanyMgr::SetGlobalCompanyGSInfo(const TTextRecord& record)
{
    TDataVO* object = replaceSubObject(QStringLiteral("QYGSXX"));
    for (const char* key : kGSPublishOrder)
        object->setStringParameter(QLatin1String(key), record.value(QLatin1String(key)));
    // An empty bank name means either that there is none or that it was too long. In the second
    // case OVERFLOW holds it as a KKYH parameter, which is unwrapped here.
    if (record.value(QStringLiteral("KKYH")).isEmpty())
        object->setStringParameter(
            QStringLiteral("KKYH"),
            GetFuncParamsValue(record.value(QStringLiteral("OVERFLOW")), QStringLiteral("KKYH")));
    // The registration date is looked up by the record's taxpayer number, not copied from the
    // record.
    object->setStringParameter(QStringLiteral("SWDJRQ"),
                               GetCompanySWDJRQ(record.value(QStringLiteral("NSRSBH"))));
    return true;
}

bool TCompanyMgr::ClearGlobalCompanyGSInfo()
{
    replaceSubObject(QStringLiteral("QYGSXX"));
    return true;
}

bool TCompanyMgr::ChangeGlobalCompanyInfo(const QString& qyid)
{
    bool result = false;
    try {
        // Everything is read before anything is published, so that a company that cannot be
        // read leaves the current one whole.
        TTextRecord record = NewCompanyRecord();
        TCompanyJCEx jc;
        if (!GetCompanyInfo(qyid, record, &jc))
            return false;
        TraceTimeConsume(QStringLiteral("    GetCompanyInfo"));
        TTextRecord ds = NewCompanyDSRecord();
        TCompanyDSEx dsEx;
        // False means the query failed. A company that simply has no local-tax row gives true with
        // an empty record, and the object is published with empty values.
        const bool haveDS = GetCompanyDSInfo(qyid, ds, &dsEx);
        TTextRecord gs = NewCompanyGSRecord();
        const bool haveGS = GetCompanyGSInfo(qyid, gs);

        SetGlobalSession(record, &jc);
        TraceTimeConsume(QStringLiteral("    SetGlobalSession"));
        if (haveDS)
            SetGlobalCompanyDSInfo(ds, &dsEx);
        else
            ClearGlobalCompanyDSInfo();
        TraceTimeConsume(QStringLiteral("    SetGlobalCompanyDSInfo"));
        // An unreadable state-tax row clears the sub-object and the switch goes on, so the new
        // company never appears with the previous one's state-tax data.
        if (!haveGS) {
            ClearGlobalCompanyGSInfo();
        } else if (!SetGlobalCompanyGSInfo(gs)) {
            CompanyDb::ReportHostError(QStringLiteral("1"),
                                       QStringLiteral("70019503：设置国税信息出现异常"));
            return false;
        }
        TraceTimeConsume(QStringLiteral("    SetGlobalCompanyGSInfo"));

        TraceTimeConsume(QStringLiteral("    GetMessageCenter"));
        const TDataVO* user = KVRuntime::GetUserInfoVO();
        // Each SetFuncParamsValue call returns the extended string, so the result has to be
        // assigned back to login or the parameter is lost.
        QString login = SetFuncParamsValue(QString(), QStringLiteral("taxpayerNo"),
                                           record.value(QStringLiteral("nsrsbh")));
        login = SetFuncParamsValue(login, QStringLiteral("user"),
                                   user->getStringParameter(QStringLiteral("CZY_DM")));
        // The message centre gets a token of this login, never the password's digest.
        login = SetFuncParamsValue(login, QStringLiteral("Password"),
                                   KVRuntime::NewMessageCentreSessionToken());
        login = SetFuncParamsValue(login, QStringLiteral("areaCode"), GetCompanyAreaCode());
        KVRuntime::Services::MessageCenter().SetLoginParams(login);
        TraceTimeConsume(QStringLiteral("    MessageCenterInitialize"));
        // Set before the comparison below, so a mismatch of the two numbers is reported to the
        // user but the switch still counts as successful, even if the check itself throws.
        result = true;

        const auto* stateTax =
            static_cast<TDataVO*>(companyVO()->getObjectParameter(QStringLiteral("QYGSXX")));
        const QString stateNsrsbh =
            stateTax ? stateTax->getStringParameter(QStringLiteral("NSRSBH")) : QString();
        const QString qysbh = companyVO()->getStringParameter(QStringLiteral("QYSBH"));
        // Compares the values just published. An empty state-tax number, as for a company without
        // such a row, is not treated as a conflict.
        if (!stateNsrsbh.isEmpty() && stateNsrsbh != qysbh)
            CompanyDb::ReportHostError(
                QStringLiteral("1"), QStringLiteral("70019503：国税信息纳税人识别号[") +
                                         stateNsrsbh + QStringLiteral("]与基本信息纳税人识别号[") +
                                         qysbh + QStringLiteral("]不一致"));
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("-----Err ChangeGlobalCompanyInfo qyid:") + qyid +
                                 QStringLiteral(";Err:") + QString::fromUtf8(e.what()));
    }
    return result;
}

bool TCompanyMgr::UpdateCompanyToAccount(const QString& qyid, const TTextRecord& record,
                                         const TCompanyJCEx* jc)
{
    if (qyid.isEmpty())
        return false;
    auto field = [&record](const char* name) { return record.value(QLatin1String(name)); };
    // Prefers the complete text from jc, because the record's field is empty for a long one and
    // would otherwise send a blank name or address to the account service.
    auto full = [&](const QString& whole, const char* name) {
        return whole.isEmpty() ? field(name) : whole;
    };
    // The service's keys differ from the record's fields in places: yzbm goes out as postCode,
    // qydhhm as lxdh, qyczhm as czhm and hydm as hydldm. Empty fields are sent too, so the caller
    // has to pass a fully read record, not one holding just the changes.
    const QList<QPair<const char*, QString>> items = {
        {"qyid", qyid},
        {"nsrsbh", field("nsrsbh")},
        {"djxh", field("djxh")},
        {"qymc", full(jc ? jc->qymc : QString(), "qymc")},
        {"fddbrmc", field("fddbrmc")},
        {"zcdz", full(jc ? jc->zcdz : QString(), "zcdz")},
        {"yydz", full(jc ? jc->yydz : QString(), "yydz")},
        {"postCode", field("yzbm")},
        {"email", field("email")},
        {"lxdh", field("qydhhm")},
        {"czhm", field("qyczhm")},
        {"hymc", field("hymc")},
        {"hydldm", field("hydm")},
        {"swdjzh", field("swdjzh")},
        {"cwfzr", field("cwfzr")},
        {"cwfzrlxhm", field("cwfzrlxhm")},
        {"cwfzrbgdh", field("cwfzrbgdh")},
        {"bsy", field("bsy")},
        {"bsylxhm", field("bsylxhm")},
        {"bsybgdh", field("bsybgdh")},
        {"ssdxzqhdm", field("ssdxzqhdm")},
        {"jydxzqhdm", field("jydxzqhdm")},
    };
    QString params;
    for (const auto& [key, value] : items)
        params = SetFuncParamsValue(params, QLatin1String(key), value);
    return GetKVAccountImp()->ChangeCompany(params) == 0;
}

// ---- Writers ----

bool TCompanyMgr::WriteCompanyDSInfo(const QString& qyid, const TDataVO* vo, QString& message)
{
    if (!vo) {
        message = QStringLiteral("传入的DataVO为nil");
        return false;
    }
    // Entries are read without a default, unlike in WriteCompanyJCInfo. All listed columns are
    // written, so the value object must describe the whole row and not just the changed part.
    auto entry = [vo](const char* key) { return vo->getStringParameter(QLatin1String(key)); };
    if (qyid.isEmpty() || entry("KJYWRBM").isEmpty()) {
        message = QStringLiteral("传入的企业ID或扣缴义务人编码为空");
        return false;
    }
    if (!upsert(QStringLiteral("KV_QYDSXX"), qyid, CompanyDSExists(qyid), dsColumns(entry),
                message))
        return false;
    // The row is read back instead of publishing vo directly, so the shared object gets the same
    // length split, date form and capital unit as after a company switch.
    if (CompanyDb::IsCurrentCompany(qyid)) {
        TTextRecord record = NewCompanyDSRecord();
        TCompanyDSEx ds;
        if (GetCompanyDSInfo(qyid, record, &ds))
            SetGlobalCompanyDSInfo(record, &ds);
        else
            ClearGlobalCompanyDSInfo();
    }
    return true;
}

bool TCompanyMgr::WriteCompanyGSInfo(const QString& qyid, const TDataVO* vo, QString& message)
{
    if (!vo) {
        message = QStringLiteral("传入的DataVO为nil");
        return false;
    }
    auto entry = [vo](const char* key) { return vo->getStringParameter(QLatin1String(key)); };
    if (qyid.isEmpty() || entry("NSRSBH").isEmpty()) {
        message = QStringLiteral("传入的企业ID或纳税人识别号为空");
        return false;
    }
    // The value object supplies the registration date, hence true; SaveCompanyGSRecord passes
    // false and leaves that column alone.
    if (!upsert(QStringLiteral("KV_QYGSXX"), qyid, CompanyGSExists(qyid), gsColumns(entry, true),
                message))
        return false;
    // Same read-back as for local tax; it also moves a long bank name through OVERFLOW before
    // publishing.
    if (CompanyDb::IsCurrentCompany(qyid)) {
        TTextRecord record = NewCompanyGSRecord();
        if (GetCompanyGSInfo(qyid, record))
            SetGlobalCompanyGSInfo(record);
        else
            ClearGlobalCompanyGSInfo();
    }
    return true;
}

bool TCompanyMgr::WriteCompanyJCInfo(const QString& qyid, const TDataVO* vo, QString& message)
{
    if (!vo) {
        message = QStringLiteral("传入的DataVO为nil");
        return false;
    }
    if (qyid.isEmpty()) {
        message = QStringLiteral("传入的企业ID为空");
        return false;
    }
    // The current value is the default, so an entry missing from vo keeps what is stored. This
    // makes the function a partial update, unlike the local-tax and state-tax writers.
    auto entry = [vo](const char* key, const QString& current) {
        return vo->getStringParameter(QLatin1String(key), current);
    };
    const QString newNsrsbh = entry("QYSBH_NEW", QString());
    // Both conditions are needed: a flag of "1" with no new number, or a new number without the
    // flag, leaves the taxpayer number untouched.
    const bool change = entry("QYSBH_CHANGE", QString()).trimmed() == u"1" && !newNsrsbh.isEmpty();

    TTextRecord record = NewCompanyRecord();
    TCompanyJCEx jc;
    // Supplies the defaults for missing entries and the old taxpayer number, so it has to run
    // before the record is changed.
    if (!GetCompanyBaseInfo(qyid, record, &jc))
        return false;
    const QString oldNsrsbh = record.value(QStringLiteral("nsrsbh"));
    if (change)
        record.set(QStringLiteral("nsrsbh"), newNsrsbh);

    // Stores the value in the record as well as returning it: the return value goes to the portal
    // table, and the record is what UpdateCompanyToAccount sends.
    auto merge = [&](const char* key, const char* field) {
        const QString value = entry(key, record.value(QLatin1String(field)));
        record.set(QLatin1String(field), value);
        return value;
    };
    jc.qymc = entry("QYMC", jc.qymc);
    // The same split as on reading, so record and jc stay consistent. The columns below take the
    // complete text from jc.
    record.set(QStringLiteral("qymc"), gbkLength(jc.qymc) < 80 ? jc.qymc : QString());
    jc.zcdz = entry("ZCDZ", jc.zcdz);
    record.set(QStringLiteral("zcdz"), gbkLength(jc.zcdz) < 100 ? jc.zcdz : QString());
    // The full address is the default: the record's field is empty for a long one.
    jc.yydz = entry("YYDZ", jc.yydz.isEmpty() ? record.value(QStringLiteral("yydz")) : jc.yydz);
    record.set(QStringLiteral("yydz"), gbkLength(jc.yydz) < 100 ? jc.yydz : QString());
    const QList<QPair<const char*, const char*>> plain = {
        {"FDDBRMC", "fddbrmc"}, {"CWFZR", "cwfzr"},   {"YZBM", "yzbm"},
        {"EMAIL", "email"},     {"QYDHHM", "qydhhm"}, {"QYCZHM", "qyczhm"},
        {"HYMC", "hymc"},       {"HYDM", "hydm"},     {"QYDJXH", "djxh"}};
    Columns columns;
    // QYSBH is named in the UPDATE for a confirmed change alone; otherwise the stored number is
    // not touched.
    if (change)
        columns.append({QStringLiteral("QYSBH"), newNsrsbh});
    columns.append({QStringLiteral("QYMC"), jc.qymc});
    for (const auto& [key, field] : plain) {
        const QString value = merge(key, field);
        // QYDJXH is merged into the record like the others but has a different column name; it is
        // written as ZSID below.
        if (qstrcmp(key, "QYDJXH") != 0)
            columns.append({QLatin1String(key), value});
    }
    columns.append({QStringLiteral("ZCDZ"), jc.zcdz});
    columns.append({QStringLiteral("YYDZ"), jc.yydz});
    // Read after the loop, because merge may just have put a new djxh into the record.
    columns.append({QStringLiteral("ZSID"), record.value(QStringLiteral("djxh"))});
    columns.append({QStringLiteral("SHXYDM"), entry("SHXYDM", GetCompanySHXYDM(qyid))});
    // The operator defaults to the signed-in user when vo names none.
    columns.append(
        {QStringLiteral("CZY_DM"), entry("CZY_DM", KVRuntime::GetUserInfoVO()->getStringParameter(
                                                       QStringLiteral("CZY_DM")))});
    // Leaves a trace of the change in BZ: going from A1 to B2 stores the eight-digit day followed
    // by "QYHZ:A1->B2".
    if (change)
        columns.append(
            {QStringLiteral("BZ"), KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMMdd")) +
                                       QStringLiteral("QYHZ:") + oldNsrsbh + QStringLiteral("->") +
                                       newNsrsbh});

    // The portal database is written first, inside a transaction that is committed only once the
    // account service took the same data, so that the two never disagree.
    Transaction transaction;
    if (!transaction.begin(message))
        return false;
    // Passing true means an UPDATE, so this function never creates the extension row; SaveUnitInfo
    // does that.
    if (!upsert(QStringLiteral("KV_QYKZXX"), qyid, true, columns, message))
        return false;
    // A refusal by the account service returns with the transaction still open, and the guard's
    // destructor undoes the table update.
    if (!UpdateCompanyToAccount(qyid, record, &jc)) {
        message = QStringLiteral("更新指定企业的基础信息发生异常");
        return false;
    }
    if (!transaction.commit(message))
        return false;
    // Kept behind the commit, so the device and the main window are not told of a number that was
    // rolled back.
    if (change) {
        NotifyQdkNsrsbhChange(entry("QYSBH_CHANGE", QString()), oldNsrsbh, newNsrsbh);
        NotifyMainFrame(1344);
    }
    // Has to follow the commit and the account update, because it reads the company again from
    // both sources.
    if (CompanyDb::IsCurrentCompany(qyid))
        ChangeGlobalCompanyInfo(qyid);
    NotifyMainFrame(1344);
    return true;
}

bool NotifyQdkNsrsbhChange(const QString& changeFlag, const QString& oldNsrsbh,
                           const QString& newNsrsbh)
{
    // Without the device there is nothing to update, and that counts as success.
    if (!IsRunningFromDevice())
        return true;
    QString params = SetFuncParamsValue(QString(), QStringLiteral("QYSBH_CHANGE"), changeFlag);
    params = SetFuncParamsValue(params, QStringLiteral("QYSBH_OLD"), oldNsrsbh);
    params = SetFuncParamsValue(params, QStringLiteral("QYSBH_NEW"), newNsrsbh);
    QByteArray buffer = ParamBuffer(params, 500);
    const int result = ChangWNBCompanyInfo(buffer);
    // A refusal by the device is logged but not returned. In WriteCompanyJCInfo the change is
    // already committed by now, so it could not be undone from here.
    if (result != 0)
        KVRuntime::WriteDebugLog(QStringLiteral("ChangWNBCompanyInfo %1 -> %2: %3")
                                     .arg(oldNsrsbh, newNsrsbh)
                                     .arg(result));
    return true;
}

bool TCompanyMgr::SaveCompanyDSRecord(const QString& qyid, const TTextRecord& record,
                                      QString& message)
{
    auto field = [&record](const char* name) { return record.value(QLatin1String(name)); };
    if (qyid.isEmpty() || field("KJYWRBM").isEmpty()) {
        message = QStringLiteral("传入的企业ID或扣缴义务人编码为空");
        return false;
    }
    // Uses the same column list as WriteCompanyDSInfo but publishes nothing, so the shared object
    // keeps its values until the caller publishes the company again.
    return upsert(QStringLiteral("KV_QYDSXX"), qyid, CompanyDSExists(qyid), dsColumns(field),
                  message);
}

bool TCompanyMgr::SaveCompanyGSRecord(const QString& qyid, const TTextRecord& record,
                                      QString& message)
{
    auto field = [&record](const char* name) { return record.value(QLatin1String(name)); };
    if (qyid.isEmpty() || field("NSRSBH").isEmpty()) {
        message = QStringLiteral("传入的企业ID或纳税人识别号为空");
        return false;
    }
    // False keeps SWDJRQ out of the statement: an existing row retains its registration date. As
    // in SaveCompanyDSRecord, nothing is published.
    return upsert(QStringLiteral("KV_QYGSXX"), qyid, CompanyGSExists(qyid), gsColumns(field, false),
                  message);
}

bool TCompanyMgr::SaveCompanyExtInfo(const QString& qyid, const TTextRecord& record)
{
    TSimAdoQuery query;
    QString error;
    // The record's ZONECODE field is stored in the SSSWJG column, the same pairing
    // GetCompanyExtInfo uses for reading.
    CompanyDb::Run(QStringLiteral("UPDATE KV_QYKZXX SET SSSWJG=? WHERE QYID=?"),
                   {record.value(QStringLiteral("ZONECODE")), qyid}, query, error, false);
    return true;
}

bool TCompanyMgr::SaveCompanyBaseRecord(const QString& qyid, const TTextRecord& record,
                                        QString& message)
{
    // Pairs table columns with record fields; djxh goes to ZSID. QYSBH is not among them, so the
    // taxpayer number cannot be changed this way, and the account service is not called.
    const QList<QPair<const char*, const char*>> map = {
        {"QYMC", "qymc"},     {"FDDBRMC", "fddbrmc"}, {"CWFZR", "cwfzr"}, {"ZCDZ", "zcdz"},
        {"YYDZ", "yydz"},     {"YZBM", "yzbm"},       {"EMAIL", "email"}, {"QYDHHM", "qydhhm"},
        {"QYCZHM", "qyczhm"}, {"HYMC", "hymc"},       {"HYDM", "hydm"},   {"ZSID", "djxh"}};
    Columns columns;
    for (const auto& [column, field] : map)
        columns.append({QLatin1String(column), record.value(QLatin1String(field))});
    Transaction transaction;
    // The chain stops at the first failure. If the update fails, commit is not reached and the
    // destructor rolls back.
    return transaction.begin(message) &&
           upsert(QStringLiteral("KV_QYKZXX"), qyid, true, columns, message) &&
           transaction.commit(message);
}

// ---- Registration ----

bool TCompanyMgr::SaveUnitInfo(const TUnitInfo& info, bool alsoOnDevice)
{
    // Here the row is looked up, unlike in the other writers of KV_QYKZXX, so a company new to the
    // table is inserted and a known one is updated.
    const bool exists =
        CompanyDb::HasRow(QStringLiteral("Select QYID FROM KV_QYKZXX WHERE QYID=?"), {info.QYID});
    QString error;
    // An UPDATE names these four columns and no others, so contact data already stored for the
    // company stays as it is.
    const bool saved = upsert(QStringLiteral("KV_QYKZXX"), info.QYID, exists,
                              {{QStringLiteral("QYSBH"), info.QYSBH},
                               {QStringLiteral("QYMC"), info.QYMC},
                               {QStringLiteral("XZQHDM"), info.XZQHDM},
                               {QStringLiteral("SSSWJG"), info.SSSWJG}},
                              error);
    // The device's copy is a convenience: its failure is logged and never changes the answer.
    if (alsoOnDevice && IsQdkSyncSupported()) {
        // SyncToQdk takes no arguments and works from the values set on this object, so the three
        // setters have to come first.
        TSyncNsrbhToQdk& device = GetSyncNsrbhToQdk();
        device.SetNsrsbh(info.QYSBH);
        device.SetNsrmc(info.QYMC);
        device.SetZonecode(info.SSSWJG);
        if (!device.SyncToQdk())
            KVRuntime::WriteLog(QStringLiteral("同步新增企业数据到岚芯匣上未成功,请检查..."));
    }
    return saved;
}
