// The accessibility bus's client (with GObject) and XTest are opened when a login step first
// drives a window, not mapped at every start (the steps on a real desktop show they then work).
#include "KVTestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace desktop_libraries_test {

TEST(DesktopLibraries, NeitherThePortalNorTheModulesLibraryLinksThem)
{
    for (const char* binary : {"KVPortalnew", "Modules/KVModules.so"}) {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {KVTest::buildTree() + QLatin1String(binary)});
        ASSERT_TRUE(ldd.waitForFinished(30000));
        const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
        ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Widgets"))) << binary;
        for (const char* library : {"libatspi", "libxcb-xtest", "libgobject"})
            EXPECT_FALSE(libraries.contains(QLatin1String(library))) << binary << " " << library;
    }
}

} // namespace desktop_libraries_test
