// The banner variants offscreen: folded channel fills, the centred channel strip, quiet
// channel selection, the company and industry line with its selector, the SH and GD banners,
// and pictures of two of them.
#include "KVTestSupport.h"
#include "core/f_DataVO.h"
#include "mainwindow/f_AppStandardBanner.h"
#include "mainwindow/f_QYJSAppBanner.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "uikit/f_MenuBar.h"
#include "views/f_KVViewModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using f_MenuBar::TQzMenuItem;

namespace {

// Binds one item per action (name = id, title = display name) and keeps an industry list.
class ItemDeal final : public IBaseBannerDeal
{
public:
    // The four panel and picture hooks do nothing, so any size, colour or picture a test reads was
    // not set here.
    int ApplyPanelToControl(QWidget*, IPanel*) override { return 0; }
    void ApplyImageToImage(QWidget*, IImageModel*) override {}
    void ResolveImagePath(const QString&, const QString&, QString&) override {}
    void ApplyImageToPanel(QWidget*, IImageModel*) override {}
    // Only appends and never empties the bar. A test that fills several times and still counts
    // three items thus shows that the bar was emptied before each run.
    void BindMenuBar(f_MenuBar::TMenuBar* bar, IActionList* list, int) override
    {
        ++binds;
        // The hook is moved out of the member before it is called, so it runs in one bind only. If
        // it stayed set, a further fill would run it again and ask for still more fills.
        if (duringBind) {
            auto once = std::exchange(duringBind, {});
            once();
        }
        for (int i = 0; i < list->GetCount(); ++i) {
            TQzMenuItem* item = bar->Menus()->Add();
            item->SetName(list->GetItem(i)->GetID());
            item->SetTitle(list->GetItem(i)->GetDisplayName());
        }
    }
    void SetMenuBarTransparent(f_MenuBar::TMenuBar*) override {}
    void BindChannelItem(TQzMenuItem*, IAction*, int) override {}
    QString GetDealErrorText() override { return error; }
    void SetDealErrorText(const QString& text) override { error = text; }
    // Appends to both halves of the list, which go by the same index: lines[i] is the title of
    // records[i], and the list owns the records. On failure it returns before touching the list,
    // so whatever the caller passed in stays as it was.
    bool LoadIndustryList(THyList& list) override
    {
        ++loads;
        if (!loadSucceeds)
            return false;
        for (const QString& name : industries) {
            list.lines << name;
            list.records.push_back(std::make_unique<THyInfo>(THyInfo{name.left(2), name}));
        }
        return true;
    }
    // Logs each request by name, a null record as a null string, and logs it even when
    // changeSucceeds makes the answer a refusal.
    bool ChangeIndustry(const THyInfo* info) override
    {
        changed << (info ? info->name : QString());
        return changeSucceeds;
    }
    bool IsChannelVisible(IAction*) override { return true; }
    TListItemSelect GetSelectHandler() override { return {}; }
    TExecPropModel* CreateExecProp(IExecPropModel*, void*) override { return nullptr; }

    int binds = 0;
    int loads = 0;
    // Runs inside the next BindMenuBar, before that call adds its items, and is then dropped. It
    // stands for code that asks for a fill while one is running.
    std::function<void()> duringBind;
    QString error;
    QStringList industries{QStringLiteral("农业"), QStringLiteral("制造业")};
    QStringList changed;
    bool changeSucceeds = true;
    bool loadSucceeds = true;
};

// Gives each test a fresh model with three channels and a fresh ItemDeal. Both are members, so
// they outlive a banner that is local to a test body and was given their addresses. The temporary
// installation is declared first, so it is there before them and goes after them.
class Banners : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IActionList* channels = model.GetChannelPanel();
        // The strip is deliberately wider than its content: three channels of 80 make 240, less
        // than 400, so the width tests can tell the panel's width from the sum of the channels.
        channels->SetWidth(400);
        channels->SetHeight(41);
        // 1 centres the strip. With 0 its left edge is taken from the panel's Left, as the
        // centring test shows.
        channels->SetHAlign(1);
        channels->GetBackImage()->GetNormal()->SetWidth(80);
        channels->GetBackImage()->GetNormal()->SetStateColor(0x00C08A3A);
        channels->GetBackImage()->GetFocus()->SetStateColor(0x00D89C4A);
        channels->GetBackImage()->GetSelected()->SetStateColor(0x00433AEF);
        channels->GetBackColor()->SetColor(0x00C08A3A);
        for (const char* name : {"首页", "我要办税", "我的信息"}) {
            IAction* action = channels->Add();
            action->SetID(QString::fromUtf8(name));
            action->SetDisplayName(QString::fromUtf8(name));
        }
    }

    KVTest::TempInstallation install;
    TNavigatorViewModel model;
    ItemDeal deal;
};

