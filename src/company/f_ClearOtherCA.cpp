/*
 * Builds a clean-up plan from the login and the configuration, then deletes certificate folders
 * that belong to neither the current taxpayer nor the kept word. TakeCaCleanupPlan gathers the
 * values from the runtime, and the thread works on its own copy of them, so its run does not query
 * the session. After the delay, ClearOtherTaxpayerCA walks the user folder and then the program
 * folder, provided the plan is enabled.
 */
#include "company/f_ClearOtherCA.h"

#include "company/f_AgencyMgr.h"
#include "company/f_CompanyOperations.h"
#include "core/f_DataVO.h"
#include "foundation/tools_vund.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

const QString KeptWord = QStringLiteral("revenue");

// Real sub-folders only: a link is never followed.
QFileInfoList subFolders(const QString& folder)
{
    // Hidden folders are listed too; otherwise a kept folder that is hidden would go unnoticed and
    // be deleted with its parent.
    return QDir(folder).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
}

bool isKeptName(const QString& name, const QString& keep)
{
    // Only the name is lowered here, so keep must arrive in lower case, as KeptWord already is.
    const QString lower = name.toLower();
    return lower.contains(KeptWord) || lower.contains(keep);
}

bool holdsKeptFolder(const QString& folder, const QString& keep)
{
    for (const QFileInfo& child : subFolders(folder)) {
        if (isKeptName(child.fileName(), keep) || holdsKeptFolder(child.filePath(), keep))
            return true;
    }
    return false;
}

void pruneBelow(const QString& folder, const QString& keep)
{
    // With id 123, "x/123" keeps x and 123 with all its content, while a sibling "x/999" is
    // deleted. A folder without a kept name is searched first and deleted whole only when nothing
    // below it matches.
    for (const QFileInfo& child : subFolders(folder)) {
        if (isKeptName(child.fileName(), keep))
            continue;
        if (holdsKeptFolder(child.filePath(), keep))
            pruneBelow(child.filePath(), keep);
        else
            DeleteDirTree(child.filePath()); // what cannot be deleted stays
    }
}

} // namespace

QString GetCurrentCaTaxpayerId()
{
    QString id;
    if (KVRuntime::CheckAgencyExist()) {
        const TBaseAgencyMgrImpl* agency = PublishedAgencyManager(QStringLiteral("DLJGXX"));
        id = agency ? agency->GetID() : GetAgentNsrsbh();
    } else {
        id = KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
    }
    const qsizetype at = id.indexOf(u'@');
    return at < 0 ? id : id.left(at);
}

TCaCleanupPlan TakeCaCleanupPlan()
{
    TCaCleanupPlan plan;
    plan.programCaFolder = KVRuntime::GetAppPath() + QStringLiteral("CA/");
    if (const TSubAppInfo* portal = SubApps::GetMainFrameInfo();
        portal && !portal->userPath.isEmpty())
        plan.userCaFolder = portal->userPath + QStringLiteral("CA/");
    plan.taxpayerId = GetCurrentCaTaxpayerId();
    // The two paths are compared without letter case, so one folder spelled in two ways counts as
    // one and disables the clean-up. A missing portal record or empty user path leaves
    // userCaFolder empty, which disables it too.
    plan.enabled =
        !plan.userCaFolder.isEmpty() &&
        plan.userCaFolder.compare(plan.programCaFolder, Qt::CaseInsensitive) != 0 &&
        KVRuntime::gsAppVerTypeCode() == u"10" &&
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("ClearExcludeCA"),
                                     QStringLiteral("0")) == u"1";
    return plan;
}

void DeleteOtherCaFolders(const QString& root, const QString& taxpayerId)
{
    const QString keep = taxpayerId.toLower();
    // Every name contains an empty text, so there would be nothing to tell the taxpayers apart by.
    if (keep.isEmpty())
        return;
    for (const QFileInfo& direct : subFolders(root))
        pruneBelow(direct.filePath(), keep);
}

void ClearOtherTaxpayerCA(const TCaCleanupPlan& plan)
{
    if (!plan.enabled)
        return;
    DeleteOtherCaFolders(plan.userCaFolder, plan.taxpayerId);
    DeleteOtherCaFolders(plan.programCaFolder, plan.taxpayerId);
}

TClearOtherCAThread::TClearOtherCAThread(TCaCleanupPlan plan, int delayMs, QObject* parent)
    : QThread(parent), m_plan(std::move(plan)), m_delayMs(delayMs)
{
}

TClearOtherCAThread::~TClearOtherCAThread()
{
    // The stop request must come before wait(), or destruction would last for the whole remaining
    // delay. It still lasts until a running clean-up has finished.
    RequestStop();
    wait();
}

void TClearOtherCAThread::RequestStop()
{
    QMutexLocker lock(&m_mutex);
    m_stopRequested = true;
    m_stop.wakeAll();
}

void TClearOtherCAThread::run()
{
    {
        QMutexLocker lock(&m_mutex);
        const QDeadlineTimer deadline(m_delayMs);
        // The flag catches a request made before the wait begins, and the fixed deadline keeps an
        // early wake-up from restarting the delay. A stop ends only the waiting: the clean-up
        // below runs either way, after the mutex is released.
        while (!m_stopRequested && !deadline.hasExpired())
            m_stop.wait(&m_mutex, deadline);
    }
    ClearOtherTaxpayerCA(m_plan);
}
