/*
 * Converts the attributes of a backup file record to and from the texts that carry them: cloud
 * folders, bracketed file names and index lines. The parsers read by position, so the order of
 * segments and brackets is a contract with the builders and must change on both sides together.
 * The builders store lower-case text in the record, and FindGroupFile compares without regard to
 * case. buildCloudDir can fill accountingYear, which directoryPath prefers over the month, so
 * calling one before the other changes the folder.
 */
#include "CloudFileInfo.h"

#include "CloudSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace Cloud {

QString CloudFileInfo::directoryPath() const
{
    const QString period = accountingYear.isEmpty() ? businessMonth : accountingYear;
    return (spaceName + u'/' + areaCode + u'/' + djxh + u'/' + period + u'/').toLower();
}

void CloudFileInfo::buildCloudDir(bool byYear)
{
    QString period = businessMonth;
    if (byYear) {
        // A month that AccountingYear rejects stays the period itself and leaves accountingYear as
        // it was. With "202403" the period becomes "2023", with "202412" it becomes "2024".
        const QString year = AccountingYear(businessMonth);
        if (!year.isEmpty()) {
            accountingYear = year;
            period = year;
        }
    }
    cloudDir =
        (u'/' + spaceName + u'/' + areaCode + u'/' + softType + u'/' + djxh + u'/' + period + u'/')
            .toLower();
}

void CloudFileInfo::buildNames(const QString& code)
{
    const QString prefix = u'[' + code + QStringLiteral("][");
    packageFileName = (prefix + packName + QStringLiteral("].PCK")).toLower();
    // Without the fourth bracket, files of one table and sub-group compare equal whatever their
    // month: "[a][t][g].exp" stands for both "[a][t][g][202403].exp" and "[a][t][g][202404].exp".
    fileNameWithoutMonth =
        (prefix + tableName + QStringLiteral("][") + subGroupName + QStringLiteral("].Exp"))
            .toLower();
    fileName = (prefix + tableName + QStringLiteral("][") + subGroupName + QStringLiteral("][") +
                businessMonth + QStringLiteral("].Exp"))
                   .toLower();
}

QString AccountingYear(const QString& businessMonth)
{
    bool yearOk = false;
    bool monthOk = false;
    if (businessMonth.size() == 6) {
        const int year = businessMonth.left(4).toInt(&yearOk);
        const int month = businessMonth.mid(4, 2).toInt(&monthOk);
        // Demanding a year above 1000 keeps the result at four digits even after the subtraction:
        // "100101" gives "1000".
        if (!yearOk || !monthOk || year <= 1000 || month < 1 || month > 12)
            return {};
        return QString::number(month == 12 ? year : year - 1);
    }
    if (businessMonth.size() == 4) {
        const int year = businessMonth.toInt(&yearOk);
        return yearOk && year > 1000 ? businessMonth : QString();
    }
    return {};
}

QStringList ExpandAccountingYears(const QStringList& months)
{
    QStringList out;
    for (const QString& entry : months) {
        bool ok = false;
        const int year = entry.toInt(&ok);
        // Inverse of AccountingYear for a plain year: "2023" yields 202312 and then 202401 to
        // 202411, which map back to 2023. Order and duplicates of the input are kept.
        if (entry.size() != 4 || !ok || year <= 1000) {
            out << entry;
            continue;
        }
        out << entry + QStringLiteral("12");
        for (int month = 1; month <= 11; ++month)
            out << QString::number(year + 1) + QStringLiteral("%1").arg(month, 2, 10, QChar(u'0'));
    }
    return out;
}

QStringList BracketedParts(const QString& name)
{
    // An empty pair of brackets still yields a part, so later positions do not shift: "[a][][c]"
    // gives "a", "" and "c".
    static const QRegularExpression part(QStringLiteral("\\[([^\\]]*)\\]"));
    QStringList parts;
    for (auto it = part.globalMatch(name); it.hasNext();)
        parts << it.next().captured(1);
    return parts;
}

IndexLine ParseIndexLine(const QString& line)
{
    IndexLine parsed;
    // The first bar splits the line, so a further bar would belong to the guid.
    const qsizetype bar = line.indexOf(u'|');
    if (bar < 0)
        return parsed;
    parsed.fileName = line.left(bar).trimmed();
    parsed.guid = line.mid(bar + 1).trimmed();
    const QStringList parts = BracketedParts(parsed.fileName);
    parsed.subSysCode = parts.value(0);
    parsed.tableName = parts.value(1);
    parsed.subGroupName = parts.value(2);
    parsed.businessMonth = parts.value(3);
    // The month is not required, so a name with three bracketed parts is valid and leaves
    // businessMonth empty.
    parsed.valid = !parsed.subSysCode.isEmpty() && !parsed.fileName.isEmpty() &&
                   !parsed.guid.isEmpty() && !parsed.tableName.isEmpty() &&
                   !parsed.subGroupName.isEmpty();
    return parsed;
}

bool ParsePackageName(const QString& packageFileName, QString& code, QString& package)
{
    const QStringList parts = BracketedParts(packageFileName);
    // Both outputs are overwritten even when the result is false; a missing part becomes empty.
    code = parts.value(0);
    package = parts.value(1);
    return parts.size() >= 2;
}

bool ParseCloudDir(const QString& cloudDir, CloudFileInfo& file)
{
    if (cloudDir.size() <= 5) {
        WriteCloudLog(QStringLiteral("传入的目录%1 不合法").arg(cloudDir));
        return false;
    }
    const QStringList parts = cloudDir.split(u'/', Qt::SkipEmptyParts);
    // Skipping empty parts absorbs the outer slashes, and a blank segment inside also lowers the
    // count. The record is untouched on failure.
    if (parts.size() < 5)
        return false;
    file.spaceName = parts[0];
    file.areaCode = parts[1];
    file.softType = parts[2];
    file.djxh = parts[3];
    // For a folder built by year this receives the year, such as "2023".
    file.businessMonth = parts[4];
    return true;
}

CloudFileInfo* FindGroupFile(const DirGroup& group, const QString& name, bool withoutMonth)
{
    for (CloudFileInfo* file : group.files) {
        const QString& candidate = withoutMonth ? file->fileNameWithoutMonth : file->fileName;
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return file;
    }
    return nullptr;
}

void DeleteFilesByExt(const QString& folder, const QString& extension)
{
    QString suffix = extension;
    // The pattern below adds its own dot.
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("*.") + suffix}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

} // namespace Cloud