// The first fill binds once, and the hook's two requests return true at once and leave a single
// further run behind, so binds is 2 and not 3. The bar holds 3 items after that, not 6.
TEST_F(Banners, FillsAskedForDuringAFillFoldIntoOneMoreRun)
{
    TQYJSAppBanner banner;
    banner.SetViewModel(&model);
    banner.SetBannerDeal(&deal);
    deal.duringBind = [&] {
        EXPECT_TRUE(banner.SetViewModelToNavigatebar());
        EXPECT_TRUE(banner.SetViewModelToNavigatebar());
    };
    EXPECT_TRUE(banner.SetViewModelToNavigatebar());
    EXPECT_EQ(deal.binds, 2) << "the running fill and exactly one more";
    EXPECT_EQ(banner.GetNavigatorChannelBar()->Menus()->Count(), 3);
    // The hook is used up by now, so this is a plain fill that adds one bind. A request left over
    // from before would bring binds to 4.
    EXPECT_TRUE(banner.SetViewModelToNavigatebar());
    EXPECT_EQ(deal.binds, 3) << "the count of requests went back to 0";
}

TEST_F(Banners, CentredChannelsClaimThePanelWidth)
{
    TQYJSAppBanner banner;
    banner.resize(1020, 129);
    banner.SetViewModel(&model);
    banner.SetBannerDeal(&deal);
    ASSERT_TRUE(banner.SetViewModelToNavigatebar());
    EXPECT_EQ(banner.ChannelsWidth(), 400) << "3 × 80 raised to the panel's width";
    // The banner is never shown here, so the test calls the resize handler itself. It shares out
    // what the strip leaves: 1020 - 400 = 620, of which 310 goes to the left.
    banner.pnlAppBannerResize();
    EXPECT_EQ(banner.pnlLeftArea()->minimumWidth(), (1020 - 400) / 2);
    f_MenuBar::TQzMenus* items = banner.GetNavigatorChannelBar()->Menus();
    EXPECT_TRUE(items->Items(0)->ShowDivider());
    EXPECT_FALSE(items->Items(2)->ShowDivider()) << "no divider after the last";
    EXPECT_EQ(items->Items(0)->Styles()->SelectedStyle()->Color(), 0x00433AEF);

    // No new fill is needed after this change: the handler reads the alignment and Left from the
    // model on each call.
    model.GetChannelPanel()->SetHAlign(0);
    model.GetChannelPanel()->SetLeft(33);
    banner.pnlAppBannerResize();
    EXPECT_EQ(banner.pnlLeftArea()->minimumWidth(), 33);
}

