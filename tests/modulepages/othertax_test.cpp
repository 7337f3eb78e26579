// The other-tax page: its tiles built from a real encrypted other-tax file read by the view
// exports, the portal's real navigation dispatcher found through the program's export
// "GetNavDispatch", the device programs of a device stand-in, and the page opened through the
// modules library's export.
#include "KVTestSupport.h"
#include "ViewFiles.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "modulepages/f_OtherTaxSoft.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSubApps.h"
#include "runtime/KVViewServices.h"
#include "startup/f_PortableDevice.h"
#include "uikit/f_ListMenu.h"
#include "uikit/f_ProgressCake.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <dlfcn.h>

#include <gtest/gtest.h>

using f_ListMenu::TQuenzorListMenu;
using f_ListMenu::TQuenzorMenuItem;

namespace {

// The caption of a tile is 办税 followed by the id, so otherTaxNode("C4") gives the tile that the
// tests look up as 办税C4. The extra text goes in as raw XML after the display name and has to be
// well formed. Both places are filled in one pass, so a percent sign with a digit inside extra
// stays as it is.
QString otherTaxNode(const QString& id, const QString& extra = QString())
{
    return QStringLiteral("<node><id>%1</id><displayname>办税%1</displayname>%2</node>")
        .arg(id, extra);
}

// An icon element to pass as the extra of otherTaxNode. The tests give paths relative to the
// installation folder, where the fixture's picture() writes the files.
QString otherTaxIcon(const QString& file)
{
    return QStringLiteral("<icon><normal>%1</normal></icon>").arg(file);
}

// Takes the requests meant for the portal of another frame code.
class OtherProcessRecorder final : public KVRuntime::IKVOtherProcess
{
public:
    bool Initialize(const QString&) override { return true; }
    void NotifyCompanyChange(const QString&) override {}
    void NotifyShutdown(const QString&) override {}
    bool GotoPortal(const QString& frameCode, const QString& params) override
    {
        // The frame code and the parameters are kept as one string with a bar between them. A test
        // checks the frame by the prefix, such as A01|, and reads the rest as the parameters.
        // Returning true tells the caller that the request was taken.
        requests << frameCode + u'|' + params;
        return true;
    }
    QStringList requests;
};

// The program registry, the dispatcher's selection handler and the other-process service are
// shared by the whole process, so the constructor fills them for one test and the destructor
// empties them again. The members are declared below but are ready before the constructor's body
// runs, which is why it can already write into the installation folder.
class OtherTaxPage : public ::testing::Test
{
protected:
    OtherTaxPage()
    {
        // Entries left by an earlier test in the same process would change which channels are
        // shown and which icons are found, so both registries start empty.
        SubApps::Clear();
        SubApps::Clear3rdApps();
        // The HIDDEN channel of the standard file names this function in its reffunccodes. Only
        // its codes and the two visible flags are set here, and the row counts in the tests rely
        // on that channel being left out.
        TFuncConfig off;
        off.funcCode = QStringLiteral("F_OFF");
        off.appCode = QStringLiteral("01099");
        off.visible = off.configuredVisible = true;
        (void)SubApps::PublishFuncConfigs(QStringLiteral("01099"), {off});
        // Channels with apptype 1 and appcode P9 refer to this entry. Its icon is a full path,
        // while the icons in the other-tax file are relative ones.
        TSubAppInfo outside;
        outside.code = outside.shortCode = QStringLiteral("P9");
        outside.name = QStringLiteral("外部程序");
        outside.icon = install.file(QStringLiteral("p9.png"));
        outside.visible = outside.enabled = true;
        outside.baseAppFrameCode = QStringLiteral("NONE");
        SubApps::Add3rdApp(outside);
        // Every picture has its own width, because the tests tell which one a tile took by the
        // icon margin that results from the width. Two pictures of the same width could not be
        // told apart.
        picture(QStringLiteral("Image/cfg.png"), 80);
        picture(QStringLiteral("Image/default.png"), 40);
        picture(QStringLiteral("Image/t50.png"), 50);
        picture(QStringLiteral("p9.png"), 30);
        // The handler copies what the tests check while the call lasts: the tile is disabled only
        // during the run, and Click has returned by the time the test looks. It captures the
        // fixture, so it must not outlive it.
        GetNavigateDispatch()->SetOnListItemSelect([this](TQuenzorMenuItem* item, bool& allow) {
            auto* model = static_cast<TExecPropModel*>(item->Data);
            selected << model->AppCode + u'|' + model->Params;
            ownerWhenSelected = model->Owner;
            enabledWhenSelected = item->Enabled();
            allow = false;
        });
        KVRuntime::Services::SetOtherProcess(otherProcess);
    }
    // The body runs before the members are destroyed, so the service and the handler let go of the
    // recorder and the fixture while both still exist.
    ~OtherTaxPage() override
    {
        KVRuntime::Services::SetOtherProcess(nullptr);
        GetNavigateDispatch()->SetOnListItemSelect({});
        SubApps::Clear3rdApps();
        SubApps::Clear();
    }

