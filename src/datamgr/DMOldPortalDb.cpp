/*
 * Turns an Access file into plain tables of text by way of mdbtools. The opener checks the path,
 * sets bind size and date format on the handle and gives the handle to the reader, which closes it
 * when destroyed. A table read binds one buffer per column, fetches row after row and copies the
 * texts out, so the returned rows no longer depend on the handle.
 */
#include "datamgr/DMOldPortalDb.h"

#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

namespace DataMgr {
namespace {

// Every value of a bound column fits: mdbtools writes texts as UTF-8 into the bound buffer.
constexpr size_t AccessBindSize = 65536;

class TAccessOldPortalDb final : public IOldPortalDb
{
public:
    explicit TAccessOldPortalDb(MdbHandle* handle) : m_handle(handle) {}
    ~TAccessOldPortalDb() override { mdb_close(m_handle); }
    TAccessOldPortalDb(const TAccessOldPortalDb&) = delete;
    TAccessOldPortalDb& operator=(const TAccessOldPortalDb&) = delete;

    std::optional<TOldTable> ReadTable(const QString& name) override
    {
        QByteArray tableName = name.toUtf8();
        MdbTableDef* table = mdb_read_table_by_name(m_handle, tableName.data(), MDB_TABLE);
        if (!table)
            return std::nullopt;
        if (!mdb_read_columns(table) || !mdb_rewind_table(table)) {
            mdb_free_tabledef(table);
            return std::nullopt;
        }
        const int columns = int(table->num_cols);
        // The copies share one array until the non-const data() call below detaches each into
        // memory of its own. After binding, the buffers must not be resized or moved, because
        // every fetch writes through the bound pointers.
        std::vector<QByteArray> buffers(size_t(columns), QByteArray(int(AccessBindSize), '\0'));
        std::vector<int> lengths(size_t(columns), 0);
        QStringList names;
        for (int i = 0; i < columns; ++i) {
            const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            names << QString::fromUtf8(column->name).toUpper();
            // mdbtools numbers columns from 1, so index 0 is bound as column 1.
            mdb_bind_column(table, i + 1, buffers[size_t(i)].data(), &lengths[size_t(i)]);
        }
        TOldTable rows;
        while (mdb_fetch_row(table)) {
            TOldRow row;
            for (int i = 0; i < columns; ++i)
                row.insert(names[i],
                           QString::fromUtf8(buffers[size_t(i)].constData(), lengths[size_t(i)]));
            rows.push_back(std::move(row));
        }
        mdb_free_tabledef(table);
        return rows;
    }

private:
    MdbHandle* m_handle;
};

} // namespace

QString OldValue(const TOldRow& row, const QString& column)
{
    // Works only because ReadTable stores its keys in upper case; another IOldPortalDb must do the
    // same.
    return row.value(column.toUpper());
}

std::unique_ptr<IOldPortalDb> OpenAccessOldPortalDb(const QString& file, QString& error)
{
    if (!QFileInfo(file).isFile()) {
        error = QStringLiteral("文件[%1]不存在").arg(file);
        return nullptr;
    }
    MdbHandle* handle = mdb_open(QFile::encodeName(file).constData(), MDB_NOFLAGS);
    if (!handle) {
        error = QStringLiteral("文件[%1]不是可读的Access数据库").arg(file);
        return nullptr;
    }
    // Has to agree with the buffer size in ReadTable: a larger value here would let a long text
    // run past its buffer.
    mdb_set_bind_size(handle, AccessBindSize);
    mdb_set_date_fmt(handle, "%Y-%m-%d %H:%M:%S");
    return std::make_unique<TAccessOldPortalDb>(handle);
}

} // namespace DataMgr