// The first half checks a splitter without a picture, where its own width of 3 and its colour
// count. The second half adds a picture, whose width replaces the 3.
TEST_F(Banners, TheChannelDividerFollowsTheSplitterAction)
{
    IAction* splitter = model.GetChannelPanel()->GetSpliter();
    splitter->SetWidth(3);
    splitter->SetColor(0x00112233);
    splitter->SetLeftMargin(4);
    splitter->SetTopMargin(6);
    TQYJSAppBanner banner;
    banner.SetViewModel(&model);
    banner.SetBannerDeal(&deal);
    ASSERT_TRUE(banner.SetViewModelToNavigatebar());
    // The pointer is fetched once and read again after the second fill, so a fill has to update
    // this divider in place and not replace it.
    const auto* divider = banner.GetNavigatorChannelBar()->Menus()->MenuContainer()->Divider();
    EXPECT_EQ(divider->Size(), 3);
    EXPECT_EQ(divider->Color(), 0x00112233);
    EXPECT_FALSE(divider->Transparent()) << "no picture: the action's colour shows";
    EXPECT_EQ(divider->DividerPosion(), f_MenuBarOptions::dpEnd);
    EXPECT_EQ(divider->Margins()->Left(), 4);
    EXPECT_EQ(divider->Margins()->Top(), 6);

    // With the splitter's picture the divider is as wide as the picture, after every reload.
    const QString picture = install.file(QStringLiteral("Image/split.png"));
    // QImage::save creates no folders, so the folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("Image"))));
    // A width of 7 differs from the splitter's 3, so the size check below tells which of the two
    // was used.
    QImage image(7, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(picture));
    splitter->GetBackImage()->GetNormal()->SetImageFile(picture);
    ASSERT_TRUE(banner.SetViewModelToNavigatebar());
    EXPECT_EQ(divider->Size(), 7);
    EXPECT_TRUE(divider->Transparent());
    EXPECT_EQ(divider->BackgroundImage()->Picture()->Graphic().size(), QSize(7, 20));
}

TEST(SelectHY, TheWheelScrollsTheListTenPixelsANotch)
{
    QWidget owner;
    TfrmSelectHY selector(&owner);
    THyList list;
    for (int i = 0; i < 30; ++i)
        list.lines << QStringLiteral("行业%1").arg(i);
    // Leaves 30 null records, one for each title, to keep the two halves equally long. Fill has to
    // cope with null records, and this test never picks an item.
    list.records.resize(30);
    selector.Fill(list, QString(), 310, {});
    selector.show();
    f_MenuBar::TMenuBar* bar = selector.mbHySelect();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector));
    (void)bar->grab(); // lays the items out, so the list knows how far it can scroll
    const auto turn = [&](int delta) {
        // Only the angle delta is set, where 120 is one notch of a common wheel; the pixel delta
        // stays null. sendEvent delivers at once, so the position can be read right after the
        // call.
        QWheelEvent wheel(QPointF(10, 10), bar->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &wheel);
    };
    turn(-120); // towards the operator
    turn(-120);
    EXPECT_EQ(bar->Menus()->VerScrollPostion(), 20);
    // Two notches down gave 20, and one notch back takes 10 off again.
    turn(120);
    EXPECT_EQ(bar->Menus()->VerScrollPostion(), 10);
}

TEST_F(Banners, SelectChannelNeverRunsTheItemsSelection)
{
    TQYJSAppBanner banner;
    f_MenuBar::TQzMenus* items = banner.GetNavigatorChannelBar()->Menus();
    TExecPropModel execs[3];
    int fired = 0;
    for (TExecPropModel& exec : execs) {
        // The first two items share one key, which is needed to see what a second search does once
        // the first match is selected.
        exec.AppCode = QStringLiteral("10001");
        exec.Params = QStringLiteral("childViewID=V1;");
        TQzMenuItem* item = items->Add();
        item->Data = &exec;
        item->OnSelected = [&](TQzMenuItem*, bool&) { ++fired; };
    }
    execs[2].Params = QStringLiteral("funccode=F9;");
    // Both of the first two items match, as the view ID is compared without regard to case, and
    // the first one wins.
    banner.SelectChannel(QStringLiteral("10001"), QStringLiteral("v1"));
    EXPECT_TRUE(items->Items(0)->Selected());
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(items->Items(0)->OnSelected) << "the event is back afterwards";
    banner.SelectChannel(QStringLiteral("10001"), QStringLiteral("V1"));
    EXPECT_TRUE(items->Items(1)->Selected()) << "a selected match is passed over";
    // An empty application code does not rule out an item that has one: this item still carries
    // 10001 and is found by its function code alone.
    banner.SelectChannel(QString(), QStringLiteral("f9"));
    EXPECT_TRUE(items->Items(2)->Selected()) << "by function code";
    EXPECT_EQ(fired, 0);

    items->Items(2)->SetTitle(QStringLiteral("发票"));
    items->Items(2)->SetSelected(false);
    // The result is the item's own model and not a copy. By now its parameters also carry the
    // item's title, so the function that is started can learn it.
    IExecPropModel* found = banner.FindChannelExecProp(QString(), QStringLiteral("F9"));
    ASSERT_EQ(found, &execs[2]);
    EXPECT_TRUE(found->GetParams().contains(QStringLiteral("MenuTitle=发票")));

    // The key is looked for in ExtraCode as well. Item 1 has no such code and loses its selection,
    // while item 0 has it and keeps its own.
    execs[0].ExtraCode = QStringLiteral("KEEP");
    items->Items(1)->SetSelected(true);
    banner.ClearChannelSelection(QString(), QStringLiteral("keep"));
    EXPECT_FALSE(items->Items(1)->Selected());
    items->Items(0)->SetSelected(true);
    banner.ClearChannelSelection(QString(), QStringLiteral("keep"));
    EXPECT_TRUE(items->Items(0)->Selected()) << "the item of the key stays selected";
}

