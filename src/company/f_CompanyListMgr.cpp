/*
 * Builds the list of companies an operator can choose from and answers queries on it. The base
 * class asks the account service, drops companies the role does not permit and turns the JSON
 * reply into records; the server variant parses a ready-made list once and copies it on each load.
 * Both keep the result in m_records, on which filtering, removal, linking and the extra columns
 * work. LoadOtherInfo needs a loaded list, and reloading discards the extra values and removals.
 */
#include "f_CompanyListMgr.h"

#include "f_CompanyDb.h"
#include "f_CompanyOperations.h"
#include "f_KvAccountInterface.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_PrivilegeInterface.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString edition()
{
    return KVRuntime::gsAppVerTypeCode();
}

// A value of at most `keep` bytes, else its first `cut` bytes on a character boundary.
QString shortened(const QString& text, int keep, int cut)
{
    return Gbk::encode(text).size() <= keep ? text : Gbk::decode(Gbk::encodeCut(text, cut));
}

} // namespace

TCompanyListMgr::TCompanyListMgr(const QString& operatorCode, const QString& roleCode,
                                 const QString& mainID, bool loadNow, bool fullDetail, bool,
                                 bool agencyAware)
    : m_operatorCode(operatorCode), m_roleCode(roleCode), m_mainID(mainID), m_fullDetail(fullDetail)
{
    // Only an agency-aware caller can get the company list; "1" in the user configuration switches
    // it back to the agent's list.
    m_useCompanyList =
        agencyAware && KVRuntime::GetUserConfigParam(QStringLiteral("SysCofig"),
                                                     QStringLiteral("AgencyType")) != u"1";
    // A main id handed in wins. Otherwise edition "100", or a caller that is not agency-aware,
    // takes the first agent, and edition "50" the first accounting entry; in other cases it stays
    // empty. This has to precede LoadList, which may query by this id.
    if (m_mainID.isEmpty()) {
        if (edition() == u"100" || !agencyAware)
            m_mainID = FirstListMember(&IKvAccountInterFace::GetAgentList, QStringLiteral("qyid"));
        else if (edition() == u"50")
            m_mainID =
                FirstListMember(&IKvAccountInterFace::GetAccountingList, QStringLiteral("userID"));
    }
    if (loadNow)
        LoadList();
}

bool TCompanyListMgr::LoadList()
{
    ClearList();
    // std::nullopt means no limit by role, whereas an empty id list lets no company through. A
    // built-in role and edition "10" skip the role query.
    if (IsBuiltInRole(m_roleCode, true) || edition() == u"10")
        return LoadFromAccount(QString(), std::nullopt);
    return LoadFromAccount(QString(), GetRoleCompanyIds());
}

QString TCompanyListMgr::GetRoleCompanySQL(bool countOnly)
{
    return QStringLiteral("SELECT ") +
           (countOnly ? QStringLiteral("count(t2.QYID) as cnt") : QStringLiteral("t2.*")) +
           QStringLiteral(" FROM KV_ROLEPRMS t1, KV_QYKZXX t2, KV_PRMSMAP t3 WHERE "
                          "t3.PRMS_DM=t1.PRMS_DM AND t2.QYID=t3.KZDM AND t1.JS_DM=? AND "
                          "t3.PRMS_TYPE='10'");
}

// A failed query looks like a role without permits: the empty result hides every company rather
// than showing all.
QStringList TCompanyListMgr::GetRoleCompanyIds() const
{
    QStringList ids;
    TSimAdoQuery query;
    QString error;
    if (!CompanyDb::Run(GetRoleCompanySQL(false), {m_roleCode}, query, error, true))
        return ids;
    for (; !query.Eof(); query.Next())
        if (TSimField* field = query.FieldByName(QStringLiteral("QYID")))
            ids << field->AsString();
    return ids;
}

