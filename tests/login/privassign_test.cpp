// The privilege assignment page on a real portal database: the ticks it collects and what a
// save writes, for a custom role of the enterprise edition.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"

#include "core/f_DataVO.h"
#include "login/f_PrivilegeAssignForm.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionViewItem>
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
    // A click on the row's check box, as a person ticks it.
    static void clickTick(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.rect = tree->visualItemRect(item);
        option.features =
            QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        const QRect box =
            tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
    }
    // The ticks of the function tree, "code:state" per node, depth first.
    QString shownTicks()
    {
        QStringList ticks;
        for (int i = 0; i < page().vstSysFuncs->topLevelItemCount(); ++i) {
            const auto add = [&ticks](QTreeWidgetItem* node) {
                ticks << node->data(0, Qt::UserRole).toString() + u':' +
                             QString::number(int(node->checkState(0)));
            };
            add(app(i));
            for (int c = 0; c < app(i)->childCount(); ++c)
                add(app(i)->child(c));
        }
        return ticks.join(u' ');
    }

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
    // One of its two functions: the application shows a partial tick.
    EXPECT_EQ(app(1)->checkState(0), Qt::PartiallyChecked);
    save();
    EXPECT_EQ(storedPermits(), QStringLiteral("10|%1\n20|01001\n30|F1").arg(qyid));
    // Read back, the page shows the same.
    const QString shown = shownTicks();
    page().cbxRolesChange();
    page().vstCompList->setCurrentItem(company());
    EXPECT_EQ(shownTicks(), shown);
    EXPECT_EQ(app(1)->checkState(0), Qt::PartiallyChecked);
}

TEST_F(PrivilegeAssign, FunctionsCannotBeTickedWithoutATickedSelectedCompany)
{
    // Nothing selected: the tree is off, and a click on a function's box changes nothing.
    EXPECT_FALSE(page().vstSysFuncs->isEnabled());
    EXPECT_EQ(page().gbxAppFuncs->title(), QStringLiteral("请勾选一家单位进行分配"));
    page().vstSysFuncs->expandAll();
    clickTick(page().vstSysFuncs, app(1)->child(0));
    EXPECT_EQ(app(1)->child(0)->checkState(0), Qt::Unchecked);
    // A selected company that is not ticked does not turn it on either.
    page().vstCompList->setCurrentItem(company());
    EXPECT_FALSE(page().vstSysFuncs->isEnabled());
    // Choosing the role again (also a built-in one and back) keeps it off.
    page().cbxRoles->setCurrentIndex(page().cbxRoles->findText(QStringLiteral("开票岗")));
    page().cbxRolesChange();
    EXPECT_FALSE(page().vstSysFuncs->isEnabled());
    save();
    EXPECT_TRUE(storedPermits().isEmpty());
}

TEST_F(PrivilegeAssign, TickingACompanySelectsItAndShowsWhatItWillBeSavedWith)
{
    // No company selected; the click on its box selects it and shows all its functions.
    ASSERT_EQ(page().vstCompList->currentItem(), nullptr);
    clickTick(page().vstCompList, company());
    ASSERT_EQ(company()->checkState(0), Qt::Checked);
    EXPECT_EQ(page().vstCompList->currentItem(), company());
    EXPECT_TRUE(page().vstSysFuncs->isEnabled());
    EXPECT_EQ(page().gbxAppFuncs->title(),
              QStringLiteral("为所选单位[91110000000000001X]分配系统权限"));
    EXPECT_FALSE(shownTicks().contains(QStringLiteral(":0"))) << shownTicks().toStdString();

    // Two functions by mouse: the others go, the portal's parent shows what is left.
    page().vstSysFuncs->expandAll();
    clickTick(page().vstSysFuncs, app(0));
    clickTick(page().vstSysFuncs, app(2));
    clickTick(page().vstSysFuncs, app(1)->child(1));
    EXPECT_EQ(app(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(app(1)->checkState(0), Qt::PartiallyChecked);
    const QString shown = shownTicks();
    save();
    EXPECT_EQ(storedPermits(), QStringLiteral("10|%1\n20|01001\n30|F1").arg(qyid));
    EXPECT_EQ(boxes.requests().back().text, QStringLiteral("保存岗位[开票岗]权限信息成功。"));
    EXPECT_EQ(shownTicks(), shown);
}

TEST_F(PrivilegeAssign, SelectAllShowsTheSelectedCompanysFunctionsAsTheyWillBeSaved)
{
    // The box over the list ticks every company; the first is selected and shows what it gets.
    page().cbxCompList->click();
    EXPECT_EQ(company()->checkState(0), Qt::Checked);
    EXPECT_EQ(page().vstCompList->currentItem(), company());
    EXPECT_TRUE(page().vstSysFuncs->isEnabled());
    EXPECT_FALSE(shownTicks().contains(QStringLiteral(":0"))) << shownTicks().toStdString();

    // Functions taken off, every company off and on again: the company comes back with every
    // function, as it shows.
    app(0)->setCheckState(0, Qt::Unchecked);
    page().cbxCompList->click();
    EXPECT_EQ(page().vstCompList->currentItem(), company());
    EXPECT_FALSE(page().vstSysFuncs->isEnabled());
    page().cbxCompList->click();
    const QString shown = shownTicks();
    save();
    EXPECT_EQ(shownTicks(), shown);
    EXPECT_EQ(storedPermits(), QStringLiteral("10|") + qyid);
}

TEST_F(PrivilegeAssign, ANewCompanyWithEveryFunctionTickedAgainIsSavedWithAll)
{
    // Ticks recorded on leaving the company, then every function ticked again before a save.
    page().vstCompList->setCurrentItem(company());
    company()->setCheckState(0, Qt::Checked);
    app(0)->setCheckState(0, Qt::Unchecked);
    page().vstCompList->setCurrentItem(nullptr);
    page().vstCompList->setCurrentItem(company());
    EXPECT_EQ(app(0)->checkState(0), Qt::Unchecked);
    app(0)->setCheckState(0, Qt::Checked);
    const QString shown = shownTicks();
    save();
    EXPECT_EQ(storedPermits(), QStringLiteral("10|") + qyid);
    EXPECT_EQ(shownTicks(), shown);
}

TEST_F(PrivilegeAssign, SavingAPostWithoutFunctionsWarnsFirst)
{
    page().vstCompList->setCurrentItem(company());
    company()->setCheckState(0, Qt::Checked);
    save();
    ASSERT_EQ(storedPermits(), QStringLiteral("10|") + qyid);

    std::vector<KVMessageBox::Request> asked;
    KVMessageBox::Result answer = KVMessageBox::No;
    KVMessageBox::setAnswerer([&](const KVMessageBox::Request& request) {
        asked.push_back(request);
        return answer;
    });
    const QString warning = QStringLiteral(
        "岗位[开票岗]没有勾选任何单位和功能，保存后使用该岗位的操作员将无法登录使用本系统。\r\n"
        "是否仍要保存？");
    // Every function taken off: the company goes with them.
    for (int i = 0; i < page().vstSysFuncs->topLevelItemCount(); ++i)
        app(i)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(company()->checkState(0), Qt::Unchecked);
    save();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, warning);
    EXPECT_EQ(storedPermits(), QStringLiteral("10|") + qyid) << "refused: nothing saved";

    answer = KVMessageBox::Yes;
    save();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].text, warning);
    EXPECT_EQ(asked[2].text, QStringLiteral("保存岗位[开票岗]权限信息成功。"));
    EXPECT_TRUE(storedPermits().isEmpty());
}

