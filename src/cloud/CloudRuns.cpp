/*
 * Drives a company's cloud backup and restore runs over the FileVerMgnt entries the host supplies,
 * with progress, questions and messages going through the UI interface. A run clears m_current and
 * m_overwriteConfirmed, gathers the periods concerned, puts conflicts to the user through
 * askConflict, and passes the periods to innerBackup or innerRestore; uploadModifiyData syncs the
 * entries itself. The steps share the bound entry, the months with local data per entry, the
 * periods already settled for restore and the user's one overwrite answer. Failures travel as
 * CloudError, and the inner runs close their log and progress before passing them on.
 */
#include "CloudRuns.h"

#include "CloudSupport.h"
#include "RtfSubset.h"
#include "runtime/KVConfig.h"

namespace Cloud {

namespace {

// Matched against the text of a CloudError to tell a user's cancellation, which ends a run with a
// log line at most, from a real failure.
const QString kCancelledByUser = QStringLiteral("用户取消");
const QString kCheckCloud = QStringLiteral("正在检查云端是否有数据");

} // namespace

// The host is moved into m_host before m_optLog reads the mac from it, so m_host must stay
// declared ahead of m_optLog; the parameter is already moved from by then.
CloudRuns::CloudRuns(ICloudRunUi& ui, CloudRunHost host)
    : m_ui(ui), m_host(std::move(host)), m_optLog(m_host.mac)
{
    // Both timers must be running before the first progress callback, which compares their elapsed
    // time with 100 ms.
    m_sincePaint.start();
    m_sincePump.start();
}

// Puts the taxpayer in place of each "[%s]", keeping the brackets, then fills %1 with arg. A null
// arg means the format has no %1, so that step is left out.
void CloudRuns::logTaxpayer(const QString& format, const QString& arg)
{
    QString line = format;
    line.replace(QStringLiteral("[%s]"), u'[' + m_host.taxpayer() + u']');
    if (!arg.isNull())
        line = line.arg(arg);
    WriteCloudLog(line);
}

// Keeps the list free of duplicates and sorted as text, so "202312" stands before "202401"
// whatever order the periods ran in.
void CloudRuns::addRunPeriod(const QString& period)
{
    if (!m_runPeriods.contains(period)) {
        m_runPeriods << period;
        m_runPeriods.sort();
    }
}

void CloudRuns::addRunSubSystem(const QString& code)
{
    if (!m_runSubSystems.contains(code)) {
        m_runSubSystems << code;
        m_runSubSystems.sort();
    }
}

// Starts the figures for the manual run's event afresh. The entries' last errors go too, because
// reportFileErrors reads them later and would otherwise report those of an earlier run.
void CloudRuns::resetRunInfo()
{
    m_runPeriods.clear();
    m_runSubSystems.clear();
    m_digestMs = 0;
    QString message;
    for (FileVerMgnt* mgnt : m_host.entries(message))
        mgnt->clearLastErrors();
}

QString CloudRuns::fileTimingInfo()
{
    QString text;
    QString message;
    for (FileVerMgnt* mgnt : m_host.entries(message))
        text += mgnt->getStatsText();
    return text;
}

// Gives the subject of a conflict question as rich text. The name is set in colour 2 and size 26,
// then the text returns to colour 1 and size 22, so the sentence after it keeps the base format.
// Without a name it is a plain "you".
QString CloudRuns::companyCaption() const
{
    return m_companyCaption.isEmpty()
               ? QStringLiteral("您")
               : QStringLiteral("[\\cf2\\fs26 ") + RtfText(m_companyCaption) +
                     QStringLiteral("\\cf1\\fs22]");
}

// Makes the entry the current one, which the conflict handlers and sendOptLog work on. The
// progress callback holds this object's pointer, so it has to be taken off again once the step
// ends; withProgress false removes one left from before.
void CloudRuns::bind(FileVerMgnt* mgnt, bool withProgress)
{
    m_current = mgnt;
    if (withProgress)
        mgnt->setProgress(
            [this](const QString&, int total, int done) { onOperationProgress(total, done); });
    else
        mgnt->setProgress(nullptr);
}

// Takes off the callback but leaves m_current set, because the closing steps call sendOptLog
// afterwards and it sends through that entry.
void CloudRuns::unbind()
{
    if (m_current)
        m_current->setProgress(nullptr);
}

// Sends the collected conflict answers through the current entry. With no entry bound the log is
// kept for a later call; otherwise it is cleared even if sending fails, and the failure goes to
// the cloud log only.
void CloudRuns::sendOptLog(const QString& logPrefix)
{
    if (!m_current)
        return;
    const QString text = m_optLog.text();
    if (!logPrefix.isEmpty())
        WriteCloudLog(logPrefix + text);
    QString message;
    if (!text.isEmpty() && !m_current->sendCloudLog(0, text, message))
        WriteCloudLog(QStringLiteral("SendCloudLog失败：") + message);
    m_optLog.clear();
}

// Sets the slice of the bar that the next operation fills: it starts at base and covers span times
// factor.
void CloudRuns::setProgressRange(const QString& text, int base, int span, double factor)
{
    m_progressBase = base;
    m_progressStep = span;
    m_progressSpan = static_cast<int>(span * factor);
    m_progressText = text;
    m_sincePaint.restart();
    // Positions count from 0, so -1 differs from the first one reported and makes that callback
    // paint at once.
    m_lastPosition = -1;
}

// Maps done/total into the slice from setProgressRange. With base 40, span 20 and 25 of 50 done,
// the position is 40 + 10 = 50. A total of 0 leaves it at the base, which avoids the division.
void CloudRuns::onOperationProgress(int total, int done)
{
    const int part =
        total > 0 ? static_cast<int>(static_cast<double>(done) / total * m_progressSpan) : 0;
    const int position = m_progressBase + part;
    // Repaints when the position moves, or after 100 ms without a repaint, so the marks keep
    // changing during a long step.
    if (m_sincePaint.elapsed() > 100 || position != m_lastPosition) {
        // Cycles through 0 to 3 filled diamonds, padded with hollow ones to three marks so the
        // text keeps its length.
        m_animation = m_animation >= 3 ? 0 : m_animation + 1;
        const QString text = m_progressText + QString(m_animation, QChar(0x25C6)) +
                             QString(3 - m_animation, QChar(0x25C7));
        if (m_splashMode)
            m_ui.showSplash(text);
        else if (position > 0)
            m_ui.showProgress(position, text);
        m_lastPosition = position;
        m_sincePaint.restart();
    }
    // Events are handled at most about every 100 ms, whatever the rate of callbacks, so that the
    // windows stay responsive without slowing the transfer.
    if (m_sincePump.elapsed() > 100) {
        m_ui.pumpEvents();
        m_sincePump.restart();
    }
}

// Connection errors are replaced by advice on the network, dropping the raw text; any other
// message is kept after a general line. showCloudError logs the raw text beforehand, so it isn't
// lost.
QString CloudErrorText(const QString& message)
{
    if (message.contains(QStringLiteral("[998]")) || message.contains(QStringLiteral("连接错误")))
        return QStringLiteral("无法连接云备份服务器，可能原因如下：\r\n（1）电脑网络不通（请联网"
                              "后重试）；\r\n（2）云备份服务器繁忙（可稍后再试）。");
    return QStringLiteral("云功能出现异常：请联系软件服务商。\r\n") + message;
}

void CloudRuns::showCloudError(const QString& title, const QString& message)
{
    WriteCloudLog(title + u':' + message);
    m_ui.showMessage(CloudErrorText(message));
}

// Gathers the entries' last errors by kind and sends one event per kind that has any. Two entries
// failing on upload give one event with text such as "A:error1,B:error2,". Returns whether an
// event was sent.
bool CloudRuns::reportFileErrors()
{
    QString exportErrors, importErrors, downloadErrors, uploadErrors;
    QString message;
    for (FileVerMgnt* mgnt : m_host.entries(message)) {
        const QString code = mgnt->dataMgnt().subSysCode();
        // Empty errors add nothing, so an empty text below means that no entry failed in that way.
        auto append = [&code](QString& text, const QString& error) {
            if (!error.isEmpty())
                text += code + u':' + error + u',';
        };
        append(exportErrors, mgnt->lastExportError());
        append(importErrors, mgnt->lastApplyError());
        append(downloadErrors, mgnt->lastDownloadError());
        append(uploadErrors, mgnt->lastUploadError());
    }
    bool sent = false;
    const std::pair<QString, QString> kinds[] = {
        {QStringLiteral("地数据库导出文件失败"), exportErrors},
        {QStringLiteral("地数据库导入文件"), importErrors},
        {QStringLiteral("从云端下载文件失败"), downloadErrors},
        {QStringLiteral("向云端上传文件失败"), uploadErrors}};
    for (const auto& [kind, text] : kinds) {
        if (text.isEmpty())
            continue;
        m_ui.sendEvent(QStringLiteral("kv_ColudException"),
                       {{QStringLiteral("OptType"), kind}, {QStringLiteral("ErrMsg"), text}});
        sent = true;
    }
    return sent;
}

void CloudRuns::digestFailed(const QString& message)
{
    m_ui.sendEvent(QStringLiteral("kv_ColudException"),
                   {{QStringLiteral("OptType"), QStringLiteral("获取文件摘要")},
                    {QStringLiteral("ErrMsg"), message}});
}

// Picks the range in a fixed order: the configured default first, then the cases that need no
// question, and the user's choice last. Every way out gives 13 except the choice of all data,
// which depends on today's date.
int CloudRuns::chooseFirstBackupRange(bool ask)
{
    // The setting is a callback that may be unset, so it is tested before it is called.
    if (m_host.useDefaultRange && m_host.useDefaultRange()) {
        logTaxpayer(
            ask ? QStringLiteral("[%s]首次备份时当前配置为不需要用户选择备份范围，使用默认值；")
                : QStringLiteral("[%s]非首次备份时当前配置为不需要用户选择备份范围，使用默认值；"));
        return 13;
    }
    if (!ask)
        return 13;
    if (!m_host.hasDjxh()) {
        logTaxpayer(QStringLiteral("[%s]首次备份时当前企业为新建企业，不需要选择备份数据。"));
        return 13;
    }
    if (m_ui.chooseAllData()) {
        logTaxpayer(QStringLiteral("[%s]首次备份，选择备份全部数据。"));
        return AllDataRange(m_host.today());
    }
    logTaxpayer(QStringLiteral("[%s]首次备份，选择备份近12个月数据。"));
    return 13;
}

// Decides whether the range question is needed. The flag is an in/out value: it turns false when
// an entry already holds versions, and the caller passes the corrected flag to innerBackup, where
// it selects the status texts.
int CloudRuns::chooseBackupRange(const QList<FileVerMgnt*>& entries, bool& first)
{
    WriteCloudLog(QStringLiteral("检测无记录及有版本时不弹选择框！"));
    if (first) {
        bool versions = false;
        for (FileVerMgnt* mgnt : entries) {
            QStringList months;
            if (mgnt->dataMgnt().getVerBusinessMonths(months, false) && !months.isEmpty())
                versions = true;
        }
        if (versions) {
            WriteCloudLog(
                QStringLiteral("外部检测到是首次备份操作，但发现库中有版本信息，所以置为非首次！"));
            first = false;
        } else {
            WriteCloudLog(QStringLiteral("检测到当前所有库中都没有版本信息！"));
        }
    }
    if (!first) {
        WriteCloudLog(QStringLiteral("非首次，不弹选择框"));
        return chooseFirstBackupRange(false);
    }
    // Still a first backup here. The question makes sense only if there is local data to choose
    // from, so the widest range is searched, and the first entry with a month settles it.
    bool localData = false;
    for (FileVerMgnt* mgnt : entries) {
        QStringList months;
        if (mgnt->dataMgnt().getDataBusinessMonths(AllDataRange(m_host.today()), months) &&
            !months.isEmpty()) {
            WriteCloudLog(QStringLiteral("检测到子系统：") + mgnt->dataMgnt().subSysCode() + u'[' +
                          mgnt->dataMgnt().archivesFolder() + QStringLiteral("]返回有数据：[") +
                          months.join(u',') + QStringLiteral("]！"));
            localData = true;
            break;
        }
    }
    if (localData) {
        WriteCloudLog(
            QStringLiteral("外部检测到是首次备份操作，但发现当前库非空库，所以需要弹出选择框！"));
        return chooseFirstBackupRange(true);
    }
    WriteCloudLog(
        QStringLiteral("外部检测到是首次备份操作，但发现当前为空库，所以不弹出备份范围选择！"));
    return chooseFirstBackupRange(false);
}

// Collects the months with local data over the entries, without duplicates, and records them per
// entry for innerBackup. With conflicts given, it also asks the cloud which of them are newer
// there; owners must then be given too, and gets each such entry's code followed by a comma.
void CloudRuns::collectMonths(const QList<FileVerMgnt*>& entries, int range, QStringList& all,
                              QStringList* conflicts, QString* owners)
{
    PeriodSet allSet, conflictSet;
    for (FileVerMgnt* mgnt : entries) {
        m_companyCaption = m_host.companyName();
        mgnt->setConverData({}, {});
        bind(mgnt, false);
        QStringList months;
        // Drops the months of an earlier run first, so an entry that yields no data now isn't
        // taken for one that has some.
        m_entryPeriods.remove(mgnt);
        if (!mgnt->dataMgnt().getDataBusinessMonths(range, months))
            continue;
        m_entryPeriods[mgnt] = months;
        allSet.add(months);
        if (!conflicts)
            continue;
        QStringList newer, details;
        // The failure is reported here as a digest error, then passed on so that the caller ends
        // the run.
        try {
            mgnt->checkNewVersions(months, newer, details, nullptr, false);
        } catch (const CloudError& error) {
            digestFailed(error.text());
            throw;
        }
        conflictSet.add(newer);
        if (!newer.isEmpty())
            *owners += mgnt->dataMgnt().subSysCode() + u',';
    }
    all = allSet.list();
    if (conflicts) {
        // The full period isn't a month the user could judge, so it alone doesn't raise a conflict
        // question.
        conflictSet.remove(FullPeriod);
        *conflicts = conflictSet.list();
    }
}

// Runs range choice, month collection, conflict question and backup in that order. Errors end
// here: they are reported, logged and shown, and the result is false.
bool CloudRuns::cloudBackupDatas(bool first)
{
    m_overwriteConfirmed = false;
    m_current = nullptr;
    bool result = false;
    try {
        QString message;
        const QList<FileVerMgnt*> entries = m_host.entries(message);
        if (entries.isEmpty()) {
            WriteCloudLog(QStringLiteral("备份失败：") + message);
            // With a reason given, the failure goes through the handler below and reaches the
            // user; without one the run ends quietly.
            if (!message.isEmpty())
                Raise(message);
            return false;
        }
        const int range = chooseBackupRange(entries, first);
        m_ui.showSplash(kCheckCloud);
        m_ui.setPieOption(true);
        QStringList all, conflicts;
        QString owners;
        collectMonths(entries, range, all, &conflicts, &owners);
        m_ui.closeSplash();
        bool cancel = false;
        if (!conflicts.isEmpty()) {
            m_restorePeriods = conflicts;
            // A conflict means at least one entry added its code, so there is a trailing comma to
            // cut off.
            owners.chop(1);
            onDealUploadDict(owners, conflicts, cancel);
        }
        if (!cancel && !all.isEmpty()) {
            // The full period joins each backup that has months, placed after them if it wasn't
            // collected already.
            if (!all.contains(FullPeriod))
                all << FullPeriod;
            result = innerBackup(first, all);
        }
    } catch (const CloudError& error) {
        reportFileErrors();
        WriteCloudLog(QStringLiteral("CheckCloudRegister异常：") + error.text());
        showCloudError(QStringLiteral("TCloudDataAccess.CloudBackupDatas"), error.text());
    }
    m_ui.hideProgress();
    return result;
}

// Backs up period by period, in two passes over the entries: the first produces the local data,
// the second hands it to restoreDatas. A period whose data can't be made therefore stops the run
// before any entry transfers that period, while earlier periods stay done.
bool CloudRuns::innerBackup(bool first, const QStringList& periods)
{
    m_splashMode = false;
    QString message;
    const QList<FileVerMgnt*> entries = m_host.entries(message);
    if (entries.isEmpty())
        return false;
    QString status = first ? QStringLiteral("正在对当前企业进行首次云备份，请稍候…")
                           : QStringLiteral("正在进行云备份 ");
    m_ui.closeSplash();
    m_ui.setPieOption(true);
    // Each period counts twice per entry, once per pass. With 4 periods and 2 entries that is 16
    // steps of 100 / 16 = 6, ending at 96; rounding down keeps the bar within 100, and the lower
    // bound of 1 avoids a division by zero.
    const int steps = std::max<qsizetype>(1, periods.size() * entries.size() * 2);
    const int step = static_cast<int>(100 / steps);
    int position = 0;
    WriteCloudLog(QStringLiteral("备份数据范围：") + periods.join(u'\n'));
    bool processed = false;
    QString taxpayer;
    // Used on success and before an error is passed on, so the cache and the answers are kept for
    // the work done up to a failure. It reads processed and taxpayer by reference, at their values
    // when it runs.
    auto finish = [&] {
        unbind();
        WriteCloudLog(QStringLiteral("InnerBackup End"));
        sendOptLog();
        if (processed && !buffer().save(taxpayer, entries))
            WriteCloudLog(QStringLiteral("云备份缓存未保存：税号为空"));
        m_ui.hideProgress();
    };
    try {
        bool firstPeriod = true;
        for (const QString& period : periods) {
            // A first backup names what it is working on: "2024" gives the year text, "202403" the
            // text for year 2024 and month 03, and a period that isn't all digits the general
            // text.
            if (first) {
                if (period.compare(FullPeriod, Qt::CaseInsensitive) == 0)
                    status = QStringLiteral("正在备份基础数据，请稍候…");
                else if (!IsDigits(period))
                    status = QStringLiteral("正在对当前企业进行首次云备份，请稍候…");
                else if (period.size() == 4)
                    status =
                        QStringLiteral("正在备份") + period + QStringLiteral("年的数据，请稍候…");
                else if (period.size() > 5)
                    status = QStringLiteral("正在备份") + period.left(4) + u'年' +
                             period.mid(4, 2) + QStringLiteral("月的数据，请稍候…");
            }
            addRunPeriod(period);
            for (FileVerMgnt* mgnt : entries) {
                if (taxpayer.isEmpty())
                    taxpayer = mgnt->nsrsbh();
                if (firstPeriod)
                    addRunSubSystem(mgnt->dataMgnt().subSysCode());
                bind(mgnt, true);
                setProgressRange(status, position, step, 1.0);
                WriteCloudLog(QStringLiteral("当前税号：") + taxpayer +
                              QStringLiteral("正在手工备份数据！"));
                // Data is made only for entries recorded as having this month; value() gives an
                // empty list for the others, which skip this step but still take part in the
                // second pass.
                if (m_entryPeriods.value(mgnt).contains(period) &&
                    !mgnt->dataMgnt().makeDataByBusinessMonth({period})) {
                    WriteCloudLog(QStringLiteral("子系统%1  会计月%2 备份数据无法生成")
                                      .arg(mgnt->dataMgnt().subSysCode(), period));
                    Raise(QStringLiteral("数据无法生成"));
                }
                position += step;
                mgnt->setProgress(nullptr);
            }
            for (FileVerMgnt* mgnt : entries) {
                bind(mgnt, true);
                setProgressRange(status, position, step, 1.0);
                // Conflicts were put to the user before this run, so all its periods are entered
                // on the backup side. The second list belongs to restores, as onDealDownloadDict
                // fills it.
                mgnt->setConverData(periods, {});
                // The mode is 0 here and in the restore after the login check; a manual restore
                // passes 1. The result code is only logged.
                const int result = mgnt->restoreDatas(
                    {period}, 0,
                    [this](const QString& owners, const QStringList& kinds, bool& cancel) {
                        onDealUploadDict(owners, kinds, cancel);
                    });
                WriteCloudLog(QStringLiteral("子系统%1  会计月%2 备份结果：%3")
                                  .arg(mgnt->dataMgnt().subSysCode(), period)
                                  .arg(result));
                position += step;
                // Set as soon as one entry has gone through, whatever its result code, so a
                // failure further on still leads to the cache being saved.
                processed = true;
                mgnt->setProgress(nullptr);
            }
            firstPeriod = false;
        }
    } catch (const CloudError&) {
        finish();
        throw;
    }
    finish();
    return processed;
}

// Restores entry by entry, with all periods of one entry before the next, the reverse nesting of
// innerBackup. The entries are notified before and after; if an error is passed on, neither the
// cache nor the second notice is reached.
bool CloudRuns::innerRestore(const QStringList& periods, bool download)
{
    m_splashMode = false;
    QString message;
    const QList<FileVerMgnt*> entries = m_host.entries(message);
    if (entries.isEmpty()) {
        WriteCloudLog(QStringLiteral("数据还原时验证失败，无法继续"));
        return false;
    }
    m_ui.setPieOption(true);
    logTaxpayer(QStringLiteral("[%s]数据还原会计年月：%1"), periods.join(u'\n'));
    auto dealEvent = [&](int code, const QString& when) {
        for (FileVerMgnt* mgnt : entries) {
            // An error in one entry's notice is only logged, so the other entries still get theirs
            // and the restore goes on.
            try {
                mgnt->dataMgnt().doDealEvent(code, periods, QString());
            } catch (const CloudError& error) {
                WriteCloudLog(QStringLiteral("子系统") + mgnt->dataMgnt().subSysCode() +
                              QStringLiteral(" 调用OnDealEvent ") + when +
                              QStringLiteral("异常：") + error.text());
            }
        }
    };
    dealEvent(1, QStringLiteral("Before"));
    // One step per entry and period, half as many as in a backup: 3 entries and 4 periods give 12
    // steps of 8.
    const int step =
        static_cast<int>(100 / std::max<qsizetype>(1, periods.size() * entries.size()));
    int position = 0;
    bool processed = false;
    auto finish = [&] {
        unbind();
        WriteCloudLog(QStringLiteral("InnerRestore End"));
        sendOptLog(QStringLiteral("InnerRestore End GetDictOPtLogs "));
        m_ui.hideProgress();
    };
    try {
        bool firstEntry = true;
        for (FileVerMgnt* mgnt : entries) {
            bind(mgnt, true);
            addRunSubSystem(mgnt->dataMgnt().subSysCode());
            for (const QString& period : periods) {
                // The periods are the same for each entry, so recording them during the first one
                // is enough.
                if (firstEntry)
                    addRunPeriod(period);
                // Enters the whole run's periods on the restore side before each call, since the
                // overwrite was settled beforehand.
                mgnt->setConverData({}, periods);
                setProgressRange(QStringLiteral("正在恢复数据中 "), position, step, 1.0);
                const int result = mgnt->restoreDatas(
                    {period}, download ? 1 : 0,
                    [this](const QString& owners, const QStringList& kinds, bool& cancel) {
                        onDealDownloadDict(owners, kinds, cancel);
                    });
                WriteCloudLog(QStringLiteral("子系统[%1]数据[%2]还原返回%3")
                                  .arg(mgnt->dataMgnt().subSysCode(), period)
                                  .arg(result));
                position += step;
            }
            processed = true;
            mgnt->setProgress(nullptr);
            firstEntry = false;
        }
    } catch (const CloudError&) {
        finish();
        throw;
    }
    finish();
    if (processed) {
        if (!buffer().save(entries.first()->nsrsbh(), entries))
            WriteCloudLog(QStringLiteral("云备份缓存未保存：税号为空"));
        dealEvent(2, QStringLiteral("After"));
    }
    return processed;
}

// What the login check found in the cloud.
struct CloudRuns::CloudChanges
{
    QStringList restoreList;                // the periods to restore, in the order found
    QMap<QString, FileVerMgnt*> restoreMap; // period -> the entry whose local copy differs
    QStringList groupPeriods;               // the periods named by the group-info lines
};

// The check at login: finds what differs in the cloud, on a first run backs up local months the
// cloud lacks, and then restores. Unlike the manual runs it passes errors on to the caller, except
// a cancellation by the user, which gives false.
bool CloudRuns::checkAndRestoreCloudData()
{
    m_current = nullptr;
    m_overwriteConfirmed = false;
    QString message;
    const QList<FileVerMgnt*> entries = m_host.entries(message);
    if (entries.isEmpty())
        return false;
    m_ui.closeSplash();
    // It counts as a first run only if no entry holds a version.
    bool first = true;
    for (FileVerMgnt* mgnt : entries) {
        QStringList months;
        if (mgnt->dataMgnt().getVerBusinessMonths(months, false) && !months.isEmpty())
            first = false;
    }
    WriteCloudLog(QStringLiteral("检查库中的版本信息，isFirst=%1").arg(first ? 1 : 0));
    QList<int> years;
    const QStringList window = LoginCheckPeriods(m_host.today(), first, years);
    // onDealDownloadDict adds these to the periods it settles, so one yes covers the whole window.
    m_restorePeriods = window;

    CloudChanges found;
    bool result = false;
    try {
        m_ui.showSplash(QStringLiteral("正在检查云端是否有新数据"));
        // Sends progress to the splash instead of the bar. It has to be reset on the error path as
        // well, or later runs would keep painting the splash.
        m_splashMode = true;
        const int step = static_cast<int>(100 / entries.size());
        int index = 0;
        for (FileVerMgnt* mgnt : entries) {
            m_companyCaption = m_host.companyName();
            mgnt->setConverData({}, {});
            bind(mgnt, true);
            setProgressRange(QStringLiteral("正在检查云端是否有新数据 "), index++ * step, step,
                             1.0);
            collectCloudChanges(mgnt, window, first, years, found);
            mgnt->setProgress(nullptr);
        }
        m_ui.closeSplash();
        m_splashMode = false;
        // Local months the cloud doesn't have are uploaded before anything is restored over the
        // local data.
        if (first) {
            WriteCloudLog(QStringLiteral("当前为首次数据还原：先备份本地有但服务端没有的月数据"));
            checkIsHaveNeedBackup(true, found.groupPeriods, window);
        }
        if (!found.restoreList.isEmpty())
            result = restoreCloudChanges(found, window, first);
    } catch (const CloudError& error) {
        m_splashMode = false;
        m_ui.hideProgress();
        if (!error.text().contains(kCancelledByUser))
            throw;
        WriteCloudLog(error.text());
        return false;
    }
    m_ui.hideProgress();
    return result;
}

// Adds one entry's findings to the shared result. A period can go into the restore list from
// several entries but appears there once, while the map keeps just the last entry that claimed it.
void CloudRuns::collectCloudChanges(FileVerMgnt* mgnt, const QStringList& window, bool first,
                                    const QList<int>& years, CloudChanges& found)
{
    QStringList newer, details, missing;
    QElapsedTimer timer;
    timer.start();
    try {
        // On a first run the list of missing periods isn't requested, so it stays empty and the
        // tests against it below let every period through.
        mgnt->checkNewVersions(window, newer, details, first ? nullptr : &missing, !first);
    } catch (const CloudError& error) {
        m_digestMs += timer.elapsed();
        digestFailed(error.text());
        throw;
    }
    m_digestMs += timer.elapsed();
    // The group-info periods tell checkIsHaveNeedBackup later what the cloud holds already.
    for (const QString& period : LatestCloudTimes(details).keys())
        if (!found.groupPeriods.contains(period))
            found.groupPeriods << period;
    QStringList newInCloud;
    for (const QString& period : newer) {
        // A missing period isn't restored for being newer alone; the loop below brings it in when
        // it was modified locally too.
        if (missing.contains(period))
            continue;
        newInCloud << period;
        if (!found.restoreList.contains(period))
            found.restoreList << period;
    }
    QStringList modified;
    mgnt->dataMgnt().getModifiedMonths(0, modified);
    // A local modification turns a period into a conflict if the cloud has something for it. For
    // example, with 202403 newer in the cloud and modified here, the map gets 202403 and the user
    // is asked; a modified month the cloud reports nothing for is left alone.
    for (const QString& period : modified) {
        if (missing.contains(period)) {
            if (!found.restoreList.contains(period))
                found.restoreList << period;
            newInCloud << period;
            found.restoreMap[period] = mgnt;
        } else if (newInCloud.contains(period)) {
            found.restoreMap[period] = mgnt;
        }
    }
    if (!first)
        return;
    // On a first run, data may exist locally without any version, which the modification check
    // above needn't cover. Such months count as conflicts when they lie in the window and are new
    // in the cloud, and they get a base version.
    QStringList versioned;
    mgnt->dataMgnt().getVerBusinessMonths(versioned, false);
    versioned.removeAll(FullPeriod);
    for (const int year : years) {
        QStringList months;
        if (!mgnt->dataMgnt().getDataBusinessMonths(year, months))
            continue;
        for (const QString& month : months) {
            if (month == FullPeriod || versioned.contains(month) || !window.contains(month) ||
                !newInCloud.contains(month))
                continue;
            found.restoreMap[month] = mgnt;
            mgnt->dataMgnt().addBaseVersion(month);
        }
    }
}

// Asks the questions and starts the restore. A refusal of the first restore or of the overwrite
// leaves the local data as it is and gives false.
bool CloudRuns::restoreCloudChanges(CloudChanges& found, const QStringList& window, bool first)
{
    const auto [from, to] = RestoreRange(found.restoreList);
    if (first) {
        m_ui.closeSplash();
        if (!m_ui.askFirstRestore(from, to))
            return false;
    }
    QMap<QString, FileVerMgnt*>& conflicts = found.restoreMap;
    // Only months in the window are asked about. The full period leaves the question but stays in
    // the restore list, so it is still restored.
    conflicts.remove(FullPeriod);
    // erase returns the next position, so the iterator advances exactly once per turn and isn't
    // used after its element is gone.
    for (auto it = conflicts.begin(); it != conflicts.end();)
        it = window.contains(it.key()) ? std::next(it) : conflicts.erase(it);
    bool cancel = false;
    if (!conflicts.isEmpty()) {
        QString owners;
        QStringList named;
        // The map may hold the same entry under several periods; each code is named once.
        for (FileVerMgnt* mgnt : conflicts) {
            const QString code = mgnt->dataMgnt().subSysCode();
            if (!named.contains(code)) {
                named << code;
                owners += code + u',';
            }
        }
        onDealDownloadDict(owners, conflicts.keys(), cancel);
    }
    return !cancel && innerRestore(found.restoreList, false);
}

// Uploads local months that the cloud lacks and the window covers. With local months 202401 and
// 202402 and the cloud holding 202401, it backs up 202402 and then the full period.
void CloudRuns::checkIsHaveNeedBackup(bool first, const QStringList& cloudPeriods,
                                      const QStringList& windowPeriods)
{
    m_overwriteConfirmed = false;
    m_current = nullptr;
    try {
        QString message;
        const QList<FileVerMgnt*> entries = m_host.entries(message);
        if (entries.isEmpty()) {
            if (!message.isEmpty())
                Raise(message);
            return;
        }
        const int range = chooseBackupRange(entries, first);
        m_ui.showSplash(kCheckCloud);
        QStringList local;
        // No conflict lists are requested, since the periods kept below are those the cloud didn't
        // name.
        collectMonths(entries, range, local, nullptr, nullptr);
        m_ui.closeSplash();
        QStringList periods;
        for (const QString& period : local)
            if (period != FullPeriod && !cloudPeriods.contains(period) &&
                windowPeriods.contains(period))
                periods << period;
        if (!periods.isEmpty()) {
            periods << FullPeriod;
            innerBackup(first, periods);
        }
    } catch (const CloudError& error) {
        // Errors end here after being shown, so the login check that called this still goes on to
        // its restore.
        reportFileErrors();
        WriteCloudLog(QStringLiteral("CheckCloudRegister异常：") + error.text());
        showCloudError(QStringLiteral("TCloudDataAccess.CheckIsHaveNeedBackup异常"), error.text());
    }
    m_ui.hideProgress();
}

// Syncs the local changes and returns the sum of the entries' results. A failure offers a retry of
// the whole run; if it is declined, the result covers the entries finished before the failure in
// the last pass.
int CloudRuns::uploadModifiyData()
{
    m_current = nullptr;
    m_overwriteConfirmed = false;
    int result = 0;
    QString message;
    if (!m_host.cloudActive() || m_host.entries(message).isEmpty())
        return 0;
    // The sum starts again with each pass, so a retry doesn't count entries twice. The overwrite
    // answer isn't reset, so a yes given before a failure still holds.
    for (;;) {
        result = 0;
        m_ui.closeSplash();
        const QList<FileVerMgnt*> entries = m_host.entries(message);
        m_ui.setPieOption(true);
        try {
            // The first entry's status stands for all of them. Without it nothing is synced, and
            // the loop ends without offering a retry.
            if (entries.isEmpty() || !entries.first()->queryUserStatus()) {
                WriteCloudLog(QStringLiteral("云备份初始化未成功！"));
            } else {
                const int step = static_cast<int>(100 / entries.size());
                WriteCloudLog(QStringLiteral("进入UploadModifiyData"));
                QString taxpayer;
                int index = 0;
                for (FileVerMgnt* mgnt : entries) {
                    if (taxpayer.isEmpty())
                        taxpayer = mgnt->nsrsbh();
                    m_companyCaption = m_host.companyName();
                    bind(mgnt, true);
                    mgnt->setConverData({}, {});
                    setProgressRange(QStringLiteral("正在进行数据备份 "), index++ * step, step,
                                     1.0);
                    result += mgnt->syncDatas(
                        [this](const QString& owners, const QStringList& kinds, bool& cancel) {
                            onDealUploadDict(owners, kinds, cancel);
                        });
                    // Done with the company's cloud data: the lock taken at login goes back.
                    QString unlockMessage;
                    if (mgnt->unlock(false, unlockMessage) != 1)
                        WriteCloudLog(taxpayer + QStringLiteral(" UnLock 返回") + unlockMessage);
                    mgnt->setProgress(nullptr);
                }
                if (result > 0 && !buffer().save(taxpayer, entries))
                    WriteCloudLog(QStringLiteral("云备份缓存未保存：税号为空"));
            }
            WriteCloudLog(QStringLiteral("UploadModifiyData End"));
            sendOptLog();
            break;
        } catch (const CloudError& error) {
            unbind();
            m_ui.hideProgress();
            // The user stopped the run himself, so no error is reported and no retry is offered.
            if (error.text().contains(kCancelledByUser))
                break;
            reportFileErrors();
            WriteCloudLog(QStringLiteral("UploadModifiyData云备份数据异常：") + error.text());
            if (!m_ui.askConflict(
                    2, QStringLiteral("\\cf1\\fs22 数据备份失败，可能原因如下：\\par（1）电脑网络不"
                                      "通（请联网后重试）；  \\par（2）云备份服务器繁忙（可稍后再"
                                      "试）。")))
                break;
        }
    }
    m_ui.hideProgress();
    return result;
}

// Fills the period window's rows for one year from local and cloud state. The months recorded per
// entry here are the ones innerBackup relies on when the user starts a manual backup. On failure
// the rows stay empty and the error has been shown.
bool CloudRuns::getMonthsListByYear(bool backup, int year, RestoreInfoList& rows)
{
    m_current = nullptr;
    m_overwriteConfirmed = false;
    m_ui.showSplash(QStringLiteral("正在从云端获取备份信息..."));
    rows.clear();
    bool result = true;
    try {
        QString message;
        const QList<FileVerMgnt*> entries = m_host.entries(message);
        if (entries.isEmpty() && !message.isEmpty())
            Raise(message);
        PeriodSet local, changed;
        QStringList details;
        const QString yearText = QString::number(year);
        // The cloud is asked about 14 names: the year itself, its twelve months and the full
        // period.
        QStringList periods{yearText};
        for (int m = 1; m <= 12; ++m)
            periods << yearText + MonthText(m);
        periods << FullPeriod;
        for (FileVerMgnt* mgnt : entries) {
            m_companyCaption = m_host.companyName();
            QStringList months;
            m_entryPeriods.remove(mgnt);
            if (mgnt->dataMgnt().getDataBusinessMonths(year, months)) {
                m_entryPeriods[mgnt] = months;
                local.add(months);
            }
            // Local modifications matter for a restore, as it would overwrite them.
            if (!backup) {
                QStringList modified;
                mgnt->dataMgnt().getModifiedMonths(year, modified);
                changed.add(modified);
            }
            QStringList newer, entryDetails;
            try {
                mgnt->checkNewVersions(periods, newer, entryDetails, nullptr, true);
            } catch (const CloudError& error) {
                digestFailed(error.text());
                throw;
            }
            details << entryDetails;
            // A newer cloud period counts as changed only if local data has been found for it by
            // then; a period without local data has nothing to differ from.
            for (const QString& period : newer)
                if (local.contains(period))
                    changed.add(period);
        }
        rows = PeriodRows(backup, local.list(), changed.list(), LatestCloudTimes(details));
        m_ui.closeSplash();
    } catch (const CloudError& error) {
        result = false;
        m_ui.closeSplash();
        showCloudError(QStringLiteral("GetMonthsListByYear 异常："), error.text());
    }
    return result;
}

// The action behind the period window. It takes the checked rows, asks once for those in state 1
// or 4, then runs them. Errors are shown here and give false.
bool CloudRuns::onBackupOrRestore(bool backup, const RestoreInfoList& rows)
{
    QStringList run, confirm;
    for (const RestoreInfo& row : rows) {
        if (!row.checked)
            continue;
        run << row.period;
        if (row.state == 1 || row.state == 4)
            confirm << row.period;
    }
    m_overwriteConfirmed = false;
    if (run.isEmpty()) {
        m_ui.showMessage(backup ? QStringLiteral("请选择需要备份的数据。")
                                : QStringLiteral("请选择需要恢复的数据。"));
        return false;
    }
    // Added after the empty check, which would otherwise never see an empty choice.
    run << FullPeriod;
    // With no entry bound, the question below only records the answer in m_overwriteConfirmed. The
    // inner runs then enter the periods for each entry themselves, and further conflicts pass
    // without a question.
    m_current = nullptr;
    bool result = false;
    try {
        bool cancel = false;
        if (!confirm.isEmpty()) {
            m_restorePeriods = confirm;
            if (backup)
                onDealUploadDict(QString(), confirm, cancel);
            else
                onDealDownloadDict(QString(), confirm, cancel);
        }
        if (!cancel) {
            if (backup) {
                logTaxpayer(QStringLiteral("[%s]开始手工备份[%1]"), run.join(u','));
                result = innerBackup(false, run);
            } else {
                logTaxpayer(QStringLiteral("[%s]开始手工还原[%1]"), run.join(u','));
                result = innerRestore(run, true);
            }
        }
    } catch (const CloudError& error) {
        reportFileErrors();
        WriteCloudLog(QStringLiteral("CheckCloudRegister异常：") + error.text());
        showCloudError(QStringLiteral("TCloudDataAccess.OnBackupOrRestore"), error.text());
        result = false;
    }
    m_ui.hideProgress();
    return result;
}

// Loads the current year and opens the window, whose callbacks lead back here for runs and for
// other years. If the first load fails, the window isn't opened, as the error has been shown
// already.
void CloudRuns::showCloudDataBackupOrRestore(bool backup)
{
    resetRunInfo();
    RestoreInfoList rows;
    if (!getMonthsListByYear(backup, m_host.today().year(), rows))
        return;
    m_ui.showPeriodWindow(
        backup, m_host.companyName(), rows,
        [this](bool view, const RestoreInfoList& chosen) {
            return onBackupOrRestore(view, chosen);
        },
        [this](bool view, int year, RestoreInfoList& loaded) {
            return getMonthsListByYear(view, year, loaded);
        });
    // The lists were emptied at the start and are filled by the inner runs, so no event goes out
    // when nothing was run.
    if (!m_runPeriods.isEmpty())
        m_ui.sendEvent(QStringLiteral("kv_CloudManualBRInfo"),
                       {{QStringLiteral("OptType"),
                         backup ? QStringLiteral("手工备份") : QStringLiteral("手工恢复")},
                        {QStringLiteral("Periods"), runPeriodsText()},
                        {QStringLiteral("SubSys"), runSubSysText()},
                        {QStringLiteral("OptTimeCost"), fileTimingInfo()}});
}

// What a conflict question of one direction says and records.
struct CloudRuns::ConflictTexts
{
    // Passed on as the kind of question: 1 for backup, 0 for restore. The retry question of
    // uploadModifiyData uses 2 without these texts.
    int dialogKind;
    // In sideText, %1 takes the formatted periods. The two entry texts go into the operation log
    // that sendOptLog sends, the others into the cloud log and the event.
    QString eventType, sideText, continued, cancelled, nilLog, continueEntry, cancelEntry;
};

// Handles conflicts where the cloud side would be overwritten. The action uses m_current without a
// test of its own, relying on askConflict to call it only when an entry is bound.
void CloudRuns::onDealUploadDict(const QString& owners, const QStringList& periods, bool& cancel)
{
    static const ConflictTexts texts{
        1,
        QStringLiteral("备份冲突"),
        QStringLiteral(
            "要备份的数据中，\\cf2\\fs26 %1\\cf1\\fs22 的数据与云端不一致，如果您选择继续"
            "备份，云端数据将被覆盖。一旦覆盖，云端数据无法找回！"),
        QStringLiteral("备份冲突时，用户选择备份"),
        QStringLiteral("备份冲突时，用户选择取消备份"),
        QStringLiteral("OnDealUploadDict处理冲突时，发现FCurrentCldInf为nil  "),
        QStringLiteral("Backup"),
        QStringLiteral("CancelBackup")};
    askConflict(texts, owners, periods, cancel,
                [this, periods] { m_current->setConverData(periods, {}); });
}

// Handles conflicts where the local side would be overwritten; the periods go into the second
// list, the restore side.
void CloudRuns::onDealDownloadDict(const QString& owners, const QStringList& periods, bool& cancel)
{
    static const ConflictTexts texts{
        0,
        QStringLiteral("恢复冲突"),
        QStringLiteral(
            "要恢复的数据中，\\cf2\\fs26 %1\\cf1\\fs22 的数据与本地不一致， 如果您选择继续"
            "恢复，本地数据将被云端数据覆盖。一旦覆盖，本地数据无法找回！"),
        QStringLiteral("数据还原冲突时，用户选择继续还原"),
        QStringLiteral("数据还原冲突时，用户选择取消还原"),
        QStringLiteral("OnDealDownloadDict处理冲突时，发现FCurrentCldInf为nil  "),
        QStringLiteral("Restore"),
        QStringLiteral("CancelRestore")};
    // The items asked about are settled too, so that nothing is asked twice.
    askConflict(texts, owners, periods, cancel,
                [this, periods] { m_current->setConverData({}, m_restorePeriods + periods); });
}

// Puts one question per run and applies the answer. cancel is only ever set to true, so callers
// have to start it as false.
void CloudRuns::askConflict(const ConflictTexts& texts, const QString& owners,
                            const QStringList& periods, bool& cancel,
                            const std::function<void()>& overwrite)
{
    const QString labels = FormatPeriodList(periods, false);
    // An earlier yes covers this conflict too: it is logged and applied to the current entry
    // without asking. The runs reset the flag when they start.
    if (m_overwriteConfirmed) {
        m_optLog.add(owners, labels, texts.continueEntry);
        if (m_current)
            overwrite();
        return;
    }
    m_ui.hideProgress();
    m_ui.sendEvent(QStringLiteral("kv_ColudConflictInfo"),
                   {{QStringLiteral("OptType"), texts.eventType},
                    {QStringLiteral("Periods"), labels},
                    {QStringLiteral("SubSys"), runSubSysText()}});
    // The periods are formatted as rich text for the question, while the event and the operation
    // log use the plain form made above.
    const QString message = QStringLiteral("\\cf1\\fs22") + companyCaption() +
                            texts.sideText.arg(FormatPeriodList(periods, true));
    WriteCloudLog(message);
    if (m_ui.askConflict(texts.dialogKind, message)) {
        WriteCloudLog(texts.continued);
        m_optLog.add(owners, labels, texts.continueEntry);
        m_overwriteConfirmed = true;
        // Without a bound entry the answer lives on in the flag alone, which is the usual case
        // when onBackupOrRestore asks before its run.
        if (m_current)
            overwrite();
        else
            WriteCloudLog(texts.nilLog + message);
    } else {
        // A refusal isn't remembered in the flag, so a later conflict would be asked about again;
        // stopping is up to the caller, through cancel.
        WriteCloudLog(texts.cancelled);
        m_optLog.add(owners, labels, texts.cancelEntry);
        cancel = true;
    }
}

} // namespace Cloud
