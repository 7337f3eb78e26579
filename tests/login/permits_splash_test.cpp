// A role's permit tree over many companies: the splash shows and the message loop runs while
// it loads.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"

#include "login/f_PrivilegeModel.h"
#include "uikit/f_MainFrameMsg.h"

#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Companies 1..count, each with its company permit granted to the role CW.
void grantCompanies(int count)
{
    using LoginTest::Exec;
    // Without these deletes, the rows of the 1000 pass would still be there when the 1001 pass
    // inserts ids 1 to 1000 again.
    Exec(QStringLiteral("DELETE FROM KV_ROLEPRMS"));
    Exec(QStringLiteral("DELETE FROM KV_PRMSMAP"));
    Exec(QStringLiteral("DELETE FROM KV_QYKZXX"));
    // The recursion adds a row while i is below the bound count, so 3 gives 1, 2, 3. A count of 0
    // would still give row 1, since the first SELECT has no condition.
    const QString numbers =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                       "FROM n WHERE i < ?) ");
    Exec(numbers + QStringLiteral("INSERT INTO KV_QYKZXX(QYID, QYSBH, QYMC) "
                                  "SELECT i, 'NSR' || i, 'Company ' || i FROM n"),
         {count});
    // Each permit code equals its company's id and has parent 0, so the permits lie flat and the
    // tree's count can be compared with the number of companies.
    Exec(numbers + QStringLiteral("INSERT INTO KV_PRMSMAP(PRMS_DM, DYDM, PARENT_DM, PRMS_TYPE, "
                                  "KZDM) SELECT i, i, 0, '10', i FROM n"),
         {count});
    Exec(numbers + QStringLiteral("INSERT INTO KV_ROLEPRMS SELECT 'CW', i FROM n"), {count});
}

TEST(PermitsSplash, ShownAndPumpedAboveAThousandCompanies)
{
    KVTest::EditionInstallation install(QStringLiteral("10"));
    TAppFunctionTable apps = LoginTest::SampleApps();
    TRolesMgr roles(apps);
    ASSERT_TRUE(roles.AddRole({QStringLiteral("CW"), QStringLiteral("会计"), false}));

    // The two counts sit on either side of the limit: 1000 must load without running the message
    // loop, 1001 must run it.
    for (const int count : {1000, 1001}) {
        grantCompanies(count);
        bool ranDuringLoad = false;
        QString splashText;
        // As the timer's context object, this cancels a pending callback if a failed assertion
        // leaves the loop body early. It is declared after the captured locals, so it is destroyed
        // before them.
        QObject owner;
        QTimer::singleShot(0, &owner, [&] {
            ranDuringLoad = true;
            if (auto* splash = CurrentSplashStatusWindow())
                splashText = splash->property("text").toString();
        });
        TRolePermissions tree;
        ASSERT_TRUE(roles.LoadPermits(QStringLiteral("CW"), tree, QString()));
        EXPECT_EQ(tree.GetCount(), count);
        const bool pumped = ranDuringLoad;
        EXPECT_EQ(pumped, count > 1000) << count;
        if (count > 1000) {
            EXPECT_EQ(splashText, QStringLiteral("正在加载数据，请稍候 ..."));
        }
        EXPECT_EQ(CurrentSplashStatusWindow(), nullptr) << "closed at the end";
        // After the 1000 load the timer is still pending, so this wait proves it could fire and
        // that only the missing message loop held it back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ranDuringLoad; }));
    }
}

} // namespace
