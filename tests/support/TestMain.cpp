// Test main: a widget application on the offscreen platform with a runtime folder, a home and
// an installation root of its own (so parallel test programs, and portals the user runs, never
// see each other's windows, locks, shared memory or user settings, and nothing a test writes
// lands in the build's installation), then GoogleTest.
#include "KVTestSupport.h"
#include "desktop/KVWindowsFonts.h"

#include <QApplication>
#include <QPointer>
#include <QWindow>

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

// The offscreen platform activates every window it shows, even one that never takes the focus,
// such as a form's shadow shown a moment after its form: a key typed then would go nowhere. A
// window system gives such a window no activation, so here the window that had it gets it back.
class FocuslessWindowsStayInactive
{
public:
    FocuslessWindowsStayInactive()
    {
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            return;
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [this](QWindow* now) {
            if (!now)
                return;
            if (!now->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
                m_lastFocusable = now;
            else if (m_lastFocusable && m_lastFocusable->isVisible())
                m_lastFocusable->requestActivate();
        });
    }

private:
    QPointer<QWindow> m_lastFocusable;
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
        FocuslessWindowsStayInactive focusless;
        ::testing::InitGoogleMock(&argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append(new EndOfTestCleanup);
        result = RUN_ALL_TESTS();
    }
    return result;
}
