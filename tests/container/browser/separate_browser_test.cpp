// Commands of the separate browser's pages, the answers the panel gives its events, the tab
// captions, the pop-up's size, the default-browser opener, the stand-alone start of the real
// browser program and the bulletin window.
#include "KVRecordingFunc.h"
#include "KVTestSupport.h"
#include "container/browser/f_Browse.h"
#include "container/browser/f_BrowserCommands.h"
#include "container/browser/f_BrowserEngine.h"
#include "container/browser/f_Bulletin.h"
#include "container/browser/f_CefWebBrowser.h"
#include "container/browser/f_PopupBrowser.h"
#include "container/browser/f_TrustedOrigins.h"
#include "core/f_GlobalDefine.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the separate browser from the command addresses its pages ask for to the windows built
// around it. An address is packed into a "WebID=0;URL=..." parameter string, which the parser test
// reads directly and the BrowserEvents fixture sends through the dispatcher; the fixture's
// recording handler, item list and window id then show which way each command went. The panel
// tests run in a temporary installation that has no browser program until a test copies one in.
// The trusted origins, the PATH and the bulletin form outlast a test, so the tests that change or
// create them undo it.
QString navigation(const QString& url)
{
    return WriteParamValue("WebID=0;", "URL", url);
}

TEST(BrowserCommands, SplitsPathsAtSlashesAndBlanksWithQuotesGrouping)
{
    // Empty pieces are dropped, so the double slash and the slash at the end add no item and four
    // remain.
    EXPECT_EQ(SplitUrlPath("a/b c//d/"), QStringList({"a", "b", "c", "d"}));
    // Inside quotes a blank does not split, and a doubled quote mark stands for one: "say ""hi"""
    // becomes say "hi" as a single item.
    EXPECT_EQ(SplitUrlPath(R"("x y"/"say ""hi"""/ z)"), QStringList({"x y", R"(say "hi")", "z"}));
    EXPECT_TRUE(SplitUrlPath(" / / ").isEmpty());
}

TEST(BrowserCommands, RecogniseTheCommandsOfTheTable)
{
    // An unrecognised row can still carry part of a result: CallFun without a function code keeps
    // its name, and syncFun without a command keeps its synchronous mark. OnlineService puts its
    // own function code before the items of the address, so its list is never empty.
    const struct
    {
        const char* url;
        bool recognised;
        const char* name;
        QStringList segments;
        bool synchronous;
    } cases[] = {
        {"quenzor://OnlineService/a/b", true, "OnlineService", {"01004-02-02", "a", "b"}, false},
        {"QUENZOR://onlineservice/", true, "OnlineService", {"01004-02-02"}, false},
        {"quenzor://CallFun/90001-01-01/x/y", true, "CallFun", {"90001-01-01", "x", "y"}, false},
        {"quenzor://CallFun/", false, "CallFun", {}, false},
        {"quenzor://windowcmd.closewindow", false, "", {}, false},
        {"quenzor://kvportal/executefuncode.func?funccode=1", false, "", {}, false},
        {"quenzor://syncFun/Hello/1", true, "Hello", {"1"}, true},
        {"quenzor://syncFun/", false, "", {}, true},
        {"quenzor://Refresh/p", true, "Refresh", {"p"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Not const, and built anew for each row, because the parser writes its "Cancel" answer
        // into this string.
        QString params = navigation(c.url);
        const TBrowserCommand command = ParseBrowserCommand("OnBeforeNavigate2", params);
        EXPECT_EQ(command.recognised, c.recognised);
        EXPECT_EQ(command.name, QString(c.name));
        EXPECT_EQ(command.segments, c.segments);
        EXPECT_EQ(command.synchronous, c.synchronous);
        // The navigation is cancelled in every row, also where no command is recognised: an
        // address of this scheme is not a page to load. The scheme is matched in either letter
        // case, as the second row shows.
        EXPECT_EQ(ReadParamValue(params, "Cancel"), "1");
    }

    // Other addresses and other events are left alone.
    QString params = navigation("http://127.0.0.1/syncFun/x");
    EXPECT_FALSE(ParseBrowserCommand("OnBeforeNavigate2", params).recognised);
    EXPECT_EQ(ReadParamValue(params, "Cancel"), "");
    params = navigation("quenzor://syncFun/x");
    // The event name, unlike the scheme, must match in its letter case. With small letters the
    // same address is neither recognised nor cancelled.
    EXPECT_FALSE(ParseBrowserCommand("onbeforenavigate2", params).recognised);
    EXPECT_EQ(ReadParamValue(params, "Cancel"), "");
}

// One call as the fixture's handler received it. The parameters are copied before the handler adds
// to them, so they show what the dispatcher passed in.
struct Call
{
    int code;
    QString name;
    QString params;
};

// Gives each test a fresh handler, item list, window id and queue. Handler calls land in `calls`
// and deferred commands in `posted`, so a test can tell the two ways apart by their sizes.
class BrowserEvents : public ::testing::Test
{
protected:
    // Returns the answer the browser would get. Deferred commands are only collected here, not
    // run; tests that want them to run call RunAsyncBrowserCommand themselves.
    QString dispatch(int code, const QString& name, const QString& params)
    {
        return DispatchBrowserEvent(handler, code, name, params, segments, webId,
                                    [this](TAsyncBrowserCommand command) { posted << command; });
    }

    QList<Call> calls;
    // Records the parameters first and changes them afterwards. The added "Seen" must turn up in
    // the dispatcher's answer, which proves that the handler's changes travel back.
    TProcWebBrowserEvent handler = [this](int code, const QString& name, QString& params) {
        calls << Call{code, name, params};
        params = WriteParamValue(params, "Seen", "1");
    };
    // The dispatcher fills this list and passes its address on as a number in "funParams", so it
    // has to live at least as long as the handler may read it.
    QStringList segments;
    int webId = 0;
    QList<TAsyncBrowserCommand> posted;
};

TEST_F(BrowserEvents, WithoutAHandlerEveryEventIsAnsweredSo)
{
    // Clearing the handler must win over everything else: even a well-formed synchronous command
    // gets the fixed answer instead of being parsed and cancelled.
    handler = nullptr;
    EXPECT_EQ(dispatch(0, "OnBeforeNavigate2", navigation("quenzor://syncFun/a")),
              "NONEWebBrowserEvent");
    EXPECT_EQ(dispatch(7, "TitleChange", "x=1;"), "NONEWebBrowserEvent");
}

TEST_F(BrowserEvents, SynchronousCommandsCallTheHandlerWithTheirItemsAndGoBackChanged)
{
    // The WebID is changed from 0 to 7 because the fixture starts at 0; only a different number
    // shows that the dispatcher copies it into webId.
    const QString answer =
        dispatch(0, "OnBeforeNavigate2",
                 WriteParamValue(navigation("quenzor://syncFun/Hello/world"), "WebID", "7"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].code, BrowserCommandEventCode);
    EXPECT_EQ(calls[0].name, "Hello");
    EXPECT_EQ(ReadParamValue(answer, "Cancel"), "1");
    EXPECT_EQ(ReadParamValue(answer, "Seen"), "1");
    // "funParams" names the panel's list of the command's items.
    EXPECT_EQ(ReadParamValue(answer, "funParams").toULongLong(),
              reinterpret_cast<quintptr>(&segments));
    EXPECT_EQ(segments, QStringList({"world"}));
    EXPECT_EQ(webId, 7);
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(BrowserEvents, OtherAddressesReachTheHandlerAsTheyCameAndCommandsArePosted)
{
    QString answer = dispatch(12, "OnBeforeNavigate2", navigation("quenzor://windowcmd.maxwindow"));
    ASSERT_EQ(calls.size(), 1);
    // A scheme address that is no known command keeps its own event code, here 12, and its event
    // name; BrowserCommandEventCode is used for recognised commands only. It arrives already
    // cancelled.
    EXPECT_EQ(calls[0].code, 12);
    EXPECT_EQ(calls[0].name, "OnBeforeNavigate2");
    EXPECT_EQ(ReadParamValue(calls[0].params, "Cancel"), "1");
    EXPECT_EQ(ReadParamValue(answer, "funParams"), "");

    answer = dispatch(0, "OnBeforeNavigate2", navigation("quenzor://CallFun/90001-01-01/a"));
    // Still the one call from before: the CallFun command was queued, and the handler heard
    // nothing of it.
    EXPECT_EQ(calls.size(), 1);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].name, "CallFun");
    EXPECT_EQ(posted[0].segments, QStringList({"90001-01-01", "a"}));
    EXPECT_EQ(ReadParamValue(answer, "Cancel"), "1");
}

TEST_F(BrowserEvents, PostedPortalCommandsRunFunctionsOnlyForTrustedPages)
{
    KVTest::TempInstallation install;
    RecordingFunc online("01004-02-02");
    RecordingFunc callFun("90001-01-01");
    const QUrl page("http://127.0.0.1:9/page.html");
    const TAsyncBrowserCommand onlineService{
        "OnlineService", "WebID=3;", {"01004-02-02", "a", "b"}};
    // The name is in small letters on purpose. It must start the same function as "CallFun", and
    // the empty parameter string must leave the window id alone.
    const TAsyncBrowserCommand call{"callfun", "", {"90001-01-01", "x"}};

    // The origin of the page is not in the trusted list yet, so the function must not run.
    RunAsyncBrowserCommand(onlineService, handler, page, webId);
    EXPECT_TRUE(online.calls.isEmpty());

    SetTrustedWebOrigins({"http://127.0.0.1:9"});
    RunAsyncBrowserCommand(onlineService, handler, page, webId);
    RunAsyncBrowserCommand(call, handler, page, webId);
    SetTrustedWebOrigins({});
    // The first item chooses the function and the others become its parameters, each closed by a
    // semicolon: {"01004-02-02", "a", "b"} calls 01004-02-02 with "a;b;".
    EXPECT_EQ(online.calls, QStringList({"a;b;"}));
    EXPECT_EQ(callFun.calls, QStringList({"x;"}));
    // The 3 comes from "WebID=3;" of the first command. The second has no WebID, and the value
    // stays instead of falling back to 0.
    EXPECT_EQ(webId, 3);
    EXPECT_TRUE(calls.isEmpty());

    // Portal pages are trusted; a parameter text beyond the 5000-byte buffer runs nothing.
    EXPECT_EQ(RunPortalFunc("90001-01-01", {QString(4998, 'x')}, QUrl("quenzor://app/")), 0);
    EXPECT_EQ(RunPortalFunc("90001-01-01", {QString(4999, 'x')}, QUrl("quenzor://app/")), -1);
    // One call from the posted command above and one from the text that fits; the longer text
    // added none.
    EXPECT_EQ(callFun.calls.size(), 2);

    // A code no function table names is refused, even where a handler of the process answers.
    bool unconfiguredRan = false;
    KVRuntime::RegisterFunc("90009-09-09", [&unconfiguredRan](void*, QString&) {
        unconfiguredRan = true;
        return true;
    });
    // The page is a trusted one, so the refusal can only come from the function code. The posted
    // command after it tries the same code by the other way in.
    EXPECT_EQ(RunPortalFunc("90009-09-09", {"x"}, QUrl("quenzor://app/")), -1);
    RunAsyncBrowserCommand({"CallFun", "", {"90009-09-09", "x"}}, handler, QUrl("quenzor://app/"),
                           webId);
    // The handler holds a reference to a local flag of this test, so it has to be unregistered
    // before the flag goes out of scope.
    KVRuntime::UnregisterFunc("90009-09-09");
    EXPECT_FALSE(unconfiguredRan);

    // Any other command goes to the handler.
    RunAsyncBrowserCommand({"Refresh", "p=1;", {"x"}}, handler, page, webId);
    // The list of trusted origins is empty again by now, so this also shows that commands for the
    // handler do not depend on the origin of the page.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].code, BrowserCommandEventCode);
    EXPECT_EQ(calls[0].name, "Refresh");
}

// What a module's handler was called with: owner, code, name and the parameters it got.
struct ModuleCall
{
    // Only compared, never dereferenced: an entry stays in the list after its owner has been
    // destroyed.
    QObject* owner;
    int code;
    QString name;
    QString params;
};
// Global because moduleHandler is a plain C function that can capture nothing. The test clears it
// before use.
QList<ModuleCall> g_moduleCalls;

// Answers with more than the parameters it was given.
void moduleHandler(QObject* owner, int32_t code, const char* name, char* params, uint32_t capacity)
{
    // The incoming text is copied out before the answer is written, because the answer goes into
    // the same buffer.
    g_moduleCalls.append({owner, code, QString::fromUtf8(name), QString::fromUtf8(params)});
    // The answer has 5008 bytes against an input of a few dozen, so it comes back whole only if
    // the caller offers a buffer much larger than its own text.
    const QByteArray answer = "Answer=" + QByteArray(5000, 'a') + ";";
    // qstrncpy copies at most capacity - 1 bytes and always ends the text. An answer that is too
    // long would be cut, and the test's size check would then fail.
    qstrncpy(params, answer.constData(), capacity);
}

// A module hands the browser exports a C handler with its owner: the handler gets every event
// with room to answer, and is no longer called once its owner is gone.
TEST(ModuleBrowserEvent, TheHandlerAnswersInPlaceAndOutlivesNoOwner)
{
    g_moduleCalls.clear();
    // Without a handler the result is an empty function, so callers can test it before use.
    EXPECT_FALSE(WebBrowserEventOf({}));
    auto owner = std::make_unique<QObject>();
    const TProcWebBrowserEvent event = WebBrowserEventOf({owner.get(), moduleHandler});
    ASSERT_TRUE(event);
    // Chinese text in both the name and the parameters shows that they cross the C interface as
    // UTF-8 without loss.
    QString params = QStringLiteral("URL=quenzor://syncFun/税务;");
    event(BrowserCommandEventCode, QStringLiteral("税务"), params);
    ASSERT_EQ(g_moduleCalls.size(), 1);
    EXPECT_EQ(g_moduleCalls[0].owner, owner.get());
    EXPECT_EQ(g_moduleCalls[0].code, BrowserCommandEventCode);
    EXPECT_EQ(g_moduleCalls[0].name, QStringLiteral("税务"));
    EXPECT_EQ(g_moduleCalls[0].params, QStringLiteral("URL=quenzor://syncFun/税务;"));
    EXPECT_EQ(ReadParamValue(params, "Answer").size(), 5000) << "the answer came back whole";

    owner.reset();
    // The event function outlives the owner, so it has to notice that the owner is gone and drop
    // the call; otherwise the handler would get a dangling pointer.
    event(0, QStringLiteral("OnBeforeNavigate2"), params);
    EXPECT_EQ(g_moduleCalls.size(), 1) << "the handler's owner is gone";

    // A handler without an owner is called with none.
    const TProcWebBrowserEvent ownerless = WebBrowserEventOf({nullptr, moduleHandler});
    ownerless(1003, QStringLiteral("CloseWindow"), params);
    ASSERT_EQ(g_moduleCalls.size(), 2);
    EXPECT_EQ(g_moduleCalls[1].owner, nullptr);
}

TEST(BrowserPanel, OptionsReachTheProgramAsOneParameterString)
{
    QWidget parent;
    std::unique_ptr<TCefWebBrowser> panel(
        LaunchBrowser(&parent, true, QString(), nullptr, true, false, true, false, true, OSInTAB,
                      "HideWebBoarder=2;framecode=B0234;popURLMax=1;"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->bUseIe);
    // The caller's extra options are not copied blindly: "framecode=B0234" is cut to "B02", and
    // "popURLMax" goes on under the name "PopMax". HideWebBoarder passes unchanged.
    EXPECT_EQ(panel->ProgramOptions(),
              "OpenMode=2;HidePageControl=1;HideToolBar=1;HideNativate=1;HideHeadBar=0;"
              "HideStatusBar=0;HideWebBoarder=2;framecode=B02;PopMax=1");
    // Without the program nothing runs and scripts have no page to go to.
    KVTest::TempInstallation install;
    panel->SetUrl("http://127.0.0.1:9/");
    EXPECT_FALSE(panel->IsBrowserWindowAlive());
    EXPECT_EQ(panel->ExecuteJavaScript(0, "1"), 0);
}

// A panel whose program cannot start says why where its page would have been, instead of
// staying white: without the program, and with a runtime folder that is not the user's own.
TEST(BrowserPanel, APanelWhoseProgramCannotStartSaysWhyInItsPlace)
{
    KVTest::TempInstallation install;
    QWidget parent;
    // Builds a new panel for each call, so the second message cannot be left over from the first.
    const auto problemOf = [&parent] {
        std::unique_ptr<TCefWebBrowser> panel(LaunchBrowser(
            &parent, false, QString(), nullptr, true, true, true, true, true, OSInSelf, QString()));
        panel->SetUrl("http://127.0.0.1:9/");
        EXPECT_FALSE(panel->IsBrowserWindowAlive());
        const auto* said = panel->findChild<QLabel*>();
        // The parent is never shown, so isVisible() would be false for any label. isVisibleTo()
        // asks whether the label would appear if the panel did. An empty text means that nothing
        // was said.
        return said && said->isVisibleTo(panel.get()) ? said->text() : QString();
    };
    EXPECT_EQ(problemOf(), QStringLiteral("未找到浏览器程序 ZIVuredov，页面无法显示。"));

    // With the program in place, the second failure can only come from the runtime folder.
    QDir().mkpath(install.file("CefLib"));
    ASSERT_TRUE(
        QFile::copy(KVTest::buildTree() + "CefLib/ZIVuredov", install.file("CefLib/ZIVuredov")));
    KVTest::PrivateRuntimeFolder runtime;
    const QString link = runtime.path() + QStringLiteral("/link");
    // The link leads to the private folder itself, so the folder behind it is in order. What the
    // panel must turn down is reaching it through a symbolic link.
    ASSERT_TRUE(QFile::link(runtime.path(), link));
    qputenv("KVPORTAL_RUNTIME_DIR", QFile::encodeName(link));
    const QString problem = problemOf();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("浏览器通道无法建立，页面无法显示：")))
        << problem.toStdString();
    // The message has to name the path that was set, so that a user can see which folder to
    // change.
    EXPECT_TRUE(problem.contains(link)) << problem.toStdString();
}

// A screen reader names the panel after its page; until the page gives a title, after the
// window that shows it.
TEST(BrowserPanel, UntilItsPageHasATitleThePanelIsNamedAfterItsWindow)
{
    KVTest::TempInstallation install;
    QWidget window;
    window.setWindowTitle(QStringLiteral(" 申报表 "));
    std::unique_ptr<TCefWebBrowser> panel(LaunchBrowser(
        &window, false, QString(), nullptr, true, true, true, true, true, OSInSelf, QString()));
    ASSERT_NE(panel, nullptr);
    window.show();
    // The installation has no browser program, so no page title can arrive and replace the
    // window's. The blanks around the window title are cut off.
    EXPECT_EQ(panel->accessibleName(), QStringLiteral("申报表"));
}

TEST(BrowserPanel, AStandAloneStartGivesTheRealProgramItsArgumentsWithBlanksEncoded)
{
    KVTest::TempInstallation install;
    // A stand-alone start returns no panel whether or not the program is there. The null result
    // therefore proves nothing about the start; the program's log does.
    EXPECT_EQ(LaunchBrowser(nullptr, false, "http://127.0.0.1:9/a b", nullptr, true, true, true,
                            true, true, OSNewWindow, "WaitProcess=1;x=a b;"),
              nullptr);
    QDir().mkpath(install.file("CefLib"));
    const QString program = install.file("CefLib/ZIVuredov");
    ASSERT_TRUE(QFile::copy(KVTest::buildTree() + "CefLib/ZIVuredov", program));
    EXPECT_EQ(LaunchBrowser(nullptr, true, "http://127.0.0.1:9/税务 页面 b", nullptr, true, true,
                            true, true, true, OSNewWindow, "WaitProcess=1;x=a b;"),
              nullptr);
    // Without a screen the program only records its start.
    const QStringList lines = KVTest::readLines(install.file("CefLib/ZIVuredov.log"));
    ASSERT_EQ(lines.size(), 1);
    // The log line holds the browser kind, the address and the options, separated by tabs. Only
    // the blanks of the address become %20; its Chinese characters and the blank inside the
    // options stay as they were.
    EXPECT_EQ(lines[0].split('\t'),
              QStringList({"IE", "http://127.0.0.1:9/税务%20页面%20b", "WaitProcess=1;x=a b;"}));
}

TEST(BrowserPanel, TheProgramsJournalIsBoundedAndKeepsNoSecrets)
{
    KVTest::TempInstallation install;
    QDir().mkpath(install.file("CefLib"));
    ASSERT_TRUE(
        QFile::copy(KVTest::buildTree() + "CefLib/ZIVuredov", install.file("CefLib/ZIVuredov")));
    const QString journal = install.file("CefLib/ZIVuredov.log");
    // The journal is filled with 1024 * 1024 letters and a line end, 1048577 bytes, so that the
    // next start finds it over its bound.
    ASSERT_TRUE(KVTest::writeFile(journal, QByteArray(1024 * 1024, 'x') + '\n'));
    EXPECT_EQ(LaunchBrowser(nullptr, true, "http://127.0.0.1:9/p?id=1&token=T0K", nullptr, true,
                            true, true, true, true, OSNewWindow, "WaitProcess=1;pwd=P4SS;"),
              nullptr);
    const QStringList lines = KVTest::readLines(journal);
    ASSERT_EQ(lines.size(), 1);
    // Only the values of "token" and "pwd" are masked. Their names and the harmless "id=1" stay
    // readable.
    EXPECT_EQ(lines[0].split('\t'), QStringList({"IE", "http://127.0.0.1:9/p?id=1&token=******",
                                                 "WaitProcess=1;pwd=******;"}));
    // The full journal was moved aside whole, which is why the new one holds a single line.
    EXPECT_EQ(QFileInfo(journal + ".1").size(), 1024 * 1024 + 1);
}

TEST(TabBrowser, CaptionsCutLongTitlesOnCharacterBoundaries)
{
    const QString twenty = "abcdefghijklmnopqrst";
    // Length is counted in bytes with two for a Chinese character, not as UTF-8: ten characters
    // make 20 and fit, thirteen make 26 and are cut after the tenth. The three dots come on top of
    // the 20 bytes.
    const struct
    {
        const char* title;
        const char* caption;
    } cases[] = {
        {"", ""},
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
        {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrst..."},
        {"税务申报系统首页欢迎", "税务申报系统首页欢迎"},
        {"税务申报系统首页欢迎您登录", "税务申报系统首页欢迎..."},
        // The 20th byte is the first half of a two-byte character: 19 bytes remain.
        {"abcdefghijklmnopqrs税", "abcdefghijklmnopqrs..."},
        {"abcdefghijklmnopqr税务", "abcdefghijklmnopqr税..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TabCaptionOfTitle(QString::fromUtf8(c.title)), QString::fromUtf8(c.caption))
            << c.title;
    // The raw string holds backslashes followed by letters. They must become a real carriage
    // return and line feed, while the quote marks stay untouched.
    EXPECT_EQ(UnescapePageScript(R"(alert('a')\r\nalert('b'))"), "alert('a')\r\nalert('b')");
}

TEST(PopupBrowser, SizeFallsBackForMissingOrInvalidValues)
{
    // Each side falls back on its own: a width of 0 gives 939 while the height of 600 next to it
    // is kept. The smallest value accepted is 1.
    const struct
    {
        const char* params;
        QSize size;
    } cases[] = {
        {"", {939, 581}},
        {"width=0;height=600;", {939, 600}},
        {"width=x;height=-5;", {939, 581}},
        {"width=1024;height=1;", {1024, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupBrowserSize(c.params), c.size) << c.params;
}

TEST(BrowseControl, OnlyWebAddressesGoToTheDesktopOpener)
{
    KVTest::TempInstallation install;
    // A desktop opener of our own first on the path records what it was asked to open.
    const QString bin = install.file("bin");
    QDir().mkpath(bin);
    const QString record = install.file("opened.txt");
    // Writes each argument on a line of its own, so an address that was split at its blank would
    // show up as two lines.
    KVTest::writeFile(
        bin + "/xdg-open",
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(record).toUtf8());
    // A file without the execute right would be passed over in the search along the PATH, and the
    // desktop's own opener would run instead.
    QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);

    TBrowseControl& control = GetBrowseControl();
    // A local file, a script and a text the opener would read as an option: none of them is a web
    // address, so each is refused.
    EXPECT_FALSE(control.OpenInDefaultBrowser("file:///etc/passwd"));
    EXPECT_FALSE(control.OpenInDefaultBrowser("javascript:alert(1)"));
    EXPECT_FALSE(control.OpenInDefaultBrowser("--help"));
    control.OpenUrl("https://127.0.0.1:9/a b?x=1", BrowseInDefaultBrowser, "", "");
    // The opener is a process of its own and may write its record after OpenUrl has returned, so
    // the test waits up to ten seconds for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !KVTest::readLines(record).isEmpty(); }, 10000));
    qputenv("PATH", path);
    // A single line shows two things: the blank was encoded as %20, and none of the refused
    // addresses reached the opener.
    EXPECT_EQ(KVTest::readLines(record), QStringList({"https://127.0.0.1:9/a%20b?x=1"}));
}

// Places a main window at (100, 80) with 1000 by 700 pixels and an application area inside it. The
// expected positions in the tests are worked out from these numbers. The bulletin is created for
// each test and freed after it.
class Bulletin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mainWindow.setGeometry(100, 80, 1000, 700);
        appEdge = new QWidget(&mainWindow);
        appEdge->setGeometry(10, 60, 980, 600);
        mainWindow.show();
        bulletin = GetBulletinForm();
        bulletin->SetMainWindow(&mainWindow, appEdge);
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the bulletin goes while the
        // main window and the area it was given still exist.
        FreeBulletinForm();
        EXPECT_FALSE(BulletinFormExists());
    }

    void doubleClickTitle()
    {
        QTest::mouseDClick(bulletin->TitleStrip(), Qt::LeftButton, {}, {300, 10});
    }

    QWidget mainWindow;
    QWidget* appEdge = nullptr;
    Tfrm_bulletin* bulletin = nullptr;
};

TEST_F(Bulletin, TheTitleStripSwitchesBetweenFloatingAndCoveringTheApplicationArea)
{
    EXPECT_EQ(bulletin, GetBulletinForm());
    EXPECT_EQ(bulletin->size(), QSize(672, 436));
    EXPECT_EQ(bulletin->BulletinState(), BulletinCreated);
    EXPECT_EQ(bulletin->LastDockedState(), BulletinCreated);
    bulletin->SetWindowState(BulletinFloating);
    bulletin->show();
    EXPECT_TRUE(bulletin->MaxButton()->isVisible());
    EXPECT_FALSE(bulletin->RestoreButton()->isVisible());

    doubleClickTitle();
    EXPECT_EQ(bulletin->BulletinState(), BulletinCovering);
    // The bulletin is a window of its own and lies in screen coordinates, so the corner of the
    // application area has to be mapped before the two can be compared.
    EXPECT_EQ(bulletin->geometry(), QRect(appEdge->mapToGlobal(QPoint(0, 0)), appEdge->size()));
    EXPECT_FALSE(bulletin->MaxButton()->isVisible());
    EXPECT_TRUE(bulletin->RestoreButton()->isVisible());
    // Dragging the strip moves nothing while it covers.
    QTest::mousePress(bulletin->TitleStrip(), Qt::LeftButton, {}, {300, 10});
    QTest::mouseRelease(bulletin->TitleStrip(), Qt::LeftButton, {}, {300, 10});
    EXPECT_EQ(bulletin->BulletinState(), BulletinCovering);

    doubleClickTitle();
    EXPECT_EQ(bulletin->BulletinState(), BulletinFloating);
    // Centred on the main window, halves rounded towards zero: (1000-645)/2, (700-463)/2.
    EXPECT_EQ(bulletin->geometry(), QRect(100 + 177, 80 + 118, 645, 463));
    // A main window smaller than the bulletin gives negative offsets: (600 - 645) / 2 is -22.5 and
    // becomes -22, and (400 - 463) / 2 is -31.5 and becomes -31. Rounding down would give -23 and
    // -32.
    EXPECT_EQ(FloatingBulletinRect({0, 0, 600, 400}, {645, 463}), QRect(-22, -31, 645, 463));

    // The max button only acts while floating; states 0 and 1 are remembered as docked ones.
    bulletin->SetWindowState(BulletinNone);
    bulletin->MaxButton()->click();
    EXPECT_EQ(bulletin->BulletinState(), BulletinNone);
    EXPECT_EQ(bulletin->LastDockedState(), BulletinNone);
}

TEST_F(Bulletin, IsOnlyEverHiddenAndFollowsSkinChangesAtOnce)
{
    bulletin->SetWindowState(BulletinFloating);
    bulletin->show();
    EXPECT_FALSE(bulletin->close()); // Alt+F4 asks the same
    EXPECT_TRUE(bulletin->isVisible());
    // Only this button hides the bulletin; the close request above was turned down. The object
    // lives on, so the pointer remains valid for the steps that follow.
    bulletin->CloseButton()->click();
    EXPECT_FALSE(bulletin->isVisible());

    // Forms embedded in it go with it, last first.
    auto* form = new QWidget(bulletin->ContentArea());
    // The guarded pointer turns null once the form is destroyed. As no events are processed before
    // the check, the form has to be deleted at once, not later.
    QPointer<QWidget> watched(form);
    bulletin->FreeChildForms();
    EXPECT_TRUE(watched.isNull());

    // The skin message recolours it.
    bulletin->setPalette(QPalette(Qt::red));
    const HWND window = KVWin::findLocalWindow("Tfrm_bulletin", "");
    ASSERT_NE(window, HWND(0));
    KVWin::sendMessage(window, KVMsg::SkinChanged, 0, 0);
    EXPECT_NE(bulletin->palette().color(QPalette::Window), QColor(Qt::red));

    // When the main window closes while the bulletin covers it, the bulletin hides too.
    bulletin->show();
    bulletin->SetWindowState(BulletinFloating);
    bulletin->Maximise();
    mainWindow.close();
    EXPECT_FALSE(bulletin->isVisible());
}

TEST_F(Bulletin, LooksLikeAFramedAnnouncementWindow)
{
    bulletin->SetWindowState(BulletinFloating);
    bulletin->show();
    // The bulletin still has its created size of 672 by 436, so column 671 and row 435 in the
    // checks below are the last ones of the picture.
    const QImage picture = bulletin->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    picture.save(KVTest::outputFolder() + "/bulletin.png");
    // The frame line on each of the four sides.
    for (const QPoint at : {QPoint(0, 200), QPoint(300, 0), QPoint(671, 200), QPoint(300, 435)})
        EXPECT_EQ(picture.pixelColor(at), QColor(0xCA, 0xCA, 0xCA)) << at.x() << "," << at.y();
    // Inside the frame: the title strip, filled by the tab and the buttons side by side, and
    // the content under it.
    const QWidget* strip = bulletin->TitleStrip();
    const auto* tab = strip->findChild<QTabBar*>(QStringLiteral("tab_bulletin"));
    const auto* buttons = strip->findChild<QWidget*>(QStringLiteral("pnl_resize"));
    ASSERT_TRUE(tab && buttons);
    // One pixel of frame on each side leaves 672 - 2 = 670 for the width.
    EXPECT_EQ(strip->geometry(), QRect(1, 1, 670, 22));
    EXPECT_EQ(tab->geometry().united(buttons->geometry()), strip->rect());
    // QRect::right() is the last column inside the rectangle, so right() + 1 equal to the next x
    // means that the two touch without a gap or an overlap.
    EXPECT_EQ(tab->geometry().right() + 1, buttons->x());
    // The content begins under the frame line and the strip, 1 + 22 = 23, and gets the remaining
    // height: 436 - 2 - 22 = 412.
    EXPECT_EQ(bulletin->ContentArea()->geometry(), QRect(1, 23, 670, 412));
}

} // namespace
