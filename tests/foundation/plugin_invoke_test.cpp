// Methods called by name with variant arguments, the default plug-in's handling of results and
// lookups, and the plug-in log's lines.
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "foundation/f_BrowsePluginBase.h"
#include "foundation/f_KVCore_Reflection.h"
#include "foundation/f_PluginLog.h"
#include "foundation/f_WebValues.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cfloat>

namespace plugin_invoke_test {

using namespace f_KVCore_Reflection;

namespace {

// An object whose methods record what they were called with.
class TSampleObject : public TBrowsePluginObject
{
public:
    // The record is a function-local static, so it is built on first use, after the parent's
    // record that it points to. That parent pointer is what lets a lookup on this class go on to
    // the methods of TBrowsePluginObject. The lambdas read a[0] as the caller's first argument
    // because the object itself is not in the list.
    static const TClassInfo& StaticClassInfo()
    {
        static const TClassInfo info{
            .name = QStringLiteral("TSampleObject"),
            .parent = &TBrowsePluginObject::StaticClassInfo(),
            .methods = {
                method("IsEven", TDeclaredType::Boolean, TDeclaredType::Integer,
                       [](const QVariantList& a) { return QVariant(a[0].toInt() % 2 == 0); }),
                method("Twice", TDeclaredType::Integer, TDeclaredType::Integer,
                       [](const QVariantList& a) { return QVariant(a[0].toInt() * 2); }),
                method("Half", TDeclaredType::Double, TDeclaredType::Integer,
                       [](const QVariantList& a) { return QVariant(a[0].toInt() / 2.0); }),
                method("Stamp", TDeclaredType::DateTime, TDeclaredType::Integer,
                       [](const QVariantList&) {
                           // A fixed moment, whatever the argument, so that a test can state the
                           // exact number it becomes: 15 December 2026 at 18:00.
                           return QVariant(QDateTime(QDate(2026, 12, 15), QTime(18, 0)));
                       }),
                method(
                    "Big", TDeclaredType::Int64, TDeclaredType::Integer,
                    [](const QVariantList& a) { return QVariant(qlonglong(a[0].toInt()) << 32); }),
            }};
        return info;
    }
    // Code holding only a base reference gets this class's methods through this override; without
    // it, the five names above would not be found on the object.
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

private:
    // Wraps a body that needs only its arguments into a full entry and drops the object reference.
    // The parameter list still has to begin with SelfParam, followed by the one declared
    // parameter, because the invoker counts the object as a parameter.
    static TMethodInfo method(const char* name, TDeclaredType result, TDeclaredType param,
                              std::function<QVariant(const QVariantList&)> body)
    {
        return TMethodInfo{
            .name = QLatin1String(name),
            .entry = [body](TPublishedObject&, const QVariantList& a) { return body(a); },
            .resultType = result,
            .params = {SelfParam(), ValueParam(param, "n")}};
    }
};

// A method with the given parameters that keeps its arguments.
struct TRecordingMethod
{
    // Holds the arguments after conversion, without the object, so one declared parameter gives a
    // list of size 1.
    QVariantList received;
    // Stays false when the invoker refuses the arguments, which separates a refusal from a call
    // that ran.
    bool called = false;
    TMethodInfo info;

    // The entry captures this, so a probe must stay where it was built: a copy's info would still
    // write into the first object. Tests pass only the parameters they care about, since the
    // object's own parameter is prepended here.
    explicit TRecordingMethod(QList<TParamInfo> params,
                              std::optional<TDeclaredType> result = std::nullopt)
    {
        params.prepend(SelfParam());
        info = TMethodInfo{.name = QStringLiteral("Probe"),
                           .entry =
                               [this](TPublishedObject&, const QVariantList& args) {
                                   called = true;
                                   received = args;
                                   // An integer 7 comes back whatever result type is declared, so
                                   // a result of another type or value shows the invoker's own
                                   // conversion.
                                   return QVariant(7);
                               },
                           .resultType = result,
                           .params = params};
    }
};

// Turns a refusal into text that can be compared. Only EReflectionError is caught; another
// exception type leaves the function and fails the test.
QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EReflectionError& error) {
        return error.Message();
    }
    // This null string compares equal to an empty one in Qt, so a case whose error is "" means
    // that nothing was thrown.
    return QString();
}

} // namespace

