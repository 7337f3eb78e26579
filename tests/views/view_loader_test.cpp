// The e-tax view files: their container, the loader's reading of each file kind into
// entities, outside programs in bars and menus, and the order of menu items.
#include "KVTestSupport.h"
#include "ViewFiles.h"
#include "core/Gbk.h"
#include "foundation/GbkXml.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "runtime/KVViewServices.h"
#include "views/f_KVViewWrappers.h"
#include "views/f_XMLLoader.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

namespace {

// Callers pass only the root element. The declaration goes in front before encoding, so the
// encoding it names and the actual bytes agree.
QByteArray gbk(const QString& xml)
{
    return Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>") + xml);
}

// Builds a menus file whose container gives a width but no height, so a test can tell a value that
// was read from one filled in. Both arguments go in unescaped and must be well-formed fragments;
// an empty defaultAction leaves an empty default element.
QString menusFile(const QString& defaultAction, const QString& nodes)
{
    return QStringLiteral("<view><container><width>200</width></container><default>") +
           defaultAction + QStringLiteral("</default><menus>") + nodes +
           QStringLiteral("</menus></view>");
}

// The ids keep list order, so comparing the result checks which items were taken and their order
// at once.
QStringList idsOf(const TActionListEntity& list)
{
    QStringList ids;
    for (int i = 0; i < list.Count(); ++i)
        ids << list.Item(i).ID;
    return ids;
}

// Throws on an unknown id, so the test stops with the id in its message instead of passing a
// negative index to Item. The reference points into the list and must not be used once the list is
// reloaded or cleared.
const TActionEntity& itemOf(const TActionListEntity& list, const QString& id)
{
    const int index = list.IndexOf(id);
    if (index < 0)
        throw std::runtime_error("no item " + id.toStdString());
    return list.Item(index);
}

// The registered sub-apps, the frame code and the provider of outside programs are set through
// static calls and outlive a single test. The fixture therefore resets them around each test,
// while the installation folder and the loader are members created anew every time.
class ViewLoader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared here as well as in TearDown, because a registration left by some other test
        // would change which menu items count as installed and so which are visible.
        SubApps::Clear();
        // Outside programs list the frame codes they belong to, and this is the code they are
        // matched against unless a test sets another.
        KVRuntime::SetFrameAppCode(QStringLiteral("A03"));
    }
    void TearDown() override
    {
        SubApps::Clear();
        KVRuntime::Services::SetThirdApps(nullptr);
    }

    KVTest::TempInstallation m_install;
    TXMLLoader m_loader;
};

} // namespace

TEST_F(ViewLoader, ViewFileIsReadOnlyWhenItDecrypts)
{
    // The good file is read first, so the later failures can only come from the damage or the
    // path. What comes back is still GBK bytes, which is why the comparison decodes them.
    const QString file = m_install.file(QStringLiteral("Apps/etax/menus.xml"));
    ASSERT_TRUE(KVTest::writeViewFile(file, QStringLiteral("<view>增值税</view>")));
    QByteArray xml;
    ASSERT_TRUE(KVViews::ReadViewFile(file, xml));
    EXPECT_EQ(Gbk::decode(xml), QStringLiteral("<view>增值税</view>"));

    // Windows form of the same path, with other letter case.
    EXPECT_TRUE(
        KVViews::ReadViewFile(m_install.root() + QStringLiteral("apps\\ETAX\\menus.xml"), xml));

    // Flipping one bit of the last byte is enough: the XOR with 0x20 always changes the byte, and
    // the file keeps its length, so the refusal must come from the content.
    QByteArray damaged = KVTest::readFile(file);
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x20);
    ASSERT_TRUE(KVTest::writeFile(file, damaged));
    // A failed read must leave the caller's buffer alone, which this marker value shows.
    QByteArray untouched = "before";
    EXPECT_FALSE(KVViews::ReadViewFile(file, untouched));
    EXPECT_EQ(untouched, QByteArray("before"));
    // A missing file and a folder are reported by the return value, like a damaged file, not by an
    // exception.
    EXPECT_FALSE(KVViews::ReadViewFile(m_install.file(QStringLiteral("Apps/etax/none.xml")), xml));
    EXPECT_FALSE(KVViews::ReadViewFile(m_install.file(QStringLiteral("Apps/etax")), xml));
}