bool TCompanyListMgr::LoadFromAccount(const QString& leaveOut,
                                      const std::optional<QStringList>& qyids)
{
    QString list, params;
    int result;
    // Edition "100" always asks for the agent's companies by main id, whatever m_useCompanyList
    // says. Of the others, edition "50" asks for the company list without a type, the rest with
    // qyType "10".
    if (edition() != u"100" && m_useCompanyList) {
        if (edition() != u"50")
            params = SetFuncParamsValue(params, QStringLiteral("qyType"), QStringLiteral("10"));
        result = GetKVAccountImp()->GetCompanyList(list, params);
    } else {
        result = GetKVAccountImp()->GetAgentCompanyList(m_mainID, list, params);
    }
    if (result != 0)
        return false;
    // A reply that is not a JSON array counts as an empty one, so the load succeeds with no
    // records; only a nonzero result code makes it fail.
    for (const QJsonValue& element : QJsonDocument::fromJson(list.toUtf8()).array()) {
        const QJsonObject o = element.toObject();
        auto member = [&o](const char* key) {
            // Going through QVariant also turns numbers into text; a key the reply lacks gives an
            // empty string.
            return o.value(QLatin1String(key)).toVariant().toString();
        };
        const QString qyid = member("qyid");
        if (!leaveOut.isEmpty() && qyid == leaveOut)
            continue;
        if (member("nsrsbh").isEmpty() || (qyids && !qyids->contains(qyid)))
            continue;
        TTextRecord record = NewCompanyRecord();
        record.set(QStringLiteral("qyid"), qyid);
        record.set(QStringLiteral("nsrsbh"), member("nsrsbh"));
        const QString qymc = member("qymc");
        // The limit is measured in GBK bytes but the cut in characters: a name of 40 Chinese
        // characters takes 80 bytes and is cut to 39, which are 78.
        record.set(QStringLiteral("qymc"), Gbk::encode(qymc).size() < 80 ? qymc : qymc.left(39));
        record.set(QStringLiteral("ssdxzqhdm"), member("ssdxzqhdm"));
        if (m_fullDetail) {
            const TRecordLayout& layout = record.layout();
            for (int i = 0; i < layout.count; ++i) {
                const TRecordField& f = layout.fields[i];
                const QString name = QLatin1String(f.name);
                // Fields without an account key have no source in the reply. The four set above
                // are skipped so that the shortened name is not overwritten by the full one.
                if (!*f.accountKey || name == u"qyid" || name == u"nsrsbh" || name == u"qymc" ||
                    name == u"ssdxzqhdm")
                    continue;
                QString value = member(f.accountKey);
                // An address of up to 199 GBK bytes stays whole; a longer one drops to 99. With
                // 100 Chinese characters, 200 bytes, 49 characters remain, as a fiftieth would
                // need byte 100.
                if (name == u"zcdz" || name == u"yydz")
                    value = shortened(value, 199, 99);
                record.set(name, value);
            }
        }
        m_records.append(record);
        // The check follows the append, so edition "10" keeps the first company that passed the
        // tests above, not merely the first element of the reply.
        if (edition() == u"10")
            break;
    }
    return true;
}

// Asks the account service rather than counting m_records, so the result may differ from Count().
// The service writes its answer into the same parameter string, from which qyNum is read; a failed
// call or a text that is no number gives 0.
int TCompanyListMgr::GetCompanyCount(bool byId, const QString& id)
{
    QString params;
    if (byId) {
        params = SetFuncParamsValue(params, QStringLiteral("ID"), id);
        params = SetFuncParamsValue(params, QStringLiteral("OpType"), QStringLiteral("1"));
    } else {
        params = SetFuncParamsValue(params, QStringLiteral("qyType"), QStringLiteral("10"));
        params = SetFuncParamsValue(params, QStringLiteral("OpType"), QStringLiteral("0"));
    }
    if (GetKVAccountImp()->GetCompanyNum(params) != 0)
        return 0;
    return GetFuncParamsValue(params, QStringLiteral("qyNum")).toInt();
}

bool TCompanyListMgr::MatchFilter(const TTextRecord& record, const QString& nsrsbhFilter,
                                  const QString& nameFilter)
{
    const QString number = nsrsbhFilter.trimmed();
    const QString name = nameFilter.trimmed();
    // Both filters must match, each anywhere in the text: "123" finds an id that starts with,
    // contains or ends in 123.
    const bool numberMatches =
        number.isEmpty() ||
        record.value(QStringLiteral("nsrsbh")).contains(number, Qt::CaseInsensitive);
    const bool nameMatches =
        name.isEmpty() || record.value(QStringLiteral("qymc")).contains(name, Qt::CaseInsensitive);
    return numberMatches && nameMatches;
}

bool TCompanyListMgr::GetFilteredList(QList<const TTextRecord*>* list, const QString& nsrsbhFilter,
                                      const QString& nameFilter, const QString& leaveOut) const
{
    if (!list)
        return false;
    list->clear();
    for (const TTextRecord& record : m_records) {
        if (!leaveOut.isEmpty() &&
            record.value(QStringLiteral("qyid")).compare(leaveOut, Qt::CaseInsensitive) == 0)
            continue;
        // The pointers lead into m_records itself; loading, clearing or removing makes them
        // invalid.
        if (MatchFilter(record, nsrsbhFilter, nameFilter))
            list->append(&record);
    }
    return true;
}

bool TCompanyListMgr::GetBaseInfoList(QList<TTextRecord>& list, const QString& nsrsbhFilter,
                                      const QString& nameFilter, const QString& leaveOut) const
{
    list.clear();
    QList<const TTextRecord*> matching;
    GetFilteredList(&matching, nsrsbhFilter, nameFilter, leaveOut);
    // Copies are handed out, so the result outlives later changes of the list.
    for (const TTextRecord* record : matching)
        list.append(*record);
    return true;
}