TEST(PublishedMethods, ArgumentsConvertToTheirParametersOrAreRefused)
{
    // Text holding only a date is expected to become the start of that day.
    const QDateTime midnight(QDate(2026, 12, 14), QTime(0, 0));
    struct Case
    {
        const char* name;
        QVariant argument;
        TDeclaredType type;
        QVariant expected; // invalid: refused with the error below
        const char* error = "";
    };
    // Integers into a Byte keep their low eight bits: 300 - 256 = 44. An unsigned value too big
    // for an Integer, or text too big for a SmallInt, is refused as an overflow instead. Halves go
    // to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. True becomes -1 as an integer but
    // does not convert to a double. Empty and null differ: empty becomes empty text, while null is
    // refused everywhere here except by a Variant parameter.
    const Case cases[] = {
        {"digits into an integer", QStringLiteral(" 42 "), TDeclaredType::Integer, 42},
        {"letters into an integer",
         QStringLiteral("abc"),
         TDeclaredType::Integer,
         {},
         "Could not convert variant of type (String) into type (Integer)"},
        {"wider integer kept as it is", 300, TDeclaredType::Byte, QVariant::fromValue(uchar(44))},
        {"same width out of range",
         QVariant::fromValue(4000000000u),
         TDeclaredType::Integer,
         {},
         "Arithmetic overflow converting variant of type (LongWord) into type (Integer)"},
        {"text out of range",
         QStringLiteral("70000"),
         TDeclaredType::SmallInt,
         {},
         "Arithmetic overflow converting variant of type (String) into type (SmallInt)"},
        {"half rounds to even", 2.5, TDeclaredType::Integer, 2},
        {"half rounds to even upwards", 3.5, TDeclaredType::Integer, 4},
        {"Boolean into an integer", true, TDeclaredType::Integer, -1},
        {"Boolean into a double",
         true,
         TDeclaredType::Double,
         {},
         "Type mismatch in parameter 1 for method Probe; Incompatible types: 'Boolean' and "
         "'Double';"},
        {"Boolean into text", false, TDeclaredType::String, QStringLiteral("False")},
        {"double into text", 2.5, TDeclaredType::String, QStringLiteral("2.5")},
        {"empty into text", QVariant(), TDeclaredType::String, QString()},
        {"null into text",
         NullVariant(),
         TDeclaredType::String,
         {},
         "Could not convert variant of type (Null) into type (String)"},
        {"null into an integer",
         NullVariant(),
         TDeclaredType::Integer,
         {},
         "Type mismatch in parameter 1 for method Probe; Incompatible types: 'Null' and "
         "'Integer';"},
        {"null into a variant", NullVariant(), TDeclaredType::Variant, NullVariant()},
        {"text into a date", QStringLiteral("2026-12-14"), TDeclaredType::DateTime, midnight},
        {"text into a Boolean", QStringLiteral("TRUE"), TDeclaredType::Boolean, true},
        {"number into a Boolean", 5, TDeclaredType::Boolean, true},
        {"integer into an Int64", 5, TDeclaredType::Int64, QVariant::fromValue(qlonglong(5))},
        {"text into a single", QStringLiteral("0.1"), TDeclaredType::Single, QVariant(0.1f)},
        {"anything into an extended",
         7,
         TDeclaredType::Extended,
         {},
         "Type mismatch in parameter 1 for method Probe; Incompatible types: 'Integer' and "
         "'Extended';"},
        {"an address into an object",
         7,
         TDeclaredType::Class,
         {},
         "Type mismatch in parameter 1 for method Probe; Incompatible types: 'Integer' and "
         "'TObject';"},
    };
    TSampleObject object;
    for (const Case& c : cases) {
        // A new probe for each case, so called and received cannot carry over from the one before.
        TRecordingMethod probe({ValueParam(c.type, "p")});
        QVariant result;
        const QString error =
            errorOf([&] { InvokePublishedMethod(object, probe.info, {c.argument}, result); });
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.name;
        // A refused argument must stop the call before the entry runs. This also relies on
        // NullVariant() being a valid QVariant, unlike the empty QVariant() that marks a refusal.
        EXPECT_EQ(probe.called, c.expected.isValid()) << c.name;
        if (probe.called) {
            // Stops the test here if the size is wrong, because the next lines index the list.
            ASSERT_EQ(probe.received.size(), 1) << c.name;
            // The type is compared separately because QVariant equality converts between numeric
            // types: an int 5 equals a qlonglong 5, so the value check alone would miss a wrong
            // type.
            EXPECT_EQ(probe.received[0].metaType(), c.expected.metaType()) << c.name;
            EXPECT_EQ(probe.received[0], c.expected) << c.name;
        }
    }
}

