/*
 * Keeps names and codes in two parallel lists and translates between them by position, ignoring
 * case. The role book fills them from the role list after a header that names the caption.
 */
#include "f_RoleWordBook.h"

#include "f_PrivilegeModel.h"

namespace {

int indexIgnoringCase(const QStringList& list, const QString& text)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

TBaseWordBook::TBaseWordBook()
{
    Reset(QStringLiteral("－请选择－"));
}

// Both lists restart with the header, so their positions line up from index 0.
void TBaseWordBook::Reset(const QString& header)
{
    m_names = {header};
    m_codes = {header};
}

QString TBaseWordBook::CodeOfName(const QString& name) const
{
    // The header takes part in the search: its name yields the header text, whereas CodeAt gives
    // an empty string for index 0.
    const int index = indexIgnoringCase(m_names, name);
    return index < 0 ? QString() : m_codes.value(index);
}

QString TBaseWordBook::CodeAt(int index) const
{
    return index <= 0 ? QString() : m_codes.value(index);
}

QString TBaseWordBook::NameOfCode(const QString& code) const
{
    const int index = indexIgnoringCase(m_codes, code);
    return index < 0 ? QString() : m_names.value(index);
}

void TBaseWordBook::FillNames(QStringList& items) const
{
    items = m_names;
}

TRolesWordBook::TRolesWordBook(const QString& caption, TRolesMgr& roles) : m_caption(caption)
{
    (void)Load(roles);
}

bool TRolesWordBook::Load(TRolesMgr& roles)
{
    Reset(QStringLiteral("请选择%1").arg(m_caption));
    TRoleList list;
    if (!roles.GetRoleList(list))
        return false;
    for (const TRoleEntry& role : list) {
        // Code and name are added as a pair; one without the other would shift later lookups.
        AddCode(role.code);
        AddName(role.name);
    }
    return true;
}
