// Code-to-name lists behind drop-down lists: the combo box shows the names, the program keeps
// the codes. Index 0 of both lists is a header that stands for no choice.
#pragma once

#include <QString>
#include <QStringList>

class TRolesMgr;

class TBaseWordBook
{
public:
    TBaseWordBook();
    virtual ~TBaseWordBook() = default;

    // The code of the first name equal to name ignoring case; empty when missing.
    QString CodeOfName(const QString& name) const;
    // Empty for the header (index 0 or below) and past the end.
    QString CodeAt(int index) const;
    // The name of the first code equal to code ignoring case; empty when missing.
    QString NameOfCode(const QString& code) const;
    // Replaces the items with the names, header included.
    void FillNames(QStringList& items) const;
    void AddName(const QString& name) { m_names.append(name); }
    void AddCode(const QString& code) { m_codes.append(code); }
    int Count() const { return int(m_names.size()); }

protected:
    void Reset(const QString& header);

private:
    QStringList m_names;
    QStringList m_codes;
};

// The roles of the privilege model: the built-in roles first, then the custom roles.
class TRolesWordBook : public TBaseWordBook
{
public:
    TRolesWordBook(const QString& caption, TRolesMgr& roles);
    // Reloads from the roles; false when the role list cannot be read (the header stays).
    [[nodiscard]] bool Load(TRolesMgr& roles);

private:
    QString m_caption;
};
