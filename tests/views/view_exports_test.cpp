// The e-tax view exports of the built modules library, bound by name as the portal binds
// them, reading encrypted view files of a temporary installation.
#include "KVTestSupport.h"
#include "ViewFiles.h"
#include "mainwindow/f_KVViewExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "runtime/KVViewServices.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Every pointer starts null, so a failed library load and an export name that isn't found look the
// same to the fixture: one null entry fails the check in SetUp before a test can call through it.
struct Exports
{
    KVViewExports::TIniteFiscorParams initParams = nullptr;
    KVViewExports::TGeteFiscorChildViews childViews = nullptr;
    KVViewExports::TGetNavigatorView navbar = nullptr;
    KVViewExports::TGetNavigatorView otherTax = nullptr;
    KVViewExports::TGeteFiscorMenuBarView menuBar = nullptr;
    KVViewExports::TGeteFiscorMenusView menus = nullptr;
    KVViewExports::TGetSysProcess sysProcess = nullptr;
};

// Loads the library on first use and hands out the same bound table afterwards. The handle is not
// closed, so the function pointers stay valid for the whole run, and state the library holds
// carries over from one test to the next.
const Exports& exports()
{
    // A function-local static runs this lambda once, so a failed load is remembered as well: later
    // tests see the same null entries instead of trying again.
    static const Exports bound = [] {
        Exports e;
        // RTLD_NOW resolves the library's undefined functions at load time, so an unresolved one
        // makes dlopen fail here rather than stopping a test in the middle of a call.
        void* module = dlopen(KVTest::modulesLibrary().toUtf8().constData(), RTLD_NOW);
        if (!module)
            return e;
        // decltype(entry) is a reference type because the parameter is a reference, and the cast
        // needs the plain function pointer type, hence remove_reference_t. dlsym returns null for
        // an unknown name, which leaves that entry null.
        const auto bind = [module](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(module, name));
        };
        bind(e.initParams, KVViewExports::IniteFiscorParams);
        bind(e.childViews, KVViewExports::GeteFiscorChildViews);
        // This entry and the next have the same function type, so the compiler would not notice if
        // their names were swapped; the banner checks of the navigation test tell the two apart.
        bind(e.navbar, KVViewExports::DideDovezeDiredoVodi);
        bind(e.otherTax, KVViewExports::GetOtherTaxView);
        bind(e.menuBar, KVViewExports::GeteFiscorMenuBarView);
        bind(e.menus, KVViewExports::GeteFiscorMenusView);
        bind(e.sysProcess, KVViewExports::GetSysProcess);
        return e;
    }();
    return bound;
}

// Returns a temporary. In calls such as utf8(x).constData() the buffer lives until the end of the
// full expression, long enough for the export call, but the pointer must not be stored for later
// use.
QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// The export takes the address of a text pointer, not the text itself, so both the bytes and the
// pointer to them need to be named locals that live through the call.
int32_t initParams(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const char* address = bytes.constData();
    return exports().initParams(&address);
}

// Keeps the order and any duplicates of the list, so comparing the result checks content, order
// and count at once. The list pointer must not be null.
QStringList ids(IActionList* list)
{
    QStringList result;
    for (int32_t i = 0; i < list->GetCount(); ++i)
        result << list->GetItem(i)->GetID();
    return result;
}

// The two-argument arg() fills both places in one pass, so a percent sign inside the channel text
// is not taken for a place marker, as it could be with chained calls.
QString channelsXml(const QString& main, const QString& channels)
{
    return QStringLiteral("<channels main_chanel=\"%1\">%2</channels>").arg(main, channels);
}

// Values go in without XML escaping, so callers must pass text free of markup characters. An empty
// menuCfg still writes the element, which gives a channel that names no menu file.
QString channel(const QString& id, const QString& menuCfg)
{
    return QStringLiteral("<channel><id>%1</id><menucfg>%2</menucfg></channel>").arg(id, menuCfg);
}

// Both %1 marks take the same id, so "m2" gets the display name 菜单m2. The nodes carry no height of
// their own; the default block supplies the 24 that the tests expect on each item.
QString menusXml(const QStringList& ids)
{
    QString nodes;
    for (const QString& id : ids)
        nodes +=
            QStringLiteral("<node><id>%1</id><displayname>菜单%1</displayname></node>").arg(id);
    return QStringLiteral("<view><default><height>24</height></default><menus>") + nodes +
           QStringLiteral("</menus></view>");
}