TEST(PublishedMethods, ParameterCountsAreChecked)
{
    TSampleObject object;
    QVariant result;
    TRecordingMethod oneParam({ValueParam(TDeclaredType::String, "p")});
    // Too few arguments: the message counts from 1 and leaves out the object's own parameter.
    EXPECT_EQ(errorOf([&] { InvokePublishedMethod(object, oneParam.info, {}, result); }),
              QStringLiteral("Parameter 1 required for method Probe"));
    EXPECT_EQ(errorOf([&] {
                  InvokePublishedMethod(object, oneParam.info, {1, 2}, result);
              }),
              QStringLiteral("Too many parameters for method Probe"));
    // Checked after both calls, so neither a missing nor a surplus argument let the entry run.
    EXPECT_FALSE(oneParam.called);

    // With the object's parameter prepended the definition has 33 parameters, one over the limit
    // of 32.
    TRecordingMethod tooLong(
        QList<TParamInfo>(MaxMethodParams, ValueParam(TDeclaredType::Variant, "p")));
    // No arguments are passed either, yet the error is about the definition: its length is checked
    // before missing arguments are reported.
    EXPECT_EQ(errorOf([&] { InvokePublishedMethod(object, tooLong.info, {}, result); }),
              QStringLiteral("Method definition for Probe has over 32 parameters"));
    // The boundary that is still accepted: 31 parameters and the object make exactly 32. The 31
    // arguments are empty variants, which Variant parameters take.
    TRecordingMethod longest(
        QList<TParamInfo>(MaxMethodParams - 1, ValueParam(TDeclaredType::Variant, "p")));
    EXPECT_EQ(errorOf([&] {
                  InvokePublishedMethod(object, longest.info, QVariantList(MaxMethodParams - 1),
                                        result);
              }),
              QString());
}

