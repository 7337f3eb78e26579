/*
 * Passes requests and replies of registered portal functions through the fixed-size call buffer
 * and checks what happens at its limits. A handler is registered by code, called through
 * ExecuteFuncWithBuffer or ExecuteFuncExWithBuffer, and its changed params come back in the same
 * string. The registry is global, so RegisteredFunctions removes a test's codes when it goes out
 * of scope.
 */
#include "KVTestSupport.h"

#include "core/f_GlobalDefine.h"
#include "runtime/KVFunctions.h"

#include <gtest/gtest.h>

namespace {

// Registers portal functions for one test and unregisters them at its end.
class RegisteredFunctions
{
public:
    void add(const QString& code, KVRuntime::FuncHandler handler)
    {
        KVRuntime::RegisterFunc(code, std::move(handler));
        m_codes << code;
    }
    // Also runs when an ASSERT leaves the test early, so no handler stays behind for later tests.
    ~RegisteredFunctions()
    {
        for (const QString& code : m_codes)
            KVRuntime::UnregisterFunc(code);
    }

private:
    QStringList m_codes;
};

} // namespace

TEST(CallBuffers, PortalFunctionReplyComesBackThroughTheBuffer)
{
    KVTest::TempInstallation install; // the failures are logged under its Log/
    RegisteredFunctions functions;
    functions.add("F_ECHO", [](void*, QString& params) {
        params = SetFuncParamsValue(params, "reply", GetFuncParamsValue(params, "ask") + "!");
        return true;
    });
    functions.add("F_HUGE", [](void*, QString& params) {
        params = QString(FuncCallBufferSize + 10, QChar(u'x'));
        return true;
    });

    QString params = "ask=hi";
    // Registered as F_ECHO and found as f_echo: the case of a code does not matter.
    EXPECT_TRUE(ExecuteFuncWithBuffer(nullptr, "f_echo", params));
    EXPECT_EQ(GetFuncParamsValue(params, "reply"), "hi!");
    params = "ask=hi";
    // The extended form answers 0 for success and -1 for a refusal, where the plain one returns
    // true or false.
    EXPECT_EQ(ExecuteFuncExWithBuffer("A01", "F_ECHO", params), 0);

    params = "ask=hi";
    EXPECT_FALSE(ExecuteFuncWithBuffer(nullptr, "F_UNKNOWN", params));
    EXPECT_FALSE(GetFuncParamsValue(params, "ExecuteMsg").isEmpty());
    EXPECT_EQ(ExecuteFuncExWithBuffer("A01", "F_UNKNOWN", params), -1);
    // An application while nothing can open applications: refused in words.
    char request[256] = "ask=hi";
    char* block = request;
    EXPECT_EQ(KVRuntime::ExecuteFuncEx("A01", "", &block, sizeof request), -1);
    EXPECT_EQ(GetFuncParamsValue(ReadBufferText(block, sizeof request), "ResultMsgStr"),
              "应用[A01]无法打开。");

    // A reply longer than the call buffer is cut and reported as a failure.
    params.clear();
    EXPECT_FALSE(ExecuteFuncWithBuffer(nullptr, "F_HUGE", params));
    // One byte of the buffer goes to the terminating zero, so of the FuncCallBufferSize + 10
    // characters this many are left.
    EXPECT_EQ(params.size(), static_cast<int>(FuncCallBufferSize - 1));
}

TEST(CallBuffers, RequestLongerThanThePortalBufferRunsNothing)
{
    KVTest::TempInstallation install;
    RegisteredFunctions functions;
    int calls = 0;
    functions.add("F_COUNT", [&calls](void*, QString&) {
        ++calls;
        return true;
    });

    // The largest request that fits leaves room for the terminating zero.
    QString params(FuncCallBufferSize - 1, QChar(u'a'));
    EXPECT_TRUE(ExecuteFuncWithBuffer(nullptr, "F_COUNT", params));
    EXPECT_EQ(calls, 1);

    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "ExecuteFuncExWithBuffer" : "ExecuteFuncWithBuffer");
        // One character more than the request above. It must be refused before the handler runs,
        // so calls stays at 1 for both forms, and the message names the limit.
        params = QString(FuncCallBufferSize, QChar(u'a'));
        const bool ok = extended ? ExecuteFuncExWithBuffer("A01", "F_COUNT", params) == 0
                                 : ExecuteFuncWithBuffer(nullptr, "F_COUNT", params);
        EXPECT_FALSE(ok);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(GetFuncParamsValue(params, "ExecuteMsg").contains("102399"))
            << params.left(200).toStdString();
    }
}
