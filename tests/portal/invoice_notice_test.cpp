// The invoice-notice message that the modules library sends to the main window.
#include "KVModulesLibrary.h"
#include "KVTestSupport.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "runtime/KVLog.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace InvoiceNoticeTest {
namespace {

TEST(InvoiceNotices, TheLibrarysMessageReachesTheMainWindowAndIsLoggedAsUnhandled)
{
    KVTest::TempInstallation install;
    QWidget frame;
    TMainFrameCommands commands{&frame};
    KVTest::ModulesLibrary library;
    const auto fetch = library.entry<int32_t(const char*)>("doInvoiceInfoEx");
    ASSERT_TRUE(fetch);

    // Without a taxpayer nothing is fetched; the window is told all the same.
    EXPECT_EQ(fetch(""), 0);
    const QStringList lines = KVTest::readLines(KVRuntime::DebugLogFile());
    EXPECT_EQ(lines
                  .filter(QStringLiteral("CONST_WM_USER_INVOICE_MSG Msg, not handled. "
                                         "Params:[ASync=1]"))
                  .size(),
              1)
        << lines.join(u'\n').toStdString();
}

} // namespace
} // namespace InvoiceNoticeTest
