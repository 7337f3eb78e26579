// The embedding export of the log viewer, bound by name from the built modules library as the
// portal binds it: the viewer fills the parent window it is given and follows its size.
#include "KVTestSupport.h"
#include "ViewFiles.h"

#include "platform/MessageRouter.h"
#include "runtime/KVPortalSchema.h"

#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using TShowLogMgrProcEx = void (*)(HWND appHandle, HWND parent, quintptr, quintptr, quintptr,
                                   quintptr, quintptr, quintptr, const char* const* params);

QList<QWidget*> logViewers(const QWidget& host)
{
    QList<QWidget*> found;
    for (QWidget* child : host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (QByteArray(child->metaObject()->className()) == "Tfrm_Log")
            found << child;
    return found;
}

} // namespace

TEST(LogViewerExport, EmbedsANewViewerFillingTheParentWindow)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(KVRuntime::PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    void* module = ::dlopen(KVTest::modulesLibrary().toUtf8().constData(), RTLD_NOW);
    ASSERT_NE(module, nullptr) << ::dlerror();
    const auto show = reinterpret_cast<TShowLogMgrProcEx>(::dlsym(module, "ShowLogMgrProcEx"));
    ASSERT_NE(show, nullptr);

    QWidget host;
    host.resize(820, 560);
    const HWND parent = KVWin::registerWindow(&host, QStringLiteral("TPanel"), QString(),
                                              [](UINT, WPARAM, LPARAM) { return LRESULT(0); });
    host.show();
    const char* text = "";
    show(0, parent, 0, 0, 0, 0, 0, 0, &text);
    ASSERT_EQ(logViewers(host).size(), 1);
    QWidget* viewer = logViewers(host).first();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(viewer->isWindow());
    EXPECT_EQ(viewer->geometry(), host.rect());
    host.resize(900, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->geometry() == host.rect(); }));
    ASSERT_TRUE(host.grab().save(KVTest::outputFolder() + "log_viewer_embedded.png"));

    // Every call embeds a new viewer; a handle that names no window of this process, none.
    show(0, parent, 0, 0, 0, 0, 0, 0, &text);
    EXPECT_EQ(logViewers(host).size(), 2);
    show(0, parent + 1, 0, 0, 0, 0, 0, 0, &text);
    EXPECT_EQ(logViewers(host).size(), 2);
}