// The attributes are pasted into the opening tag as they are, so an empty string gives a bar
// without a banner class. The fixed top of 5 is what the navigation test reads back through
// GetTop.
QString navbarXml(const QString& attributes, const QStringList& channelIds)
{
    QString nodes;
    for (const QString& id : channelIds)
        nodes += QStringLiteral("<node><id>%1</id></node>").arg(id);
    return QStringLiteral("<navbar %1><container><top>5</top></container><channel_panel>"
                          "<buttons>%2</buttons></channel_panel></navbar>")
        .arg(attributes, nodes);
}

// Gives each test its own installation folder and an empty list of outside programs. The bound
// library is shared by all of them, so a test can rely on a fresh folder but not on fresh state
// inside the library.
class ViewExports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls through a
        // null pointer.
        ASSERT_TRUE(exports().initParams && exports().childViews && exports().navbar &&
                    exports().otherTax && exports().menuBar && exports().menus &&
                    exports().sysProcess)
            << "the modules library offers every view export";
        // Cleared before as well as after each test, because a leftover outside program could show
        // up as an extra channel in a navigation bar.
        SubApps::Clear3rdApps();
    }
    void TearDown() override { SubApps::Clear3rdApps(); }

    QString path(const QString& relative) const { return m_install.file(relative); }
    // Counts lines that contain the text, not occurrences, over the whole framework log. Tests
    // expecting exactly 1 therefore need a text that no other step before the check also logs.
    int logLinesWith(const QString& text) const
    {
        return int(KVTest::readLines(KVRuntime::FrameworkLogFile()).filter(text).size());
    }

    KVTest::TempInstallation m_install;
};

} // namespace