// A text past the size limit is refused before it is parsed; one at the nesting limit is read.
TEST_F(ViewLoader, TextsPastTheLimitsAreRefusedWithTheirReason)
{
    // The attribute value alone has MaxBytes letters of one byte each, so the tags and the
    // declaration push the text over the limit.
    const QByteArray huge =
        gbk(QStringLiteral("<view a=\"%1\"/>").arg(QString(int(OutsideXml::MaxBytes), u'x')));
    TPolymerMenusEntity menus;
    // Caught by hand rather than with EXPECT_THROW because the message matters too: it has to
    // begin with the reason, whatever details follow.
    try {
        (void)m_loader.LoadMenus(menus, huge);
        ADD_FAILURE() << "an oversized text was read";
    } catch (const EViewXmlError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("视图文件过大")))
            << error.what();
    }
    // The view, menus and node elements already make three levels, so depth - 3 nested x elements
    // bring the innermost to exactly the given depth. For depth 10 that is seven of them.
    const auto nested = [](int depth) {
        return gbk(QStringLiteral("<view><menus><node><id>n1</id>%1%2</node></menus></view>")
                       .arg(QStringLiteral("<x>").repeated(depth - 3),
                            QStringLiteral("</x>").repeated(depth - 3)));
    };
    // The limit itself is still allowed, and the unknown x elements do not stop their item from
    // being read. One level more throws.
    ASSERT_TRUE(m_loader.LoadMenus(menus, nested(OutsideXml::MaxDepth)));
    EXPECT_EQ(idsOf(menus), QStringList{QStringLiteral("n1")});
    EXPECT_THROW((void)m_loader.LoadMenus(menus, nested(OutsideXml::MaxDepth + 1)), EViewXmlError);
}