    // Only the width matters to the tests; the height is 30 for every picture. An ASSERT returns
    // from the function it stands in, so this has to stay a void function, and the constructor can
    // use the check only by calling it.
    void picture(const QString& relative, int width)
    {
        QImage image(width, 30, QImage::Format_ARGB32);
        image.fill(QColor(0x3C, 0x8C, 0xE7));
        KVTest::writeFile(install.file(relative), QByteArray());
        ASSERT_TRUE(image.save(install.file(relative), "PNG"));
    }

    // The other-tax file: its layout items and the given channel nodes.
    void writeOtherTax(const QStringList& nodes, const QString& configButtonExtra = QString())
    {
        // The tests read these numbers back: 110 as the row height, 20 as the left margin of the
        // tiles, 260 as their size and 6 as the base of the icon margin. The nodes are the first
        // argument although their place comes second in the text; configButtonExtra lands inside
        // the configbutton element.
        ASSERT_TRUE(KVTest::writeViewFile(
            install.file(QStringLiteral("AppComs/YYZX/OtherTaxCfg.app")),
            QStringLiteral("<navbar><channel_panel>"
                           "<default><font><name>宋体</name><size>11</size></font></default>"
                           "<spliter><height>110</height><leftmargin>20</leftmargin>"
                           "<topmargin>8</topmargin></spliter>"
                           "<configbutton><width>260</width><leftmargin>96</leftmargin>"
                           "<icon><normal>Image/cfg.png</normal><leftmargin>6</leftmargin></icon>"
                           "%2</configbutton><buttons>%1</buttons></channel_panel></navbar>")
                .arg(nodes.join(QString()), configButtonExtra)));
    }

    // Seven ordinary channels (the first with its own icon, the second with a hint), one the
    // dispatcher hides and the outside program P9.
    void writeStandardOtherTax()
    {
        QStringList nodes;
        for (int i = 1; i <= 7; ++i) {
            // Channel i runs function Fi of program 01099, so the parameters that arrive after a
            // click show which tile was clicked: F5 belongs to C5.
            QString extra = QStringLiteral("<execprop><appcode>01099</appcode><execmode>1"
                                           "</execmode><params><param><name>funccode</name>"
                                           "<value>F%1</value></param></params></execprop>")
                                .arg(i);
            if (i == 1)
                extra += otherTaxIcon(QStringLiteral("Image/t50.png"));
            if (i == 2)
                extra += QStringLiteral("<hint>申报前请核对数据</hint>");
            nodes << otherTaxNode(QStringLiteral("C%1").arg(i), extra);
            // The hidden node stands fourth in the file, between C3 and C4. If it took a place,
            // the second row would hold only C4 and C5 beside it, and the expected rows of 3, 3
            // and 1 would no longer hold.
            if (i == 3)
                nodes << otherTaxNode(
                    QStringLiteral("HIDDEN"),
                    QStringLiteral("<alwaysdisplay>false</alwaysdisplay><execprop><params><param>"
                                   "<name>reffunccodes</name><value>F_OFF</value></param>"
                                   "</params></execprop>"));
        }
        writeOtherTax(nodes);
    }

    static QStringList captions(TQuenzorListMenu* row)
    {
        QStringList list;
        for (int i = 0; i < row->Menus()->Count(); ++i)
            list << row->Menus()->Items(i)->Caption();
        return list;
    }

