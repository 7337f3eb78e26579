/*
 * Collects the extra list columns that sub-applications configure and fills them by calling into
 * their libraries. The constructor turns the settings into two parallel views: one entry per
 * displayed column, and one per sub-application with the index of its first column. SetupColumns
 * lays out the control from them, AddCompanyEntry seeds a row with the default texts, and
 * FillValues then lets each library overwrite its own range of that row. Entries therefore have to
 * be added before FillValues runs, since it returns at once on an empty list.
 */
#include "f_CompanyListColumns.h"

#include "platform/KVPaths.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>

#include <dlfcn.h>

#include <cstring>
#include <memory>

namespace {

// "a|b|" -> {"a", "b"}; a text without the closing bar gets one.
QStringList splitColumns(QString text)
{
    // The closing bar makes split() end with one empty part, which is dropped below. "a|b" becomes
    // "a|b|", splits into "a", "b", "" and leaves two items. An empty text yields one empty item,
    // not none.
    if (!text.endsWith(u'|'))
        text += u'|';
    QStringList parts = text.split(u'|');
    parts.removeLast();
    return parts;
}

QString setting(const QString& code, const char* key, const QString& defaultValue = QString())
{
    return SubApps::GetSubAppSysConfigParam(code, QStringLiteral("logininfo"), QLatin1String(key),
                                            defaultValue);
}

int number(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

void copyText(char* target, size_t size, const QString& text)
{
    // One byte less than the target is copied, so the zeroed last byte always ends the text for
    // the C side.
    const QByteArray bytes = text.toUtf8().left(int(size) - 1);
    std::memset(target, 0, size);
    std::memcpy(target, bytes.constData(), size_t(bytes.size()));
}

QString readText(const char* source, size_t size)
{
    // strnlen keeps the read inside the slot even when a library filled it without a terminating
    // zero.
    return QString::fromUtf8(source, int(strnlen(source, size)));
}

} // namespace

TCompanyOthinfoMgr::TCompanyOthinfoMgr()
{
    // Bars on both sides make the search match whole codes: edition "10" is looked up as "|10|",
    // which is not found in "|100|50|".
    const QString edition = u'|' + KVRuntime::gsAppVerTypeCode() + u'|';
    for (const QString& code : SubApps::GetALLSubAppCodeList()) {
        if (m_columns.size() >= MaxExtraColumns)
            break;
        // Both conditions must hold: "need" is exactly "1" and "cplb" names the edition between
        // bars.
        if (setting(code, "need") != u"1" || !setting(code, "cplb").contains(edition))
            continue;
        const QStringList captions = splitColumns(setting(code, "cap"));
        const QStringList widths = splitColumns(setting(code, "width"));
        const QStringList defaults = splitColumns(setting(code, "default"));
        TBusinessInfo business;
        business.nsrsbhWidth = number(setting(code, "qysbhwidth", QStringLiteral("120")), 120);
        business.nameWidth = number(setting(code, "qymcwidth", QStringLiteral("250")), 250);
        business.dllPath = LibraryInside(SubApps::GetSubAppPath(code), setting(code, "dllname"));
        business.funcName = setting(code, "funcname").trimmed();
        // Ranges follow each other without gaps. With captions of 3 and then 4 columns the second
        // range starts at 3, the number of columns gathered so far. As the loop ends once five are
        // gathered, a start index stays below MaxExtraColumns.
        business.firstIndex = m_businesses.isEmpty() ? 0
                                                     : m_businesses.last().firstIndex +
                                                           m_businesses.last().columnCount;
        business.columnCount = int(captions.size());
        m_businesses.append(business);
        // Columns stop at five although columnCount keeps the full caption count, so code using
        // the count has to go through WritableColumns. Captions rule the number of columns: a
        // missing width becomes 0 and a missing default an empty text.
        for (int i = 0; i < captions.size() && m_columns.size() < MaxExtraColumns; ++i)
            m_columns.append({captions.at(i), number(widths.value(i), 0), defaults.value(i)});
    }
}

QString TCompanyOthinfoMgr::LibraryInside(const QString& folder, const QString& dllName)
{
    if (folder.isEmpty() || dllName.trimmed().isEmpty())
        return QString();
    // Configurations name the library with either separator, whatever system wrote them.
    QString relative = dllName.trimmed();
    relative.replace(u'\\', u'/');
    // The canonical path resolves links and ".." before the folder test, so the test sees where
    // the file really lies. It is empty for a file that does not exist, which gives an empty
    // result here.
    const QString file = QFileInfo(QDir(folder).filePath(relative)).canonicalFilePath();
    return !file.isEmpty() && KVPaths::isInside(file, folder) ? file : QString();
}

int TCompanyOthinfoMgr::WritableColumns(int firstIndex, int columnCount)
{
    if (firstIndex < 0 || firstIndex >= MaxExtraColumns || columnCount <= 0)
        return 0;
    // Cuts the range at the last slot: a start of 3 with 4 columns gives min(4, 5 - 3) = 2.
    return qMin(columnCount, MaxExtraColumns - firstIndex);
}

void TCompanyOthinfoMgr::SetupColumns(QTreeWidget* list, bool withOrderNumber) const
{
    if (!HasColumns())
        return;
    QStringList captions;
    QList<int> widths;
    if (withOrderNumber) {
        captions << QStringLiteral("序号");
        widths << 40;
    }
    captions << QStringLiteral("纳税人识别号") << QStringLiteral("纳税人名称");
    // The widths of the two fixed columns come from the first contributing sub-application; those
    // of later ones are not used. first() is valid here because a column is only ever added after
    // its business.
    widths << m_businesses.first().nsrsbhWidth << m_businesses.first().nameWidth;
    for (const TBlzdInfo& column : m_columns) {
        captions << column.caption;
        widths << column.width;
    }
    list->clear();
    list->setColumnCount(int(captions.size()));
    list->setHeaderLabels(captions);
    for (int i = 0; i < widths.size(); ++i)
        list->header()->resizeSection(i, widths.at(i));
}

void TCompanyOthinfoMgr::AddCompanyEntry(const QString& nsrsbh, QList<TLoginOtherInfo>& list) const
{
    TLoginOtherInfo entry;
    entry.nsrsbh = nsrsbh;
    // m_columns holds at most five items, so the index stays within the value array; slots beyond
    // the configured columns remain empty.
    for (int i = 0; i < m_columns.size(); ++i)
        entry.values[size_t(i)] = m_columns.at(i).defaultValue;
    list.append(entry);
}

void TCompanyOthinfoMgr::FillValues(QList<TLoginOtherInfo>& list) const
{
    if (list.isEmpty())
        return;
    auto buffer = std::make_unique<char[]>(LoginInfoBufferSize);
    // One record per list entry in the same order; the index is the only link between the two when
    // results are copied back.
    std::vector<TLoginOtherInfoRecord> records(size_t(list.size()));
    for (const TBusinessInfo& business : m_businesses) {
        const int count = WritableColumns(business.firstIndex, business.columnCount);
        KVRuntime::WriteDebugLog(QStringLiteral("dll=") + business.dllPath);
        if (count == 0 || business.dllPath.isEmpty())
            continue;
        // RTLD_NOW makes a library with unresolved symbols fail here instead of in the middle of a
        // call, and RTLD_LOCAL keeps its symbols from being used to resolve those of libraries
        // loaded later.
        void* library =
            dlopen(QFile::encodeName(business.dllPath).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            continue;
        std::memset(buffer.get(), 0, LoginInfoBufferSize);
        KVRuntime::WriteDebugLog(QStringLiteral("funcName=") + business.funcName);
        auto* fill = reinterpret_cast<TGetLoginInfoFunc>(
            dlsym(library, business.funcName.toUtf8().constData()));
        if (fill) {
            // The records are rebuilt from the list for each library, so a later one starts from
            // the values an earlier one delivered, and nothing is left from writes outside a
            // range.
            for (int i = 0; i < list.size(); ++i) {
                TLoginOtherInfoRecord& record = records[size_t(i)];
                copyText(record.nsrsbh, sizeof record.nsrsbh, list.at(i).nsrsbh);
                copyText(record.reserved, sizeof record.reserved, list.at(i).reserved);
                for (int k = 0; k < MaxExtraColumns; ++k)
                    copyText(record.values[k], LoginOtherInfoTextSize,
                             list.at(i).values[size_t(k)]);
            }
            KVRuntime::WriteDebugLog(QStringLiteral("aGetLoginInfo call "));
            try {
                fill(business.firstIndex, count, records.data(), int(records.size()), buffer.get(),
                     LoginInfoBufferSize);
                // Only the range of this library is taken back; changes to other slots, the
                // taxpayer id or the reserved text are dropped. When the call throws, this loop is
                // skipped and the entries keep their previous values.
                for (int i = 0; i < list.size(); ++i)
                    for (int k = business.firstIndex; k < business.firstIndex + count; ++k)
                        list[i].values[size_t(k)] =
                            readText(records[size_t(i)].values[k], LoginOtherInfoTextSize);
            } catch (...) {
            }
            KVRuntime::WriteDebugLog(QStringLiteral("aGetLoginInfo call end"));
        }
        KVRuntime::WriteDebugLog(QStringLiteral("FreeLibrary "));
        // Unloading comes last: the function pointer is dead afterwards, while the results have
        // already been copied into QStrings.
        dlclose(library);
        KVRuntime::WriteDebugLog(QStringLiteral("FreeLibrary end"));
    }
}