TEST_F(ViewLoader, ActionValuesComeFromTheItemTheListDefaultOrTheBaseDefaults)
{
    // Registers the app code that the item "installed" names. The code 99000000000000 used by
    // other items stays unregistered, and the visibility checks depend on that difference.
    TSubAppInfo installed;
    installed.code = QStringLiteral("11000000000001");
    installed.shortCode = QStringLiteral("01001");
    SubApps::RegisterSubApp(installed);
    // The template is deliberately partial: it gives a height, a font, an icon file and an icon
    // width. Fields it leaves out, such as the item width or the icon's focus colour, have to come
    // from the base defaults.
    const QString defaultAction =
        QStringLiteral("<height>30</height><font><name>宋体</name><size>12</size><color>255</color>"
                       "<bold>1</bold></font><icon><normal>d.png</normal><width>16</width></icon>");
    // Each node probes one rule. The upper-case NODE is read like node, the item element is not an
    // entry at all, and N1 differs from n1 only in letter case and so counts as a duplicate.
    const QString nodes = QStringLiteral(
        "<node><id>n1</id><displayname>增值税申报</displayname></node>"
        "<node><id>n2</id><height>x</height><font><size>abc</size><bold>maybe</bold></font></node>"
        "<NODE><id>hidden</id><visible>1</visible><execprop><appcode>99000000000000</appcode>"
        "</execprop></NODE>"
        "<node><id>childview</id><execprop><appcode>99000000000000</appcode><params>"
        "<param><name>childViewID</name><value>c1</value></param>"
        "<param><name>q</name><value>a=b;c</value></param><other/></params></execprop></node>"
        "<node><id>installed</id><execprop><appcode>11000000000001</appcode></execprop></node>"
        "<node><id>othermode</id><execprop><appcode>99000000000000</appcode><execmode>2</execmode>"
        "</execprop></node>"
        "<node><id>last</id><displayindex>-1</displayindex></node>"
        "<node><id>hex</id><displayindex>$10</displayindex><color>$FF</color>"
        "<width>2147483647</width><height>-2147483648</height>"
        "<title><leftmargin>4</leftmargin></title></node>"
        "<node><id>N1</id><displayname>duplicate</displayname></node>"
        "<item><id>skipped</id></item>");
    TPolymerMenusEntity menus;
    ASSERT_TRUE(m_loader.LoadMenus(menus, gbk(menusFile(defaultAction, nodes))));

    // Ten elements give eight items: the duplicate N1 and the item element are left out, and the
    // rest keep file order.
    EXPECT_EQ(idsOf(menus), (QStringList{"n1", "n2", "hidden", "childview", "installed",
                                         "othermode", "last", "hex"}));
    EXPECT_EQ(menus.Width, 200);
    // The container names no height, so 48 is the base default, whereas the width of 200 was read
    // from the file.
    EXPECT_EQ(menus.Height, 48);

    const TActionEntity& n1 = itemOf(menus, "n1");
    EXPECT_EQ(n1.DisplayName, QStringLiteral("增值税申报"));
    EXPECT_EQ(n1.Height, 30);
    EXPECT_EQ(n1.Font.Name, QStringLiteral("宋体"));
    EXPECT_EQ(n1.Font.Size, 12);
    EXPECT_EQ(n1.Font.Color, 255);
    EXPECT_TRUE(n1.Font.Bold);
    EXPECT_EQ(n1.Icon.Normal, QStringLiteral("d.png"));
    EXPECT_EQ(n1.Icon.Width, 16);
    // The template has an icon but no focus colour or visibility for it, so defaults are filled in
    // field by field and not for the icon as a whole.
    EXPECT_EQ(n1.Icon.FocusColor, KVColorWhite);
    EXPECT_TRUE(n1.Icon.Visible);
    EXPECT_TRUE(n1.Visible);
    EXPECT_TRUE(n1.Enabled);
    EXPECT_TRUE(n1.AlwaysDisplay);
    EXPECT_FALSE(n1.ShowSpliter);
    EXPECT_EQ(n1.Color, KVColorWhite);
    EXPECT_EQ(n1.BackColor.GradientColorEnd, KVColorWhite);
    // Comparing one list with eleven zeros covers all these fields in a single check. Width is
    // among them because the template's 16 belongs to the icon, not to the item.
    EXPECT_EQ(QList<int32_t>({n1.Width, n1.DisplayIndex, n1.IconLayout, n1.TopMargin, n1.LeftMargin,
                              n1.RightMargin, n1.BottomMargin, n1.TitleTopMargin,
                              n1.TitleLeftMargin, n1.TitleRightMargin, n1.TitleBottomMargin}),
              QList<int32_t>(11, 0))
        << "integers that neither the item nor the list's default gives are 0";

    const TActionEntity& n2 = itemOf(menus, "n2");
    EXPECT_EQ(n2.Height, 30) << "an unreadable integer takes the template's value";
    EXPECT_EQ(n2.Font.Size, 12);
    EXPECT_EQ(n2.Font.Name, QStringLiteral("宋体"));
    // Unlike the unreadable font size, which falls back to the template's 12, the unreadable bold
    // flag does not take the template's 1.
    EXPECT_FALSE(n2.Font.Bold) << "an unreadable style flag is off";

    struct Visibility
    {
        const char* id;
        bool visible;
    };
    // An item whose app code is not registered is hidden even with visible set to 1, as "hidden"
    // shows. The other three stay visible: "installed" has a registered code, "childview" has a
    // childViewID parameter, and "othermode" has execmode 2.
    for (const Visibility& v : {Visibility{"hidden", false}, Visibility{"childview", true},
                                Visibility{"installed", true}, Visibility{"othermode", true}})
        EXPECT_EQ(itemOf(menus, v.id).Visible, v.visible) << v.id;
    // Parameters are kept as name=value texts, so the separators inside a value are replaced:
    // a=b;c becomes a&eq%b&lim%c. The unknown element among the parameters adds nothing.
    EXPECT_EQ(itemOf(menus, "childview").ExecProp.Params,
              (QStringList{"childViewID=c1", "q=a&eq%b&lim%c"}));

    // A display index of -1 is stored as the largest 32-bit integer, so a plain ascending sort
    // puts the item last.
    EXPECT_EQ(itemOf(menus, "last").DisplayIndex, 2147483647);
    // A leading $ marks a hexadecimal number: $10 is 16 and $FF is 255.
    EXPECT_EQ(itemOf(menus, "hex").DisplayIndex, 16);
    EXPECT_EQ(itemOf(menus, "hex").Color, 255);
    // Both ends of the 32-bit range are read as they stand and are not taken for unreadable
    // numbers.
    EXPECT_EQ(itemOf(menus, "hex").Width, INT32_MAX);
    EXPECT_EQ(itemOf(menus, "hex").Height, INT32_MIN);
    EXPECT_EQ(itemOf(menus, "hex").TitleLeftMargin, 4);

    // A duplicate does not fail the read; it is dropped and logged once, with the id as the file
    // writes it.
    const QStringList log = KVTest::readLines(KVRuntime::FrameworkLogFile());
    EXPECT_EQ(
        log.filter(QStringLiteral(
                       "新增 ActionEntity 失败. ID [N1]已经存在,请检查相关配置文件是否正确。"))
            .size(),
        1);

    // Without a template font the base font applies.
    ASSERT_TRUE(m_loader.LoadMenus(
        menus, gbk(menusFile(QString(), QStringLiteral("<node><id>a</id></node>")))));
    EXPECT_EQ(idsOf(menus), QStringList{"a"}) << "a menus file replaces the earlier items";
    // The empty default element gives no font, so every font field here comes from the base
    // defaults instead of the template used above.
    const TFontEntity& font = menus.Item(0).Font;
    EXPECT_EQ(font.Name, QStringLiteral("微软雅黑"));
    EXPECT_EQ(font.Size, 10);
    EXPECT_EQ(font.Color, 0);
    EXPECT_FALSE(font.Bold || font.Italic || font.Underline);
}

