// The scheme's file serving (confined to its root) and the command addresses pages navigate to.
#include "KVRecordingFunc.h"
#include "KVTestSupport.h"
#include "container/browser/f_QuenzorScheme.h"
#include "container/browser/f_TrustedOrigins.h"
#include "container/browser/f_UrlCommands.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"

#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary installation holding a small web tree plus one file outside it.
// The root keeps its trailing slash, because the tests and the setup append relative paths to it
// directly.
class SchemeFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = install.file("Web/");
        QDir().mkpath(root + "app/sub");
        // The multi-byte character and the CRLF let the serving test prove that the body comes
        // back byte for byte, with no text conversion.
        KVTest::writeFile(root + "app/index.htm", "<p>\xe4\xb8\xad</p>\r\n");
        // The explicit length is needed because the data contains a NUL: without it the array
        // would end after the first four bytes, and the size check of 6 would fail.
        KVTest::writeFile(root + "app/logo.png", QByteArray("\x89PNG\0\1", 6));
        // This file really exists, so a 404 for it shows that dot files are refused rather than
        // merely absent.
        KVTest::writeFile(root + "app/.hidden.html", "hidden");
        // It lies beside Web/, one level above the root. Its content is the word the not-found
        // test searches for in replies, so a path that climbs out would be noticed.
        KVTest::writeFile(install.file("secret.txt"), "key");
    }
    KVTest::TempInstallation install;
    QString root;
};

TEST_F(SchemeFiles, ServesFilesBelowTheRootWithTheirMimeType)
{
    TSchemeReply page = ServeSchemeFile(root, "quenzor://app/index.htm");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.statusText, "OK");
    EXPECT_EQ(page.mimeType, "text/html");
    EXPECT_EQ(page.body, QByteArray("<p>\xe4\xb8\xad</p>\r\n"));

    // Query and fragment are cut off whichever comes first, so a '?' inside a fragment does no
    // harm either.
    EXPECT_EQ(ServeSchemeFile(root, "quenzor://app/index.htm?a=1#top").body, page.body);
    EXPECT_EQ(ServeSchemeFile(root, "quenzor://app/index.htm#top?x").body, page.body);

    const TSchemeReply picture = ServeSchemeFile(root, "quenzor://app/logo.png");
    EXPECT_EQ(picture.status, 200);
    // An extension the type table doesn't know still gives status 200; only the type stays empty.
    EXPECT_TRUE(picture.mimeType.isEmpty());
    EXPECT_EQ(picture.body.size(), 6);
    // The default tree's web root follows the installation.
    EXPECT_EQ(WebContentRoot(), root);
}

TEST_F(SchemeFiles, AnswersNotFoundForEverythingElseWithoutLeavingTheRoot)
{
    // The climbing addresses are built to hit the real secret.txt if dots were followed:
    // app/../../secret.txt goes from Web/app to Web, then to the installation folder. The
    // percent-encoded forms decode to the same kind of path, so a check made before decoding would
    // miss them. app/sub exists but is a directory.
    const char* const urls[] = {
        "quenzor://app/missing.html",
        "quenzor://app/sub",
        "quenzor://app/.hidden.html",
        "quenzor://app/../../secret.txt",
        "quenzor://app/%2e%2e/../secret.txt",
        "quenzor://app/..%2f..%2fsecret.txt",
        "quenzor:///secret.txt",
        "quenzor:secret.txt",
        "quenzor://app/sub/../../../secret.txt",
    };
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        const TSchemeReply reply = ServeSchemeFile(root, QString::fromLatin1(url));
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.statusText, "Not found");
        EXPECT_EQ(reply.mimeType, "text/html");
        EXPECT_FALSE(reply.body.contains("key"));
        EXPECT_TRUE(reply.body.contains("<h2>not found</h2>"));
    }
    // The looked-up path shows in the page, escaped.
    const TSchemeReply reply = ServeSchemeFile(root, "quenzor://app/%3Cb%3E.html");
    // %3Cb%3E is decoded to <b> for the lookup, so it must be escaped again before it goes into
    // the HTML page, or the address could inject markup.
    EXPECT_TRUE(reply.body.contains("app/&lt;b&gt;.html"));
    EXPECT_FALSE(reply.body.contains("<b>"));
}