    // Tile counts from the top row down. The sizes {3, 3, 1} stand for seven tiles, with the last
    // row left partly filled.
    static QList<int> rowSizes(TfrmOtherTaxSoft& page)
    {
        QList<int> sizes;
        for (TQuenzorListMenu* row : page.TileRows())
            sizes << row->Menus()->Count();
        return sizes;
    }

    // Searches the rows from the top and returns the first tile with the caption, or null if there
    // is none. Loading the page again rebuilds the rows, so a tile has to be looked up anew after
    // that.
    static TQuenzorMenuItem* tile(TfrmOtherTaxSoft& page, const QString& caption)
    {
        for (TQuenzorListMenu* row : page.TileRows())
            for (int i = 0; i < row->Menus()->Count(); ++i)
                if (row->Menus()->Items(i)->Caption() == caption)
                    return row->Menus()->Items(i);
        return nullptr;
    }

    // The margin shows which picture was used. The expected values follow 6 + (74 - width) / 2: a
    // width of 50 gives 6 + 12, 80 gives 6 - 3, 40 gives 6 + 17 and 30 gives 6 + 22. The item must
    // not be null.
    static int iconLeft(TQuenzorMenuItem* item)
    {
        return item->Styles()->NormalStyle()->IconOptions()->Margins()->Left();
    }

    // Declared first and therefore destroyed last, so the installation folder is there as long as
    // the other members are.
    KVTest::TempInstallation install;
    QStringList selected;
    // Starts as an address that is not null. The later check for null can then pass only if the
    // handler ran and found the owner cleared. The enabled flag below starts as true for the same
    // reason.
    void* ownerWhenSelected = &selected;
    bool enabledWhenSelected = true;
    std::shared_ptr<OtherProcessRecorder> otherProcess = std::make_shared<OtherProcessRecorder>();
    // A second name for the recorder's list. It has to be declared after otherProcess, because
    // members are initialised in the order of their declaration.
    const QStringList& handedOver = otherProcess->requests;
};

TEST_F(OtherTaxPage, ChannelsFillRowsOfThreeWithIconsHintsAndTheirFunctions)
{
    writeStandardOtherTax();
    TfrmOtherTaxSoft page;
    page.resize(1000, 600);
    page.LoadContent();

    EXPECT_EQ(rowSizes(page), (QList<int>{3, 3, 1})) << "the hidden channel counts for no row";
    const QList<TQuenzorListMenu*> rows = page.TileRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(captions(rows[0]), (QStringList{"办税C1", "办税C2", "办税C3"}));
    EXPECT_EQ(captions(rows[1]), (QStringList{"办税C4", "办税C5", "办税C6"}));
    EXPECT_EQ(rows[0]->parentWidget()->height(), 110) << "a row is as high as the spliter";
    EXPECT_EQ(rows[0]->MenuOptions()->Size(), 260);
    EXPECT_EQ(rows[0]->MenuOptions()->Margins()->Left(), 20);

    // Icons: its own (50 wide: 12 more than the style's 6), else the configbutton's (80: -3).
    EXPECT_EQ(iconLeft(tile(page, QStringLiteral("办税C1"))), 6 + 12);
    EXPECT_EQ(iconLeft(tile(page, QStringLiteral("办税C4"))), 6 - 3);

    // Only the channel with a hint adds a box to its row's hint row.
    const QList<QLabel*> hints = page.HintRowOf(rows[0])->findChildren<QLabel*>();
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0]->text(), QStringLiteral("申报前请核对数据"));
    EXPECT_TRUE(page.HintRowOf(rows[1])->findChildren<QLabel*>().isEmpty());

    // A click runs the dispatcher's selection handler with the tile's own model, owner cleared
    // and the tile disabled meanwhile; the tile is usable again afterwards.
    TQuenzorMenuItem* c5 = tile(page, QStringLiteral("办税C5"));
    ASSERT_TRUE(c5);
    c5->Click();
    ASSERT_EQ(selected.size(), 1);
    // The file gives this channel only the funccode parameter. The Title pair is added on the way
    // to the handler and carries the tile's caption.
    EXPECT_EQ(selected[0], QStringLiteral("01099|funccode=F5;Title=办税C5"));
    EXPECT_EQ(ownerWhenSelected, nullptr);
    EXPECT_FALSE(enabledWhenSelected);
    EXPECT_TRUE(c5->Enabled());
    EXPECT_FALSE(c5->Selected()) << "a tile runs its function and is not left selected";
    // The channel has no OpenInKVMode parameter, so its function stays with the dispatcher of this
    // process. The test of that mode checks the opposite case.
    EXPECT_TRUE(handedOver.isEmpty());

    // Loading again rebuilds the rows instead of adding to them.
    page.LoadContent();
    EXPECT_EQ(rowSizes(page), (QList<int>{3, 3, 1}));
}