// Flags are not all read alike. An unreadable enabled or tile flag makes the whole read return
// false with LastError set, while an unreadable font style or container flag is tolerated. Text
// that is not well-formed XML throws instead of returning false.
TEST_F(ViewLoader, StrictBooleanErrorsFailTheRead)
{
    struct Case
    {
        const char* name;
        QString node;
    };
    const Case cases[] = {
        {"action flag", QStringLiteral("<node><id>z</id><enabled>yes</enabled></node>")},
        {"image flag", QStringLiteral("<node><id>z</id><icon><tile>maybe</tile></icon></node>")},
    };
    for (const Case& c : cases) {
        TPolymerMenusEntity menus;
        EXPECT_FALSE(m_loader.LoadMenus(menus, gbk(menusFile(QString(), c.node)))) << c.name;
        // Only the fixed prefix is compared, so the detail that follows it in the message may
        // differ between the cases.
        EXPECT_TRUE(m_loader.LastError.startsWith(QStringLiteral("从XML加载对象信息异常. ")))
            << c.name;
    }
    // Lenient values of a container fall back to their defaults instead.
    TPolymerMenusEntity menus;
    EXPECT_TRUE(m_loader.LoadMenus(
        menus, gbk(QStringLiteral("<view><container><visible>yes</visible></container></view>"))));
    EXPECT_TRUE(menus.Visible);
    // Not XML at all reaches the caller.
    EXPECT_THROW((void)m_loader.LoadMenus(menus, gbk(QStringLiteral("<view><menus>"))),
                 EViewXmlError);
}