TEST_F(ViewExports, ChildViewsThenTheMenusOfAChannel)
{
    KVIntfPtr<IMenusViewModel> menus;
    // Has to come before any childViews call for this folder: the menus export finds a channel
    // through child views read earlier, not by opening ChildViews.xml itself.
    exports().menus(menus.out(), utf8(path("Apps/A")).constData(), "ch1");
    EXPECT_FALSE(menus) << "no child views were read for the folder";

    // The main channel is written CH1 while the id is ch1, to check that letter case is ignored.
    // The backslash in menus\ch1.xml has to lead to the file written below as menus/ch1.xml.
    ASSERT_TRUE(KVTest::writeViewFile(
        path("Apps/A/ChildViews.xml"),
        channelsXml("CH1",
                    channel("ch1", "menus\\ch1.xml") + channel("ch2", "") +
                        QStringLiteral("<channel><id>ch3</id><display_type>WIN</display_type>"
                                       "<menubar_visble>0</menubar_visble></channel>"))));
    ASSERT_TRUE(KVTest::writeViewFile(path("Apps/A/menus/ch1.xml"), menusXml({"m1", "m2"})));
    // This folder also has a channel ch1, with a different menu file, so the id alone cannot
    // decide which menus are returned; the folder has to count too.
    ASSERT_TRUE(KVTest::writeViewFile(path("Apps/B/ChildViews.xml"),
                                      channelsXml("", channel("ch1", "bmenus.xml"))));
    ASSERT_TRUE(KVTest::writeViewFile(path("Apps/B/bmenus.xml"), menusXml({"b1"})));

    KVIntfPtr<IChildViews> views;
    exports().childViews(views.out(), utf8(path("Apps/A/ChildViews.xml")).constData());
    ASSERT_TRUE(views);
    ASSERT_EQ(views->GetCount(), 3);
    ASSERT_NE(views->GetMainView(), nullptr);
    EXPECT_EQ(views->GetMainView()->GetID(), QStringLiteral("ch1"));
    EXPECT_TRUE(views->GetItem(2)->GetIsWinDisplay());
    EXPECT_FALSE(views->GetItem(2)->GetMenubarVisible());
    // The first channel has neither a menu bar nor a toolbar setting, so these two lines check the
    // defaults: menu bar shown, toolbar hidden.
    EXPECT_TRUE(views->GetItem(0)->GetMenubarVisible());
    EXPECT_FALSE(views->GetItem(0)->GetToolbarVisible());

    exports().menus(menus.out(), utf8(path("Apps/A")).constData(), "CH1");
    ASSERT_TRUE(menus);
    EXPECT_EQ(ids(menus->GetMenus()), (QStringList{"m1", "m2"}));
    EXPECT_EQ(menus->GetMenus()->GetItem(1)->GetDisplayName(), QStringLiteral("菜单m2"));
    // The node for m2 has no height, so the 24 can come from nowhere but the default block.
    EXPECT_EQ(menus->GetMenus()->GetItem(1)->GetHeight(), 24);
    EXPECT_EQ(menus->GetDefault()->GetHeight(), 24);

    // Another sub-application's child views do not hide the channels of the first.
    KVIntfPtr<IChildViews> otherViews;
    exports().childViews(otherViews.out(), utf8(path("Apps/B/ChildViews.xml")).constData());
    ASSERT_TRUE(otherViews);
    // An empty main_chanel gives no main view, although the file does have a channel.
    EXPECT_EQ(otherViews->GetMainView(), nullptr);
    exports().menus(menus.out(), utf8(path("Apps/A")).constData(), "ch1");
    ASSERT_TRUE(menus);
    EXPECT_EQ(ids(menus->GetMenus()), (QStringList{"m1", "m2"}));
    // The trailing slash is deliberate: the folder has to match whether or not the caller ends it
    // with one.
    exports().menus(menus.out(), utf8(path("Apps/B/")).constData(), "ch1");
    ASSERT_TRUE(menus);
    EXPECT_EQ(ids(menus->GetMenus()), QStringList{"b1"});

    // ch2 is listed but has an empty menu file name, while the other id is in no file. The pointer
    // still holds the menus of folder B from the call above, so an empty result also shows that
    // the old value was cleared.
    for (const char* id : {"ch2", "unknown"}) {
        exports().menus(menus.out(), utf8(path("Apps/A")).constData(), id);
        EXPECT_FALSE(menus) << id;
    }

    // A file with fewer channels refills the list; the main view names one that is not there.
    ASSERT_TRUE(KVTest::writeViewFile(path("Apps/A/Two.xml"),
                                      channelsXml("none", channel("x1", "") + channel("x2", ""))));
    exports().childViews(views.out(), utf8(path("Apps/A/Two.xml")).constData());
    ASSERT_TRUE(views);
    // The earlier file for this folder had three channels. A count of 2 with x1 first shows they
    // were replaced; appending would give 5 with ch1 first.
    EXPECT_EQ(views->GetCount(), 2);
    EXPECT_EQ(views->GetItem(0)->GetID(), QStringLiteral("x1"));
    EXPECT_EQ(views->GetMainView(), nullptr);
}

// Each field of a menu item in the view file reaches the item the caller gets.
TEST_F(ViewExports, AMenuItemCarriesEveryFieldOfItsNode)
{
    ASSERT_TRUE(KVTest::writeViewFile(path("Apps/A/ChildViews.xml"),
                                      channelsXml("ch1", channel("ch1", "menus.xml"))));
    // The four margins have different values, so two fields swapped on the way from the node to
    // the item would show up in the comparison below.
    ASSERT_TRUE(KVTest::writeViewFile(
        path("Apps/A/menus.xml"),
        QStringLiteral("<view><menus><node><id>m1</id><displayname>申报</displayname>"
                       "<hint>提示</hint><comment>备注</comment><displayindex>3</displayindex>"
                       "<alwaysdisplay>true</alwaysdisplay><topmargin>1</topmargin>"
                       "<leftmargin>2</leftmargin><rightmargin>3</rightmargin>"
                       "<bottommargin>4</bottommargin></node></menus></view>")));
    KVIntfPtr<IChildViews> views;
    exports().childViews(views.out(), utf8(path("Apps/A/ChildViews.xml")).constData());
    ASSERT_TRUE(views);
    KVIntfPtr<IMenusViewModel> menus;
    exports().menus(menus.out(), utf8(path("Apps/A")).constData(), "ch1");
    ASSERT_TRUE(menus);
    ASSERT_EQ(menus->GetMenus()->GetCount(), 1);
    IAction* item = menus->GetMenus()->GetItem(0);
    EXPECT_EQ(item->GetDisplayName(), QStringLiteral("申报"));
    EXPECT_EQ(item->GetHint(), QStringLiteral("提示"));
    EXPECT_EQ(item->GetComment(), QStringLiteral("备注"));
    EXPECT_EQ(item->GetDisplayIndex(), 3);
    EXPECT_TRUE(item->GetAlwaysDisplay());
    // Read in the order top, left, right, bottom, which is the order of the values 1 to 4 in the
    // file. Comparing lists reports all four margins in one failure message.
    EXPECT_EQ(QList<int32_t>({item->GetTopMargin(), item->GetLeftMargin(), item->GetRightMargin(),
                              item->GetBottomMargin()}),
              QList<int32_t>({1, 2, 3, 4}));
}

