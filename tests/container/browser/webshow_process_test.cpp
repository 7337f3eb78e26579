// Reading a web show call's parameter string and the separate browser's options.
#include "KVTestSupport.h"
#include "container/browser/f_QuenzorBrowse.h"
#include "container/browser/f_WebShowProc.h"

#include "platform/KVRegistry.h"
#include "uikit/f_CustomDlgNew.h"

#include <gtest/gtest.h>

namespace {

TEST(WebShowSettings, EmptyParametersGiveAnEmbeddedLocalPage)
{
    const TWebShowSettings settings = ReadWebShowSettings(QString());
    EXPECT_FALSE(settings.panelMode);
    EXPECT_FALSE(settings.showModal);
    EXPECT_TRUE(settings.local);
    EXPECT_FALSE(settings.ieEngine);
    EXPECT_FALSE(settings.showToolBar);
    EXPECT_TRUE(settings.showPageControl);
    EXPECT_EQ(settings.openState, 1);
    EXPECT_TRUE(settings.showCaption);
    EXPECT_EQ(settings.modalSize, QSize(800, 600));
    EXPECT_EQ(settings.borderColor, QColor(0x8E, 0x8E, 0x8E));
}

TEST(WebShowSettings, KeysAreReadWithoutRegardToCase)
{
    // The keys are written in mixed case on purpose: CTRTYPE, MuliTab and showIcon must each reach
    // their setting whatever the capitals.
    const TWebShowSettings settings = ReadWebShowSettings(
        "CTRTYPE=1;showmodal=1;showcaption=0;online=x;modalcaption=标题;openmode=IE;"
        "showtoolbar=1;MuliTab=1;syncFuncs=a,b;bordercolor=$0000FF;NeedClear=1;ShowMaxBtn=1;"
        "showIcon=0;ShowPageControl=0;OpenState=3;activeRef=1");
    EXPECT_TRUE(settings.panelMode);
    EXPECT_TRUE(settings.showModal);
    EXPECT_FALSE(settings.showCaption);
    EXPECT_TRUE(settings.local); // not a number: the default
    EXPECT_EQ(settings.modalCaption, "标题");
    EXPECT_TRUE(settings.ieEngine);
    EXPECT_TRUE(settings.showToolBar);
    EXPECT_TRUE(settings.multiTab);
    EXPECT_EQ(settings.syncFuncs, "a,b");
    // Colour numbers hold blue, green and red from the high byte down, so in $0000FF the low byte
    // FF is the red part.
    EXPECT_EQ(settings.borderColor, QColor(Qt::red));
    EXPECT_TRUE(settings.needClear);
    EXPECT_TRUE(settings.showMaxBtn);
    EXPECT_FALSE(settings.showIcon);
    EXPECT_FALSE(settings.showPageControl);
    EXPECT_EQ(settings.openState, 3);
    EXPECT_TRUE(settings.activeRef);
    // Any number is taken as given and 2 does not count as on, whereas the text x above was no
    // number and left the default true.
    EXPECT_FALSE(ReadWebShowSettings("online=2").local);
    // A key with nothing after the equals sign keeps its default; it does not read as 0.
    EXPECT_TRUE(ReadWebShowSettings("showcaption=").showCaption);
}

TEST(WebShowSettings, ModalSizeAndColourTexts)
{
    // Just the wholly empty text gives 800 by 600. Parts that are not numbers become 0, and a text
    // without a comma sets the height alone: 500 gives width 0 and height 500.
    const std::pair<const char*, QSize> sizes[] = {
        {"1024,768", QSize(1024, 768)},
        {"a,b", QSize(0, 0)},
        {"500", QSize(0, 500)},
        {"", QSize(800, 600)},
    };
    for (const auto& [text, size] : sizes)
        EXPECT_EQ(ParseModalSize(text), size) << text;
    // Decimal 255 equals $0000FF, hence red again. $zz is not valid hexadecimal and yields the
    // fallback colour passed in.
    EXPECT_EQ(ParseColorText("255", Qt::black), QColor(Qt::red));
    EXPECT_EQ(ParseColorText("clBlue", Qt::black), QColor(Qt::blue));
    EXPECT_EQ(ParseColorText("$zz", Qt::black), QColor(Qt::black));
}

TEST(SeparateBrowser, OptionsAreCompletedInTheirOrder)
{
    // With nothing given and the flag false, the items are appended in a fixed order and joined
    // without a closing semicolon.
    const TSeparateBrowserOptions alone = CompleteSeparateBrowserOptions(QString(), false, "A03");
    EXPECT_EQ(alone.params, "OpenMode=2;HidePageControl=0;HideHeadBar=1;HideStatusBar=1;"
                            "framecode=A03;HideNativate=0;HideToolBar=0");
    EXPECT_EQ(alone.openMode, 2);

    const TSeparateBrowserOptions given =
        CompleteSeparateBrowserOptions("OpenMode=2;HideToolBar=1", false, "A01");
    EXPECT_TRUE(given.hideToolBar);
    // An item already there is replaced in place; the string is rebuilt with its ';' ending.
    EXPECT_EQ(given.params, "OpenMode=2;HideToolBar=1;HidePageControl=0;HideHeadBar=1;"
                            "HideStatusBar=1;framecode=A01;HideNativate=0;");

    // With the flag true, framecode is the one item appended. Page control and toolbar are hidden
    // through the fields alone, so the string does not tell the whole state.
    const TSeparateBrowserOptions withParent = CompleteSeparateBrowserOptions("x=1", true, "A03");
    EXPECT_EQ(withParent.openMode, 0);
    EXPECT_TRUE(withParent.hidePageControl);
    EXPECT_TRUE(withParent.hideToolBar);
    EXPECT_EQ(withParent.params, "x=1;framecode=A03");
}

TEST(WebShowSettings, InternetExplorerVersionFromTheMachineRegistry)
{
    KVTest::TempInstallation install;
    const QString key = "Software\\Microsoft\\Internet Explorer\\Version Vector";
    // No version has been written by this test yet, so the fallback 8 comes back; after the call
    // the key itself exists.
    EXPECT_EQ(GetIEMajorVersion(), 8);
    EXPECT_TRUE(KVRegistry::keyExists(KVRegistry::Root::LocalMachine, key));
    // The part before the first dot counts: 11.0000 gives 11, 9 needs no dot, and x.1 has no
    // leading number and falls back to 8.
    const std::pair<const char*, int> versions[] = {{"11.0000", 11}, {"9", 9}, {"x.1", 8}};
    for (const auto& [text, major] : versions) {
        // A failed write would leave the previous version in place and make the next check
        // misleading, hence the assertion.
        ASSERT_TRUE(KVRegistry::writeString(KVRegistry::Root::LocalMachine, key, "IE", text));
        EXPECT_EQ(GetIEMajorVersion(), major) << text;
    }
}

TEST(BrowseControl, AnEngineKindOtherThanChromiumOrIEMakesNoEngine)
{
    QWidget host;
    TQuenzorBrowse browse(&host);
    // Kind 2 creates no engine, so Open, Back and Refresh must cope with a null engine, and
    // WaitLoaded must report false.
    browse.SetEngineKind(2);
    browse.SetAddress("quenzor://app/a.html");
    browse.Open();
    browse.Back();
    browse.Refresh();
    EXPECT_EQ(browse.Engine(), nullptr);
    EXPECT_FALSE(browse.IsLoaded());
    EXPECT_FALSE(browse.WaitLoaded(1));
    // A module with a function list switches DLL mode on; either alone does not.
    int module = 0;
    EXPECT_FALSE(browse.DllMode());
    browse.SetModuleHandle(&module);
    EXPECT_FALSE(browse.DllMode());
    // The names are split at commas and trimmed, and blank ones are dropped, so this list counts
    // as empty.
    browse.SetFuncList(" , ");
    EXPECT_FALSE(browse.DllMode());
    browse.SetFuncList("a, b");
    EXPECT_TRUE(browse.DllMode());
    EXPECT_EQ(browse.FuncNames(), QStringList({"a", "b"}));
}

TEST(Downloads, NeverIntoTheInstallationAndWithoutFolders)
{
    KVTest::TempInstallation install;
    QTemporaryDir downloads;
    const QString folder = downloads.path() + "/";
    EXPECT_EQ(DownloadTargetPath(folder, "report.pdf"), folder + "report.pdf");
    // Backslashes separate folders here too, whatever the platform, so the last part alone is
    // kept.
    EXPECT_EQ(DownloadTargetPath(folder, "..\\..\\KVModules.so"), folder + "KVModules.so");
    // The leading dot is dropped as well, so the saved file is not a hidden one.
    EXPECT_EQ(DownloadTargetPath(folder, "../.bashrc"), folder + "bashrc");
    // Nothing is left after the last slash, and the empty result means there is no target to save
    // to.
    EXPECT_EQ(DownloadTargetPath(folder, "../"), "");
    // A folder inside the installation is swapped for one outside it while the file name stays.
    // The test does not fix which folder is used instead.
    const QString intoInstallation = DownloadTargetPath(install.file("Modules/"), "a.so");
    EXPECT_FALSE(intoInstallation.startsWith(install.root()));
    EXPECT_TRUE(intoInstallation.endsWith("/a.so"));
}

} // namespace
