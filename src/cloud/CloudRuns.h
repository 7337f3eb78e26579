// The runs that move the current company's business data between its local databases and the
// cloud: the first backup after enabling, the comparison and restore at login, the upload of
// changed data on exit or company switch, and the manual backup and restore of chosen periods.
// The periods are those of CloudPeriods.h. The file version managers pack, compare and
// transfer; the runs decide which periods, in which order, what the user is asked, the progress
// shown and the logs written.
#pragma once

#include "CloudPeriods.h"
#include "FileVerMgnt.h"

#include <QDate>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

namespace Cloud {

// What the user reads of a cloud failure: the connection text for "[998]" and "连接错误".
QString CloudErrorText(const QString& message);

// What the runs show and ask.
class ICloudRunUi
{
public:
    virtual ~ICloudRunUi() = default;
    // The first backup's range window: true for all data, false for the last 12 months.
    virtual bool chooseAllData() = 0;
    // The conflict dialog: kind 0 restore, 1 backup, 2 retry; true when the user continues.
    virtual bool askConflict(int kind, const QString& richText) = 0;
    // The first-restore question naming the range; true to restore.
    virtual bool askFirstRestore(const QString& first, const QString& last) = 0;
    // The period window; the callers ignore its result.
    virtual void showPeriodWindow(bool backup, const QString& text, const RestoreInfoList& rows,
                                  std::function<bool(bool, const RestoreInfoList&)> runAction,
                                  std::function<bool(bool, int, RestoreInfoList&)> yearLoader) = 0;
    virtual void showMessage(const QString& text) = 0;
    virtual void showSplash(const QString& text) = 0;
    virtual void closeSplash() = 0;
    virtual void setPieOption(bool hintBubble) = 0;
    virtual void showProgress(int position, const QString& text) = 0;
    virtual void hideProgress() = 0;
    virtual void pumpEvents() = 0;
    // A usage event of the cloud backup.
    virtual void sendEvent(const QString& name, const QList<QPair<QString, QString>>& fields) = 0;
};

// Where the runs find the company and its entries.
struct CloudRunHost
{
    // The valid entries of the current company, initialised; empty with the reason in message.
    std::function<QList<FileVerMgnt*>(QString& message)> entries;
    std::function<QString()> taxpayer;
    std::function<QString()> companyName;
    std::function<bool()> hasDjxh;
    // The activity check of the workflow (prompting for a password when needed).
    std::function<bool()> cloudActive;
    // SysConfig "UseDefaultCloudBackupCfg" is "1": the range window never opens.
    std::function<bool()> useDefaultRange;
    std::function<QDate()> today;
    QString bufferFile;
    QString mac;
};

class CloudRuns
{
public:
    CloudRuns(ICloudRunUi& ui, CloudRunHost host);

    bool cloudBackupDatas(bool first);
    bool checkAndRestoreCloudData();
    // The sum of the entries' uploads; a failure offers a retry.
    int uploadModifiyData();
    [[nodiscard]] bool getMonthsListByYear(bool backup, int year, RestoreInfoList& rows);
    bool onBackupOrRestore(bool backup, const RestoreInfoList& rows);
    void showCloudDataBackupOrRestore(bool backup);

    bool innerBackup(bool first, const QStringList& periods);
    bool innerRestore(const QStringList& periods, bool download);
    void checkIsHaveNeedBackup(bool first, const QStringList& cloudPeriods,
                               const QStringList& windowPeriods);
    int chooseBackupRange(const QList<FileVerMgnt*>& entries, bool& first);
    int chooseFirstBackupRange(bool ask);

    void onDealUploadDict(const QString& owners, const QStringList& periods, bool& cancel);
    void onDealDownloadDict(const QString& owners, const QStringList& periods, bool& cancel);

    void setProgressRange(const QString& text, int base, int span, double factor);
    void onOperationProgress(int total, int done);
    void showCloudError(const QString& title, const QString& message);
    // Sends an event for each kind of file error of the entries; true when any was sent.
    bool reportFileErrors();

    void resetRunInfo();
    QString runPeriodsText() const { return m_runPeriods.join(u','); }
    QString runSubSysText() const { return m_runSubSystems.join(u','); }
    int runPeriodCount() const { return int(m_runPeriods.size()); }
    qint64 digestMs() const { return m_digestMs; }
    QString fileTimingInfo();
    CloudBuffer buffer() const { return CloudBuffer(m_host.bufferFile); }
    CloudOptLog& optLog() { return m_optLog; }

private:
    struct ConflictTexts;
    struct CloudChanges;
    // The login check of one entry: the periods the cloud has newer and the local copies that
    // differ from it; on a first check the months to take as base versions.
    void collectCloudChanges(FileVerMgnt* mgnt, const QStringList& window, bool first,
                             const QList<int>& years, CloudChanges& found);
    // Restores what the check found, after the user's consent on a first check and on
    // conflicts; false when nothing was restored.
    bool restoreCloudChanges(CloudChanges& found, const QStringList& window, bool first);
    // Asks once per run (later conflicts follow the first answer); `overwrite` lets the bound
    // manager overwrite the side the user gave up.
    void askConflict(const ConflictTexts& texts, const QString& owners, const QStringList& periods,
                     bool& cancel, const std::function<void()>& overwrite);
    void bind(FileVerMgnt* mgnt, bool withProgress);
    void unbind();
    void sendOptLog(const QString& logPrefix = QString());
    QString companyCaption() const;
    // Each entry's months for the range into its period set and `all`; with `conflicts` the
    // periods whose cloud copy differs and the entries owning them.
    void collectMonths(const QList<FileVerMgnt*>& entries, int range, QStringList& all,
                       QStringList* conflicts, QString* owners);
    void digestFailed(const QString& message);
    void logTaxpayer(const QString& format, const QString& arg = QString());
    void addRunPeriod(const QString& period);
    void addRunSubSystem(const QString& code);

    ICloudRunUi& m_ui;
    CloudRunHost m_host;
    CloudOptLog m_optLog;
    FileVerMgnt* m_current = nullptr;
    bool m_overwriteConfirmed = false;
    bool m_splashMode = false;
    QStringList m_restorePeriods;
    // Each entry's periods as the last collection found them.
    QMap<FileVerMgnt*, QStringList> m_entryPeriods;
    QString m_companyCaption;
    QStringList m_runPeriods, m_runSubSystems;
    qint64 m_digestMs = 0;
    // progress mapping
    int m_progressBase = 0, m_progressSpan = 0, m_progressStep = 0, m_lastPosition = -1;
    int m_animation = 0;
    QString m_progressText;
    QElapsedTimer m_sincePaint, m_sincePump;
};

} // namespace Cloud
