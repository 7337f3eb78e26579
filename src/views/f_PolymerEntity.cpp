/*
 * Looks up, adds, removes and reorders entities in lists that own them through unique_ptr. An
 * action list also keeps the folded ids of its items in m_ids, which must change together with
 * m_items.
 */
#include "views/f_PolymerEntity.h"

#include "runtime/KVLog.h"

#include <utility>

QString TExecPropEntity::ParamValue(const QString& name) const
{
    for (const QString& line : Params) {
        const int eq = line.indexOf(u'=');
        // Splits at the first "=", so "a=b=c" gives "b=c" for "a"; lines without "=" are skipped.
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

bool TActionListEntity::Add(std::unique_ptr<TActionEntity> item)
{
    // Folded here because the item is moved away before the id is stored.
    QString id = item->ID.toCaseFolded();
    if (m_ids.contains(id)) {
        KVRuntime::WriteLog(
            QStringLiteral("新增 ActionEntity 失败. ID [%1]已经存在,请检查相关配置文件是否正确。")
                .arg(item->ID));
        return false;
    }
    m_items.push_back(std::move(item));
    m_ids.insert(std::move(id));
    return true;
}

int TActionListEntity::IndexOf(const QString& id) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->ID.compare(id, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void TActionListEntity::Delete(int index)
{
    if (index >= 0 && index < Count()) {
        // The id is read from the item, so this precedes the erase; a leftover id would make Add
        // refuse it later.
        m_ids.remove(m_items[size_t(index)]->ID.toCaseFolded());
        m_items.erase(m_items.begin() + index);
    }
}

void TActionListEntity::Clear()
{
    while (!m_items.empty())
        m_items.pop_back();
    m_ids.clear();
}

void TActionListEntity::Swap(int i, int j)
{
    // Only the pointers change places, so references to the items stay valid and m_ids needs no
    // update.
    if (i >= 0 && j >= 0 && i < Count() && j < Count())
        std::swap(m_items[size_t(i)], m_items[size_t(j)]);
}

TPolymerChannelEntity& TPolymerChannelsEntity::AddChannel()
{
    // Each channel has its own allocation, so the returned reference survives later additions,
    // until Clear.
    m_channels.push_back(std::make_unique<TPolymerChannelEntity>());
    return *m_channels.back();
}

int TPolymerChannelsEntity::IndexOf(const QString& id) const
{
    for (size_t i = 0; i < m_channels.size(); ++i) {
        if (m_channels[i]->ID.compare(id, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void TPolymerChannelsEntity::Clear()
{
    MainChannel.clear();
    m_channels.clear();
}