TEST(SchemeText, SchemePathAndMimeTable)
{
    // Only the part up to and including "://" is removed, so the query stays in the result.
    // Without "://" the result is empty, and a third slash is kept as the path.
    EXPECT_EQ(ExtractSchemePath("quenzor://app/a.html?x=1"), "app/a.html?x=1");
    EXPECT_EQ(ExtractSchemePath("quenzor:app"), "");
    EXPECT_EQ(ExtractSchemePath("no scheme"), "");
    EXPECT_EQ(ExtractSchemePath("quenzor:///"), "/");
    // The extension is compared without regard to case. An unknown or absent extension gives an
    // empty type, and .txt counts as unknown although .text is known.
    const std::pair<const char*, const char*> types[] = {
        {"a.HTML", "text/html"},
        {"a.htm", "text/html"},
        {"a.js", "text/javascript"},
        {"a.css", "text/css"},
        {"a.text", "text/plain"},
        {"a.txt", ""},
        {"a", ""},
    };
    for (const auto& [file, type] : types)
        EXPECT_EQ(GetMimeTypeOfFile(file), QByteArray(type)) << file;
}

TEST(UrlCommands, ParsesWindowAndPortalCommands)
{
    // One address with the parse result expected for it. The function code is taken only from
    // executefuncode.func, while winclose=1 makes a portal command of any page, with an empty
    // code. The scheme's case doesn't matter for portal addresses.
    struct Case
    {
        const char* address;
        TUrlCommand::Kind kind;
        const char* funcCode;
        bool close;
    } cases[] = {
        {"quenzor://windowcmd.closewindow/", TUrlCommand::CloseWindow, "", false},
        {"quenzor://windowcmd.maxwindow/", TUrlCommand::MaxWindow, "", false},
        {"quenzor://windowcmd.restorewindow/", TUrlCommand::RestoreWindow, "", false},
        {"quenzor://windowcmd.minwindow/", TUrlCommand::MinWindow, "", false},
        // Window commands compare exactly.
        {"quenzor://WINDOWCMD.CLOSEWINDOW/", TUrlCommand::None, "", false},
        {"quenzor://kvportal/executefuncode.func?appcode=A&funccode=B&winclose=1",
         TUrlCommand::Portal, "B", true},
        {"QUENZOR://kvportal/executefuncode.func?funccode=B", TUrlCommand::Portal, "B", false},
        // No function code and no close: nothing to do, not a command.
        {"quenzor://kvportal/executefuncode.func?appcode=A", TUrlCommand::None, "", false},
        {"quenzor://kvportal/any.page?winclose=1", TUrlCommand::Portal, "", true},
        {"quenzor://kvportal/other.func?funccode=B", TUrlCommand::None, "", false},
        {"http://kvportal/executefuncode.func?funccode=B", TUrlCommand::None, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const TUrlCommand command = ParseQuenzorUrl(QString::fromLatin1(c.address));
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.funcCode, QString::fromLatin1(c.funcCode));
        EXPECT_EQ(command.closeWindow, c.close);
    }
    // The parameters keep their order, and each '&' becomes ';', the form in which the function
    // receives them.
    EXPECT_EQ(ParseQuenzorUrl("quenzor://kvportal/executefuncode.func?appcode=A&funccode=B&"
                              "winclose=1")
                  .params,
              "appcode=A;funccode=B;winclose=1");
}

