// The tax officer and tax agency pages over the agency managers and the account library: the
// checks before a save, the save itself, and the SMS-code countdown on a fixed clock.
#include "KVEditionInstallation.h"
#include "KVTestSupport.h"
#include "SmsCodes.h"

#include "company/f_AgencyMgr.h"
#include "company/f_KvAccountInterface.h"
#include "company/f_TaxAgencyForm.h"
#include "company/f_TaxOfficerForm.h"
#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

namespace {

QString lastBox(const KVTest::MessageBoxRecorder& boxes)
{
    return boxes.requests().empty() ? QString() : boxes.requests().back().text;
}

// The accounting person 李四 (mobile 13800000000, in the region when one is given) published as
// the manager the tax officer's window shows.
bool publishAccountingPerson(KVTest::EditionInstallation& install, const QString& region = {})
{
    QString params = SetFuncParamsValue(QString(), QStringLiteral("xm"), QStringLiteral("李四"));
    params = SetFuncParamsValue(params, QStringLiteral("mobile"), QStringLiteral("13800000000"));
    if (!region.isEmpty())
        params = SetFuncParamsValue(params, QStringLiteral("regionCode"), region);
    return install.accounts().AddAccounting(params) == 0 &&
           PublishAgencyManager(QStringLiteral("GRDLXX"),
                                GetFuncParamsValue(params, QStringLiteral("userID"))) != nullptr;
}

TEST(TaxAgencyWindow, ChecksThenSavesThroughTheAgency)
{
    KVTest::EditionInstallation install(QStringLiteral("100"));
    ASSERT_TRUE(CompanyTest::SwitchOnSmsGateway());
    KVTest::MessageBoxRecorder boxes;
    {
        TfrmGljgsz empty; // no agency published: the code can never be filled in
        empty.tbtnSaveClick();
        EXPECT_EQ(lastBox(boxes), u"代理机构代码不能为空！");
    }
    QString params = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), QStringLiteral("AG1"));
    params = SetFuncParamsValue(params, QStringLiteral("qymc"), QStringLiteral("甲代理"));
    ASSERT_EQ(install.accounts().AddAgent(params), 0);
    const QString id = GetFuncParamsValue(params, QStringLiteral("QyID"));
    ASSERT_NE(PublishAgencyManager(QStringLiteral("DLJGXX"), id), nullptr);

    TfrmGljgsz window;
    EXPECT_EQ(window.edtAgentCode->text(), u"AG1");
    EXPECT_TRUE(window.edtAgentCode->isReadOnly());
    const struct
    {
        const char* name;
        const char* postCode;
        const char* message;
    } cases[] = {
        {"  ", "", "代理机构名称不能为空！"},
        {"乙代理", "10008", "邮政编码必须等于六位！"},
        {"乙代理", "", "代理机构信息设置成功！"},
        {"乙代理", "100080", "代理机构信息设置成功！"},
    };
    for (const auto& c : cases) {
        window.edtAgentName->setText(QString::fromUtf8(c.name));
        window.edtPostCode->setText(QLatin1String(c.postCode));
        window.tbtnSaveClick();
        EXPECT_EQ(lastBox(boxes), QString::fromUtf8(c.message)) << c.postCode;
    }
    TBaseAgencyMgrImpl* reloaded = PublishAgencyManager(QStringLiteral("DLJGXX"), id);
    EXPECT_EQ(reloaded->GetName(), u"乙代理");
    EXPECT_EQ(reloaded->GetPostCode(), u"100080");

    window.resize(600, 360);
    window.show();
    EXPECT_TRUE(
        window.grab().save(KVTest::outputFolder() + QStringLiteral("companywin_agency.png")));
}

// Typed into the window, the identity number keeps digits, '-' and letters of either case; the
// phone keeps digits, ',' and '-'.
TEST(TaxOfficerWindow, TheIdNumberAndPhoneFieldsKeepOnlyTheirCharacters)
{
    KVTest::EditionInstallation install(QStringLiteral("50"));
    ASSERT_TRUE(publishAccountingPerson(install));
    Tfrm_Bsyxxsz window;
    window.resize(600, 380);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case
    {
        QLineEdit* field;
        const char* typed;
        const char* kept;
    };
    for (const Case& c : {Case{window.edtSfzh, "1a9zAZ@-x#_ ", "1a9zAZ@-x"},
                          Case{window.edt_Phone, "139a,-8_", "139,-8"}}) {
        c.field->setFocus();
        c.field->clear();
        for (const char* key = c.typed; *key; ++key)
            QTest::keyClick(window.windowHandle(), *key);
        EXPECT_EQ(c.field->text(), QLatin1String(c.kept)) << c.typed;
    }
}