TEST_F(ViewExports, MissingOrDamagedFilesGiveNoViewAndNeverThrow)
{
    ASSERT_TRUE(KVTest::writeViewFile(path("Apps/A/nav.xml"), navbarXml("", {"c1"})));
    KVIntfPtr<INavigatorViewModel> view;
    exports().navbar(view.out(), utf8(path("Apps/A/nav.xml")).constData());
    ASSERT_TRUE(view);
    INavigatorViewModel* previous = view.get();

    // The out argument is cleared first, even when nothing can be read.
    exports().navbar(view.out(), utf8(path("Apps/A/missing.xml")).constData());
    EXPECT_FALSE(view);
    // A raw pointer takes the smart pointer's out() out of the picture: held is not null before
    // the call, so the null checked afterwards must have been written by the export.
    INavigatorViewModel* held = previous;
    held->AddRef();
    exports().navbar(&held, utf8(path("Apps/A/missing.xml")).constData());
    EXPECT_EQ(held, nullptr);

    QByteArray damaged = KVTest::encryptedViewText(navbarXml("", {"c1"}));
    // Flipping the lowest bit is certain to change the byte, whatever its value. The text is
    // already encrypted, so it goes to disk through writeFile; writeViewFile would encrypt it
    // again.
    damaged[40] = char(damaged.at(40) ^ 1);
    ASSERT_TRUE(KVTest::writeFile(path("Apps/A/damaged.xml"), damaged));
    exports().navbar(view.out(), utf8(path("Apps/A/damaged.xml")).constData());
    EXPECT_FALSE(view);

    // Decrypts, but is not XML (or holds a value the reader refuses): no view and a log line.
    ASSERT_TRUE(KVTest::writeViewFile(path("Apps/A/broken.xml"),
                                      QStringLiteral("<navbar><channel_panel>")));
    // Unlike the file above, this one is well-formed XML. It fails on a value, since "perhaps" is
    // no boolean, and so covers the second way in which reading can end without a view.
    ASSERT_TRUE(KVTest::writeViewFile(
        path("Apps/A/badbar.xml"),
        QStringLiteral(
            "<menubar><captionaction><enabled>perhaps</enabled></captionaction></menubar>")));
    // Kept in a variable because the same path is given to three different exports further down.
    const QByteArray broken = utf8(path("Apps/A/broken.xml"));
    exports().navbar(view.out(), broken.constData());
    EXPECT_FALSE(view);
    EXPECT_EQ(logLinesWith(QStringLiteral("DideDovezeDiredoVodi 解析出错：err")), 1);

    KVIntfPtr<IMenuBarViewModel> menuBar;
    exports().menuBar(menuBar.out(), utf8(path("Apps/A/badbar.xml")).constData());
    EXPECT_FALSE(menuBar);
    EXPECT_EQ(logLinesWith(QStringLiteral("GeteFiscorMenuBarView 解析出错：err")), 1);

    KVIntfPtr<IChildViews> views;
    // The missing and the damaged file fail before there is any XML to parse, so of these three
    // calls just the one for the broken file adds to the count checked after the loop.
    for (const QByteArray& file :
         {broken, utf8(path("Apps/A/missing.xml")), utf8(path("Apps/A/damaged.xml"))}) {
        exports().childViews(views.out(), file.constData());
        EXPECT_FALSE(views) << file.constData();
    }
    // Only the file that decrypts is reported as one that does not parse.
    EXPECT_EQ(logLinesWith(QStringLiteral("GeteFiscorChildViews 解析出错")), 1);
    // A null path is answered with an empty result as well. It comes after the log count, so it
    // cannot affect that number.
    exports().childViews(views.out(), nullptr);
    EXPECT_FALSE(views);
    KVIntfPtr<INavigatorViewModel> otherTax;
    exports().otherTax(otherTax.out(), broken.constData());
    EXPECT_FALSE(otherTax);
}

