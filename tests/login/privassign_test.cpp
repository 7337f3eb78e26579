// The privilege assignment page on a real portal database: the ticks it collects and what a
// save writes, for a custom role of the enterprise edition.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"

#include "core/f_DataVO.h"
#include "login/f_PrivilegeAssignForm.h"
#include "runtime/KVSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

#include <gtest/gtest.h>

using KVTest::EditionInstallation;
using LoginTest::Dump;
using LoginTest::Exec;

namespace {

const QString kRole = QStringLiteral("GW00001");

QString storedPermits()
{
    return Dump(QStringLiteral("SELECT t.PRMS_TYPE, t.DYDM FROM KV_PRMSMAP t ORDER BY t.PRMS_DM"));
}

QString roleLinks()
{
    return Dump(QStringLiteral("SELECT COUNT(*) FROM KV_ROLEPRMS WHERE JS_DM=?"), {kRole});
}

class PrivilegeAssign : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qyid = install.addCompany(QStringLiteral("91110000000000001X"), QStringLiteral("甲公司"));
        install.selectCompany(qyid, QStringLiteral("91110000000000001X"));
        install.addOperator(QStringLiteral("admin"), QStringLiteral("admin123"), false);
        install.logIn(QStringLiteral("admin"), QStringLiteral("admin123"));
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_LB"),
                                                       QStringLiteral("0"));
        Exec(QStringLiteral("INSERT INTO KV_ROLES(JS_DM, JS_MC) VALUES(?, '开票岗')"), {kRole});
        // Made after the role exists: the page reads its role list once.
        form = std::make_unique<TfrmPrivilegeAssignEx>();
        ASSERT_TRUE(form->Prepare(kRole));
        form->resize(760, 520);
        form->show();
    }

    QTreeWidgetItem* company() { return page().vstCompList->topLevelItem(0); }
    QTreeWidgetItem* app(int index) { return page().vstSysFuncs->topLevelItem(index); }
    void save() { QTest::mouseClick(page().tBtnSave, Qt::LeftButton); }

    EditionInstallation install{QStringLiteral("10")};
    TAppFunctionTable apps = LoginTest::SampleApps();
    LoginTest::SessionGuard guard{apps};
    KVTest::MessageBoxRecorder boxes{KVMessageBox::Yes};
    QString qyid;
    std::unique_ptr<TfrmPrivilegeAssignEx> form;
    TfrmPrivilegeAssignEx& page() { return *form; }
};

TEST_F(PrivilegeAssign, OpensOnTheGivenCustomRoleWithTheCurrentCompanyOnly)
{
    EXPECT_EQ(page().cbxRoles->currentText(), QStringLiteral("开票岗"));
    EXPECT_EQ(page().lblRoleTip->text(), QStringLiteral("(自定义岗位)"));
    EXPECT_TRUE(page().tBtnSave->isEnabled());
    ASSERT_EQ(page().vstCompList->topLevelItemCount(), 1);
    // Frame first, then the sub-applications; F3 belongs to edition "100" only.
    ASSERT_EQ(page().vstSysFuncs->topLevelItemCount(), 3);
    EXPECT_EQ(app(0)->text(0), QStringLiteral("门户"));
    EXPECT_EQ(app(1)->childCount(), 2);

    page().cbxRoles->setCurrentIndex(2);
    page().cbxRolesChange();
    EXPECT_EQ(page().lblRoleTip->text(),
              QStringLiteral("(系统内置岗位，已预先分配了相应权限，无需再进行分配)"));
    EXPECT_FALSE(page().tBtnSave->isEnabled());
    EXPECT_FALSE(page().vstCompList->isEnabled());
}

TEST_F(PrivilegeAssign, TickingEveryAppStoresTheCompanyAloneAndASecondSaveAddsNothing)
{
    page().vstCompList->setCurrentItem(company());
    company()->setCheckState(0, Qt::Checked);
    for (int i = 0; i < page().vstSysFuncs->topLevelItemCount(); ++i)
        EXPECT_EQ(app(i)->checkState(0), Qt::Checked);
    save();
    EXPECT_EQ(storedPermits(), QStringLiteral("10|") + qyid);
    EXPECT_EQ(roleLinks(), QStringLiteral("1"));
    EXPECT_EQ(boxes.requests().back().text, QStringLiteral("保存岗位[开票岗]权限信息成功。"));

    save();
    EXPECT_EQ(storedPermits(), QStringLiteral("10|") + qyid);
    EXPECT_EQ(roleLinks(), QStringLiteral("1"));

    // One application fewer: the others are stored under the company, once, however often saved.
    app(0)->setCheckState(0, Qt::Unchecked);
    save();
    const QString withTwoApps = storedPermits();
    EXPECT_EQ(withTwoApps.count(QStringLiteral("20|")), 2) << withTwoApps.toStdString();
    EXPECT_FALSE(withTwoApps.contains(QStringLiteral("20|A01")));
    save();
    EXPECT_EQ(storedPermits(), withTwoApps);
}

TEST_F(PrivilegeAssign, UntickingTheLastAppUnticksTheCompany)
{
    page().vstCompList->setCurrentItem(company());
    company()->setCheckState(0, Qt::Checked);
    app(0)->setCheckState(0, Qt::Unchecked);
    app(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(company()->checkState(0), Qt::Checked);
    app(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(company()->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(page().cbxCompList->isChecked());
    save();
    EXPECT_TRUE(storedPermits().isEmpty());
}

TEST_F(PrivilegeAssign, StoresTheTickedFunctionsUnderTheirApp)
{
    page().vstCompList->setCurrentItem(company());
    company()->setCheckState(0, Qt::Checked);
    app(0)->setCheckState(0, Qt::Unchecked);
    app(2)->setCheckState(0, Qt::Unchecked);
    app(1)->child(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(app(1)->checkState(0), Qt::Checked);
    save();
    EXPECT_EQ(storedPermits(), QStringLiteral("10|%1\n20|01001\n30|F1").arg(qyid));
}

TEST_F(PrivilegeAssign, PageLooksRight)
{
    page().vstCompList->setCurrentItem(company());
    company()->setCheckState(0, Qt::Checked);
    app(0)->setCheckState(0, Qt::Unchecked);
    page().vstSysFuncs->expandAll();
    QDir().mkpath(KVTest::outputFolder());
    EXPECT_TRUE(
        page().grab().save(KVTest::outputFolder() + QStringLiteral("/privilege_assign.png")));
}

} // namespace
