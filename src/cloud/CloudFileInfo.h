// The record of one pack file of a cloud backup, the names and folders built from it, and the
// directory groups that collect the files of one archive.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace Cloud {

struct CloudFileInfo
{
    QString localPath;
    QString spaceName;
    QString areaCode;
    QString softType;
    QString businessMonth;
    QString accountingYear;
    QString nsrsbh;
    QString djxh;
    QString packName;
    QString subSysCode;
    QString subGroupName;
    QString tableName;
    QString modifyGuid;
    QString remoteModifyGuid;
    bool takeCloud = false;
    bool conflict = false;
    QString archiveFolder;
    QString cloudDir;
    QString packageFileName;
    QString fileName;
    QString fileNameWithoutMonth;
    QString extractedPath;
    bool fromCloud = false;

    // "spaceName/areaCode/djxh/<year or month>/" (lower case).
    QString directoryPath() const;
    // Sets cloudDir "/space/area/soft/djxh/period/", the period by accounting year when asked.
    void buildCloudDir(bool byYear);
    // Sets the package file name and the two file names from the sub-system code.
    void buildNames(const QString& subSysCode);
};

// "YYYY" for "YYYYMM" (December gives its own year, January to November the year before) and
// for "YYYY"; empty when the month has none.
QString AccountingYear(const QString& businessMonth);
// "YYYY" -> "YYYY12" and "(YYYY+1)01" .. "(YYYY+1)11"; other entries stay.
QStringList ExpandAccountingYears(const QStringList& months);

// One archive to build: a copy of its first file, whose fromCloud flag says the archive is taken
// from the cloud as it is, and the files it holds.
struct DirGroup
{
    CloudFileInfo head;
    std::vector<CloudFileInfo*> files;
    QString archivePath;
    QString downloadedPath;
};

// Parsed line of an archive's index: "file name|modifyGuid" with the name's bracketed parts.
struct IndexLine
{
    QString fileName;
    QString guid;
    QString subSysCode;
    QString tableName;
    QString subGroupName;
    QString businessMonth;
    bool valid = false;
};
IndexLine ParseIndexLine(const QString& line);
// "[code][package].pck" -> code, package; false unless both are there.
bool ParsePackageName(const QString& packageFileName, QString& code, QString& package);
// "/space/area/soft/djxh/month/" into the file info; false (and a log line for a text of five
// characters or fewer) without five parts.
bool ParseCloudDir(const QString& cloudDir, CloudFileInfo& file);
// The first file of the group whose file name (without the month when asked) is `name`,
// ignoring case; nullptr when none.
CloudFileInfo* FindGroupFile(const DirGroup& group, const QString& name, bool withoutMonth);
// Deletes the files of a folder (not below it) with the extension ("tmp" or ".tmp").
void DeleteFilesByExt(const QString& folder, const QString& extension);
// The bracketed parts of a name: "[a][b][c].ext" -> a, b, c.
QStringList BracketedParts(const QString& name);

} // namespace Cloud