// A navigation bar nested far deeper than any view (a few thousand levels cost the document
// parser seconds, a few hundred thousand minutes): no view, and the log says why.
TEST_F(ViewExports, ADeeplyNestedViewFileGivesNoViewAndALogLine)
{
    // Far above the limit of 64 levels named in the expected log line, so the test does not depend
    // on exactly where counting starts.
    const int depth = 5000;
    const QString deep =
        QStringLiteral("<n>").repeated(depth) + QStringLiteral("</n>").repeated(depth);
    // The deep part sits inside an otherwise valid button node and all its tags are closed, so
    // nesting is the sole reason for the refusal.
    ASSERT_TRUE(KVTest::writeViewFile(
        path("Apps/A/deep.xml"),
        QStringLiteral("<navbar><channel_panel><buttons><node><id>c1</id>%1</node></buttons>"
                       "</channel_panel></navbar>")
            .arg(deep)));
    KVIntfPtr<INavigatorViewModel> view;
    exports().navbar(view.out(), utf8(path("Apps/A/deep.xml")).constData());
    EXPECT_FALSE(view);
    // The text includes the reason, not just the export name, so an ordinary parse error would not
    // satisfy this check.
    EXPECT_EQ(
        logLinesWith(QStringLiteral("DideDovezeDiredoVodi 解析出错：err 视图文件嵌套超过64层")), 1);
}

TEST_F(ViewExports, NavigationBarRefillsInPlaceAndOutsideProgramsFollowTheSwitch)
{
    // Must equal the baseAppFrameCode given to the outside program below, which ties that program
    // to the running frame.
    KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
    TSubAppInfo outside;
    outside.code = outside.shortCode = QStringLiteral("P1");
    outside.name = QStringLiteral("Outside");
    outside.icon = QStringLiteral("p1.png");
    outside.visible = outside.enabled = true;
    outside.baseAppFrameCode = QStringLiteral("A01");
    SubApps::Add3rdApp(outside);
    // The first file has a banner class and two channels, the second no banner class and one
    // channel. Reading them in turn shows which values a refill replaces and which it leaves
    // alone.
    ASSERT_TRUE(KVTest::writeViewFile(
        path("Apps/A/nav1.xml"), navbarXml("AppBannerClass=\"TQYJSBanner\"", {"KV-HOME", "a"})));
    ASSERT_TRUE(KVTest::writeViewFile(path("Apps/A/nav2.xml"), navbarXml("", {"b"})));
    ASSERT_TRUE(KVTest::writeViewFile(path("Apps/A/other.xml"),
                                      navbarXml("AppBannerClass=\"TOtherBanner\"", {"o"})));

    // The switch is set before the bar is read, because the navbar call is what applies it. With
    // 0, the registered program P1 stays out of the channel list.
    EXPECT_EQ(initParams(QStringLiteral("canLoad3rd=0;")), 0);
    KVIntfPtr<INavigatorViewModel> view;
    exports().navbar(view.out(), utf8(path("Apps/A/nav1.xml")).constData());
    ASSERT_TRUE(view);
    // Kept across the later calls on purpose: the checks after the second read use this same
    // pointer, so they pass only if the existing list was refilled and not replaced by a new one.
    IActionList* channels = view->GetChannelPanel();
    EXPECT_EQ(ids(channels), (QStringList{"KV-HOME", "a"}));
    EXPECT_EQ(view->GetTop(), 5);
    EXPECT_EQ(view->GetBannerClass(), QStringLiteral("TQYJSBanner"));

    // A text without the key switches outside programs on.
    EXPECT_EQ(initParams(QStringLiteral("other=1;")), 0);
    KVIntfPtr<INavigatorViewModel> again;
    exports().navbar(again.out(), utf8(path("Apps/A/nav2.xml")).constData());
    ASSERT_EQ(again.get(), view.get()) << "one object per export";
    // KV-HOME and a are gone, b comes from the second file, and P1 is added after the channels of
    // the file now that the switch is on.
    EXPECT_EQ(ids(channels), (QStringList{"b", "P1"}));
    EXPECT_EQ(channels->GetItem(1)->GetIcon()->GetNormal()->GetImageFile(),
              QStringLiteral("p1.png"));
    // The second file has no AppBannerClass, so the value from the first one stays: an absent
    // attribute does not reset it.
    EXPECT_EQ(view->GetBannerClass(), QStringLiteral("TQYJSBanner"));

    // The other-tax view carries its own banner class.
    KVIntfPtr<INavigatorViewModel> otherTax;
    exports().otherTax(otherTax.out(), utf8(path("Apps/A/other.xml")).constData());
    ASSERT_TRUE(otherTax);
    EXPECT_NE(otherTax.get(), view.get());
    EXPECT_EQ(otherTax->GetBannerClass(), QStringLiteral("TOtherBanner"));
    EXPECT_EQ(view->GetBannerClass(), QStringLiteral("TQYJSBanner"));
    // Reading the other-tax file, whose channel is o, must leave the channels of the navigation
    // bar as they were.
    EXPECT_EQ(ids(channels), (QStringList{"b", "P1"}));
}

