/*
 * Keeps counted child views: Append takes a reference of its own, and ClearViews, which the
 * destructor also runs, gives back those and the main view's.
 */
#include "views/f_KVChildViews.h"

#include <stdexcept>
#include <string>

TChildViews::~TChildViews()
{
    ClearViews();
}

IChildView* TChildViews::GetItem(int32_t index)
{
    if (index < 0 || index >= GetCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    // Lent to the caller: no reference is added here.
    return m_views[size_t(index)];
}

void TChildViews::SetMainView(IChildView* value)
{
    KVAssignRef(m_mainView, value);
}

void TChildViews::Append(IChildView* view)
{
    view->AddRef();
    m_views.push_back(view);
}

void TChildViews::ClearViews()
{
    SetMainView(nullptr);
    while (!m_views.empty()) {
        m_views.back()->Release();
        m_views.pop_back();
    }
}