TEST_F(Banners, CompanyTitleIndustryAndTheSelector)
{
    TQYJSAppBanner banner;
    banner.SetBannerDeal(&deal);
    EXPECT_EQ(banner.lblTitleInfo()->text(), QStringLiteral("您还没有选择企业，请选择企业"));
    EXPECT_TRUE(banner.lblHyMc()->text().isEmpty());
    // isHidden is asked because the banner is not shown yet: isVisible would be false for every
    // child, whatever the banner had decided about it.
    EXPECT_TRUE(banner.btnHyDropDown()->isHidden());

    // The setting has to be written before SetIndustryName runs, because that decides between the
    // drop-down and the company's own industry. The second write further down takes effect in the
    // same way, without a new banner.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(),
                                               QStringLiteral("SysCofig"),
                                               QStringLiteral("CanChangeHY"), QStringLiteral("1")));
    banner.SetCompanyTitle(QStringLiteral("杭州示例科技有限公司"));
    banner.SetIndustryName(QString());
    EXPECT_EQ(banner.lblHyMc()->text(), QStringLiteral("(请设置所属行业"));
    EXPECT_FALSE(banner.btnHyDropDown()->isHidden());
    EXPECT_EQ(banner.pnlEditHYMC()->minimumWidth(), 25);

    // The list loads with the controls; a chosen industry is stored and shown.
    TNavigatorViewModel empty;
    banner.SetViewModel(&empty);
    EXPECT_TRUE(banner.SetViewModelToControls());
    EXPECT_EQ(banner.Industries().lines.size(), 2);
    banner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&banner));
    // The click goes to the window and Qt finds the widget under the point, as with a real mouse.
    // The point is worked out anew for each click, since the label's text changes in between.
    const auto clickIndustry = [&] {
        QTest::mouseClick(banner.windowHandle(), Qt::LeftButton, {},
                          banner.lblHyMc()->mapTo(&banner, banner.lblHyMc()->rect().center()));
    };
    clickIndustry();
    ASSERT_TRUE(banner.Selector());
    EXPECT_TRUE(banner.Selector()->isVisible());
    f_MenuBar::TQzMenus* items = banner.Selector()->mbHySelect()->Menus();
    ASSERT_EQ(items->Count(), 2);
    bool allow = true;
    // Calls the item's handler directly in place of a click. It passes the item's record to
    // ChangeIndustry and, as that succeeds, the label takes the new name.
    items->Items(1)->OnSelected(items->Items(1), allow);
    EXPECT_EQ(deal.changed, QStringList{QStringLiteral("制造业")});
    EXPECT_EQ(banner.lblHyMc()->text(), QStringLiteral("(制造业"));

    // A reload of the short list refills the selector: it never keeps the old records.
    deal.industries = QStringList{QStringLiteral("建筑业")};
    // An item's Data is a bare pointer to a record the list owns. Replacing the records without
    // refilling the selector would leave its items pointing at freed memory.
    EXPECT_TRUE(banner.SetViewModelToControls());
    ASSERT_EQ(items->Count(), 1);
    EXPECT_EQ(static_cast<THyInfo*>(items->Items(0)->Data)->name, QStringLiteral("建筑业"));
    // A reload that fails keeps the list and the selector as they were.
    deal.loadSucceeds = false;
    // Still true: a failed industry list does not make the whole call fail.
    EXPECT_TRUE(banner.SetViewModelToControls());
    EXPECT_EQ(banner.Industries().lines, QStringList{QStringLiteral("建筑业")});
    ASSERT_EQ(items->Count(), 1);
    EXPECT_EQ(static_cast<THyInfo*>(items->Items(0)->Data)->name, QStringLiteral("建筑业"));

    // Without the right to change, the company's own industry is taken and the drop-down goes.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(),
                                               QStringLiteral("SysCofig"),
                                               QStringLiteral("CanChangeHY"), QStringLiteral("0")));
    // The lookup below returns the address of this local, so it has to be in scope whenever the
    // banner asks for the company's industry.
    const THyInfo own{QStringLiteral("52"), QStringLiteral("零售业")};
    banner.findCompanyIndustry = [&](const THyList&) { return &own; };
    // The same empty name gave the prompt to set an industry while changing was allowed. Now the
    // banner asks findCompanyIndustry instead.
    banner.SetIndustryName(QString());
    EXPECT_TRUE(banner.btnHyDropDown()->isHidden());
    EXPECT_EQ(banner.lblHyMc()->text(), QStringLiteral("(零售业"));
    // A click on the industry then opens no selector.
    banner.Selector()->hide();
    clickIndustry();
    EXPECT_FALSE(banner.Selector()->isVisible());
}