TEST_F(ViewExports, MenuBarTwiceKeepsOneSetOfCaptionButtons)
{
    // The caption is given a left margin of 9 so that the 0 expected below proves the value was
    // ignored, not merely absent.
    ASSERT_TRUE(KVTest::writeViewFile(
        path("Apps/A/menubar.xml"),
        QStringLiteral("<menubar><caption><normal>cap.png</normal><width>120</width>"
                       "<leftmargin>9</leftmargin></caption><captionaction><id>go</id>"
                       "</captionaction><bottombar><expanded><displayname>收起</displayname>"
                       "</expanded><advtimage><normal>ad.png</normal></advtimage></bottombar>"
                       "<captionbar><buttons><node><id>x</id></node><node><id>y</id></node>"
                       "</buttons></captionbar></menubar>")));
    KVIntfPtr<IMenuBarViewModel> bar;
    // The second pass reads the same file into the same export. If it appended instead of
    // refilling, the caption bar would hold x, y, x, y.
    for (int i = 0; i < 2; ++i)
        exports().menuBar(bar.out(), utf8(path("Apps/A/menubar.xml")).constData());
    ASSERT_TRUE(bar);
    EXPECT_EQ(ids(bar->GetCaptionBar()), (QStringList{"x", "y"}));
    EXPECT_EQ(bar->GetCaption()->GetImageFile(), QStringLiteral("cap.png"));
    EXPECT_EQ(bar->GetCaption()->GetWidth(), 120);
    EXPECT_EQ(bar->GetCaption()->GetLeftMargin(), 0) << "the menu bar takes no picture margins";
    EXPECT_EQ(bar->GetCaptionAction()->GetID(), QStringLiteral("go"));
    EXPECT_EQ(bar->GetBottomBar()->GetExpanded()->GetDisplayName(), QStringLiteral("收起"));
    EXPECT_EQ(bar->GetBottomBar()->GetAdvtImage()->GetNormal()->GetImageFile(),
              QStringLiteral("ad.png"));
}

