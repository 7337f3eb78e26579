// The window program of the data manager tool: its argument list, the folder and name helpers
// that the one-click engine and the windows share, and the tool's monthly log.
#pragma once

#include <QString>
#include <QStringList>

namespace DataMgr {

inline constexpr char ToolTitle[] = "澄仓宁";
inline constexpr char MainProductCode[] = "03350100030000";
inline constexpr char AgencyProductCode[] = "07670100010000";

// The argument list of the window program ("name=value;name=value...").
struct TCallParams
{
    QString CallAppCode;
    QString CallAppName;
    QString OneDbCpbm;
    QString excludeAppList;
    QString RecoverFile;
    bool IsOneDb = false;
    bool IsAutoBackup = false;
    bool ShowBackUpProgress = false;
};

// Splits like a delimited-text list: ";" ends an item, so does a blank or control character
// outside double quotes; a quoted item keeps them ("" stands for one quote).
QStringList SplitDelimited(const QString& text, QChar delimiter);
// Fills `params` from the argument; false (nothing stored) when a required name is missing.
[[nodiscard]] bool ParseCallParams(const QString& argument, TCallParams& params);
// The record of this process, filled once at start.
TCallParams& CallParams();

// Folder helpers; every folder ends with "/".
QString GetExeFolder();
QString GetTempFolder();
QString NewGuidString();
// "<folder>/<name>_<yyyyMMddhhmmss>.zip", stamped with the suite's (China) time.
QString MakeBackupZipName(const QString& folder, const QString& name);
QString JoinWithUnderscore(const QString& a, const QString& b);
// Paths of the catalogue and the settings as local paths: backslashes turned, doubled
// separators collapsed.
QString LocalPath(const QString& path);
QString WithSlash(const QString& folder);

// Whether the folder exists or can be made; a folder made only to test this is removed again
// (its parents made on the way stay).
[[nodiscard]] bool CheckPath(const QString& path);
// Copies the plain files of `source` matching `mask` into `target`, then its folders
// recursively; false, with the error, when a copy fails.
[[nodiscard]] bool CopyFolderFiles(const QString& source, const QString& target,
                                   const QString& mask, QString* error = nullptr);
[[nodiscard]] bool DeleteWorkFolder(const QString& folder);
// Removes a work folder at the end of an operation; a failure is logged.
void DiscardWorkFolder(const QString& folder);

// The monthly log log/KVDataMgrTools_<yyyymm>.log of the tool's folder; its month and the
// times of its lines are the suite's (China time).
QString DataMgrLogFile();
void WriteDataMgrLog(const QString& text);
// A command line as it may be logged: its arguments through the suite's redaction.
QString MaskCommandLine(const QString& commandLine);

} // namespace DataMgr
