/*
 * Tests how channel and menu definitions are gathered from encrypted XML files, which files are
 * read for a given caller, and how the resulting list is filtered. Fixture tests mostly follow one
 * path: they write configuration files into a temporary installation, build a context that points
 * back into the fixture, load a merged list and compare it as flat strings. Some conditions, such
 * as frame codes and the top menu lists, already act during loading. Privileges, hidden codes and
 * edition types are checked after a separate filtering step that edits the loaded list in place.
 */
#include "KVTestSupport.h"
#include "foundation/CipherSettings.h"
#include "foundation/f_VundDESCryptFile.h"
#include "settings/f_ParamChannels.h"

#include <gtest/gtest.h>

namespace {

// Encrypted parameter configuration files of a base application "BASE" and sub-applications,
// and a context whose privileges allow all but the codes in `denied`.
class ParamChannelsTest : public ::testing::Test
{
protected:
    // Wraps the fragment in a ROOT element and encrypts it, so callers pass only the inner XML. A
    // second call for the same application replaces its file. ASSERT_TRUE needs a void function
    // and, on failure, leaves only this helper, not the calling test.
    void writeConfig(const QString& app, const QByteArray& xml)
    {
        ASSERT_TRUE(KVTest::writeFile(
            folder(app) + "Params.cfg",
            f_VundDESCryptFile::EncryptCfgData("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT>" +
                                                   xml + "</ROOT>",
                                               CipherSettings::ConfigFileKey())));
    }
    QString folder(const QString& app) const { return installation.root() + app + "/"; }

    // The lambdas capture the fixture, so a context must not outlive the test. Because canUse
    // looks at `denied` on each call, a test may change that list after building its context.
    TChannelContext context()
    {
        TChannelContext c;
        c.baseAppCode = "BASE";
        c.enabledAppCodes = {"APP1", "APP2"};
        c.appFolder = [this](const QString& app) { return folder(app); };
        c.paramsConfigFile = [](const QString&) { return QStringLiteral("Params.cfg"); };
        c.frameCode = "A01";
        c.appVerType = "50";
        c.canUse = [this](const QString& code) { return !denied.contains(code); };
        return c;
    }
    TConfigChannelList load(const TChannelContext& c, const QString& curSubApp = "BASE")
    {
        TConfigChannelList list;
        LoadAllChannelConfigs(list, curSubApp, c);
        return list;
    }
    // Flattens a channel in list order: a top menu becomes "key=code" and its sub-menu "key/code".
    // A parent known only through its children has a key but an empty code, hence "NOP=".
    static QStringList menuCodes(const TConfigChannel& channel)
    {
        QStringList codes;
        for (int i = 0; i < channel.Menus.Count(); ++i) {
            const TChannelMenu& menu = *channel.Menus.Item(i);
            codes << menu.Key() + "=" + menu.Code;
            for (int s = 0; s < menu.SubMenus.Count(); ++s)
                codes << menu.Key() + "/" + menu.SubMenus.Item(s)->Code;
        }
        return codes;
    }