TEST_F(OtherTaxPage, IconsFallBackFromTheOutsideProgramToConfigbuttonToDefault)
{
    // OUT names an icon file that does not exist, so the search has to go on past it. OWN belongs
    // to the same outside program but has a picture that exists, which has to win in every case.
    writeOtherTax({otherTaxNode(QStringLiteral("OUT"),
                                QStringLiteral("<execprop><apptype>1</apptype><appcode>P9"
                                               "</appcode></execprop>") +
                                    otherTaxIcon(QStringLiteral("Image/missing.png"))),
                   otherTaxNode(QStringLiteral("OWN"),
                                QStringLiteral("<execprop><apptype>1</apptype><appcode>P9"
                                               "</appcode></execprop>") +
                                    otherTaxIcon(QStringLiteral("Image/t50.png"))),
                   otherTaxNode(QStringLiteral("PLAIN"))});
    // The cases build on each other, since a removed picture is not written again. First p9.png is
    // found (30 wide, margin 28), then it is gone and cfg.png is used (80 wide, margin 3), and at
    // last default.png is left (40 wide, margin 23). Another order of the rows would break the
    // expected values.
    struct Case
    {
        bool outsideIcon;
        bool configIcon;
        int outsideLeft; // icon left margin of the outside-program tile
    };
    // Widths: p9.png 30, cfg.png 80, default.png 40; the style's own margin is 6.
    for (const Case& row :
         {Case{true, true, 6 + 22}, Case{false, true, 6 - 3}, Case{false, false, 6 + 17}}) {
        if (!row.outsideIcon)
            QFile::remove(install.file(QStringLiteral("p9.png")));
        if (!row.configIcon)
            QFile::remove(install.file(QStringLiteral("Image/cfg.png")));
        // A new page for each case reads the icons from the files as they are now, after the
        // removals above.
        TfrmOtherTaxSoft page;
        page.LoadContent();
        TQuenzorMenuItem* outside = tile(page, QStringLiteral("办税OUT"));
        ASSERT_TRUE(outside);
        EXPECT_EQ(iconLeft(outside), row.outsideLeft)
            << "outside icon " << row.outsideIcon << " configbutton icon " << row.configIcon;
        EXPECT_EQ(iconLeft(tile(page, QStringLiteral("办税OWN"))), 6 + 12)
            << "a tile's own icon comes before its outside program's";
    }
}

TEST_F(OtherTaxPage, TilesTakeTheConfigbuttonsBackPictureForEachState)
{
    // The two widths differ, so the checks below can tell the normal picture from the focus
    // picture and would notice if one were used for both states.
    picture(QStringLiteral("Image/back.png"), 260);
    picture(QStringLiteral("Image/back_focus.png"), 250);
    writeOtherTax({otherTaxNode(QStringLiteral("C1"))},
                  QStringLiteral("<backimage><normal>Image/back.png</normal>"
                                 "<focus>Image/back_focus.png</focus></backimage>"));
    TfrmOtherTaxSoft page;
    page.LoadContent();
    ASSERT_EQ(page.TileRows().size(), 1);
    f_ListMenu::TStyles* styles = page.TileRows().front()->MenuOptions()->Styles();
    EXPECT_EQ(styles->NormalStyle()->BackgroundOptions()->Picture()->Graphic().width(), 260);
    EXPECT_EQ(styles->FocusedStyle()->BackgroundOptions()->Picture()->Graphic().width(), 250);
}

