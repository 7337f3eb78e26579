/*
 * Compares two lists of companies and writes to each side what only the other one has.
 * DoSyncCompanyBusiness builds a manager that runs its businesses in order, and a business that
 * applies hands the work to its helper. The helper reads both sides before it writes to either,
 * then calls Sync on the local side and, if that worked, on the other. Sync compares against the
 * List that ReadData filled, so ReadData has to succeed first. Failures travel up as false or -1,
 * mostly with a text in LastError, and end in the manager's log.
 */
#include "f_CompanyDataSync.h"

#include "f_CompanyDb.h"
#include "f_CompanyMgr.h"
#include "f_CompanyMgrService.h"
#include "f_CompanyOperations.h"
#include "f_DeviceTaxpayerReg.h"
#include "f_KvAccountInterface.h"
#include "f_NewCompanyGuide.h"
#include "f_TaxOfficeCodes.h"
#include "startup/f_PortableDevice.h"

#include "core/f_GlobalDefine.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <exception>

namespace {

// The accounting-firm edition registers its tax person in the new-company guide.
bool runTaxPersonGuide()
{
    QString params =
        SetFuncParamsValue(QString(), QStringLiteral("GuideType"), QStringLiteral("2"));
    params = SetFuncParamsValue(params, QStringLiteral("GuideSync"), QStringLiteral("1"));
    return ShowNewCompanyGuide(params);
}

// The static is built on the first call with the default guide. It is handed out by reference so
// that SetNewCompanyGuideRunner can replace it in place, and the replacement then holds for the
// whole process until the next one.
TNewCompanyGuideRunner& guideRunner()
{
    static TNewCompanyGuideRunner runner = runTaxPersonGuide;
    return runner;
}

// Rethrows the exception to get its type back, so that the catch (...) blocks can share one
// conversion to text. The pointer must not be null; callers pass std::current_exception() from
// inside a handler.
QString exceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

QString field(TSimAdoQuery& query, const char* name)
{
    // A column the result does not have reads as empty text, the same as an empty value.
    TSimField* f = query.FieldByName(QLatin1String(name));
    return f ? f->AsString() : QString();
}

// A tax-office code is odd in length and starts with "1" or "2"; anything else is replaced by
// the default code (an empty one silently).
QString checkedTaxOfficeCode(const QString& code)
{
    if (code.isEmpty())
        return GetDefaultSWJGDM();
    // Only the length and the first character are tested: "13100" (5 characters, starts with 1) is
    // kept, "131000" fails for its even length and "33100" for its first character. The empty code
    // has already been dealt with, so code[0] exists here.
    if (code.size() % 2 == 0 || (code[0] != u'1' && code[0] != u'2')) {
        KVRuntime::WriteDebugLog(
            QStringLiteral(
                "从扩展信息表中获取的税务机关代码经校验不正确,将采用默认税务机关代码... [%1]")
                .arg(code));
        return GetDefaultSWJGDM();
    }
    return code;
}

} // namespace

// ---- Lists ----

const TCompanyEntity* TCompanyList::Items(int i) const
{
    // The vector's own index operator checks no range, hence the test first. The pointer goes into
    // m_items and may dangle after the next Add or Clear.
    return i >= 0 && i < Count() ? &m_items[size_t(i)] : nullptr;
}