TEST_F(PrivilegeAssign, TakingUserManagementFromAnotherPostAsksNothing)
{
    // The question about losing user management is for the saver's own post only.
    const auto function = [](const char* code, const char* name) {
        return TFuncState{QLatin1String(code), QString::fromUtf8(name), QStringLiteral("SYSTEM"),
                          QString()};
    };
    apps.AddApp({QStringLiteral("01003"),
                 QStringLiteral("10100300000001"),
                 QStringLiteral("系统管理"),
                 {function("01003-01-07-00-00", "用户管理"), function("01003-01-10-00-00", "日志")},
                 {}});
    form = std::make_unique<TfrmPrivilegeAssignEx>();
    ASSERT_TRUE(form->Prepare(kRole));
    form->show();
    page().vstCompList->setCurrentItem(company());
    company()->setCheckState(0, Qt::Checked);
    ASSERT_EQ(app(3)->child(0)->data(0, Qt::UserRole).toString(),
              QStringLiteral("01003-01-07-00-00"));
    app(3)->child(1)->setCheckState(0, Qt::Unchecked);
    save();
    ASSERT_TRUE(storedPermits().contains(QStringLiteral("01003-01-07-00-00")))
        << storedPermits().toStdString();
    app(3)->child(0)->setCheckState(0, Qt::Unchecked);
    const std::size_t before = boxes.requests().size();
    save();
    ASSERT_EQ(boxes.requests().size(), before + 1);
    EXPECT_EQ(boxes.requests().back().text, QStringLiteral("保存岗位[开票岗]权限信息成功。"));
    EXPECT_FALSE(storedPermits().contains(QStringLiteral("01003-01-07-00-00")));
}

// The company list: a tick column, then the taxpayer id and the name under the titles the
// system configuration gives them, or their own.
TEST_F(PrivilegeAssign, CompanyColumnsHaveTheirWidthsAndConfiguredTitles)
{
    QTreeWidget* list = page().vstCompList;
    EXPECT_EQ(list->columnWidth(0), 32);
    EXPECT_EQ(list->columnWidth(1), 140);
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("纳税人识别号"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("单位名称"));

    const QString sysConfig = KVRuntime::GetSysConfigFile();
    ASSERT_TRUE(IniFile::write(sysConfig, "SysCofig", "DisplayCompanyCodeName",
                               QStringLiteral("统一社会信用代码")));
    ASSERT_TRUE(
        IniFile::write(sysConfig, "SysCofig", "DisplayCompanyName", QStringLiteral("企业名称")));
    TfrmPrivilegeAssignEx renamed;
    EXPECT_EQ(renamed.vstCompList->headerItem()->text(1), QStringLiteral("统一社会信用代码"));
    EXPECT_EQ(renamed.vstCompList->headerItem()->text(2), QStringLiteral("企业名称"));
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
