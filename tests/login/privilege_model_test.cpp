// Roles and permit trees saved to and loaded from a real keyed portal database.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"

#include "login/f_PrivilegeModel.h"
#include "login/f_RoleWordBook.h"

#include <gtest/gtest.h>

using KVTest::EditionInstallation;
using LoginTest::Dump;
using LoginTest::Exec;

namespace {

const QString kModelRole = QStringLiteral("GW00001");
// Quotes and GBK text that must reach the database and come back unchanged.
const QString kCompanyName = QStringLiteral("王氏'商贸\"有限公司");
const QString kFunctionName = QStringLiteral("O'Neil 的'报表");

// Columns come out joined with "|" and rows with line breaks, and the tests cut them by position:
// field 0 is the row's key, and fields 3 to 5 are parent, type and KZDM. Adding or moving a column
// here shifts every section() call that reads these rows. Ordering by key lets a test address an
// entry by its row index.
QString permitRows()
{
    return Dump(QStringLiteral("SELECT PRMS_DM, DYDM, DYMC, PARENT_DM, PRMS_TYPE, KZDM FROM "
                               "KV_PRMSMAP ORDER BY PRMS_DM"));
}

QString rolePermitRows()
{
    return Dump(QStringLiteral("SELECT JS_DM, PRMS_DM FROM KV_ROLEPRMS ORDER BY JS_DM, PRMS_DM"));
}

// The tree as text: company(AllChildren)[app<product>{function=name,...}] ...
QString describe(const TRolePermissions& tree)
{
    // Children are printed in tree order, so a comparison also checks their order. A company with
    // one application reads "乙公司(-)[01001<10100100000001>{F1=...,F2=功能F2}]", and one holding
    // everything reads "(*)[]", with no applications listed.
    QStringList companies;
    for (int c = 0; c < tree.GetCount(); ++c) {
        const TCompPermit* company = tree.Item(c);
        QStringList apps;
        for (int a = 0; a < company->GetCount(); ++a) {
            const TAppPermit* app = company->Item(a);
            QStringList functions;
            for (int f = 0; f < app->GetCount(); ++f)
                functions.append(app->Item(f)->Code + u'=' + app->Item(f)->GetName());
            apps.append(app->Code + u'<' + app->Text2 + u'>' + u'{' + functions.join(u',') + u'}');
        }
        companies.append(company->Name + u'(' + (company->AllChildren ? u'*' : u'-') + u')' + u'[' +
                         apps.join(u' ') + u']');
    }
    return companies.join(u' ');
}

// Members are constructed in declaration order, so the installation stands before the role manager
// and outlives it, and the function table exists before the manager is built from it.
class PrivilegeModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qyA = install.addCompany(QStringLiteral("91110000000000001A"), kCompanyName);
        qyB = install.addCompany(QStringLiteral("91110000000000002B"), QStringLiteral("乙公司"));
        // The quote in the role name tests that names are stored intact; the role list test
        // expects it back unchanged.
        ASSERT_TRUE(roles.AddRole({kModelRole, QStringLiteral("会计'主管"), false}));
    }

    // Company A with every application, company B with application 01001 and two functions,
    // added to what the role has.
    void saveSampleTree()
    {
        // Starting from the stored tree, not an empty one, lets a test call this twice: company A
        // is then found again instead of being entered a second time.
        TRolePermissions tree = load();
        // No application is marked under A, and such a company loads back with AllChildren set.
        // Its name isn't set here either, yet the tests expect it on loading.
        ASSERT_NE(tree.MarkChild(qyA, true), nullptr);
        // MarkChild hands back a general permit pointer, so the cast must match the level:
        // companies under the root, then applications, then functions.
        auto* b = static_cast<TCompPermit*>(tree.MarkChild(qyB, true));
        b->Name = QStringLiteral("乙公司");
        auto* app = static_cast<TAppPermit*>(b->MarkChild(QStringLiteral("01001"), true));
        app->Name = QStringLiteral("申报");
        static_cast<TAppFuncPermit*>(app->MarkChild(QStringLiteral("F1"), true))->Text2 =
            kFunctionName;
        static_cast<TAppFuncPermit*>(app->MarkChild(QStringLiteral("F2"), true))->Text2 =
            QStringLiteral("功能F2");
        QString message;
        // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_TRUE(roles.SaveRolePermissions(tree, message)) << message.toStdString();
    }

    TRolePermissions load()
    {
        TRolePermissions tree;
        // EXPECT and not ASSERT, because ASSERT expands to a bare return, which a function with a
        // return value can't contain. After a failed load the tree is still returned as it stands.
        EXPECT_TRUE(roles.LoadPermits(kModelRole, tree, QString()));
        return tree;
    }

    EditionInstallation install{QStringLiteral("10")};
    TAppFunctionTable apps = LoginTest::SampleApps();
    TRolesMgr roles{apps};
    QString qyA;
    QString qyB;
};

