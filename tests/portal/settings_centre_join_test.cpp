// The settings centre of a default installation, opened by its function as the main window's
// menus open it: the modules library places the page of each menu (network, security,
// database) into the centre.
#include "DefaultContainer.h"
#include "KVTestSupport.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVSubApps.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace settings_centre_join_test {
namespace {

constexpr auto kSettingsCentre = "01010-01-09";

// What the open centre shows for each of its menus: the menu's caption, the page's class and
// whether the page shows a title bar of its own inside the centre.
struct ShownMenu
{
    QString caption;
    QString page;
    bool ownTitleBar = false;
};

// The centre is a window of the modules library, whose classes are its own: it is read through
// its Qt widgets and class names.
QList<ShownMenu> walkMenus(QWidget& centre, const QString& pictureFolder)
{
    QList<ShownMenu> shown;
    auto* menus = centre.findChild<QListWidget*>(QStringLiteral("menubarLeft"));
    for (int row = 0; menus && row < menus->count(); ++row) {
        menus->setCurrentRow(row);
        QApplication::processEvents();
        ShownMenu menu{menus->item(row)->text().trimmed(), {}};
        for (QWidget* page : centre.findChildren<QWidget*>()) {
            const QString name = QString::fromLatin1(page->metaObject()->className());
            if (name.startsWith(u"Tfrm_") && page->isVisible() && page->width() > 100 &&
                page->height() > 100) {
                menu.page = name;
                const auto* title = page->findChild<QWidget*>(QStringLiteral("pnl_Titile"));
                menu.ownTitleBar = title && title->isVisible();
            }
        }
        (void)centre.grab().save(pictureFolder + QStringLiteral("settings_centre_%1.png").arg(row));
        shown.append(menu);
    }
    return shown;
}

TEST(SettingsCentreJoin, EachMenuOfTheDefaultInstallationShowsItsPage)
{
    KVTest::TempInstallation install;
    DefaultContainerScope container;
    ASSERT_TRUE(container.Load(install.root()));
    KVTest::MessageBoxRecorder boxes;

    QList<ShownMenu> shown;
    bool centreSeen = false;
    // The centre is modal: it is looked at, and closed, from the event loop it runs.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget(); }, 10000));
        QWidget* centre = QApplication::activeModalWidget();
        ASSERT_STREQ(centre->metaObject()->className(), "Tfrm_ParamCenter");
        centreSeen = true;
        centre->resize(900, 600);
        shown = walkMenus(*centre, KVTest::outputFolder());
        centre->close();
    });
    QString params;
    EXPECT_TRUE(ExecuteFuncWithBuffer(nullptr, QString::fromLatin1(kSettingsCentre), params))
        << params.toStdString();
    ASSERT_TRUE(centreSeen);

    for (const auto& box : boxes.requests())
        ADD_FAILURE() << "message instead of a page: " << box.text.toStdString();
    const QMap<QString, QString> expected{
        {QStringLiteral("网络设置"), QStringLiteral("Tfrm_NetConfigInner")},
        {QStringLiteral("安全设置"), QStringLiteral("Tfrm_certConfig")},
        {QStringLiteral("数据库设置"), QStringLiteral("Tfrm_DBConfig")},
    };
    ASSERT_EQ(shown.size(), expected.size());
    for (const ShownMenu& menu : shown) {
        EXPECT_EQ(menu.page, expected.value(menu.caption)) << menu.caption.toStdString();
        // The centre's menu names the page: an embedded dialog shows no title bar.
        EXPECT_FALSE(menu.ownTitleBar) << menu.caption.toStdString();
    }
}

} // namespace
} // namespace settings_centre_join_test
