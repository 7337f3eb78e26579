// The one-click backup and restore engine: the installation's catalogue, the backup of every
// company's databases with the CA folder and the user configuration into one archive, and the
// restores of such an archive or of a regional toolbox export. It shows nothing itself: its
// host answers JSON messages (progress, question, refresh) through one callback.
#pragma once

#include "datamgr/DMOtherMgr.h"
#include "datamgr/DMToolBase.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace DataMgr {

class TBackupArchive;
class TFilesXml;

// The host's answer to one message (empty for messages that need none).
using TToolCallback = std::function<QString(const QString& request)>;

// The messages of the engine.
QString ProgressJson(const QString& hint, int position, int total, bool show);
QString QuestionJson(const QString& question);
QString RefreshJson();
// The hint of a file step: kind 0 backup, 1 restore.
QString ProgressHint(const QString& path, int kind);

// What a restore puts back and what it ends, as the one question asked before it tells them.
struct TRestoreScope
{
    QString lead;     // the opening words of a restore of another source, or empty
    int softType = 0; // the installation's software type (SoftType)
    // The companies (clients of an agency) that go back to the backup's state, by name: those
    // of the backup, or, when what the backup holds is not known beforehand, the
    // installation's own.
    QStringList restored;
    bool fromBackup = false;
    // The companies the installation has now that the backup lacks: gone after the restore.
    QStringList dropped;
    QStringList closedPrograms; // the running programs the restore ends, as people call them
};
// The question asked once before a restore: where an edition keeps several companies, which of
// them go back to the backup's state (how many, by name) and which are gone after it; that
// running programs are closed.
QString RestoreQuestion(const TRestoreScope& scope);

// Position arithmetic of the progress messages: completed stages raise the base by their
// weight up to their cap.
class TProgressTrack
{
public:
    // The position to show for `current` of `total` of a stage, -1 when nothing is shown;
    // the stage completes when current equals total.
    int Advance(int current, int total, int weight, int cap);
    int Base() const { return m_base; }

private:
    int m_base = 0;
};

class TDataMgrTool
{
public:
    // Reads the catalogue; throws std::runtime_error with the user's text when it fails.
    TDataMgrTool(const TCallParams& params, TToolCallback callback);

    // 0 done, -1 failed (error set), -2 the user declined.
    int BackupDb(const QString& archive, int userType, QString& error);
    int Recover(const QString& archive, int userType, QString& restartList, QString& error,
                int kind);
    int RecoverDb(const QString& archive, int userType, QString& restartList, QString& error);
    int RecoverQcbbgDB(const QString& archive, QString& restartList, QString& error);
    // Restores a device 4.0 pack into the data folder of the portal's main application.
    int RecoverDBFromWNB4(const QString& pack, QString& restartList, QString& error);
    int CheckBackupFile(const QString& manifest, int userType, QString& error);

    // Catalogue.
    const QStringList& ProgramList() const { return m_programs; }
    const QStringList& ProductCodes() const { return m_productCodes; }
    const QString& BasePath() const { return m_basePath; }
    [[nodiscard]] bool CollectFiles(const QString& code, const QString& qysh,
                                    QStringList& files) const;
    QString CompanyFileName(const QString& path, const QString& qysh) const;
    QString AbsolutePath(const QString& path) const;
    QString AppDirOf(const QString& code) const;
    QString AccountDbPath() const;
    QString ReadCompanyListJson() const;
    bool HasLocalCompanies() const;
    QStringList LoadCompanyList() const;
    int SoftType() const;
    static QString SoftTypeName(int value);
    static QString UserTypeName(int value);
    static int AgencyTypeOf(int userType);
    QString ZipBaseName();
    bool IsSharedProduct(const QString& code) const;
    // Whether the live target of an archived file lies below the base path.
    bool IsInsideBase(const QString& path) const;

    // The catalogue's programs that run now, as people call them (the portal "门户").
    QStringList RunningPrograms() const;
    // The question before a restore opened with `lead`; `allCompanies` when it puts back the
    // data of every company of the installation, those the backup's manifest lists when
    // `archive` is one of the engine's own backups.
    QString RestoreQuestionFor(const QString& lead, bool allCompanies,
                               const QString& archive = QString()) const;

    // Ends the installation's programs; the command lines of ended portals, one per line.
    void CloseRunningPrograms(const QString& logPrefix, QString& restartList);

    // Unpacks an archive confined to the folder.
    [[nodiscard]] bool UnzipToFolder(const QString& archive, const QString& folder);

    void ReportProgress(const QString& hint, int current, int total, int weight, int cap = -1);
    // True for "yes".
    bool AskQuestion(const QString& question);
    void SendRefresh();

private:
    // The backup's manifest and the databases it archives; -2 when the user stops it.
    int planBackup(TFilesXml& manifest, int userType, TBackupArchive& contents);
    // The work folder's files and the databases into the archive, with progress.
    bool writeBackupArchive(TBackupArchive& contents, const QString& work, const QString& archive);
    // Moves the finished archive to its place once its disk has room; 0, -1 or -2.
    int placeBackupArchive(const QString& tempArchive, const QString& archive, QString& error);
    // The restore's pieces: the agency type the archive was made with, the CA and user
    // configuration files, and the database files, each paired with its live target.
    void writeAgencyType(int userType) const;
    bool configPairs(const TFilesXml& manifest, const QString& work, QList<TFilePair>& pairs,
                     QString& error) const;
    bool databasePairs(const TFilesXml& manifest, const QString& work, QList<TFilePair>& databases,
                       QString& error) const;
    // Whether `excludeAppList` leaves the product out.
    bool isExcluded(const QString& code) const;
    void LoadProgramList();
    void LoadDatabaseList();
    void setStage(int weight, int cap, const QString& verb);
    bool askForSpace(const QString& file, const QString& folder);
    // Whether `target` is a database file the catalogue names for the product (a database of
    // its own, or a file directly in one of its folders of files), for that company.
    bool isCataloguedDatabase(const QString& code, const QString& qysh,
                              const QString& target) const;
    // The live file an archived database file goes back to; empty when it has none.
    QString liveTarget(const QString& code, const QString& qysh, const QString& dbfile) const;
    // Replaces the live files all-or-nothing through the restore's one step: every database
    // of `databases` opens with a key this installation knows and passes its check (keyed anew
    // with the installation's own key) before anything is replaced, and `files` go only with
    // them. `beforeReplacing` runs once they passed, before the first live file is touched
    // (closing the programs that hold them). False with the error when nothing was replaced.
    // Progress goes in a stage of `weight` (none for 0).
    bool replaceLiveFiles(const QList<TFilePair>& files, const QList<TFilePair>& databases,
                          const QString& logPrefix, int weight, QString& error,
                          const std::function<void()>& beforeReplacing = {});

    TCallParams m_params;
    TToolCallback m_callback;
    QStringList m_programs;
    QStringList m_sharedProducts;
    QString m_basePath;
    QStringList m_productCodes;
    QJsonArray m_databases;
    TProgressTrack m_progress;
    int m_stageWeight = 0;
    int m_stageCap = -1;
    QString m_stageVerb;
};

} // namespace DataMgr