TEST(PublishedMethods, ReferencesResultSlotsAndResultTypes)
{
    TSampleObject object;
    QVariant result;

    // A var parameter takes only a reference to a value of exactly its type.
    TMethodInfo increment{
        .name = QStringLiteral("Increment"),
        .entry =
            [](TPublishedObject&, const QVariantList& args) {
                // Points at the caller's own variable, so the write on the next line is seen
                // outside the call: 41 becomes 42 there.
                QVariant* counter = ReferencedValue(args[0]);
                *counter = counter->toInt() + 1;
                return QVariant();
            },
        .resultType = std::nullopt,
        .params = {SelfParam(), TParamInfo{TParamFlag::Var, TDeclaredType::Integer, "n"}}};
    QVariant counter = 41;
    EXPECT_EQ(
        errorOf([&] { InvokePublishedMethod(object, increment, {ReferenceTo(counter)}, result); }),
        QString());
    EXPECT_EQ(counter, QVariant(42));
    // The text "41" would convert if passed by value, but a reference is not converted: the method
    // would write an integer into a variable that holds text.
    QVariant wrongType = QStringLiteral("41");
    EXPECT_EQ(
        errorOf(
            [&] { InvokePublishedMethod(object, increment, {ReferenceTo(wrongType)}, result); }),
        QStringLiteral("Type mismatch in parameter 1 for method Increment; Incompatible types: "
                       "'ByRef' and 'Integer';"));
    // A plain value is refused too, even of the right type, as there is no variable to write to.
    // Only the 13 characters of "Type mismatch" are compared, which leaves the rest of the wording
    // open.
    EXPECT_EQ(errorOf([&] { InvokePublishedMethod(object, increment, {41}, result); }).left(13),
              QStringLiteral("Type mismatch"));

    // A result slot without an argument receives storage of its type, and becomes the result.
    TMethodInfo answer{
        .name = QStringLiteral("Answer"),
        .entry =
            [](TPublishedObject&, const QVariantList& args) {
                // The storage already has the declared type before the entry writes to it.
                EXPECT_EQ(ReferencedValue(args[0])->metaType(), QMetaType::fromType<QString>());
                *ReferencedValue(args[0]) = QStringLiteral("slot");
                // Differs from the slot's text on purpose: the result checked below is "slot", so
                // the slot wins over the returned value.
                return QVariant(QStringLiteral("returned"));
            },
        .resultType = TDeclaredType::String,
        .params = {SelfParam(), TParamInfo{TParamFlag::Result, TDeclaredType::String, "Result"}}};
    InvokePublishedMethod(object, answer, {}, result);
    EXPECT_EQ(result, QVariant(QStringLiteral("slot")));

    // Returned values take the declared result type; a single keeps single precision.
    TRecordingMethod asSingle({}, TDeclaredType::Single);
    InvokePublishedMethod(object, asSingle.info, {}, result);
    EXPECT_EQ(result.metaType(), QMetaType::fromType<float>());
    TRecordingMethod asBoolean({}, TDeclaredType::Boolean);
    InvokePublishedMethod(object, asBoolean.info, {}, result);
    // The probe's 7 is non-zero and so becomes true.
    EXPECT_EQ(result, QVariant(true));
    TRecordingMethod noResult({});
    InvokePublishedMethod(object, noResult.info, {}, result);
    // The variable still held true from the call before, so a method without a result type must
    // clear it, and the probe's returned 7 is dropped.
    EXPECT_FALSE(result.isValid());
}

TEST(PublishedMethods, LookupIgnoresCaseAndSearchesAncestors)
{
    const TClassInfo& info = TSampleObject::StaticClassInfo();
    // Asserted first because the next line dereferences the pointer. The name found there keeps
    // its declared spelling, not the spelling searched for.
    ASSERT_NE(FindPublishedMethod(info, QStringLiteral("iseven")), nullptr);
    EXPECT_EQ(FindPublishedMethod(info, QStringLiteral("iseven"))->name, QStringLiteral("IsEven"));
    // TSampleObject does not declare this method, so finding it proves that the search reaches the
    // parent class.
    ASSERT_NE(FindPublishedMethod(info, QStringLiteral("EXECUTEJAVASCRIPT")), nullptr);
    EXPECT_EQ(FindPublishedMethod(info, QStringLiteral("Missing")), nullptr);
}

