/*
 * Supplies the login tests with a sample function registry, SQL access to two databases and a
 * guard for session state. Failed statements are reported as non-fatal, so the calling test
 * continues after them. SampleApps sets up the functions and EnabledFunctions condenses their
 * state into one text that a test can compare.
 */
#include "LoginTestSupport.h"

#include "core/f_DataVO.h"
#include "foundation/f_PrivilegeInterface.h"
#include "foundation/f_SimAdoQuery.h"
#include "login/f_SubAppFunctionRegistry.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSession.h"

#include <gtest/gtest.h>

namespace LoginTest {
namespace {

// The enable and visible flags keep their defaults here; EnabledFunctions reads them later.
TFuncState function(const char* code, const char* ptype, const char* editions)
{
    TFuncState state;
    state.code = QLatin1String(code);
    state.display = QStringLiteral("功能") + state.code;
    state.ptype = QLatin1String(ptype);
    state.appVerType = QLatin1String(editions);
    return state;
}

void execOn(const QString& alias, const QString& sql, const QVariantList& params)
{
    TSimAdoQuery query;
    QString error;
    EXPECT_TRUE(ExecSimQuery(alias, sql, params, query, error, false))
        << sql.toStdString() << ": " << error.toStdString();
}

} // namespace

TAppFunctionTable SampleApps()
{
    TAppFunctionTable table;
    table.AddApp({QStringLiteral("01001"),
                  QStringLiteral("10100100000001"),
                  QStringLiteral("申报"),
                  {function("F1", "SYSTEM", ""), function("F2", "BUSINESS", "10,50"),
                   function("F3", "SYSTEM|AUDITOR", "100")},
                  {}});
    table.AddApp({QStringLiteral("01002"),
                  QStringLiteral("10100200000001"),
                  QStringLiteral("发票"),
                  {function("G1", "SYSTEM", ""), function("G2", "BUSINESS", "")},
                  {}});
    table.SetFrameApp({QStringLiteral("A01"),
                       QStringLiteral("10100000000000"),
                       QStringLiteral("门户"),
                       {function("M1", "SYSTEM", "10")},
                       {}});
    return table;
}

QString EnabledFunctions(TAppFunctionTable& table)
{
    QStringList parts;
    QStringList codes = table.AppCodes();
    // The frame's code is appended after the sub-applications' codes, so M1 of the sample comes
    // last in the text.
    codes.append(table.FrameAppCode());
    for (const QString& code : codes) {
        TAppFunctions app;
        EXPECT_TRUE(table.App(code, app));
        for (const TFuncState& f : app.functions) {
            // A function counts only when it is both enabled and visible; either flag alone leaves
            // it out.
            if (f.enable && f.visible)
                parts.append(f.code);
        }
    }
    return parts.join(u',');
}

void Exec(const QString& sql, const QVariantList& params)
{
    execOn(QLatin1String(KVRuntime::MainAppCon), sql, params);
}

void ExecAccountStore(const QString& sql, const QVariantList& params)
{
    // This store has a connection alias of its own, which must be open beforehand, or the
    // statement fails and is reported.
    execOn(QStringLiteral("KvAccountStore"), sql, params);
}

QString Dump(const QString& sql, const QVariantList& params)
{
    TSimAdoQuery query;
    QString error;
    EXPECT_TRUE(ExecSimQuery(QLatin1String(KVRuntime::MainAppCon), sql, params, query, error, true))
        << error.toStdString();
    QStringList rows;
    for (; !query.Eof(); query.Next()) {
        QStringList fields;
        // FieldByIndex gives null past the last column, which ends the loop without a column
        // count. The query has one accessor for all fields, so the text is taken before the next
        // request. No rows give an empty string.
        for (int i = 0; TSimField* f = query.FieldByIndex(i); ++i)
            fields.append(f->AsString());
        rows.append(fields.join(u'|'));
    }
    return rows.join(u'\n');
}

SessionGuard::SessionGuard(IAppFunctionRegistry& registry)
{
    // Only an address is handed over, so the registry must outlive this guard.
    SetAppFunctionRegistry(&registry);
}

SessionGuard::~SessionGuard()
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    // The session is deleted before its key leaves the bag, since the pointer could not be looked
    // up afterwards. The cast gives delete the real type, so the destructor of TPSession runs.
    delete static_cast<TPSession*>(user->getObjectParameter(QStringLiteral("TPSession")));
    for (const char* key : {"TPSession", "CZY_LB", "ORG_Pwd", "ORG_PwdStrong", "Need_chkPwd"})
        user->delParameter(QLatin1String(key));
    // Withdraws the address, so later lookups cannot reach a registry that has gone out of scope.
    SetAppFunctionRegistry(nullptr);
}

} // namespace LoginTest
