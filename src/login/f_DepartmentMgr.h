// Departments of the portal database (KV_BMXX); operators name theirs in KV_CZYKZXX.BM_DM.
#pragma once

#include <QList>
#include <QString>

struct TDepartment
{
    QString code;
    QString name;
};

class TDepartmentMgr
{
public:
    [[nodiscard]] bool AddDepartment(const TDepartment& department);
    [[nodiscard]] bool UpdateDepartmentName(const TDepartment& department);
    // Only an existing department; false otherwise.
    [[nodiscard]] bool DeleteDepartment(const QString& code);
    bool DepartmentCodeExists(const QString& code);
    bool DepartmentNameExists(const QString& name);
    // Some operator belongs to it.
    bool DepartmentInUse(const QString& code);
    // Every department in table order.
    [[nodiscard]] bool LoadDepartments(QList<TDepartment>& list);
};
