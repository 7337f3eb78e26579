// Test main: a widget application on the offscreen platform with a runtime folder, a home and
// an installation root of its own (so parallel test programs, and portals the user runs, never
// see each other's windows, locks, shared memory or user settings, and nothing a test writes
// lands in the build's installation), then GoogleTest.
#include "KVTestSupport.h"
#include "desktop/KVWindowsFonts.h"

#include <QApplication>

#include <gmock/gmock.h>

#include <optional>

namespace {

// What a test leaves to the event loop ends with the test, never inside the next one: objects
// it let go with deleteLater are deleted and popups it left open are closed.
class EndOfTestCleanup : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KVTest::PrivateRuntimeFolder runtime;
    int result = 0;
    {
        // A child that a test starts works in its parent's installation and home. The
        // installation outlives the application object, whose end still finishes calls that
        // write logs.
        std::optional<KVTest::PrivateHome> home;
        std::optional<KVTest::TempInstallation> installation;
        if (qEnvironmentVariableIsEmpty("KVPORTAL_HOME")) {
            home.emplace();
            installation.emplace();
        }
        QApplication app(argc, argv);
        KVWindowsFonts::Install(); // the fonts every windowed program of the suite has
        ::testing::InitGoogleMock(&argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append(new EndOfTestCleanup);
        result = RUN_ALL_TESTS();
    }
    return result;
}
