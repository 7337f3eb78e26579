// The runtime's simple-menu maker as the portal makes it, on a default installation: a view's
// visible menu items in depth-first order as one flat JSON array whose objects keep their keys
// in order; an unknown or empty application gives the empty array.
#include "DefaultContainer.h"
#include "KVTestSupport.h"
#include "container/f_FuncExecution.h"
#include "container/f_SubAppView.h"
#include "mainwindow/f_AppMenuModel.h"
#include "portal/f_MainFrameBinding.h"
#include "portal/f_PortalComposition.h"
#include "runtime/KVServices.h"
#include "runtime/KVSubApps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace simple_menu_test {
namespace {

// The ids of the visible nodes under the node, depth first; a hidden node hides its subtree.
void visibleIds(TAppMenuNode& node, QStringList& ids)
{
    for (int i = 0; i < node.GetChildCount(); ++i) {
        TAppMenuNode& child = *node.GetChild(i);
        if (!child.GetVisible())
            continue;
        ids << child.GetID();
        visibleIds(child, ids);
    }
}

TEST(SimpleMenu, AViewsVisibleItemsComeDepthFirstAsOneFlatArray)
{
    KVTest::TempInstallation install;
    DefaultContainerScope container;
    ASSERT_TRUE(container.Load(install.root()));
    TPortalMainFrame frame(TMainFrameServices{});
    JoinPortalProcess();
    KVRuntime::TAbstractSimpleMenuMaker* maker = KVRuntime::Services::SimpleMenuMaker();
    ASSERT_NE(maker, nullptr);

    QString json = QStringLiteral("x");
    maker->MakeSimpleMenu(QString(), QString(), json);
    EXPECT_EQ(json, u"[]");
    maker->MakeSimpleMenu(QStringLiteral("NOSUCHAPP"), QString(), json);
    EXPECT_EQ(json, u"[]");

    const QString base = SubApps::BaseAppCode();
    maker->MakeSimpleMenu(base, QString(), json);
    const QJsonArray items = QJsonDocument::fromJson(json.toUtf8()).array();
    ASSERT_FALSE(items.isEmpty()) << json.toStdString();
    // The view's own menu, built by the view as the window builds it.
    TSubAppView* view = GetFuncExecution()->GetOrCreateSubAppView(base, QString());
    ASSERT_NE(view, nullptr);
    view->BuildMenuModel();
    QStringList expected;
    visibleIds(*view->MenuRoot(), expected);
    QStringList ids;
    for (const QJsonValue& item : items) {
        const QJsonObject object = item.toObject();
        ids << object.value(u"Id").toString();
        EXPECT_FALSE(object.value(u"AppCode").toString().isEmpty());
        EXPECT_EQ(object.size(), 7);
    }
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(json.startsWith(QStringLiteral("[{\"Id\":\"%1\",\"Name\":").arg(expected[0])))
        << json.left(200).toStdString();
    const qsizetype firstEnd = json.indexOf(u'}');
    const QString first = json.left(firstEnd);
    qsizetype at = 0;
    for (const char* key :
         {"\"FuncCode\":", "\"ParentId\":", "\"Icon\":", "\"AppCode\":", "\"include_appmenu\":"}) {
        const qsizetype next = first.indexOf(QLatin1String(key), at);
        EXPECT_GT(next, at) << key;
        at = next;
    }
}

} // namespace
} // namespace simple_menu_test
