/*
 * Turns backup periods, held as plain strings, into check lists, ranges, display texts and window
 * rows, and keeps an operation log and a per-company transfer record. The period functions hold no
 * state: LatestCloudTimes reduces group-info lines to a map, and PeriodRows sets that against the
 * local and changed periods to give each row a state number that RestoreStateText can word.
 * CloudOptLog gathers entries in memory until it is cleared. CloudBuffer condenses the managers
 * into an id and a version text; saving and checking both build them through ModifyInfo, because
 * the check compares the strings exactly.
 */
#include "CloudPeriods.h"

#include "CloudSupport.h"
#include "runtime/KVConfig.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Cloud {

QString RestoreStateText(int state)
{
    // The position is the state number PeriodRows assigns, so reordering the texts changes what
    // rows say, and an added one needs the bound below raised. Other numbers give an empty string.
    static const char* const texts[] = {"与本地一致", "与本地不一致", "本地无数据",
                                        "与云端一致", "与云端不一致", "云端无数据"};
    return state >= 0 && state < 6 ? QString::fromUtf8(texts[state]) : QString();
}

// Accepts ASCII digits only, so full-width digits fail, as does an empty text.
bool IsDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString FormatPeriodList(const QStringList& periods, bool summarise)
{
    // The count is of the raw list, "full" included: five entries are still spelled out, while six
    // give "有6个税款所属期".
    if (summarise && periods.size() > 5)
        return QStringLiteral("有%1个税款所属期").arg(periods.size());
    QString text;
    bool full = false;
    for (const QString& period : periods) {
        if (period == FullPeriod) {
            full = true;
            continue;
        }
        // The length alone picks the form: "20240115" becomes 2024年01月15日, "202401" becomes
        // 2024年01月 and "2024" becomes 2024年报. Anything else passes through unchanged.
        if (!IsDigits(period))
            text += period + QStringLiteral("、");
        else if (period.size() == 8)
            text += period.left(4) + u'年' + period.mid(4, 2) + u'月' + period.mid(6, 2) +
                    QStringLiteral("日、");
        else if (period.size() == 6)
            text += period.left(4) + u'年' + period.mid(4, 2) + QStringLiteral("月、");
        else if (period.size() == 4)
            text += period + QStringLiteral("年报、");
        else
            text += period + QStringLiteral("、");
    }
    // Each branch ends its piece with the single character "、", so cutting one character removes
    // the last separator.
    text.chop(text.isEmpty() ? 0 : 1);
    // "full" is named only when it stands alone; beside other periods it is dropped, and an empty
    // list gives an empty text.
    if (text.isEmpty() && full)
        return QStringLiteral("办税");
    return text;
}

QStringList LoginCheckPeriods(const QDate& today, bool first, QList<int>& years)
{
    int year = today.year();
    const int month = today.month();
    QStringList periods{QString::number(year), FullPeriod};
    years = {year};
    // For March 2024 this gives 2024, full, 202403 to 202401, 2023, then 202312 to 202301, newest
    // first.
    if (first) {
        for (int m = month; m >= 1; --m)
            periods << QString::number(year) + MonthText(m);
        periods << QString::number(year - 1);
        for (int m = 12; m >= 1; --m)
            periods << QString::number(year - 1) + MonthText(m);
        years << year - 1;
        return periods;
    }
    int m = month;
    // Only months count towards the 14; the year entries come on top. From March 2024 it ends at
    // 202302. From February 2024 the 14th month is 202301, so 2022 is still added to both lists
    // without any of its months.
    for (int count = 0; count < 14; ++count) {
        periods << QString::number(year) + MonthText(m);
        if (m == 1) {
            --year;
            m = 12;
            periods << QString::number(year);
            years << year;
        } else {
            --m;
        }
    }
    return periods;
}

// Takes the ends by position without sorting, so the caller must pass the periods in ascending
// order. With nothing but "full", both strings are empty.
std::pair<QString, QString> RestoreRange(const QStringList& periods)
{
    QStringList named;
    for (const QString& period : periods)
        if (period != FullPeriod)
            named << period;
    if (named.isEmpty())
        return {};
    QString first = named.first();
    const QString last = named.last();
    // A sorted list puts "2024" before "202401", so 2024, 202401, 202403 gives 202401 to 202403.
    // The search must succeed, as the last period itself has six characters; a list ending in a
    // year keeps its leading year.
    if (first.size() == 4 && last.size() == 6) {
        for (const QString& period : named)
            if (period.size() == 6) {
                first = period;
                break;
            }
    }
    return {first, last};
}

QMap<QString, QString> LatestCloudTimes(const QStringList& details)
{
    QMap<QString, QString> times;
    for (const QString& line : details) {
        const QStringList items = line.split(u'|');
        // Lines without a time field or with an empty period are skipped.
        if (items.size() < 2 || items[0].isEmpty())
            continue;
        // Times are compared as text, which follows time order only if they share one fixed-width
        // format with the largest unit first.
        auto it = times.find(items[0]);
        if (it == times.end())
            times.insert(items[0], items[1]);
        else if (items[1] > it.value())
            it.value() = items[1];
    }
    return times;
}