TEST_F(ViewLoader, NavigationBarBannerClassBarsAndAFailureInTheLastBar)
{
    TPolymerNavigatebarEntity bar;
    // These two bars are valid and are used again in the last read, so the failure there can only
    // come from the system bar added to them.
    const QString bars = QStringLiteral(
        "<channel_panel><default><height>40</height></default><buttons><node><id>KV-HOME</id>"
        "</node><node><id>ch1</id></node></buttons></channel_panel>"
        "<toolbar_panel><miniwindowskin>skin1</miniwindowskin><buttons><node><id>t1</id></node>"
        "</buttons></toolbar_panel>");
    // An attribute that is present but empty selects the standard banner class.
    ASSERT_TRUE(m_loader.LoadNavigateBar(
        bar, gbk(QStringLiteral("<navbar AppBannerClass=\"\">") + bars +
                 QStringLiteral("<quenzorlogo><normal>logo.png</normal></quenzorlogo></navbar>"))));
    EXPECT_EQ(bar.BannerClass, QStringLiteral("TAppStandardBanner"));
    EXPECT_EQ(idsOf(bar.ChannelPanel), (QStringList{"KV-HOME", "ch1"}));
    // The height of 40 comes from the default inside channel_panel: a bar's template applies to
    // the buttons of that bar.
    EXPECT_EQ(bar.ChannelPanel.Item(1).Height, 40);
    EXPECT_EQ(bar.ToolbarPanel.MiniWindowSkin, QStringLiteral("skin1"));
    EXPECT_EQ(bar.Logo.Normal, QStringLiteral("logo.png"));

    // A file with nothing but its root element is a valid read. The same entity is loaded again on
    // purpose, to show what an earlier read leaves in it.
    ASSERT_TRUE(m_loader.LoadNavigateBar(bar, gbk(QStringLiteral("<navbar/>"))));
    EXPECT_EQ(bar.BannerClass, QStringLiteral("TAppStandardBanner"))
        << "kept without the attribute";
    // The leading space survives, so the banner class is not trimmed, unlike the main channel's id
    // in the child views file.
    ASSERT_TRUE(m_loader.LoadNavigateBar(
        bar, gbk(QStringLiteral("<navbar AppBannerClass=\" TSHBanner\"/>"))));
    EXPECT_EQ(bar.BannerClass, QStringLiteral(" TSHBanner")) << "taken as written";

    // An error in the system bar, read last, fails the whole read.
    EXPECT_FALSE(m_loader.LoadNavigateBar(
        bar, gbk(QStringLiteral("<navbar>") + bars +
                 QStringLiteral("<sysbar_panel><buttons><node><visible>no</visible></node>"
                                "</buttons></sysbar_panel></navbar>"))));
    EXPECT_TRUE(m_loader.LastError.startsWith(QStringLiteral("从XML加载对象信息异常. ")));
}

TEST_F(ViewLoader, ChildViewsFile)
{
    // A wrong root element gives false without an exception, and no channel is taken from it even
    // though its channel element is well formed.
    TPolymerChannelsEntity channels;
    EXPECT_FALSE(m_loader.LoadChannels(
        channels, gbk(QStringLiteral("<views><channel><id>a</id></channel></views>"))));
    EXPECT_EQ(channels.Count(), 0);

    // Keep main_chanel, menubar_visble and toolbar_visble spelt as they are, since these are the
    // names the loader looks up. The second channel's upper-case first letter shows that letter
    // case does not matter for the channel element.
    ASSERT_TRUE(m_loader.LoadChannels(
        channels,
        gbk(QStringLiteral(
            "<channels main_chanel=\" CH2 \">"
            "<channel><id>ch1</id><display_type>win</display_type><menucfg>menus\\ch1.xml</menucfg>"
            "<exportname_initCompany>InitCo</exportname_initCompany></channel>"
            "<Channel><id>ch2</id><menubar_visble>0</menubar_visble><toolbar_visble>1</"
            "toolbar_visble>"
            "<comment>申报</comment></Channel></channels>"))));
    // Surrounding spaces are trimmed but the letter case is kept, so the stored id is CH2 although
    // the channel calls itself ch2.
    EXPECT_EQ(channels.MainChannel, QStringLiteral("CH2"));
    ASSERT_EQ(channels.Count(), 2);
    const TPolymerChannelEntity& ch1 = channels.Channel(0);
    // The text win gives 1, and a channel without a display type gets 0.
    EXPECT_EQ(ch1.DisplayType, 1);
    // The first channel sets neither flag and shows the defaults, menu bar on and tool bar off.
    // The second sets both to the opposite, which proves that its values were read.
    EXPECT_TRUE(ch1.MenubarVisible);
    EXPECT_FALSE(ch1.ToolbarVisible);
    EXPECT_EQ(ch1.MenuCfg, QStringLiteral("menus\\ch1.xml"));
    EXPECT_EQ(ch1.ExportInitCompany, QStringLiteral("InitCo"));
    const TPolymerChannelEntity& ch2 = channels.Channel(1);
    EXPECT_EQ(ch2.DisplayType, 0);
    EXPECT_FALSE(ch2.MenubarVisible);
    EXPECT_TRUE(ch2.ToolbarVisible);
    EXPECT_EQ(ch2.Comment, QStringLiteral("申报"));
    EXPECT_EQ(channels.IndexOf(QStringLiteral("CH1")), 0);
}

