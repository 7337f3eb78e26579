/*
 * Stores the items of an action list: Add creates an action inside the list and returns a plain
 * pointer, which dies when Clear or Delete drops that action.
 */
#include "views/f_KVViewModels.h"

#include <stdexcept>

namespace {

[[noreturn]] void listIndexError(int32_t index)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

IAction* TActionList::GetItem(int32_t index)
{
    if (index < 0 || index >= GetCount())
        listIndexError(index);
    return m_items[size_t(index)].get();
}

IAction* TActionList::Add()
{
    m_items.push_back(std::make_unique<TAction>());
    return m_items.back().get();
}

void TActionList::Clear()
{
    while (!m_items.empty())
        m_items.pop_back();
}

void TActionList::Delete(int32_t index)
{
    // The -1 of a failed IndexOf may be passed straight in; an index past the end throws.
    if (index < 0)
        return;
    if (index >= GetCount())
        listIndexError(index);
    m_items.erase(m_items.begin() + index);
}

int32_t TActionList::IndexOf(const QString& id)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        // The first match wins.
        if (m_items[i]->GetID().compare(id, Qt::CaseInsensitive) == 0)
            return int32_t(i);
    }
    return -1;
}