TEST_F(PrivilegeModel, SavedTreeLoadsBackWithItsNamesAndLinks)
{
    saveSampleTree();
    EXPECT_EQ(describe(load()), kCompanyName +
                                    QStringLiteral("(*)[] 乙公司(-)[01001<10100100000001>{F1=") +
                                    kFunctionName + QStringLiteral(",F2=功能F2}]"));
    // Company entries: type 10, KZDM the company id, no parent, linked to the role; the
    // application hangs under its company, the functions under the application.
    const QStringList rows = permitRows().split(u'\n');
    // Five rows are A, B, the application and its two functions. This has to stop the test on a
    // mismatch, since the lines below index into the list.
    ASSERT_EQ(rows.size(), 5);
    const QString bKey = rows[1].section(u'|', 0, 0);
    EXPECT_EQ(rows[0].section(u'|', 3), QStringLiteral("0|10|") + qyA);
    EXPECT_EQ(rows[2].section(u'|', 3), bKey + QStringLiteral("|20|0"));
    // Only the two company entries are linked to the role; the application and functions belong to
    // it through their parents alone.
    EXPECT_EQ(rolePermitRows(),
              kModelRole + u'|' + rows[0].section(u'|', 0, 0) + u'\n' + kModelRole + u'|' + bKey);
}

TEST_F(PrivilegeModel, RemovedCompanyTakesItsSubtreeAndAllChildrenDropsStoredApps)
{
    saveSampleTree();
    TRolePermissions tree = load();
    // Unmarking only flags the stored company in memory; its rows go when the tree is saved.
    tree.MarkChild(qyB, false);
    QString message;
    ASSERT_TRUE(roles.SaveRolePermissions(tree, message));
    EXPECT_EQ(describe(load()), kCompanyName + QStringLiteral("(*)[]"));
    EXPECT_EQ(permitRows().count(u'\n'), 0) << "only company A's entry is left";

    saveSampleTree(); // B again, with its application
    tree = load();
    // The loaded application is still in the tree at this point. The flag overrides it, so the
    // save deletes its rows and the company loads back as "(*)[]".
    tree.FindCompany(qyB)->AllChildren = true;
    ASSERT_TRUE(roles.SaveRolePermissions(tree, message));
    EXPECT_EQ(describe(load()), kCompanyName + QStringLiteral("(*)[] 乙公司(*)[]"));
}