TEST(UrlCommands, RunsFunctionsOnlyForTrustedPagesThenClosesTheWindow)
{
    KVTest::TempInstallation install;
    // Its code matches the funccode in the address below, so a command that is let through ends up
    // in its list of calls.
    RecordingFunc func("90001-01-01");
    const QString address =
        "quenzor://kvportal/executefuncode.func?appcode=A&funccode=90001-01-01&winclose=1";

    QWidget window;
    window.show();
    // The last argument is the page that asks. True means the address was a command and has been
    // dealt with, not that anything ran: the untrusted page below gets true as well.
    EXPECT_TRUE(HandleQuenzorUrl(&window, address, QUrl("quenzor://app/index.html")));
    ASSERT_EQ(func.calls.size(), 1);
    EXPECT_EQ(func.calls.first(), "appcode=A;funccode=90001-01-01;winclose=1");
    // Waiting runs the event loop, so the test also holds if the window closes only after the
    // handler has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }));

    // A page of another origin gets the command cancelled but nothing runs.
    window.show();
    EXPECT_TRUE(HandleQuenzorUrl(&window, address, QUrl("http://127.0.0.1:9/evil.html")));
    EXPECT_EQ(func.calls.size(), 1);
    SetTrustedWebOrigins({"http://127.0.0.1:9"});
    EXPECT_TRUE(HandleQuenzorUrl(&window, address, QUrl("http://127.0.0.1:9/good.html")));
    // The trusted origins outlive this test's objects, so they are cleared to keep later tests
    // from inheriting them.
    SetTrustedWebOrigins({});
    EXPECT_EQ(func.calls.size(), 2);

    // An ordinary page address is no command; false leaves it to normal navigation.
    EXPECT_FALSE(HandleQuenzorUrl(&window, "quenzor://app/page.html", QUrl("quenzor://app/")));
}

// A window command closes, maximises or minimises the window that holds the page: an untrusted
// page (or an inner frame of another site) gives none. The top frame's command waits for its
// request, which names the origin that asked.
TEST(UrlCommands, WindowCommandsOnlyForTrustedPages)
{
    KVTest::TempInstallation install;
    const QString close = QStringLiteral("quenzor://windowcmd.closewindow/");
    QWidget window;
    window.show();
    // The empty string stands for a request whose origin is unknown, which is treated as
    // untrusted.
    for (const char* page : {"http://127.0.0.1:9/evil.html", ""}) {
        EXPECT_TRUE(HandleQuenzorUrl(&window, close, QUrl(QString::fromLatin1(page)))) << page;
        // A close that was merely postponed gets time to happen here; checking at once could pass
        // wrongly.
        QTest::qWait(50);
        EXPECT_TRUE(window.isVisible()) << page;
    }

    QUrl asking;
    // Recording the page shows whether, and for which origin, the handler was called. It captures
    // locals by reference, so a postponed command must run before this test ends.
    const auto handle = [&](const QUrl& page) {
        asking = page;
        return HandleQuenzorUrl(&window, close, page);
    };
    EXPECT_FALSE(AcceptQuenzorNavigation(QUrl(close), false, handle)) << "inner frame: cancelled";
    EXPECT_TRUE(asking.isEmpty());
    // True lets the navigation go on, but the handler has not acted yet, hence the window is still
    // visible after the wait.
    EXPECT_TRUE(AcceptQuenzorNavigation(QUrl(close), true, handle)) << "top frame: to the request";
    QTest::qWait(50);
    EXPECT_TRUE(window.isVisible());
    // The request supplies the asking origin, and the command kept for this address now runs with
    // it.
    EXPECT_TRUE(PortalCommandNavigations().Run(QUrl(close), QUrl("quenzor://app")));
    EXPECT_EQ(asking, QUrl("quenzor://app"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }));
}

TEST(TrustedOrigins, OwnSchemeAndConfiguredOriginsOnly)
{
    KVTest::TempInstallation install;
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "BrowsePlugin", "TrustedWebOrigins",
                               "https://tax.example:8443; http://127.0.0.1:8080/ignored/path"));
    LoadTrustedWebOrigins();
    EXPECT_TRUE(IsTrustedOrigin(QUrl("quenzor://app/a.html")));
    // Host names compare without regard to case, but scheme and port must both match. Below, https
    // without a port means 443 and so differs from 8443.
    EXPECT_TRUE(IsTrustedOrigin(QUrl("https://TAX.example:8443/x")));
    EXPECT_TRUE(IsTrustedOrigin(QUrl("http://127.0.0.1:8080")));
    EXPECT_FALSE(IsTrustedOrigin(QUrl("https://tax.example/x")));
    EXPECT_FALSE(IsTrustedOrigin(QUrl("http://tax.example:8443/x")));
    EXPECT_FALSE(IsTrustedOrigin(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(IsTrustedOrigin(QUrl()));
    // Setting a list replaces the loaded one, so the origin accepted above is refused afterwards.
    SetTrustedWebOrigins({});
    EXPECT_FALSE(IsTrustedOrigin(QUrl("http://127.0.0.1:8080")));
}

} // namespace