TEST_F(OtherTaxPage, OpenInKVModeHandsTheFunctionToAnotherProcess)
{
    writeOtherTax({otherTaxNode(QStringLiteral("K"),
                                QStringLiteral("<execprop><eventtype>2</eventtype><appcode>01099"
                                               "</appcode><execmode>1</execmode><params><param>"
                                               "<name>OpenInKVMode</name><value>2</value></param>"
                                               "</params></execprop>"))});
    TfrmOtherTaxSoft page;
    page.LoadContent();
    TQuenzorMenuItem* item = tile(page, QStringLiteral("办税K"));
    ASSERT_TRUE(item);
    item->Click();
    EXPECT_TRUE(selected.isEmpty());
    ASSERT_EQ(handedOver.size(), 1);
    ASSERT_TRUE(handedOver[0].startsWith(u"A01|")) << "the portal of frame A01 opens it";
    // Drops the four characters of the prefix A01| and leaves the parameter text.
    const QString request = handedOver[0].mid(4);
    // The values are read by key, so the order of the pairs in the request is not fixed by this
    // test. AppType is not in the node and is still expected, with the value 0; Title comes from
    // the display name.
    for (const auto& [key, value] : {std::pair{"OpenInKVMode", "2"}, std::pair{"appcode", "01099"},
                                     std::pair{"EventType", "2"}, std::pair{"AppType", "0"},
                                     std::pair{"ExecMode", "1"}, std::pair{"Title", "办税K"}})
        EXPECT_EQ(GetFuncParamsValue(request, QString::fromUtf8(key)), QString::fromUtf8(value))
            << key;
}