TEST_F(PrivilegeModel, FailureInTheMiddleOfASaveLeavesTheDatabaseAsItWas)
{
    saveSampleTree();
    const QString before = permitRows() + u'#' + rolePermitRows();
    // In SQLite, RAISE(ABORT) undoes just the failing statement and keeps the transaction open.
    // The earlier changes vanish only if the save rolls back as a whole, which the final
    // comparison proves.
    Exec(QStringLiteral("CREATE TRIGGER fail_boom BEFORE INSERT ON KV_PRMSMAP "
                        "WHEN NEW.DYDM='BOOM' BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    TRolePermissions tree = load();
    tree.MarkChild(qyA, false); // a removal that succeeds first
    auto* b = tree.FindCompany(qyB);
    auto* app = static_cast<TAppPermit*>(b->MarkChild(QStringLiteral("01002"), true));
    app->Name = QStringLiteral("发票");
    app->MarkChild(QStringLiteral("G1"), true);
    static_cast<TAppFuncPermit*>(app->MarkChild(QStringLiteral("BOOM"), true))->Text2 =
        QStringLiteral("坏");
    QString message;
    EXPECT_FALSE(roles.SaveRolePermissions(tree, message));
    // The message names the failing entry by its display text, not by its code BOOM.
    EXPECT_TRUE(message.contains(QStringLiteral("保存[坏]"))) << message.toStdString();
    EXPECT_EQ(permitRows() + u'#' + rolePermitRows(), before);
}

TEST_F(PrivilegeModel, DeletedRoleTakesItsPermitsSoAReusedCodeStartsEmpty)
{
    saveSampleTree();
    ASSERT_TRUE(roles.DeleteRole(kModelRole));
    EXPECT_FALSE(roles.RoleExists(kModelRole));
    EXPECT_EQ(permitRows(), QString());
    EXPECT_EQ(rolePermitRows(), QString());
    ASSERT_TRUE(roles.AddRole({kModelRole, QStringLiteral("新角色"), false}));
    EXPECT_EQ(load().GetCount(), 0);
    // Deleting a role that doesn't exist reports failure.
    EXPECT_FALSE(roles.DeleteRole(QStringLiteral("GW09999")));
}

TEST_F(PrivilegeModel, RoleListAndWordBook)
{
    // A blank name is accepted and listed as "——", and the next role shows that two roles may
    // share a name.
    ASSERT_TRUE(roles.AddRole({QStringLiteral("GW00002"), QStringLiteral("  "), false}));
    ASSERT_TRUE(roles.AddRole({QStringLiteral("GW00003"), QStringLiteral("会计'主管"), false}));
    TRoleList list;
    ASSERT_TRUE(roles.GetRoleList(list));
    QStringList shown;
    for (const TRoleEntry& role : list)
        shown.append(role.code + u'=' + role.name + (role.builtIn ? u'*' : u' '));
    EXPECT_EQ(shown.join(u','),
              QStringLiteral("SYSTEM=系统管理员*,BUSINESS=业务员*,AUDITOR=审核员*,"
                             "GW00001=会计'主管 ,GW00002=—— ,GW00003=会计'主管 "));
    EXPECT_TRUE(roles.RoleNameExists(QStringLiteral("会计'主管")));

    TRolesWordBook book(QStringLiteral("角色"), roles);
    QStringList items;
    book.FillNames(items);
    EXPECT_EQ(items.first(), QStringLiteral("请选择角色"));
    // Index 0 is the prompt, which has no code, so the roles start at index 1.
    EXPECT_EQ(book.CodeAt(0), QString());
    EXPECT_EQ(book.CodeAt(1), QStringLiteral("SYSTEM"));
    // GW00003 has the same name; the earlier role in the list wins.
    EXPECT_EQ(book.CodeOfName(QStringLiteral("会计'主管")), QStringLiteral("GW00001"));
    // Codes are matched without regard to case.
    EXPECT_EQ(book.NameOfCode(QStringLiteral("business")), QStringLiteral("业务员"));
    EXPECT_EQ(book.CodeOfName(QStringLiteral("无此角色")), QString());
}

TEST(PermitTree, MarkChildAndFindPermitState)
{
    TRolePermissions tree;
    auto* stored = tree.Add(psStored);
    stored->Code = QStringLiteral("1");
    auto* app = stored->Add(psStored);
    app->Code = QStringLiteral("01001");
    auto* function = app->Add(psStored);
    function->Code = QStringLiteral("F1");
    auto* second = tree.Add(psStored);
    second->Code = QStringLiteral("2");
    second->Add(psRemove)->Code = QStringLiteral("F1"); // an application coded like F1

    // State 1 is stored, 2 marked for removal, 0 not found. The search goes down through company 1
    // before it looks at company 2; a level-by-level search would meet the application coded F1
    // first and answer 2.
    EXPECT_EQ(tree.FindPermitState(QStringLiteral("F1")), 1) << "first found wins";
    EXPECT_EQ(tree.FindPermitState(QString()), 0);
    EXPECT_EQ(tree.FindPermitState(QStringLiteral("nope")), 0);
    // Unmarking a stored child returns the same node, now flagged for removal, so the state found
    // next changes from 1 to 2.
    EXPECT_EQ(app->MarkChild(QStringLiteral("F1"), false), function);
    EXPECT_EQ(tree.FindPermitState(QStringLiteral("F1")), 2);

    // A newly added child: the root answers it, an application does not, and neither changes it.
    auto* added = app->MarkChild(QStringLiteral("F9"), true);
    ASSERT_NE(added, nullptr);
    // Null here doesn't mean the child is absent: F9 is still in the tree as added.
    EXPECT_EQ(app->MarkChild(QStringLiteral("F9"), false), nullptr);
    EXPECT_EQ(static_cast<TPermitBase*>(added)->ChangeState, psAdded);
    auto* company = tree.MarkChild(QStringLiteral("3"), true);
    EXPECT_EQ(tree.MarkChild(QStringLiteral("3"), false), company);
    EXPECT_EQ(static_cast<TPermitBase*>(company)->ChangeState, psAdded);
    // Unmarking an unknown code creates nothing.
    EXPECT_EQ(tree.MarkChild(QStringLiteral("4"), false), nullptr);
    EXPECT_EQ(tree.FindCompany(QString()), nullptr);

    // A caller walking the tree through the interface gets nothing outside the children.
    for (const TAbstractPermit* permit : {static_cast<const TAbstractPermit*>(&tree),
                                          static_cast<const TAbstractPermit*>(stored)}) {
        // The root now has three companies, so index 2 is the last valid one and -1 and 3 must
        // give null; company 1 has one application, so 0 is valid and -1 and 1 are not.
        EXPECT_NE(permit->GetItem(permit->GetCount() - 1), nullptr);
        for (const int index : {-1, permit->GetCount()})
            EXPECT_EQ(permit->GetItem(index), nullptr) << index;
    }
}

} // namespace