bool TCompanyList::Contains(const QString& nsrsbh) const
{
    for (const TCompanyEntity& e : m_items)
        if (e.nsrsbh.compare(nsrsbh, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Does not look for duplicates; both ReadData methods ask Contains first. The reference is good
// only until the next Add, which may move the vector's storage, so fill in the other fields at
// once.
TCompanyEntity& TCompanyList::Add(const QString& nsrsbh)
{
    m_items.push_back({nsrsbh, QString(), QString()});
    return m_items.back();
}

bool TCompanySyncBase::Sync(const TCompanyList& source)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TCompanySyncBase.Sync "));
    bool done = true;
    try {
        // With A, B, C in the source and B in List, A is written and then C. If A fails, C is not
        // tried, and companies written before a failure stay written. As List does not grow here,
        // a key that came twice in the source would be written twice; the ReadData methods keep
        // such repeats out.
        for (int i = 0; i < source.Count() && done; ++i) {
            const TCompanyEntity& entity = *source.Items(i);
            if (!List.Contains(entity.nsrsbh))
                done = writeData(entity);
        }
    } catch (...) {
        // An exception from writeData counts as a failed write, so the helper has only one kind of
        // failure to handle.
        KVRuntime::WriteLog(QStringLiteral("TCompanySyncBase.Sync err :") +
                            exceptionText(std::current_exception()));
        done = false;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end TCompanySyncBase.Sync"));
    return done;
}

void SetNewCompanyGuideRunner(TNewCompanyGuideRunner runner)
{
    guideRunner() = runner ? std::move(runner) : runTaxPersonGuide;
}

// ---- The local side ----

bool TLocalCompanySync::ReadData()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TLocalCompanySync.ReadData "));
    // Turns true only after the last row has been taken over, so every failed step and every
    // exception answers false.
    bool read = false;
    try {
        QString params =
            SetFuncParamsValue(QString(), QStringLiteral("qyType"), QStringLiteral("10"));
        QString list;
        if (GetKVAccountImp()->GetCompanyList(list, params) != 0) {
            LastError = QStringLiteral("GetCompanyList.GetCompanyList Err :%1").arg(params);
            KVRuntime::WriteLog(LastError);
        } else {
            // The ids from the account store are collected first, because the join with the
            // KV_QYKZXX rows is done here in memory. Going through toVariant() accepts a qyid sent
            // as a JSON number as well as one sent as a string.
            QSet<QString> ids;
            for (const QJsonValue& v : QJsonDocument::fromJson(list.toUtf8()).array())
                ids.insert(v.toObject().value(QLatin1String("qyid")).toVariant().toString());
            TSimAdoQuery query;
            QString error;
            if (!CompanyDb::Run(QStringLiteral("SELECT QYID, QYSBH, QYMC, SSSWJG FROM KV_QYKZXX"),
                                {}, query, error, true)) {
                LastError = error;
            } else {
                for (; !query.Eof(); query.Next()) {
                    const QString qyid = field(query, "QYID");
                    const QString nsrsbh = field(query, "QYSBH");
                    // Drops rows the account store does not list, and later rows whose taxpayer id
                    // is already taken: the first row wins, even if the two ids differ only in
                    // letter case.
                    if (!ids.contains(qyid) || List.Contains(nsrsbh))
                        continue;
                    TCompanyEntity& entity = List.Add(nsrsbh);
                    entity.name = field(query, "QYMC");
                    // The code from GetSWJGDMFromGDS has priority and SSSWJG only fills in when
                    // that is empty. Whichever is chosen still passes the check, so with both
                    // empty the entity gets the default code.
                    const QString fromTaxRows = GetSWJGDMFromGDS(qyid);
                    entity.zonecode = checkedTaxOfficeCode(
                        fromTaxRows.isEmpty() ? field(query, "SSSWJG") : fromTaxRows);
                }
                read = true;
            }
        }
    } catch (...) {
        LastError = exceptionText(std::current_exception());
        KVRuntime::WriteLog(QStringLiteral("TLocalCompanySync.ReadData err :") + LastError);
        read = false;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end TLocalCompanySync.ReadData"));
    return read;
}

bool TLocalCompanySync::writeData(const TCompanyEntity& entity)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TLocalCompanySync.writeData "));
    try {
        const QString edition = KVRuntime::gsAppVerTypeCode();
        if (edition == u"50")
            return WriteAgentCompany(entity);
        if (edition == u"10")
            return WriteLocalCompany(entity);
        // True rather than false, because a false would end Sync and keep the helper from going on
        // to the other direction.
        return true;
    } catch (...) {
        KVRuntime::WriteDebugLog(QStringLiteral("TLocalCompanySync.writeData Err: ") +
                                 exceptionText(std::current_exception()));
        return false;
    }
}

bool TLocalCompanySync::WriteAgentCompany(const TCompanyEntity& entity)
{
    const std::unique_ptr<ICompanyInterface> service = NewCompanyService();
    QString userID, mobile, name, address;
    // A successful call with an empty userID also counts as having no tax person, since the
    // company is added under that userID.
    if (service->GetTaxPersonInfo(userID, mobile, name, address) != 0 || userID.isEmpty()) {
        // A guide that is cancelled or fails gives up this company, and with it the rest of the
        // Sync run, so the user is not asked again for each further company.
        if (!guideRunner() || !guideRunner()())
            return false;
        // The guide reports only whether it succeeded, so the person has to be looked up again. If
        // that lookup fails, userID is cleared so that no leftover value is passed on.
        if (service->GetTaxPersonInfo(userID, mobile, name, address) != 0)
            userID.clear();
    }
    QString params = QStringLiteral("XZQHDM=") + GetStaticAreaCode();
    params = SetFuncParamsValue(params, QStringLiteral("QYMC"), entity.name);
    params = SetFuncParamsValue(params, QStringLiteral("SWJGDM"), entity.zonecode);
    params = SetFuncParamsValue(params, QStringLiteral("Sync"), QStringLiteral("0"));
    QString qyid;
    if (service->AddAgentCompany(QString(), userID, entity.nsrsbh, entity.name, qyid, params) == 0)
        return true;
    LastError = QStringLiteral("添加本地企业信息失败！请联系服务提供商.");
    KVRuntime::InfoMsgBox(LastError);
    return false;
}

bool TLocalCompanySync::WriteLocalCompany(const TCompanyEntity& entity)
{
    // The taxpayer id is the key of the registration; without one nothing is written and the false
    // ends Sync.
    if (entity.nsrsbh.isEmpty())
        return false;
    TUnitInfo unit;
    unit.QYSBH = entity.nsrsbh;
    unit.QYMC = entity.name;
    unit.XZQHDM = GetStaticAreaCode();
    unit.SSSWJG = entity.zonecode;
    // The empty second argument means that no legal representative is known, so
    // RegisterDeviceCompany leaves out that step.
    return RegisterDeviceCompany(unit, QString());
}

// ---- The device side ----

bool TQdkCompanySync::ReadData()
{
    QJsonArray taxpayers;
    // The reason for a failed read goes straight into LastError, where the helper picks it up.
    if (!ReadDeviceTaxpayers(taxpayers, LastError))
        return false;
    // std::as_const keeps the loop from detaching, and so copying, the implicitly shared array.
    for (const QJsonValue& v : std::as_const(taxpayers)) {
        const QJsonObject o = v.toObject();
        const QString nsrsbh = o.value(QLatin1String("nsrsbh")).toString();
        if (List.Contains(nsrsbh))
            continue;
        TCompanyEntity& entity = List.Add(nsrsbh);
        entity.name = o.value(QLatin1String("nsrmc")).toString();
        entity.zonecode = o.value(QLatin1String("zonecode")).toString();
    }
    return true;
}

bool TQdkCompanySync::writeData(const TCompanyEntity& entity)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TQdkCompanySync.writeData "));
    TSyncNsrbhToQdk device;
    device.SetNsrsbh(entity.nsrsbh);
    device.SetNsrmc(entity.name);
    device.SetZonecode(entity.zonecode);
    const bool added = device.doAddNsrsbhToQdk();
    // Names the taxpayer id because Sync stops at this company, and the log then shows how far the
    // run got.
    if (!added)
        LastError = QStringLiteral("WNBAddTaxpayer Fail: ") + entity.nsrsbh;
    KVRuntime::WriteDebugLog(QStringLiteral("end TQdkCompanySync.writeData  "));
    return added;
}

// ---- Running the pairs ----

TSyncCompanyDataHelper::TSyncCompanyDataHelper(std::unique_ptr<TCompanySyncBase> local,
                                               std::unique_ptr<TCompanySyncBase> other)
    : m_local(std::move(local)), m_other(std::move(other))
{
}

// With A and B local and B and C on the device, C is written locally first and then A to the
// device. Both directions work from the lists as they were read: C does not enter the local List,
// so it is not offered back to the device.
int TSyncCompanyDataHelper::DoSyncCompanyData()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TSyncCompanyDataHelper.DoSyncCompanyData "));
    int result = 0;
    try {
        // Both reads come before the first write, so that an unread side is not mistaken for an
        // empty one and filled with everything. If the local read fails, the other side is not
        // read at all.
        if (!m_local->ReadData() || !m_other->ReadData()) {
            // An empty local LastError means that the other side was the one that failed.
            LastError = m_local->LastError.isEmpty() ? m_other->LastError : m_local->LastError;
            KVRuntime::WriteLog(QStringLiteral("读取企业列表失败，本次不同步 ") + LastError);
            result = -1;
        } else if (!m_local->Sync(m_other->List)) {
            // Ends the run here: after a failed local write the device direction is not started.
            LastError = m_local->LastError;
            KVRuntime::WriteLog(QStringLiteral("从从其它软件同步到本地出错 ") + LastError);
            result = -1;
        } else if (!m_other->Sync(m_local->List)) {
            // LastError is filled although result stays 0, so callers have to judge by the
            // returned code and not by whether LastError is empty.
            LastError = m_other->LastError;
            KVRuntime::WriteLog(QStringLiteral("从本地同步到其它软件出错 ") + LastError);
        }
    } catch (...) {
        KVRuntime::WriteLog(QStringLiteral("TSyncCompanyDataHelper.DoSyncCompanyData err :") +
                            exceptionText(std::current_exception()));
        result = -1;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end TSyncCompanyDataHelper.DoSyncCompanyData"));
    return result;
}

TSyncCompanyBusiness::TSyncCompanyBusiness(std::unique_ptr<TSyncCompanyDataHelper> helper)
    : m_helper(std::move(helper))
{
}

int TSyncCompanyBusiness::Run()
{
    // Asked before the helper is touched, so a pair that does not apply reads and writes nothing.
    // A subclass that answers true needs a helper that is not null.
    if (!IsNeedSync())
        return 0;
    const int result = m_helper->DoSyncCompanyData();
    LastError = m_helper->LastError;
    return result;
}

// The order of the two arguments matters: the helper treats the first as the local side, which is
// read and written first and whose failure makes the result -1.
TQdkSyncCompanyBusiness::TQdkSyncCompanyBusiness()
    : TSyncCompanyBusiness(std::make_unique<TSyncCompanyDataHelper>(
          std::make_unique<TLocalCompanySync>(), std::make_unique<TQdkCompanySync>()))
{
}

bool TQdkSyncCompanyBusiness::IsNeedSync()
{
    return IsQdkSyncSupported();
}

TSyncCompanyBusinessMgr::TSyncCompanyBusinessMgr()
{
    m_businesses.push_back(std::make_unique<TQdkSyncCompanyBusiness>());
}

TSyncCompanyBusinessMgr::TSyncCompanyBusinessMgr(
    std::vector<std::unique_ptr<TSyncCompanyBusiness>> businesses)
    : m_businesses(std::move(businesses))
{
}

bool TSyncCompanyBusinessMgr::DoSyncCompanyData()
{
    for (const std::unique_ptr<TSyncCompanyBusiness>& business : m_businesses)
        if (business->Run() != 0)
            KVRuntime::WriteLog(QStringLiteral("TSyncCompanyBusinessMgr.DoSyncCompanyData Err:") +
                                business->LastError + QStringLiteral("|Classname:") +
                                business->ClassName());
    return true;
}

// Builds a new manager for each call. The ReadData methods append to List without clearing it, so
// a fresh manager is what makes each run start from empty lists.
bool DoSyncCompanyBusiness()
{
    return TSyncCompanyBusinessMgr().DoSyncCompanyData();
}

// Works in two steps: the device call fills a buffer with a parameter text, and the "taxpayerfile"
// entry in that text names the JSON file that holds the list.
bool ReadDeviceTaxpayers(QJsonArray& taxpayers, QString& error)
{
    // Emptied first, so that a failed read does not leave the caller with entries from before.
    taxpayers = {};
    try {
        // The device call answers through this buffer in both cases: with the parameter text on
        // success and with its message on failure.
        QByteArray buffer(DeviceTaxpayerListBufferSize, '\0');
        const int result = WNBGetTaxpayer(buffer);
        if (result != 0) {
            error =
                QStringLiteral("调用接口WNBGetTaxpayer 返回失败 Ret:") + QString::number(result);
            KVRuntime::WriteLog(error + QStringLiteral(",Msg:") + BufferText(buffer));
            return false;
        }
        // A device that names no readable list counts as unread: taking it for an empty list
        // would offer every local company to it again.
        const QString file = GetFuncParamsValue(BufferText(buffer), QStringLiteral("taxpayerfile"));
        QFile in(file);
        if (file.isEmpty() || !QFileInfo(file).isFile() || !in.open(QIODevice::ReadOnly)) {
            error =
                QStringLiteral("调用接口WNBGetTaxpayer 返回文件路径[taxpayerfile:%1]不存在或为空:")
                    .arg(file);
            KVRuntime::WriteLog(error);
            return false;
        }
        // Content that is not valid JSON gives an empty object, so value() is undefined and fails
        // the array test below like a file of the wrong shape. An empty array passes and means
        // that the device holds no taxpayers.
        const QJsonValue list =
            QJsonDocument::fromJson(in.readAll()).object().value(QLatin1String("taxpayers"));
        if (!list.isArray()) {
            error =
                QStringLiteral("调用接口WNBGetTaxpayer 返回数据格式不正确请检查[taxpayerfile:%1]:")
                    .arg(file);
            KVRuntime::WriteLog(error);
            return false;
        }
        taxpayers = list.toArray();
        return true;
    } catch (...) {
        error = QStringLiteral("调用接口WNBGetTaxpayer  异常 err:") +
                exceptionText(std::current_exception());
        KVRuntime::WriteLog(error);
        return false;
    }
}

bool RegisterDeviceCompany(TUnitInfo& unit, const QString& regFddbrmc)
{
    QString params = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), unit.QYSBH);
    params = SetFuncParamsValue(params, QStringLiteral("qymc"), unit.QYMC);
    params = SetFuncParamsValue(params, QStringLiteral("ssdxzqhdm"), unit.XZQHDM);
    params = SetFuncParamsValue(params, QStringLiteral("zcdz"), QString());
    params = SetFuncParamsValue(params, QStringLiteral("qyType"), QStringLiteral("10"));
    // params carries data both ways: it takes the company in and brings the new id back out, which
    // is read from it below.
    if (GetKVAccountImp()->AddCompany(params) != 0) {
        KVRuntime::WriteLog(QStringLiteral("InsertSingleQyInfo Err :%1").arg(params));
        return false;
    }
    // Has to be set before the steps that follow, because the saved row, the main id and the
    // removal on failure all use unit.QYID.
    unit.QYID = GetFuncParamsValue(params, QStringLiteral("QyID"));
    // The company came from the device: it is not written back there.
    bool written = TCompanyMgr().SaveUnitInfo(unit, false);
    if (!written) {
        KVRuntime::WriteLog(QStringLiteral("InsertQYKzxxData Err :%1").arg(QString()));
    } else {
        // A name of blanks only counts as not given. The outcome of this step does not enter
        // written, so it cannot cause the company to be removed.
        if (!regFddbrmc.trimmed().isEmpty())
            SaveFDDBRMCReg(unit.QYID, regFddbrmc.trimmed());
        // Reuses written, so a main id that cannot be set leads to the same removal as a portal
        // row that cannot be saved.
        written = SetAccountMainID(unit.QYID);
    }
    // Undo the local half only: the taxpayer stays on the device it came from.
    if (!written)
        DeleteCompanyData(unit.QYID, true, false);
    return written;
}
