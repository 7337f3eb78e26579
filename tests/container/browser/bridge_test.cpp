// The page object's registry of app functions over real plug-in libraries (dlopen), its value
// conversion and the window-function colour text.
#include "KVTestSupport.h"
#include "container/browser/f_AppCefLoad.h"
#include "container/browser/f_PageBridge.h"
#include "foundation/f_WebValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWidget>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL keeps
// equally named exports of the plug-ins apart. The handle is never closed, so functions registered
// from it stay mapped. On failure the caller gets nullptr.
void* openPlugin(const char* tag)
{
    const QString path = QStringLiteral(KV_TEST_PLUGINS_DIR "/TestBrowsePlugin%1.so").arg(tag);
    void* module = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    return module;
}

// Comparing parsed objects makes key order and spacing irrelevant. Text that is no JSON object
// gives an empty object.
QJsonObject answer(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

QUrl callUrl(const QString& name, const QJsonArray& args,
             const QString& page = QStringLiteral("none"))
{
    QUrl url(QStringLiteral("quenzor://kvexternal/") + name);
    QUrlQuery query;
    query.addQueryItem("page", page);
    // QUrlQuery reads a percent sign as the start of an escape, so a literal one is written as
    // %25: "a&b%" goes in as "a&b%25". The & needs no such care, as QUrlQuery encodes its own
    // delimiters.
    query.addQueryItem(
        "args",
        QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)).replace('%', "%25"));
    url.setQuery(query);
    return url;
}

TEST(AppFuncRegistry, FirstModuleKeepsANameAndFailedPluginsAreNotUsed)
{
    void* first = openPlugin("A");
    void* second = openPlugin("B");
    void* broken = openPlugin("BAD");
    // The registry is shared by the whole process and nothing here removes names, so the check
    // that whoami is unknown needs it unregistered until then.
    TAppCefLoadMgr& registry = TAppCefLoadMgr::Instance();

    // Without DLL mode nothing is registered.
    EXPECT_EQ(registry.LoadAppFuncs(first, "WhoAmI", false), -1);
    EXPECT_FALSE(registry.FindAppFunc("whoami"));

    RegisterExternalNames(first, "WhoAmI, describe  giveFalse,fail", true);
    // The second module offers whoami again in other letter case. The answer "A" below shows that
    // the earlier registration wins and that case is ignored.
    RegisterExternalNames(second, "whoami,GIVEDOUBLE", true);
    RegisterExternalNames(broken, "badfunc", true);
    EXPECT_TRUE(IsExternalName("whoami"));
    EXPECT_TRUE(IsExternalName("windowResize"));
    EXPECT_TRUE(GetExternalNames().startsWith(
        "windowMove,windowMax,windowMin,windowClose,windowColor,windowResize"));
    EXPECT_TRUE(ExternalNames().contains("givedouble"));

    TWebValues args;
    TWebValue result;
    ASSERT_TRUE(registry.InvokeAppFunc("WHOAMI", args, result, nullptr, nullptr));
    EXPECT_EQ(result.Value().toString(), "A");
    TWebValue fromSecond;
    ASSERT_TRUE(registry.InvokeAppFunc("givedouble", args, fromSecond, nullptr, nullptr));
    EXPECT_EQ(fromSecond.Kind(), KVWebDouble);

    TWebValue failed;
    // A listed function that fails and a name nobody registered both return false, so the return
    // value alone does not tell them apart.
    EXPECT_FALSE(registry.InvokeAppFunc("fail", args, failed, nullptr, nullptr));
    EXPECT_FALSE(registry.InvokeAppFunc("nobody", args, failed, nullptr, nullptr));
    // A plug-in whose start failed is never called.
    using Count = int (*)();
    // The counter is read from the broken library itself, so 0 shows that the refusal came without
    // entering it.
    const auto brokenCalls = reinterpret_cast<Count>(dlsym(broken, "TestPluginCallCount"));
    EXPECT_EQ(registry.GetAppPlugin("badfunc"), nullptr);
    EXPECT_FALSE(registry.InvokeAppFunc("badfunc", args, failed, nullptr, nullptr));
    EXPECT_EQ(brokenCalls(), 0);
}