// The default plug-in, on this program's own registry.
class DefaultPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_plugin = NewBrowsePlugin();
        // The registry takes a pointer to m_object, so these names must be gone before the fixture
        // is destroyed.
        for (const char* name : {"IsEven", "Twice", "Half", "Stamp", "Big"})
            RegisterPluginMethod(QLatin1String(name), &m_object);
    }
    void TearDown() override
    {
        // Includes "Other", which just one test registers, and "Twice", which one test has already
        // removed; unregistering an absent name must therefore be harmless.
        for (const char* name : {"IsEven", "Twice", "Half", "Stamp", "Big", "Other"})
            UnregisterPluginMethod(QLatin1String(name));
        m_plugin->funcs->Release(m_plugin);
    }
    // Calls through the function table, as a host would. Text goes in as a string value and
    // everything else as an integer, so a case picks the kind by the type of its argument. Returns
    // the plug-in's code: 0 for success, -1 for a failed lookup.
    int call(const char* name, const QVariant& argument, TWebValue& result)
    {
        TWebValues args;
        TWebValue* value = args.Add();
        if (argument.typeId() == QMetaType::QString)
            value->Set(KVWebString, argument);
        else
            value->Set(KVWebInt, argument);
        return m_plugin->funcs->InvokFunc(m_plugin, name, &args, &result, nullptr, nullptr);
    }
    // ReadInterfaceText supplies the buffer and its capacity; the lambda only adds the plug-in.
    QString errorText()
    {
        return ReadInterfaceText([this](char* buffer, size_t capacity) {
            return m_plugin->funcs->GetErrorText(m_plugin, buffer, capacity);
        });
    }

    KVTest::TempInstallation m_install;
    TSampleObject m_object;
    KVBrowsePlugin* m_plugin = nullptr;
};

TEST_F(DefaultPlugin, ResultsReachThePageValueByTheirDeclaredType)
{
    struct Case
    {
        const char* function;
        QVariant argument;
        int kind;
        QVariant value;
    };
    // The kind follows the declared type, except that an Int64 also depends on its size: 0 << 32
    // is 0 and goes as an integer, while 3 << 32 is 12884901888 and goes as a double. The text "3"
    // is converted to the Integer parameter first, and being odd gives false.
    const Case cases[] = {
        {"iseven", 4, KVWebBool, true},
        {"IsEven", QStringLiteral("3"), KVWebBool, false},
        {"Twice", 21, KVWebInt, 42},
        {"half", 5, KVWebDouble, 2.5},
        // A date goes as its days since 1899-12-30 (a quarter past: 18:00).
        {"Stamp", 1, KVWebDouble, 46371.75},
        {"Big", 0, KVWebInt, 0},
        {"Big", 3, KVWebDouble, 12884901888.0}, // beyond 32 bits: not cut
    };
    for (const Case& c : cases) {
        TWebValue result(QStringLiteral("RETURNVALUE"));
        EXPECT_EQ(call(c.function, c.argument, result), 0) << c.function;
        EXPECT_EQ(result.Kind(), c.kind) << c.function;
        EXPECT_EQ(result.Value(), c.value) << c.function;
        EXPECT_EQ(errorText(), QString()) << c.function;
    }
}

TEST_F(DefaultPlugin, LookupFailuresAreTheErrorTextOfTheCall)
{
    TWebValue result;
    // The first of two lookups fails here: no object is registered under the name.
    EXPECT_EQ(call("Nowhere", 1, result), -1);
    EXPECT_EQ(errorText(), QStringLiteral("方法[Nowhere]未注册，请检查！\r\n"));

    RegisterPluginMethod(QStringLiteral("Other"), &m_object);
    // Now the name leads to an object, but its class has no such method. The error text has only
    // this failure, not the earlier one, and spells the name as the caller did.
    EXPECT_EQ(call("other", 1, result), -1);
    EXPECT_EQ(errorText(), QStringLiteral("类[TSampleObject]中未找到方法[other]，请检查！\r\n"));

    // The next call that succeeds starts with a clean error list.
    EXPECT_EQ(call("Twice", 1, result), 0);
    EXPECT_EQ(errorText(), QString());
}