TEST(TaxOfficerWindow, AChangedMobileNeedsACodeWhoseCountdownEndsAtSixtySeconds)
{
    KVTest::EditionInstallation install(QStringLiteral("50"));
    ASSERT_TRUE(CompanyTest::SwitchOnSmsGateway());
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 5, 6), QTime(2, 0), Qt::UTC));
    ASSERT_TRUE(
        KVTest::writeFile(install.file(QStringLiteral("AppComs/Dmzd/CantonCode.dat")),
                          Gbk::encode(QStringLiteral("－请选择\r\n1101北京\r\n3101上海\r\n"))));
    KVTest::MessageBoxRecorder boxes;
    ASSERT_TRUE(publishAccountingPerson(install, QStringLiteral("3101")));

    Tfrm_Bsyxxsz window;
    window.resize(600, 380);
    window.show();
    ASSERT_TRUE(window.VerificationRequired());
    // The division list of thousands of lines drops down as a scrolled list, not as the style's
    // menu, which measures every line at each opening.
    QStyleOptionComboBox dropDown;
    dropDown.initFrom(window.cbxCantonCode);
    EXPECT_EQ(window.cbxCantonCode->style()->styleHint(QStyle::SH_ComboBox_Popup, &dropDown,
                                                       window.cbxCantonCode),
              0);
    EXPECT_EQ(window.edtBsymc->text(), u"李四");
    EXPECT_EQ(window.RegionCode(), u"3101");
    EXPECT_TRUE(window.edt_yzm->isHidden());
    // The tabs follow the tool bar at once and take the rest of the page.
    EXPECT_EQ(window.pgInfo->geometry().top(), window.ModuleToolbar->geometry().bottom() + 1);
    EXPECT_EQ(window.pgInfo->geometry().bottom(), window.rect().bottom());

    // Only the name changes: no code is asked for.
    window.edtBsymc->setText(QStringLiteral("李四四"));
    window.tbtnSaveClick();
    EXPECT_EQ(lastBox(boxes), u"办税员基础信息设置成功！");

    window.edt_Phone->setText(QStringLiteral("1390000"));
    EXPECT_FALSE(window.edt_yzm->isHidden());
    window.tbtnSaveClick();
    EXPECT_EQ(lastBox(boxes), u"请填写正确的手机号码！");
    window.edt_Phone->setText(QStringLiteral("13900000000"));
    window.tbtnSaveClick();
    EXPECT_EQ(lastBox(boxes), u"请输入6位验证码！");

    window.btn_verifyphoneClick(); // the account service answers a validity of 300 seconds
    EXPECT_EQ(window.CodeValidity(), 60);
    EXPECT_FALSE(window.btn_verifyphone->isEnabled());
    clock.set(QDateTime(QDate(2026, 5, 6), QTime(2, 0, 45), Qt::UTC));
    window.tmr1Timer();
    EXPECT_EQ(window.btn_verifyphone->text(), u"剩余15秒");
    clock.set(QDateTime(QDate(2026, 5, 6), QTime(2, 1), Qt::UTC));
    window.tmr1Timer();
    EXPECT_EQ(window.btn_verifyphone->text(), u"获取验证码");
    EXPECT_TRUE(window.btn_verifyphone->isEnabled());

    EXPECT_TRUE(
        window.grab().save(KVTest::outputFolder() + QStringLiteral("companywin_officer.png")));
    // A made-up code is refused by the account service; the code it sent is taken.
    window.edt_yzm->setText(QStringLiteral("000000"));
    window.tbtnSaveClick();
    EXPECT_NE(lastBox(boxes), u"办税员基础信息设置成功！");
    EXPECT_EQ(PublishedAgencyManager(QStringLiteral("GRDLXX"))->GetPhone(), u"13800000000");
    window.edt_yzm->setText(
        CompanyTest::SmsCodeSentTo(install.accounts(), QStringLiteral("13900000000")));
    window.tbtnSaveClick();
    EXPECT_EQ(lastBox(boxes), u"办税员基础信息设置成功！");
    EXPECT_TRUE(window.edt_yzm->isHidden());
    EXPECT_EQ(PublishedAgencyManager(QStringLiteral("GRDLXX"))->GetPhone(), u"13900000000");
}

} // namespace