// Takes the first record with this id out of the list in memory only; the account service is not
// told, and an unknown or empty id changes nothing.
void TCompanyListMgr::RemoveCompany(const QString& qyid)
{
    if (qyid.isEmpty())
        return;
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        if (m_records[i].value(QStringLiteral("qyid")).compare(qyid, Qt::CaseInsensitive) == 0) {
            m_records.removeAt(i);
            return;
        }
    }
}

void TCompanyListMgr::BindAgentUserCompanies(const QString& qyid)
{
    const QString userID = KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("USERID"));
    if (edition() != u"100" || userID.isEmpty())
        return;
    // Links one company to the user. With relink the old link is deleted first, on a copy of the
    // parameters, so that AddUserGX gets them as built here. Both results are ignored, so one
    // failure does not stop the remaining companies.
    auto link = [&userID](const QString& company, bool relink) {
        QString params = SetFuncParamsValue(QString(), QStringLiteral("userid"), userID);
        params = SetFuncParamsValue(params, QStringLiteral("qyid"), company);
        QString again = params;
        if (relink)
            (void)GetKVAccountImp()->DelUserGX(again);
        (void)GetKVAccountImp()->AddUserGX(params);
    };
    if (!qyid.isEmpty()) {
        link(qyid, true);
        return;
    }
    // For the whole list links are only added, none deleted beforehand.
    for (const TTextRecord& record : m_records)
        link(record.value(QStringLiteral("qyid")), false);
}

// ---- The server's list ----

TCompanySvrListMgr::TCompanySvrListMgr()
{
    // The default base constructor asks no account service. The qualified call names this class's
    // LoadList, the one a constructor would reach in any case.
    if (ParseServerList())
        TCompanySvrListMgr::LoadList();
}

bool TCompanySvrListMgr::ParseServerList()
{
    QString text =
        KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("onLineLoinQyList"));
    // The text from the online login has priority; the file is read only when there is none.
    if (text.isEmpty()) {
        QFile file(KVRuntime::GetAppPath() + QStringLiteral("Data/loginQylist.json"));
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
    }
    TCompanyAllInfoList parsed;
    if (!ParseCompanyAllInfoList(text, parsed)) {
        KVRuntime::WriteLog(QStringLiteral("服务端企业列表格式转化失败 QyJson: ") + text);
        return false;
    }
    // Set only after a successful parse, so LoadList can tell a failed one from a valid list
    // without companies, which loads as empty.
    m_parsed.emplace();
    for (const TCompanyAllInfo& info : parsed) {
        TTextRecord record = NewCompanyRecord();
        const std::pair<const char*, QString> fields[] = {
            {"nsrsbh", info.sQYSBH},        {"djxh", info.sQYDJXH}, {"qymc", info.sQYMC},
            {"fddbrmc", info.sFDDBRMC},     {"bsy", info.sBSY},     {"bsylxhm", info.sBSYLXHM},
            {"jydxzqhdm", info.sJYDXZQHDM}, {"yydz", info.sYYDZ},   {"hydm", info.sHYDM},
            {"ZONECODE", info.sZONECODE}};
        for (const auto& [name, value] : fields)
            record.set(QLatin1String(name), value);
        m_parsed->append(record);
    }
    return true;
}

bool TCompanyListMgr::LoadOtherInfo(const TCompanyOthinfoMgr& manager)
{
    KVRuntime::WriteDebugLog(QStringLiteral("Length(CompanyOthinfo.BusinessArr)=") +
                             QString::number(manager.Businesses().size()));
    if (manager.Businesses().isEmpty())
        return true;
    QList<TLoginOtherInfo> values;
    // One entry per record in the same order, duplicates included, so that index i means the same
    // company in both lists after the fill.
    for (const TTextRecord& record : std::as_const(m_records))
        manager.AddCompanyEntry(record.value(QStringLiteral("nsrsbh")), values);
    KVRuntime::WriteDebugLog(QStringLiteral("doBusiness"));
    manager.FillValues(values);
    KVRuntime::WriteDebugLog(QStringLiteral("doBusiness end ") + QString::number(m_records.size()));
    // Slot 0 goes to EXTRA1 and slot 4 to EXTRA5. All five are written, so slots no
    // sub-application uses become empty.
    for (int i = 0; i < m_records.size() && i < values.size(); ++i)
        for (int k = 0; k < MaxExtraColumns; ++k)
            m_records[i].set(QStringLiteral("EXTRA%1").arg(k + 1), values.at(i).values[size_t(k)]);
    return true;
}

bool TCompanySvrListMgr::LoadList()
{
    ClearList();
    if (!m_parsed)
        return false;
    // Copies the parsed list, so a reload brings back removed companies without reading the
    // server's text again.
    m_records = *m_parsed;
    return true;
}

int TCompanySvrListMgr::GetCompanyCount(bool, const QString&)
{
    // Counts the records currently held, whatever id is asked for.
    return Count();
}