// A company's or an industry's name comes from outside: markup in it is drawn as the characters
// it is, loads no picture and offers no link, in every banner and in the tool tip.
TEST_F(Banners, MarkupInNamesIsDrawnAsWritten)
{
    const QString markup = QStringLiteral("<b><font color=red>EVILCO</font></b><img "
                                          "src=\"x.png\"><a href=\"https://x.invalid/\">l</a>");
    TQYJSAppBanner banner;
    banner.SetBannerDeal(&deal);
    banner.SetCompanyTitle(markup);
    banner.SetIndustryName(markup);
    ASSERT_TRUE(banner.lblTitleInfo()->text().contains(markup));
    ASSERT_TRUE(banner.lblHyMc()->text().contains(markup));
    TAppStandardBanner standard;
    // A QLabel's default format guesses from the text and would draw this name as rich text, so
    // each label has to be set to plain text explicitly.
    for (const QLabel* label : {banner.lblTitleInfo(), banner.lblHyMc(), banner.Getlbl_qymc_top(),
                                standard.Getlbl_qymc_top()})
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    // A tool tip has no text format to set, and Qt takes text that looks like markup as rich text.
    // The name is therefore escaped there, so "<img" arrives as "&lt;img".
    EXPECT_TRUE(banner.lblHyMc()->toolTip().contains(QStringLiteral("&lt;img src=")))
        << banner.lblHyMc()->toolTip().toStdString();
}

TEST(SelectHY, WidthFollowsTheWidestTitle)
{
    // 200 becomes 240, which is 40 more, but 100 becomes 155 and not 140: narrow titles are held
    // to a least width.
    EXPECT_EQ(SelectHYWidth(100), 155);
    EXPECT_EQ(SelectHYWidth(200), 240);
    QWidget owner;
    TfrmSelectHY selector(&owner);
    // A fixed 50 pixels a character makes the result independent of the fonts installed: "ab" is
    // 100 and "abcd" 200, so the widest title gives 240.
    selector.textWidth = [](const QString& title) { return int(title.size()) * 50; };
    THyList list;
    list.lines << QStringLiteral("ab") << QStringLiteral("abcd");
    list.records.resize(2);
    selector.Fill(list, QStringLiteral("ABCD"), 310, {});
    EXPECT_EQ(selector.width(), 240);
    // Two rows of 32 plus 15 pixels around them make 79.
    EXPECT_EQ(selector.height(), 2 * 32 + 1 + 14);
    EXPECT_TRUE(selector.mbHySelect()->Menus()->Items(1)->Selected()) << "current name, any case";
}