TEST_F(ViewLoader, MenusAreOrderedByDisplayIndexWithinEachParent)
{
    TPolymerMenusEntity menus;
    ASSERT_TRUE(m_loader.LoadMenus(
        menus,
        gbk(menusFile(
            QString(),
            QStringLiteral(
                "<node><id>a</id><displayindex>5</displayindex></node>"
                "<node><id>b</id><displayindex>1</displayindex></node>"
                "<node><id>c</id><parentid>a</parentid><displayindex>3</displayindex></node>"
                "<node><id>d</id><displayindex>-1</displayindex></node>"
                "<node><id>e</id><parentid>a</parentid><displayindex>2</displayindex></node>")))));
    // Each parent's items move only among the places they already hold. The top-level a, b and d
    // (5, 1 and last) sit at places 0, 1 and 3 and become b, a, d; the children c and e (3 and 2)
    // sit at 2 and 4 and trade places. The result is b, a, e, d, c.
    SortMenusByDisplayIndex(menus);
    EXPECT_EQ(idsOf(menus), (QStringList{"b", "a", "e", "d", "c"}));
}

namespace {

// The order the menus have always had: per parent, in the order the parents first appear, a
// selection sort that swaps the first smallest remaining item into place (equal indexes do
// not keep their order).
QStringList selectionSorted(const QList<std::tuple<QString, QString, int32_t>>& items)
{
    auto list = items;
    QStringList parents;
    for (const auto& item : list)
        if (!parents.contains(std::get<1>(item)))
            parents << std::get<1>(item);
    for (const QString& parent : parents)
        for (qsizetype pos = 0; pos < list.size(); ++pos) {
            if (std::get<1>(list[pos]) != parent)
                continue;
            qsizetype smallest = pos;
            // The strict comparison keeps the first of equal indexes as the smallest. The swap can
            // still reorder ties: x, y, z with indexes 2, 2, 1 become z, y, x, where a stable sort
            // would give z, x, y.
            for (qsizetype j = pos + 1; j < list.size(); ++j)
                if (std::get<1>(list[j]) == parent &&
                    std::get<2>(list[j]) < std::get<2>(list[smallest]))
                    smallest = j;
            list.swapItemsAt(pos, smallest);
        }
    QStringList ids;
    for (const auto& item : list)
        ids << std::get<0>(item);
    return ids;
}

} // namespace

// Checks SortMenusByDisplayIndex against the plain selection sort above on random menus, so a
// faster sort may replace it only if it treats ties the same way.
TEST_F(ViewLoader, OrderingKeepsTheSelectionOrderOfEqualIndexes)
{
    // The fixed seed makes every run build the same menus, so a failure can be repeated.
    std::mt19937 random(20261217);
    for (int round = 0; round < 300; ++round) {
        QList<std::tuple<QString, QString, int32_t>> items;
        QString nodes;
        const int count = 1 + int(random() % 24);
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("n%1").arg(i);
            // Three parents and five index values for up to 24 items make ties within one parent
            // frequent, and ties are the case under test.
            const QString parent = QStringLiteral("p%1").arg(random() % 3);
            const int32_t index = int32_t(random() % 5) - 1;
            // The expected list needs the same conversion of -1 to the largest integer as the
            // loader does; otherwise -1 would sort first here and last in the menus.
            items.append({id, parent, index == -1 ? 2147483647 : index});
            nodes += QStringLiteral("<node><id>%1</id><parentid>%2</parentid>"
                                    "<displayindex>%3</displayindex></node>")
                         .arg(id, parent)
                         .arg(index);
        }
        TPolymerMenusEntity menus;
        ASSERT_TRUE(m_loader.LoadMenus(menus, gbk(menusFile(QString(), nodes))));
        SortMenusByDisplayIndex(menus);
        ASSERT_EQ(idsOf(menus), selectionSorted(items)) << nodes.toStdString();
    }
}