TEST(PageBridge, ArgumentsAndResultsKeepTheirKinds)
{
    // Each argument travels as a pair of kind tag and value. The "x" pair is dropped, so five
    // pairs give four arguments and 2.5 moves up to index 3.
    const QJsonArray sent =
        QJsonDocument::fromJson(R"([["i",1],["s","文本"],["b",true],["x",null],["d",2.5]])")
            .array();
    TWebValues args = ArgumentsFromJson(sent);
    ASSERT_EQ(args.Count(), 4);
    EXPECT_EQ(args.Item(0)->Kind(), KVWebInt);
    EXPECT_EQ(args.Item(0)->Value().toInt(), 1);
    EXPECT_EQ(args.Item(1)->Value().toString(), "文本");
    EXPECT_EQ(args.Item(2)->Kind(), KVWebBool);
    EXPECT_EQ(args.Item(3)->Kind(), KVWebDouble);
    EXPECT_EQ(args.Item(3)->Value().toDouble(), 2.5);

    // Bool, int, double and string carry their value into the answer. The other kinds are answered
    // as handled with no value, even the unsigned 5.
    struct Case
    {
        KVWebValueKind kind;
        QVariant value;
        const char* json;
    } cases[] = {
        {KVWebBool, false, R"({"handled":true,"value":false})"},
        {KVWebInt, -3, R"({"handled":true,"value":-3})"},
        {KVWebDouble, 0.5, R"({"handled":true,"value":0.5})"},
        {KVWebString, QStringLiteral("中"), R"({"handled":true,"value":"中"})"},
        {KVWebNull, QVariant(), R"({"handled":true})"},
        {KVWebUInt, 5u, R"({"handled":true})"},
        {KVWebUndefined, QVariant(), R"({"handled":true})"},
    };
    for (const Case& c : cases) {
        TWebValue result;
        result.Set(c.kind, c.value);
        EXPECT_EQ(answer(AnswerFromResult(true, result)), answer(c.json)) << c.json;
    }
    // The 1 must not show up in the answer: an unhandled call drops whatever the result holds.
    TWebValue ignored;
    ignored.Set(KVWebInt, 1);
    EXPECT_EQ(answer(AnswerFromResult(false, ignored)), answer(R"({"handled":false})"));
}

TEST(PageBridge, CallsAreAnsweredOnlyForTrustedOrigins)
{
    // Opening a library that is already loaded gives the same handle, so this is the same module
    // whether or not an earlier test registered it.
    void* module = openPlugin("A");
    RegisterExternalNames(module, "describe", true);
    const QUrl call = callUrl("describe", QJsonArray{QJsonArray{"i", 1}, QJsonArray{"s", "a&b%"}});

    const auto trusted = AnswerExternalCall(call, QUrl("quenzor://app"));
    ASSERT_TRUE(trusted.has_value());
    // The plug-in joins kind and value of each argument with a bar, which shows that & and %
    // survive the trip through the URL.
    EXPECT_EQ(answer(*trusted)["value"].toString(), "i:1|s:a&b%");

    // A refusal is an empty optional, not an answer with handled set to false. Arguments that are
    // no JSON get the same, even from the accepted origin.
    EXPECT_FALSE(AnswerExternalCall(call, QUrl("http://127.0.0.1:1")).has_value());
    EXPECT_FALSE(AnswerExternalCall(call, QUrl()).has_value());
    EXPECT_FALSE(AnswerExternalCall(QUrl("quenzor://kvexternal/describe?args=notjson"),
                                    QUrl("quenzor://app"))
                     .has_value());
}

// A page without a plug-in of its own, in a window of its own.
class WindowPage final : public IBridgePage
{
public:
    KVBrowsePlugin* OwnPlugin() const override { return nullptr; }
    QStringList OwnFuncList() const override { return {}; }
    void RunJavaScript(const QString&, const QString&) override {}
    // The interface's method is const but hands out a changeable widget, hence the cast.
    QWidget* RootWindow() const override { return const_cast<QWidget*>(&window); }
    void SetWindowColor(const QColor&) override {}
    QWidget window;
};

TEST(PageBridge, WindowResizeNeedsTheWidthAndTheHeight)
{
    WindowPage page;
    page.window.resize(500, 400);
    // The token goes into the URL's page item, which leads the call to this page's window. The
    // page is registered by address, so it is unregistered before it goes out of scope.
    const QString token = RegisterBridgePage(&page);
    const auto resize = [&](const QJsonArray& args) {
        return AnswerExternalCall(callUrl("windowResize", args, token), QUrl("quenzor://app"));
    };
    // With the width alone the call is still answered, but the window keeps its 500 by 400.
    ASSERT_TRUE(resize({QJsonArray{"i", 300}}).has_value());
    EXPECT_EQ(page.window.size(), QSize(500, 400));
    ASSERT_TRUE(resize({QJsonArray{"i", 300}, QJsonArray{"i", 200}}).has_value());
    EXPECT_EQ(page.window.size(), QSize(300, 200));
    UnregisterBridgePage(token);
}

TEST(PageBridge, HtmlColoursPutRedInTheLowByte)
{
    // The result is laid out as blue, green, red from the high byte down: #102030 gives 0x302010.
    // Three digits are repeated as a group, so abc becomes abcabc and gives 0xBCCAAB. A short text
    // is filled with zeros on the right: 1 becomes 100000, red 0x10. Outer blanks and a missing #
    // are accepted, while bad digits and empty text give 0.
    const std::pair<const char*, unsigned> cases[] = {
        {"#102030", 0x302010}, {" #abc ", 0xBCCAAB}, {"ff0000", 0x0000FF},
        {"#1", 0x000010},      {"#zz0000", 0},       {"", 0},
    };
    for (const auto& [text, colour] : cases)
        EXPECT_EQ(ParseHtmlColor(text), colour) << text;
}

} // namespace
