// Extra columns of the company lists that sub-applications contribute (at most five in all): which
// sub-applications want them (their [logininfo] settings), how the list lays them out, and the
// values each sub-application's library fills in for a list of taxpayer ids.
//
// Library contract (C ABI): the function named by "funcname" is called once per fill as
//   void fn(int firstColumn, int columnCount, TLoginOtherInfoRecord* entries, int entryCount,
//           char* buffer, size_t bufferSize)
// and writes zero-terminated UTF-8 texts into values[firstColumn .. firstColumn + columnCount - 1]
// of each entry. The column range handed over always lies within the five value slots.
#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include <array>
#include <cstddef>

class QTreeWidget;

inline constexpr int MaxExtraColumns = 5;
inline constexpr int LoginOtherInfoTextSize = 256;
inline constexpr size_t LoginInfoBufferSize = 50024;

struct TLoginOtherInfoRecord
{
    char nsrsbh[64];
    char reserved[64];
    char values[MaxExtraColumns][LoginOtherInfoTextSize];
};

using TGetLoginInfoFunc = void (*)(int firstColumn, int columnCount, TLoginOtherInfoRecord* entries,
                                   int entryCount, char* buffer, size_t bufferSize);

// One contributing sub-application.
struct TBusinessInfo
{
    int nsrsbhWidth = 120;
    int nameWidth = 250;
    QString dllPath;
    QString funcName;
    int firstIndex = 0;
    // Every caption it configured, also those beyond the fifth extra column.
    int columnCount = 0;
};

// One extra column.
struct TBlzdInfo
{
    QString caption;
    int width = 0;
    QString defaultValue;
};

// The values of one company while they are gathered.
struct TLoginOtherInfo
{
    QString nsrsbh;
    QString reserved;
    std::array<QString, MaxExtraColumns> values;
};

class TCompanyOthinfoMgr
{
public:
    // Reads the settings of the sub-applications in their order, for the current edition.
    TCompanyOthinfoMgr();

    const QVector<TBlzdInfo>& Columns() const { return m_columns; }
    const QVector<TBusinessInfo>& Businesses() const { return m_businesses; }
    bool HasColumns() const { return !m_columns.isEmpty(); }

    // Replaces the columns by the order number (when asked), the taxpayer id, the name and the
    // extra columns; without extra columns the control keeps its own.
    void SetupColumns(QTreeWidget* list, bool withOrderNumber) const;
    void AddCompanyEntry(const QString& nsrsbh, QList<TLoginOtherInfo>& list) const;
    // Lets every contributing library fill the list; a library that is missing, lies outside its
    // sub-application's folder or lacks the function leaves the defaults.
    void FillValues(QList<TLoginOtherInfo>& list) const;

    // Where the column range of a library lies within the five slots: the count it may write
    // (0 when none).
    static int WritableColumns(int firstIndex, int columnCount);
    // The library path of a sub-application's "dllname" when it lies inside the folder; empty
    // otherwise.
    static QString LibraryInside(const QString& folder, const QString& dllName);

private:
    QVector<TBlzdInfo> m_columns;
    QVector<TBusinessInfo> m_businesses;
};
