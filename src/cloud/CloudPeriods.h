// Periods of the cloud backup and what is kept about the transfers: "YYYY" (a year's annual
// data), "YYYYMM", "YYYYMMDD" and "full" (data of no period); their texts, the windows the runs
// compare, the rows of the period window, the operation log sent to the cloud service and the
// record of the last transfer per company.
#pragma once

#include "FileVerMgnt.h"

#include <QDate>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <set>
#include <utility>

namespace Cloud {

// The period of the data that belongs to no period.
inline const QString FullPeriod = QStringLiteral("full");

// A month as two digits.
inline QString MonthText(int month)
{
    return QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
}

// A sorted set of periods without duplicates, as the runs collect them.
class PeriodSet
{
public:
    void add(const QString& period) { m_items.insert(period); }
    void add(const QStringList& periods)
    {
        for (const QString& period : periods)
            add(period);
    }
    void remove(const QString& period) { m_items.erase(period); }
    bool contains(const QString& period) const { return m_items.count(period) != 0; }
    bool isEmpty() const { return m_items.empty(); }
    QStringList list() const { return QStringList(m_items.begin(), m_items.end()); }

private:
    std::set<QString> m_items;
};

// A row of the period window.
struct RestoreInfo
{
    QString period;
    QString time; // the backup time on the cloud side, or empty
    int state = 0;
    bool checked = false;
};
using RestoreInfoList = QList<RestoreInfo>;

// 0..2 restore view (matches, changed locally, no local data), 3..5 backup view (matches,
// differs, no cloud copy).
QString RestoreStateText(int state);

bool IsDigits(const QString& text);
// The periods as the user reads them ("2024年报、2024年01月"); with `summarise` more than five
// become a count.
QString FormatPeriodList(const QStringList& periods, bool summarise);
// The periods the login check compares: the current year, "full" and its months back to
// January (and the previous year's) on the first check, else 14 months back with the year of
// every January passed. `years` receives the years looked at.
QStringList LoginCheckPeriods(const QDate& today, bool first, QList<int>& years);
// The range the first-restore question names: the first and last period other than "full",
// the first month standing for a leading year.
std::pair<QString, QString> RestoreRange(const QStringList& periods);
// Period -> the latest cloud time among group-info lines "period|time|version|note".
QMap<QString, QString> LatestCloudTimes(const QStringList& details);
// The period window's rows of one year: over the local periods (backup) or the cloud periods
// (restore), in order, "full" left out.
RestoreInfoList PeriodRows(bool backup, const QStringList& local, const QStringList& changed,
                           const QMap<QString, QString>& cloudTimes);
// The range handed to the data library for "all data": the months since 2008.
int AllDataRange(const QDate& today);

// The operation log sent to the cloud service after a run: a JSON array of entries with
// "subSys", "period", "operate" and "mac".
class CloudOptLog
{
public:
    explicit CloudOptLog(QString mac) : m_mac(std::move(mac)) {}
    void add(const QString& subSys, const QString& period, const QString& operate);
    // Empty when there are no entries.
    QString text() const;
    void clear();

private:
    QString m_mac;
    QJsonArray m_entries;
};

// The state of the last transfer per company in QZCloudBuffer.ini ("SH_" + taxpayer): the
// largest modification id and each sub-system's largest local version, so that an unchanged
// company skips the comparison at login.
class CloudBuffer
{
public:
    explicit CloudBuffer(QString file) : m_file(std::move(file)) {}
    // The largest modification id of the managers and the "code=maxVer|" text.
    static QString ModifyInfo(const QList<FileVerMgnt*>& managers, qint64& maxId);
    [[nodiscard]] bool save(const QString& taxpayer, const QList<FileVerMgnt*>& managers) const;
    bool isChanged(const QString& taxpayer, const QList<FileVerMgnt*>& managers) const;

private:
    QString m_file;
};

} // namespace Cloud