    KVTest::TempInstallation installation{false};
    QStringList denied;
};

// An empty parent makes a top menu. The title is "m" plus the code, so P1 is titled "mP1". `extra`
// is pasted in as raw attributes and nothing is escaped, so arguments must already be valid XML.
QByteArray menu(const char* channel, const char* code, const char* parent = "",
                const char* extra = "")
{
    return QByteArray("<MENUE CHANELID=\"") + channel + "\" CODE=\"" + code + "\" PARENTCODE=\"" +
           parent + "\" DISPLAYNAME=\"m" + code + "\" " + extra + "/>";
}

TEST_F(ParamChannelsTest, FilesMergeInOrderOfFirstAppearance)
{
    // The element outside CHANEL, the channel without an ID and the menu with an empty code must
    // all leave no trace in the result.
    writeConfig("BASE", "<CHANELS><CHANEL><ID>C1</ID><DISPLAYNAME>Base</DISPLAYNAME>"
                        "<ICONNORMAL>n.png</ICONNORMAL></CHANEL><Other><ID>X</ID></Other>"
                        "<CHANEL><DISPLAYNAME>no id</DISPLAYNAME></CHANEL></CHANELS>"
                        "<MENUES>" +
                            menu("C1", "S1", "P1") + menu("C1", "P1") + menu("C1", "S2", "NOP") +
                            menu("C1", "", "") + menu("C9", "Z") + "</MENUES>");
    // Lower-case element name, lower-case id and attributes instead of child elements: it must
    // still merge into C1 rather than create a third channel.
    writeConfig("APP1", "<CHANELS><chanel ID=\"c1\" DISPLAYNAME=\"App\"/></CHANELS>"
                        "<MENUES>" +
                            menu("C1", "A1") + "</MENUES>");
    // APP2 has no file: no failure.
    const TConfigChannelList list = load(context());
    ASSERT_EQ(list.Channels.Count(), 2);
    const TConfigChannel& c1 = *list.Channels.Item(0);
    EXPECT_EQ(c1.ID, "C1");
    // The last CHANEL element read gives the title; the icons are joined to the folder.
    EXPECT_EQ(c1.DisplayName, "App");
    // APP1 names no icon, so joining the empty name to its folder gives the bare folder, which
    // replaces the n.png path from BASE.
    EXPECT_EQ(c1.IconNormal, folder("APP1"));
    // A sub-menu before its parent: the parent is made on the spot and filled later; a parent
    // code without an element of its own gives an untitled top menu.
    EXPECT_EQ(menuCodes(c1), QStringList({"P1=P1", "P1/S1", "NOP=", "NOP/S2", "A1=A1"}));
    EXPECT_EQ(c1.Menus.Item(0)->DisplayName, "mP1");
    // Each menu remembers the application whose file supplied it, even when both share one
    // channel.
    EXPECT_EQ(c1.Menus.Item(0)->AppCode, "BASE");
    EXPECT_EQ(c1.Menus.Item(2)->AppCode, "APP1");
    EXPECT_TRUE(c1.Menus.Item(1)->DisplayName.isEmpty());
    // A channel that only menus name has just its id.
    EXPECT_EQ(list.Channels.Item(1)->ID, "C9");
    EXPECT_TRUE(list.Channels.Item(1)->DisplayName.isEmpty());
}

TEST_F(ParamChannelsTest, BrokenFilesAreLocal)
{
    writeConfig("BASE", "<MENUES>" + menu("C1", "B1") + "</MENUES>");
    ASSERT_TRUE(KVTest::writeFile(folder("APP1") + "Params.cfg", "not encrypted"));
    // This one decrypts properly but holds a tag that is cut off, so the failure comes from
    // parsing, unlike APP1 above.
    writeConfig("APP2", "<MENUES><MENUE");
    TConfigChannelList list;
    const TChannelContext c = context();
    EXPECT_FALSE(LoadChannelConfigFile("APP1", folder("APP1") + "Params.cfg", folder("APP1"), list,
                                       "BASE", c));
    EXPECT_FALSE(LoadChannelConfigFile("APP2", folder("APP2") + "Params.cfg", folder("APP2"), list,
                                       "BASE", c));
    // APP3 has no file at all, which counts as success.
    EXPECT_TRUE(LoadChannelConfigFile("APP3", folder("APP3") + "Params.cfg", folder("APP3"), list,
                                      "BASE", c));
    list = load(c);
    ASSERT_EQ(list.Channels.Count(), 1);
    EXPECT_EQ(menuCodes(*list.Channels.Item(0)), QStringList({"B1=B1"}));
}

TEST_F(ParamChannelsTest, WhichFilesAreReadForTheCaller)
{
    struct Case
    {
        const char* app;
        const char* cur;
        const char* only;
        bool read;
    };
    // Row four is false because the caller X is itself the exclusive application, which leaves out
    // APP1. Row six is false because X is exclusive and the caller is APP2. The base application's
    // file is read in both situations.
    const Case cases[] = {
        {"APP1", "APP2", "", true}, {"X", "X", "X", true},       {"BASE", "X", "X", true},
        {"APP1", "X", "X", false},  {"APP1", "APP2", "X", true}, {"X", "APP2", "X", false},
        {"x", "BASE", "X", true},   {"BASE", "APP2", "X", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldReadChannelFile(c.app, c.cur, c.only, "BASE"), c.read)
            << c.app << " " << c.cur << " " << c.only;
}

TEST_F(ParamChannelsTest, TopMenuListsCompareWholeCodes)
{
    // "01" and "1" stand side by side so that a substring match against "01,02" would show up as
    // an extra menu. S9 survives the filtering of its parent 03 and brings it back as the untitled
    // "03=".
    writeConfig("BASE", "<MENUES>" + menu("C1", "01") + menu("C1", "1") + menu("C1", "03") +
                            menu("C1", "S9", "03") + "</MENUES>");
    TChannelContext c = context();
    c.showParam.OnlyShowCurAppParam = "APP1";
    c.showParam.KVInOnlyAppParam = "01,02";
    // Opened for the only application: its list decides; sub-menus are not filtered here.
    EXPECT_EQ(menuCodes(*load(c, "APP1").Channels.Item(0)), QStringList({"01=01", "03=", "03/S9"}));
    // Opened for another application, the other list decides.
    c.showParam.KVInOtherAppParam = "1,03";
    EXPECT_EQ(menuCodes(*load(c, "APP2").Channels.Item(0)), QStringList({"1=1", "03=03", "03/S9"}));
    // Elements of sub-applications are filtered only with isFilterAll.
    writeConfig("BASE", "");
    writeConfig("APP2", "<MENUES>" + menu("C1", "1") + "</MENUES>");
    EXPECT_EQ(load(c, "APP2").Channels.Count(), 1);
    c.showParam.isFilterAll = true;
    // "1" is not a whole entry of "01", so the menu is dropped, and no empty channel remains for
    // it.
    c.showParam.KVInOtherAppParam = "01";
    EXPECT_EQ(load(c, "APP2").Channels.Count(), 0);
}

TEST_F(ParamChannelsTest, FrameCodesLimitMenusToTheirFrames)
{
    // The context's frame is A01, so F1 is dropped while loading, without any call to
    // FilterChannels.
    writeConfig("BASE", "<MENUES>" + menu("C1", "F1", "", "FrameCodes=\"A02,A03\"") +
                            menu("C1", "F2", "", "FrameCodes=\"A01\"") + "</MENUES>");
    EXPECT_EQ(menuCodes(*load(context()).Channels.Item(0)), QStringList({"F2=F2"}));
}

TEST_F(ParamChannelsTest, FilterTable)
{
    writeConfig("BASE", "<MENUES>" + menu("C1", "T10", "", "INNERAPPTYPEFILTER=\"10,50\"") +
                            menu("C1", "TALL") + menu("C1", "DENY") + menu("C1", "HIDE^x") +
                            menu("C1", "01007-01-17-00-00") + menu("C2", "S1", "P") +
                            menu("C2", "S2", "P", "INNERAPPTYPEFILTER=\"100\"") +
                            menu("C3", "DENY") + "</MENUES>");
    denied = {"DENY"};
    struct Case
    {
        const char* name;
        const char* type;
        bool agency;
        bool qdk;
        QStringList c1;
        QStringList c2;
    };
    // T10 accepts types 10 and 50, S2 only 100, and menus without a filter fit every type. The
    // agency row has type 50 yet gives the same menus as edition 100. The portable device row also
    // loses the 01007 menu.
    const Case cases[] = {
        {"edition 50",
         "50",
         false,
         false,
         {"T10=T10", "TALL=TALL", "01007-01-17-00-00=01007-01-17-00-00"},
         {"P=", "P/S1"}},
        {"edition 100",
         "100",
         false,
         false,
         {"TALL=TALL", "01007-01-17-00-00=01007-01-17-00-00"},
         {"P=", "P/S1", "P/S2"}},
        {"agency",
         "50",
         true,
         false,
         {"TALL=TALL", "01007-01-17-00-00=01007-01-17-00-00"},
         {"P=", "P/S1", "P/S2"}},
        {"portable device", "10", false, true, {"T10=T10", "TALL=TALL"}, {"P=", "P/S1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `this->` is required, since the new variable already hides the method of the same name
        // in its own initializer.
        TChannelContext context = this->context();
        context.appVerType = c.type;
        context.isAgency = c.agency;
        context.runsAtQdk = c.qdk;
        // Loaded afresh for each case, because FilterChannels removes entries from the list it is
        // given.
        TConfigChannelList list = load(context);
        // The entry "hide" removes "HIDE^x": case is ignored and the part from "^" on does not
        // count. The empty entry between the last bars hides nothing.
        FilterChannels(list, "|hide||", context);
        // C3 held only a menu the operator may not use: it is gone.
        ASSERT_EQ(list.Channels.Count(), 2);
        EXPECT_EQ(menuCodes(*list.Channels.Item(0)), c.c1);
        EXPECT_EQ(menuCodes(*list.Channels.Item(1)), c.c2);
    }
    // A top menu whose sub-menus are all hidden goes, and its channel with it.
    TChannelContext context = this->context();
    // Takes effect although the context already exists. It also replaces the earlier entry, so
    // DENY is permitted again here.
    denied = {"S1", "S2"};
    TConfigChannelList list = load(context);
    FilterChannels(list, "", context);
    EXPECT_EQ(list.Channels.Find("C2"), -1);
}

TEST(ChannelListTest, KeyedListOperations)
{
    TKeyedList<TConfigChannel> list;
    list.FindOrAdd("a").DisplayName = "first";
    list.FindOrAdd("B");
    // Keys match without regard to case, and a hit returns the stored item itself with its data
    // untouched.
    EXPECT_EQ(&list.FindOrAdd("A"), list.Item(0));
    EXPECT_EQ(list.Item(0)->DisplayName, "first");
    EXPECT_EQ(list.Find("b"), 1);
    // Indexes outside the list are ignored, so both items remain.
    list.Delete(5);
    list.Delete(-1);
    EXPECT_EQ(list.Count(), 2);
    list.Remove("A");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0)->ID, "B");
    // The code is cut at "^"; without one it comes back unchanged.
    EXPECT_EQ(GetPureFuncCode("01003-01-07^x"), "01003-01-07");
    EXPECT_EQ(GetPureFuncCode("01003"), "01003");
}

} // namespace