TEST_F(ViewExports, SystemProcessListIsReadOnceAndAnsweredFromThere)
{
    KVIntfPtr<ISysProcess> process;
    // The failing calls have to come first. Once a list has been read successfully it answers
    // later calls for the rest of the process, so a bad path could no longer be seen to fail.
    exports().sysProcess(process.out(), utf8(path("Main/none.app")).constData());
    EXPECT_FALSE(process);
    exports().sysProcess(process.out(), nullptr);
    EXPECT_FALSE(process);

    ASSERT_TRUE(
        KVTest::writeViewFile(path("Main/broken.app"), QStringLiteral("<sysprcoess><node>")));
    exports().sysProcess(process.out(), utf8(path("Main/broken.app")).constData());
    EXPECT_FALSE(process);
    EXPECT_EQ(logLinesWith(QStringLiteral("解析出错：err ")), 1);

    // The nodes differ in what they leave out: the first has no enable or waitforSingle, the
    // second spells out negative values, the third has no procprop at all. The ids step and Step
    // differ in letter case alone, for the search further down.
    ASSERT_TRUE(KVTest::writeViewFile(
        path("Main/SysInitPrcoess.app"),
        QStringLiteral(
            "<sysprcoess>"
            "<node><id>BeginLogin</id><visible>TRUE</visible><type>subapp</type>"
            "<procprop><excmode>single</excmode><funccode>101</funccode><params>a=1;</params>"
            "</procprop></node>"
            "<node><id>step</id><visible>yes</visible><enable>false</enable><type>Other</type>"
            "<procprop><waitforSingle>no</waitforSingle></procprop></node>"
            "<node><id>Step</id><comment>说明</comment></node>"
            "</sysprcoess>")));
    exports().sysProcess(process.out(), utf8(path("Main/SysInitPrcoess.app")).constData());
    ASSERT_TRUE(process);
    ASSERT_EQ(process->GetCount(), 3);

    KVIntfPtr<ISysProcNode> node;
    process->GetItem(0, node.out());
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->GetVisible());
    EXPECT_TRUE(node->GetEnable());
    // The type "subapp" maps to 1, and "Other" in the next node to 0. In the same way the mode
    // "single" is read as 1.
    EXPECT_EQ(node->GetNodeType(), 1);
    EXPECT_EQ(node->GetProcProp()->GetExcMode(), 1);
    EXPECT_EQ(node->GetProcProp()->GetFuncCode(), QStringLiteral("101"));
    EXPECT_EQ(node->GetProcProp()->GetParams(), QStringLiteral("a=1;"));
    EXPECT_TRUE(node->GetProcProp()->GetWaitForSingle()) << "missing waitforSingle is true";

    process->GetItem(1, node.out());
    ASSERT_TRUE(node);
    // The file says "yes", which does not count as true, whereas "TRUE" in capitals does.
    EXPECT_FALSE(node->GetVisible());
    EXPECT_FALSE(node->GetEnable());
    EXPECT_EQ(node->GetNodeType(), 0);
    EXPECT_FALSE(node->GetProcProp()->GetWaitForSingle());

    process->GetItem(2, node.out());
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->GetVisible()) << "missing visible is true";
    EXPECT_FALSE(node->GetProcProp()->GetWaitForSingle()) << "no procprop keeps the initial values";
    EXPECT_EQ(node->GetComment(), QStringLiteral("说明"));

    // The two indexes just outside the valid range 0 to 2. The pointer still holds the third node
    // at the start, so an empty result shows that it was cleared.
    for (int32_t index : {-1, 3}) {
        process->GetItem(index, node.out());
        EXPECT_FALSE(node) << index;
    }

    // Ids match in any letter case; of two equal ids the later node is found.
    for (const auto& [id, index] : {std::pair{"BEGINLOGIN", 0}, std::pair{"STEP", 2}}) {
        ISysProcNode* found = nullptr;
        EXPECT_EQ(process->FindByID(QLatin1String(id), &found), index) << id;
        // Fetches the node by the expected index, so that the next line compares object identity:
        // STEP has to give the very node at 2, not the equally named one at 1.
        process->GetItem(index, node.out());
        EXPECT_EQ(found, node.get()) << id;
        // FindByID hands out a reference with the pointer, and a raw pointer does not give it back
        // by itself, so each successful search needs this Release.
        if (found)
            found->Release();
    }
    // A marker address that is compared but not dereferenced. Starting from null could not tell
    // "left alone" from "cleared"; unlike the exports, a failed search must not write to its out
    // argument.
    ISysProcNode* untouched = reinterpret_cast<ISysProcNode*>(0x1);
    EXPECT_EQ(process->FindByID(QStringLiteral("none"), &untouched), -1);
    EXPECT_EQ(untouched, reinterpret_cast<ISysProcNode*>(0x1));

    // Read once per process: another file gives the first list.
    ASSERT_TRUE(
        KVTest::writeViewFile(path("Main/other.app"),
                              QStringLiteral("<sysprcoess><node><id>x</id></node></sysprcoess>")));
    KVIntfPtr<ISysProcess> second;
    exports().sysProcess(second.out(), utf8(path("Main/other.app")).constData());
    // The same object comes back although the path names another valid file with a single node,
    // and the count below is still 3.
    ASSERT_EQ(second.get(), process.get());
    EXPECT_EQ(second->GetCount(), 3);
}