TEST_F(OtherTaxPage, DeviceProgramsListedInTheFunctionFileJoinTheRows)
{
    writeStandardOtherTax();
    // The entries are matched with the program names the device reports, without regard to case:
    // fpkj matches FPKJ and SBZS matches sbzs. TYPED is in both lists and still gets no tile,
    // UNKNOWN has no entry here, and third waits for the last part of the test, when the device
    // reports it too.
    ASSERT_TRUE(KVTest::writeFile(
        install.file(QStringLiteral("AppComs/YYZX/OtherFunCfgr.xml")),
        QStringLiteral("<funcs>"
                       "<fun FunType=\"1\" FunCode=\"TYPED\" FunName=\"不匹配\"/>"
                       "<item FunType=\"x\" FunCode=\"fpkj\" FunName=\"发票开具\" "
                       "FunNormalImage=\"Image/t50.png\"/>"
                       "<item FunCode=\"SBZS\" FunName=\"申报征收\"/>"
                       "<item FunCode=\"third\" FunName=\"第三个\"/></funcs>")
            .toUtf8()));
    const QString appsInfo = QStringLiteral(
        R"({"appsinfo":[{"softname":"FPKJ","cpbm":"C1","exefile":"fp.exe","runparams":"a=1"},)"
        R"({"softname":"TYPED","cpbm":"C2","exefile":"t.exe","runparams":""},)"
        R"({"softname":"UNKNOWN","cpbm":"C3","exefile":"u.exe","runparams":""},)"
        R"({"softname":"sbzs","cpbm":"C4","exefile":"sb.exe","runparams":""}]})");
    // The size of the buffer at each call of the device, in order. It also shows whether the
    // device was asked at all.
    QList<qsizetype> capacities;
    QStringList runRequests;
    OtherTax::TDevice device;
    device.runsOnDevice = [] { return true; };
    // The list is returned as the AppsInfo value of a parameter text, written into the caller's
    // buffer, with 0 for success. The size passed on is the one the caller made, read before the
    // buffer is replaced.
    device.appsInfo = [&](QByteArray& buffer) {
        capacities << buffer.size();
        buffer = ParamBuffer(SetFuncParamsValue(QString(), QStringLiteral("AppsInfo"), appsInfo),
                             int(buffer.size()));
        return 0;
    };
    // While the device starts a program, the progress stands over the disabled page.
    QWidget* runningPage = nullptr;
    bool progressShown = false, pageDisabled = false;
    int shownPercent = -1;
    QString shownHint;
    // Everything about the progress is noted inside this call, since it is hidden again by the
    // time Click returns. The one progress message sets both the hint (Msg) and the percentage
    // (Pos). The result 1 together with ResultMsgStr stands for a failed start, whose text the
    // page has to show in a message box.
    device.appRunning = [&](void*, WNBCallback progress, QByteArray& buffer) {
        capacities << buffer.size();
        runRequests << BufferText(buffer);
        progress("Msg=启动中;Pos=40;");
        progressShown = ProgressCakeForm::IsProgressShowing();
        pageDisabled = runningPage && !runningPage->isEnabled();
        shownPercent = ProgressCakeForm::Form()->look.percent;
        shownHint = ProgressCakeForm::Form()->look.hint;
        buffer = ParamBuffer(QStringLiteral("ResultMsgStr=设备程序未能启动;"), int(buffer.size()));
        return 1;
    };

    {
        // The copy differs only in the answer to runsOnDevice. Its appsInfo still writes to the
        // same capacities list, so the empty list below proves that the page did not even ask for
        // the programs.
        OtherTax::TDevice away = device;
        away.runsOnDevice = [] { return false; };
        TfrmOtherTaxSoft page;
        page.SetDevice(away);
        page.LoadContent();
        EXPECT_EQ(rowSizes(page), (QList<int>{3, 3, 1})) << "not run from a device: no programs";
        EXPECT_TRUE(capacities.isEmpty());
    }
    TfrmOtherTaxSoft page;
    runningPage = &page;
    // The device has to be set before loading, because the list of programs is fetched while the
    // rows are built. The functions refer to local variables of this test, which are declared
    // before the page and so outlive it.
    page.SetDevice(device);
    page.LoadContent();
    // 7 channels and the two matched programs: the third row is filled.
    EXPECT_EQ(rowSizes(page), (QList<int>{3, 3, 3}));
    EXPECT_EQ(captions(page.TileRows()[2]), (QStringList{"办税C7", "发票开具", "申报征收"}));
    EXPECT_EQ(iconLeft(tile(page, QStringLiteral("发票开具"))), 6 + 12) << "its own image";
    EXPECT_EQ(iconLeft(tile(page, QStringLiteral("申报征收"))), 6 + 17) << "default.png";

    // Has to exist before the click, so that it receives the message box of the failed start.
    KVTest::MessageBoxRecorder boxes;
    tile(page, QStringLiteral("发票开具"))->Click();
    // The first size comes from LoadContent asking for the list, the second from the click that
    // starts the program.
    EXPECT_EQ(capacities,
              (QList<qsizetype>{OtherTax::AppsInfoBufferSize, OtherTax::AppRunBufferSize}));
    // The request carries the name as the device spells it, FPKJ, and not the fpkj of the function
    // file.
    EXPECT_EQ(runRequests, QStringList{QStringLiteral("SoftName=FPKJ")});
    EXPECT_TRUE(selected.isEmpty()) << "a device program does not go through the dispatcher";
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("设备程序未能启动"));
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(pageDisabled);
    EXPECT_EQ(shownPercent, 40);
    EXPECT_EQ(shownHint, QStringLiteral("启动中"));
    EXPECT_FALSE(ProgressCakeForm::IsProgressShowing());
    EXPECT_TRUE(page.isEnabled()) << "the page is given back when the progress hides";

    // A third matched program starts a fourth row.
    const QString more = QString(appsInfo).replace(
        QStringLiteral("]}"),
        QStringLiteral(R"(,{"softname":"THIRD","cpbm":"C5","exefile":"x.exe","runparams":""}]})"));
    // The list now has THIRD at its end, which matches the entry named third. Seven channels and
    // three programs make ten tiles, so the rows become 3, 3, 3 and 1.
    device.appsInfo = [&](QByteArray& buffer) {
        buffer = ParamBuffer(SetFuncParamsValue(QString(), QStringLiteral("AppsInfo"), more),
                             int(buffer.size()));
        return 0;
    };
    page.SetDevice(device);
    page.LoadContent();
    EXPECT_EQ(rowSizes(page), (QList<int>{3, 3, 3, 1}));
}