TEST_F(Banners, GDBannerNamesCompanyAndUser)
{
    // The second argument is the preferred number. The third is used only when the second is
    // empty, as in this first case.
    EXPECT_EQ(GDCompanyText(QStringLiteral("示例"), QString(), QStringLiteral("9133")),
              QStringLiteral("企业：示例（9133）"));
    EXPECT_EQ(GDCompanyText(QStringLiteral("示例"), QStringLiteral("91X"), QStringLiteral("9133")),
              QStringLiteral("企业：示例（91X）"));
    // These two objects belong to the session and not to the fixture, so what is set here would
    // still be there for later tests.
    TDataVO* company = KVRuntime::GetCompanyInfoVO();
    company->setStringParameter(QStringLiteral("QYMC"), QStringLiteral("杭州示例科技有限公司"));
    // Left empty on purpose, so that the banner has to fall back to QYSBH.
    company->setStringParameter(QStringLiteral("SHXYDM"), QString());
    company->setStringParameter(QStringLiteral("QYSBH"), QStringLiteral("91330100MA2X"));
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("GD_YHM"),
                                                   QStringLiteral("张三"));
    model.GetRightBackground()->GetNormal()->SetWidth(528);
    TGDAppBanner banner;
    banner.SetViewModel(&model);
    banner.SetBannerDeal(&deal);
    EXPECT_TRUE(banner.SetViewModelToControls());
    EXPECT_EQ(banner.lblQyMC()->text(),
              QStringLiteral("企业：杭州示例科技有限公司（91330100MA2X）"));
    EXPECT_EQ(banner.lblNsrsbhUser()->text(), QStringLiteral("用户名：张三"));
    EXPECT_TRUE(banner.GetBtnSysMenu()->isHidden());
    EXPECT_EQ(banner.BannerClassName(), QStringLiteral("TGDAppBanner"));
    // The view model's background pictures stand behind the white names.
    for (QWidget* part : {banner.GetPnlNavbar_Main(), banner.GetPnlNavbar_right()})
        static_cast<TPicturePanel*>(part)->SetColor(QColor(0x1F, 0x6F, 0xC5));
    banner.resize(1008, 168);
    banner.show();
    // save returns false when the file cannot be written, and that is all that is checked; the
    // picture itself is for looking at.
    EXPECT_TRUE(banner.grab().save(KVTest::outputFolder() + QStringLiteral("/banner_gd.png")));
    // Takes the session's values out again. The checks above are all EXPECT, which carries on
    // after a failure; an ASSERT would return early and skip this.
    for (const char* name : {"QYMC", "SHXYDM", "QYSBH"})
        company->delParameter(QLatin1String(name));
    KVRuntime::GetUserInfoVO()->delParameter(QStringLiteral("GD_YHM"));
}

TEST_F(Banners, QYJSBannerPicture)
{
    TQYJSAppBanner banner;
    banner.SetViewModel(&model);
    banner.SetBannerDeal(&deal);
    banner.resize(1020, 129);
    EXPECT_TRUE(banner.SetViewModelToControls());
    banner.SetCompanyTitle(QStringLiteral("杭州示例科技有限公司"));
    banner.SetIndustryName(QStringLiteral("制造业"));
    // The channel items exist only once SetViewModelToControls has filled the bar, so selecting
    // one has to come after it.
    banner.GetNavigatorChannelBar()->Menus()->Items(1)->SetSelected(true);
    banner.show();
    // Lets the event loop handle the pending show and layout events. The check below reads the
    // real width, not just the minimum that the resize handler sets.
    QTest::qWait(20);
    EXPECT_EQ(banner.pnlLeftArea()->width(), (1020 - 400) / 2);
    EXPECT_TRUE(banner.grab().save(KVTest::outputFolder() + QStringLiteral("/banner_qyjs.png")));
}

TEST(BannerVariants, RegisterByName)
{
    // The lookup knows the variants only after this call. The names below are in mixed case
    // because it has to ignore case.
    RegisterBannerVariants();
    for (const char* name : {"tqyjsappbanner", "TSHAppBanner", "TGDAPPBANNER"})
        EXPECT_TRUE(GetBannerClassByName(QLatin1String(name))) << name;
}

} // namespace