// A view file of 150,000 items (4.2 MB, under the size bound) holds more nodes than any view
// may: it is refused before the document is built. Within the bound, a long list keeps
// refusing ids it holds already, whatever their letter case, and frees the id of an item
// deleted.
TEST_F(ViewLoader, ItemsAreBoundedAndIdsStayUniqueOnLongLists)
{
    // Makes items m0 to m(count-1) and puts the extra nodes after them, so the extras meet a list
    // that is already long.
    const auto items = [](int count, const QString& extra) {
        QString nodes;
        for (int i = 0; i < count; ++i)
            nodes += QStringLiteral("<node><id>m%1</id></node>").arg(i);
        return gbk(menusFile(QString(), nodes + extra));
    };
    TPolymerMenusEntity menus;
    const QByteArray huge = items(150000, QString());
    // Confirms that the text is under the size limit, so the refusal that follows must come from
    // the number of nodes.
    ASSERT_LT(huge.size(), OutsideXml::MaxBytes);
    try {
        (void)m_loader.LoadMenus(menus, huge);
        ADD_FAILURE() << "a view of 150,000 items was read";
    } catch (const EViewXmlError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("视图文件的节点超过100000个")))
            << error.what();
    }

    // M7 clashes with m7 and is dropped, while "new" is accepted. That leaves 30000 + 1 items,
    // with "new" at index 30000.
    ASSERT_TRUE(m_loader.LoadMenus(
        menus, items(30000, QStringLiteral("<node><id>M7</id></node><node><id>new</id></node>"))));
    EXPECT_EQ(menus.Count(), 30001);
    EXPECT_EQ(menus.Item(30000).ID, QStringLiteral("new"));
    auto again = menus.CreateItem();
    again->ID = QStringLiteral("NEW");
    EXPECT_FALSE(menus.Add(std::move(again)));
    menus.Delete(30000);
    // The earlier item was moved into Add, so a new one is created for every attempt, even after a
    // refusal.
    again = menus.CreateItem();
    again->ID = QStringLiteral("NEW");
    EXPECT_TRUE(menus.Add(std::move(again)));
    // Clear has to release every id as well as the items; otherwise m7 would still count as taken.
    menus.Clear();
    again = menus.CreateItem();
    again->ID = QStringLiteral("m7");
    EXPECT_TRUE(menus.Add(std::move(again)));
}

namespace {

// frameCodes is a comma-separated list, and params holds NAME=value pairs that end with
// semicolons.
KVRuntime::T3rdAppInfo thirdApp(const QString& code, const QString& name, const QString& frameCodes,
                                const QString& params = QString(),
                                const QString& iconFile = QString(), bool visible = true)
{
    KVRuntime::T3rdAppInfo info;
    info.code = code;
    info.name = name;
    info.frameCodes = frameCodes;
    info.params = params;
    info.iconFile = iconFile;
    info.visible = visible;
    return info;
}

// Serves programs from a list in memory. Items are added in the order of that list, so the
// expected ids below follow it, and an unknown code gives an empty optional.
class FixedThirdApps final : public KVRuntime::IKVThirdApps
{
public:
    std::vector<KVRuntime::T3rdAppInfo> apps;

