/*
 * Keeps the departments in the table KV_BMXX through PortalSql, with values bound as parameters.
 * Adding, renaming and deleting do not look for duplicate names or for operators in the
 * department; the Exists and InUse queries are there for callers to ask beforehand.
 */
#include "f_DepartmentMgr.h"

#include "f_PortalSql.h"

bool TDepartmentMgr::AddDepartment(const TDepartment& department)
{
    return PortalSql::Execute(
        QStringLiteral("INSERT INTO KV_BMXX(QYID, BM_DM, BM_MC) VALUES(0, ?, ?)"),
        {department.code, department.name});
}

bool TDepartmentMgr::UpdateDepartmentName(const TDepartment& department)
{
    // The code selects the row and is itself never changed, so operators that refer to it stay
    // attached.
    return PortalSql::Execute(QStringLiteral("UPDATE KV_BMXX SET BM_MC=? WHERE BM_DM=?"),
                              {department.name, department.code});
}

bool TDepartmentMgr::DeleteDepartment(const QString& code)
{
    // A DELETE that matches no row is no error in SQL, hence the check first.
    return DepartmentCodeExists(code) &&
           PortalSql::Execute(QStringLiteral("DELETE FROM KV_BMXX WHERE BM_DM=?"), {code});
}

bool TDepartmentMgr::DepartmentCodeExists(const QString& code)
{
    return PortalSql::HasRow(QStringLiteral("SELECT BM_DM FROM KV_BMXX WHERE BM_DM=?"), {code});
}

bool TDepartmentMgr::DepartmentNameExists(const QString& name)
{
    return PortalSql::HasRow(QStringLiteral("SELECT BM_MC FROM KV_BMXX WHERE BM_MC=?"), {name});
}

bool TDepartmentMgr::DepartmentInUse(const QString& code)
{
    return PortalSql::HasRow(QStringLiteral("SELECT CZY_DM FROM KV_CZYKZXX WHERE BM_DM=?"), {code});
}

bool TDepartmentMgr::LoadDepartments(QList<TDepartment>& list)
{
    // Cleared before the query, so a failed load leaves an empty list.
    list.clear();
    TSimAdoQuery query;
    if (!PortalSql::Select(QStringLiteral("SELECT BM_DM, BM_MC FROM KV_BMXX ORDER BY rowid"), {},
                           query))
        return false;
    for (; !query.Eof(); query.Next()) {
        list.append({query.FieldByName(QStringLiteral("BM_DM"))->AsString(),
                     query.FieldByName(QStringLiteral("BM_MC"))->AsString()});
    }
    return true;
}