RestoreInfoList PeriodRows(bool backup, const QStringList& local, const QStringList& changed,
                           const QMap<QString, QString>& cloudTimes)
{
    RestoreInfoList rows;
    if (backup) {
        for (const QString& period : local) {
            if (period == FullPeriod)
                continue;
            // Starts as "matches" and unchecked. `changed` matters only if the cloud has a copy;
            // without one the row becomes state 5, checked, with no time.
            RestoreInfo row{period, QString(), 3, false};
            if (cloudTimes.contains(period)) {
                if (changed.contains(period))
                    row.state = 4;
                row.time = cloudTimes.value(period);
            } else {
                row.state = 5;
                row.checked = true;
            }
            rows << row;
        }
        return rows;
    }
    for (auto it = cloudTimes.begin(); it != cloudTimes.end(); ++it) {
        if (it.key() == FullPeriod)
            continue;
        RestoreInfo row{it.key(), it.value(), 0, false};
        // Tested before the local list, so a period that is both changed and absent locally shows
        // as changed.
        if (changed.contains(it.key())) {
            row.state = 1;
            row.checked = true;
        } else if (!local.contains(it.key())) {
            row.state = 2;
            row.checked = true;
        }
        rows << row;
    }
    return rows;
}

int AllDataRange(const QDate& today)
{
    // Counts whole years, the current one included: 2024 gives 17 * 12 = 204. A clock set before
    // 2008 still gives 12.
    return std::max(1, today.year() - 2007) * 12;
}

// --- operation log ---

void CloudOptLog::add(const QString& subSys, const QString& period, const QString& operate)
{
    m_entries.append(
        QJsonObject{{QStringLiteral("subSys"), subSys.isEmpty() ? QStringLiteral("All") : subSys},
                    {QStringLiteral("period"), period},
                    {QStringLiteral("operate"), operate},
                    {QStringLiteral("mac"), m_mac}});
    // Writes the whole list so far, not just the new entry.
    WriteCloudLog(QStringLiteral("AddDictOptLog ") +
                  QString::fromUtf8(QJsonDocument(m_entries).toJson(QJsonDocument::Compact)));
}

QString CloudOptLog::text() const
{
    // Returns an empty string instead of "[]". Reading does not empty the log, so entries reappear
    // in the next text until clear() is called.
    if (m_entries.isEmpty())
        return QString();
    const QString text = QString::fromUtf8(QJsonDocument(m_entries).toJson(QJsonDocument::Compact));
    WriteCloudLog(QStringLiteral("GetDictOPtLogs ") + text);
    return text;
}

void CloudOptLog::clear()
{
    m_entries = QJsonArray();
    WriteCloudLog(QStringLiteral("TCloudOptLog.Clear "));
}

// --- cloud buffer ---

QString CloudBuffer::ModifyInfo(const QList<FileVerMgnt*>& managers, qint64& maxId)
{
    maxId = 0;
    QString versions;
    for (FileVerMgnt* mgnt : managers) {
        maxId = std::max(maxId, mgnt->modifyFlag());
        // The managers' order is part of the text: "A=3|B=7|" and "B=7|A=3|" count as different,
        // so callers must keep one order.
        versions += mgnt->dataMgnt().subSysCode() + u'=' +
                    QString::number(mgnt->dataMgnt().getMaxVer()) + u'|';
    }
    return versions;
}

bool CloudBuffer::save(const QString& taxpayer, const QList<FileVerMgnt*>& managers) const
{
    if (taxpayer.isEmpty())
        return false;
    qint64 maxId = 0;
    const QString versions = ModifyInfo(managers, maxId);
    // With no modification id nothing is written, yet the result is true; false means only that
    // the taxpayer was empty. A failed write is just logged.
    if (maxId > 0) {
        const QString section = QStringLiteral("SH_") + taxpayer;
        if (!KVRuntime::WriteIniValueString(m_file, section, QStringLiteral("MAXID"),
                                            QString::number(maxId)) ||
            !KVRuntime::WriteIniValueString(m_file, section, QStringLiteral("VERS"), versions))
            WriteCloudLog(QStringLiteral("保存云备份缓存失败：") + m_file);
    }
    return true;
}

bool CloudBuffer::isChanged(const QString& taxpayer, const QList<FileVerMgnt*>& managers) const
{
    if (managers.isEmpty())
        return true;
    qint64 maxId = 0;
    const QString versions = ModifyInfo(managers, maxId);
    // No recorded modification counts as unchanged, whatever the versions say.
    if (maxId == 0)
        return false;
    const QString section = QStringLiteral("SH_") + taxpayer;
    // "-101" marks a missing record; it cannot equal the current id, which is above zero here.
    const QString saved = KVRuntime::ReadIniValueStr(m_file, section, QStringLiteral("MAXID"),
                                                     QStringLiteral("-101"));
    // With equal ids the versions decide: a saved "A=3|" against "A=4|" now is a change.
    if (saved == QString::number(maxId))
        return KVRuntime::ReadIniValueStr(m_file, section, QStringLiteral("VERS")) != versions;
    // On first sight the current state is stored but still reported as changed, so the same state
    // gives false next time. An existing record with another id is left as it is.
    if (saved == QLatin1String("-101"))
        (void)save(taxpayer, managers);
    return true;
}

} // namespace Cloud