    QStringList GetALL3rdAppCodeList() const override
    {
        QStringList codes;
        for (const auto& app : apps)
            codes << app.code;
        return codes;
    }
    std::optional<KVRuntime::T3rdAppInfo> Getp3rdAppInfo(const QString& code) const override
    {
        for (const auto& app : apps) {
            if (app.code == code)
                return app;
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(ViewLoader, OutsideProgramsJoinTheBarOrTheMenusOfTheirChannel)
{
    auto apps = std::make_shared<FixedThirdApps>();
    // P1 has a space after the comma in its frame codes, P2 belongs to another frame, and P3 has a
    // parameter whose name merely ends in BELONGCHILDVIEW and must not be mistaken for it. P4 has
    // an unreadable display index, and the last one shares its code with a menu item.
    apps->apps = {
        thirdApp("P1", QStringLiteral("开票软件"), "A01, A03", "", "p1.png"),
        thirdApp("P2", "P2", "A02"),
        thirdApp("P3", "P3", "A01,A03", "XBELONGCHILDVIEW=none;BELONGCHILDVIEW=ch1;DISPLAYINDEX=1;",
                 "p3.png", false),
        thirdApp("P4", "P4", "A03", "BELONGCHILDVIEW=ch1;DISPLAYINDEX=x"),
        thirdApp("n1", "dup", "A03"),
    };
    KVRuntime::Services::SetThirdApps(apps);
    const QString file = menusFile(
        QStringLiteral("<width>90</width><icon><normal>t.png</normal><width>20</width></icon>"
                       "<font><name>黑体</name></font>"),
        QStringLiteral("<node><id>n1</id><displayindex>5</displayindex></node>"));

    TPolymerButtonsEntity bar;
    bar.Default.Width = 90;
    bar.Default.Icon.Width = 20;
    ASSERT_TRUE(m_loader.AppendThirdApps(bar, bar.Default));
    // The bar takes programs of frame A03 that name no child view. P2 is out because of its frame,
    // and P3 and P4 because they belong to ch1.
    EXPECT_EQ(idsOf(bar), (QStringList{"P1", "n1"}));
    const TActionEntity& p1 = bar.Item(0);
    EXPECT_EQ(p1.DisplayName, QStringLiteral("开票软件"));
    EXPECT_EQ(p1.Hint, p1.DisplayName);
    // The program's single icon file serves several button states, while the icon's size still
    // comes from the bar's template.
    EXPECT_EQ(p1.Icon.Normal, QStringLiteral("p1.png"));
    EXPECT_EQ(p1.Icon.Disable, QStringLiteral("p1.png"));
    EXPECT_EQ(p1.Icon.Width, 20);
    EXPECT_EQ(p1.Width, 90);
    EXPECT_EQ(p1.ExecProp.AppType, 1);
    EXPECT_EQ(p1.ExecProp.ExecMode, 2);
    EXPECT_EQ(p1.ExecProp.AppCode, QStringLiteral("P1"));

    TPolymerMenusEntity menus;
    ASSERT_TRUE(m_loader.LoadMenus(menus, gbk(file)));
    // The channel decides which programs join the menus, so it must be set before they are
    // appended. CH1 matches the ch1 in the parameters regardless of letter case.
    menus.ChannelID = QStringLiteral("CH1");
    ASSERT_TRUE(m_loader.AppendThirdApps(menus, menus.Default));
    SortMenusByDisplayIndex(menus);
    // An outside program's item sorts by its own display index; without one it goes last.
    EXPECT_EQ(idsOf(menus), (QStringList{"P3", "n1", "P4"}));
    // An invisible program still gets its item, which is merely marked as not visible.
    EXPECT_FALSE(itemOf(menus, "P3").Visible);
    EXPECT_EQ(itemOf(menus, "P3").Font.Name, QStringLiteral("黑体"));
    // The list holds every program of the frame, P1, P3, P4 and n1, and not just the two that
    // became menu items.
    EXPECT_EQ(menus.ThirdApps.size(), 4u);
    // A second read keeps only the programs of that read.
    ASSERT_TRUE(m_loader.AppendThirdApps(menus, menus.Default));
    EXPECT_EQ(menus.ThirdApps.size(), 4u);

    // The frame code is looked up at the time of the call, so the same loader and provider now
    // give only P2.
    KVRuntime::SetFrameAppCode(QStringLiteral("A02"));
    TPolymerButtonsEntity otherFrame;
    ASSERT_TRUE(m_loader.AppendThirdApps(otherFrame, otherFrame.Default));
    EXPECT_EQ(idsOf(otherFrame), QStringList{"P2"});
}