TEST_F(DefaultPlugin, ReRegisteringANameMovesItToTheNewObject)
{
    TSampleObject other;
    // The name differs only in case from the one SetUp registered, so it replaces that entry
    // instead of adding a second.
    RegisterPluginMethod(QStringLiteral("TWICE"), &other);
    EXPECT_EQ(FindPluginMethodObject(QStringLiteral("twice")), &other);
    // One removal leaves nothing, which shows the old entry was not kept underneath. It also drops
    // the pointer to the local object before that object goes out of scope.
    UnregisterPluginMethod(QStringLiteral("Twice"));
    EXPECT_EQ(FindPluginMethodObject(QStringLiteral("twice")), nullptr);
}

namespace {

class TCountingPlugin : public TDefaultBrowsePlugin
{
public:
    int finalizeRuns = 0;

protected:
    // The text is both input and output: it arrives with what the caller passed, and what is
    // appended here goes back to the caller.
    int DoInitialize(QString& params) override
    {
        params += QStringLiteral("Plugin=ready;");
        return 0;
    }
    void DoFinalize() override { ++finalizeRuns; }
};

} // namespace

TEST(DefaultPluginLifecycle, InitializeHandsBackTheTextAndFinalizeRunsOnce)
{
    auto* plugin = new TCountingPlugin;
    // The buffer needs room for the reply as well as the request: 14 characters grow to 27, plus
    // the terminator.
    char buffer[64] = "Caller=portal;";
    EXPECT_EQ(plugin->funcs->Initialize(plugin, 0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Caller=portal;Plugin=ready;");
    EXPECT_TRUE(plugin->Initialized());
    plugin->funcs->Finalize(plugin);
    // A repeated call must be accepted without running DoFinalize again.
    plugin->funcs->Finalize(plugin);
    EXPECT_EQ(plugin->finalizeRuns, 1);
    EXPECT_TRUE(plugin->Finalized());
    // Comes last because the checks above still read the plug-in's members.
    EXPECT_EQ(plugin->funcs->Release(plugin), 0);
}

TEST(PluginLog, OneLineAnEntryInGbkWithTheChinaTime)
{
    QTemporaryDir dir;
    // Neither folder exists yet, so the first write has to create both.
    const QString file = dir.filePath(QStringLiteral("deep/er/plugin.log"));
    // 08:30:05 UTC is 16:30:05 in China.
    const KVTest::FixedClockScope clock(QDateTime(QDate(2026, 12, 14), QTime(8, 30, 5), Qt::UTC));
    // A line break inside the text would split the entry, so each becomes one space, and the pair
    // \r\n counts as a single break. A feed at the end leaves a space before the entry's own line
    // end.
    EXPECT_TRUE(PluginLogWrite(QStringLiteral("第一\r\nsecond\rthird"), file));
    EXPECT_TRUE(PluginLogWrite(QStringLiteral("ends in a feed\n"), file));
    // Both entries are in the file, so the second write appended to the first.
    EXPECT_EQ(Gbk::decode(KVTest::readFile(file)),
              QStringLiteral("【2026-12-14 16:30:05】第一 second third\r\n"
                             "【2026-12-14 16:30:05】ends in a feed \r\n"));

    EXPECT_FALSE(PluginLogWrite(QStringLiteral("x"), dir.path())); // a folder is no log file
}

TEST(PluginLog, DefaultFileIsMonthlyBesideTheModule)
{
    // Linked into this test program, the plug-in's module is the program itself.
    const QString module = GetPluginModuleName();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(module.endsWith(u'/' + program));
    // Only the year and month reach the name, so 31 January 2026 gives 202601 and the days of a
    // month share one file. The folder is the module's path up to its last slash, with Log below
    // it.
    EXPECT_EQ(PluginLogFileName(QDate(2026, 1, 31)), module.left(module.lastIndexOf(u'/')) +
                                                         QStringLiteral("/Log/") + program +
                                                         QStringLiteral("_日志_202601.log"));
}

} // namespace plugin_invoke_test