TEST_F(OtherTaxPage, AFailedLoadIsLoggedAndContentHigherThanTheBoxScrollsByTheWheel)
{
    // No other-tax file: one log line, no rows.
    {
        // The fixture writes only pictures, so the file is missing here. The page has to survive
        // that, and the check takes the last line of the log, so nothing else may be logged after
        // the failure.
        TfrmOtherTaxSoft page;
        page.LoadContent();
        EXPECT_TRUE(page.TileRows().isEmpty());
        const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().contains(QStringLiteral("加载其他办税异常：")));
    }

    writeStandardOtherTax();
    TfrmOtherTaxSoft page;
    // Three rows of 110 need at least 330, more than the height of 300, so the bar has to appear.
    page.resize(700, 300);
    page.show();
    page.LoadContent();
    QScrollBar* bar = page.RightScrollbar();
    EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->isVisible(); }));
    EXPECT_EQ(page.pnlRoot()->width(), page.ScrollBox()->width()) << "narrower than 890";
    EXPECT_EQ(page.ScrollBox()->geometry(), page.rect()) << "the box fills the page";
    // Lets any layout still under way finish before the position is noted; the wheel steps are
    // measured from it.
    QTest::qWait(50);
    const int top = page.pnlRoot()->y();
    QWidget* row = page.TileRows().first();
    const QPointF at(10, 10);
    // One notch down is a delta of -120 and moves the content up by 10 pixels. The event goes to a
    // row and not to the page, as it would with the pointer over a tile, so the scrolling has to
    // work from a child widget too.
    QWheelEvent down(at, row->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(row, &down);
    EXPECT_EQ(page.pnlRoot()->y(), top - 10);
    QTest::qWait(50);
    EXPECT_EQ(page.pnlRoot()->y(), top - 10) << "nothing lays the page out again meanwhile";
    QWheelEvent up(at, row->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(row, &up);
    EXPECT_EQ(page.pnlRoot()->y(), top);

    // Grown to hold it all, the page drops the bar and shows its content from the top.
    page.resize(700, 1200);
    EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->isHidden(); }));
    EXPECT_EQ(page.pnlRoot()->y(), 0);
}

TEST_F(OtherTaxPage, TheExportDocksANewPageThatLoadsWhenShown)
{
    writeStandardOtherTax();
    // RTLD_NOW resolves the library's symbols at once, so a missing one fails here with the
    // loader's message instead of at a later call.
    void* module = ::dlopen(KVTest::modulesLibrary().toUtf8().constData(), RTLD_NOW);
    ASSERT_TRUE(module) << ::dlerror();
    using TShowOtherTaxSoft = void (*)(HWND, QWidget*, char**);
    // The function is found by its plain exported name. The compiler cannot compare the cast with
    // the real function, so the type above has to be kept equal to the export by hand.
    const auto show = reinterpret_cast<TShowOtherTaxSoft>(::dlsym(module, "ShowOtherTaxSoft"));
    ASSERT_TRUE(show);

    // The host sits in a window below a field the user types in.
    QWidget window;
    auto* search = new QLineEdit(&window);
    search->setGeometry(0, 0, 300, 24);
    auto* host = new QWidget(&window);
    host->setGeometry(0, 30, 1000, 640);
    window.resize(1000, 670);
    window.show();
    // Without an active window the application has no focus widget, so the focus checks below
    // would have nothing to compare.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    search->setFocus();
    show(0, host, nullptr);
    // The export returns nothing, so the page is found by its object name among the children of
    // the host it was docked into.
    QWidget* page = host->findChild<QWidget*>(QStringLiteral("frmOtherTaxSoft"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), host->size());
    // Counts the rows by object name each time it is called, so the same function serves for the
    // first load and for the one after showing the page again.
    const auto rows = [page] {
        return page->findChildren<QWidget*>(QStringLiteral("otherTaxRow")).size();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == 3; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(host->grab().save(KVTest::outputFolder() + "other_tax_page.png"));
    // The page, which takes no focus, leaves it in the field, also when its window comes back.
    EXPECT_EQ(QApplication::focusWidget(), search);
    // A second window takes the activation away and gives it back. When a window becomes active
    // again Qt restores its focus, and at that moment the page must not take it from the field.
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), search);

    // Shown again: the rows are built anew, not added.
    page->hide();
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), 3);
    ::dlclose(module);
}

} // namespace
