// The settings centre of a default installation, opened by its function as the main window's
// menus open it: the modules library places the page of each menu (network, security,
// database) into the centre.
#include "DefaultContainer.h"
#include "KVTestSupport.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVSubApps.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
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
    QObject owner;
    QTimer::singleShot(0, &owner, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget(); }, 10000));
        QWidget* centre = QApplication::activeModalWidget();
        ASSERT_STREQ(centre->metaObject()->className(), "Tfrm_ParamCenter");
        // The window is named as its title bar names it, on the desktop and to screen readers.
        EXPECT_EQ(centre->windowTitle(), QStringLiteral("参数设置中心"));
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

// The visible child of the centre's page of that class, or null.
QWidget* shownPage(QWidget& centre, const char* className)
{
    for (QWidget* page : centre.findChildren<QWidget*>())
        if (qstrcmp(page->metaObject()->className(), className) == 0 && page->isVisible())
            return page;
    return nullptr;
}

QList<QLineEdit*> shownEdits(QWidget& page)
{
    QList<QLineEdit*> edits;
    for (QLineEdit* edit : page.findChildren<QLineEdit*>())
        if (edit->isVisible() && !edit->isReadOnly())
            edits << edit;
    return edits;
}

// 安全设置 of a default installation offers the encryption types the installation ships, for all
// sub-applications at once, and each of them is saved with what it asks for.
TEST(SettingsCentreJoin, EveryEncryptionTypeOfTheDefaultInstallationIsSaved)
{
    KVTest::TempInstallation install;
    DefaultContainerScope container;
    ASSERT_TRUE(container.Load(install.root()));
    // A certificate and its key, as a certificate authority hands them to the company.
    const QString cert = install.file(QStringLiteral("certs/company.cer"));
    const QString key = install.file(QStringLiteral("certs/company.key"));
    ASSERT_TRUE(KVTest::writeFile(cert, "certificate"));
    ASSERT_TRUE(KVTest::writeFile(key, "PWD=Key2026\n"));
    // What each type asks for, in the order its inputs show.
    const QMap<QString, QStringList> inputs{
        {QStringLiteral("不加密"), {}},
        {QStringLiteral("密码加密"), {QStringLiteral("Secret2026"), QStringLiteral("Secret2026")}},
        {QStringLiteral("文件证书加密"),
         {cert, key, QStringLiteral("Key2026"), QStringLiteral("Key2026")}},
    };
    KVTest::MessageBoxRecorder boxes;

    QStringList offered;
    QStringList saved;
    QObject owner;
    QTimer::singleShot(0, &owner, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget(); }, 10000));
        QWidget* centre = QApplication::activeModalWidget();
        const auto closeCentre = qScopeGuard([centre] { centre->close(); });
        auto* menus = centre->findChild<QListWidget*>(QStringLiteral("menubarLeft"));
        ASSERT_NE(menus, nullptr);
        const auto security = menus->findItems(QStringLiteral("安全设置"), Qt::MatchContains);
        ASSERT_EQ(security.size(), 1);
        menus->setCurrentItem(security.front());
        QApplication::processEvents();
        QWidget* page = shownPage(*centre, "Tfrm_certConfig");
        ASSERT_NE(page, nullptr);
        const auto boxesOf = page->findChildren<QComboBox*>();
        ASSERT_EQ(boxesOf.size(), 2); // the sub-application, then the type
        QComboBox* types = boxesOf.at(1);
        EXPECT_FALSE(boxesOf.at(0)->isEnabled()) << "one type for all sub-applications";
        QToolButton* save = nullptr;
        for (QToolButton* button : page->findChildren<QToolButton*>())
            if (button->text() == u"保存")
                save = button;
        ASSERT_NE(save, nullptr);
        for (int i = 0; i < types->count(); ++i) {
            offered << types->itemText(i);
            types->setCurrentIndex(i);
            emit types->activated(i);
            const QStringList values = inputs.value(types->itemText(i));
            const QList<QLineEdit*> edits = shownEdits(*page);
            ASSERT_EQ(edits.size(), values.size()) << types->itemText(i).toStdString();
            for (int e = 0; e < edits.size(); ++e)
                edits[e]->setText(values[e]);
            const size_t before = boxes.requests().size();
            save->click();
            if (boxes.requests().size() > before &&
                boxes.requests().back().text == u"安全设置保存成功。")
                saved << types->itemText(i);
        }
    });
    QString params;
    EXPECT_TRUE(ExecuteFuncWithBuffer(nullptr, QString::fromLatin1(kSettingsCentre), params))
        << params.toStdString();
    EXPECT_EQ(offered, inputs.keys()) << offered.join(u' ').toStdString();
    EXPECT_EQ(saved, offered);
    for (const auto& box : boxes.requests())
        if (box.text != u"安全设置保存成功。")
            ADD_FAILURE() << box.text.toStdString();
}

} // namespace
} // namespace settings_centre_join_test
