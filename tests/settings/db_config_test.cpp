// The database connection window over connection bags of registered applications, offscreen.
#include "KVTestSupport.h"
#include "core/f_DataVO.h"
#include "runtime/KVSubApps.h"
#include "settings/f_DBConfig.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Texts are UTF-8 literals. catalog has a default so that the connections without a catalog can be
// written with three values.
struct Connection
{
    const char* name;
    const char* type;
    const char* dataSource;
    const char* catalog = "";
};

// The portal (one connection and an "ExtraVO" entry), an application with three connections
// and one with two, each connection a bag of its own.
class DBConfigWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        addApp(QStringLiteral("10000000000000"), QStringLiteral("门户"),
               {{"main", "MSACCESS", "main.mdb"}}, true, true);
        addApp(QStringLiteral("10000000000001"), QStringLiteral("申报"),
               {{"my", "MYSQL", "svc_my"},
                {"sql", "MSSQLSERVER", " 10.0.0.5 ", "tax"},
                {"ora", "ORACLE", "orcl"}},
               false, false);
        addApp(QStringLiteral("10000000000002"), QStringLiteral("发票"),
               {{"first", "ORACLE", "one"}, {"second", "MYSQL", "two"}}, false, false);
    }
    // The register is shared by the whole process and its applications refer to bags owned by this
    // fixture. TearDown runs before the members are destroyed, so the register lets go of them
    // first.
    void TearDown() override { SubApps::Clear(); }

    // Registers one application with a bag for each connection. extra adds an entry that is no
    // connection, and frame registers the application as the portal itself. Call it before
    // constructing the window that is to show the application.
    void addApp(const QString& code, const QString& name, const std::vector<Connection>& list,
                bool extra, bool frame)
    {
        TSubAppInfo info;
        info.code = code;
        info.shortCode = code.right(5);
        info.name = name;
        info.enabled = true;
        info.connections = std::make_shared<TDataVO>();
        for (const Connection& c : list) {
            auto bag = std::make_unique<TDataVO>();
            bag->setStringParameter(QStringLiteral("NAME"), QString::fromUtf8(c.name));
            bag->setStringParameter(QStringLiteral("DBTYPE"), QString::fromUtf8(c.type));
            bag->setStringParameter(QStringLiteral("ENABLE"), QStringLiteral("True"));
            bag->setStringParameter(QStringLiteral("DATASOURCE"), QString::fromUtf8(c.dataSource));
            bag->setStringParameter(QStringLiteral("INITIAL_CATALOG"),
                                    QString::fromUtf8(c.catalog));
            bag->setStringParameter(QStringLiteral("USERID"), QStringLiteral(" sa "));
            bag->setStringParameter(QStringLiteral("PASSWORD"), QStringLiteral("pw"));
            bag->setStringParameter(QStringLiteral("DISPLAY"),
                                    QString::fromUtf8(c.name) + QStringLiteral("库"));
            // The application's bag receives a plain pointer while bags keeps the ownership. get()
            // has to come before the move on the next line, which leaves the local pointer null.
            info.connections->setObjectParameter(QString::fromUtf8(c.name), bag.get());
            bags.push_back(std::move(bag));
        }
        if (extra)
            info.connections->setObjectParameter(QStringLiteral("ExtraVO"), &extraVO);
        if (frame) {
            SubApps::SetMainFrameInfo(std::move(info));
        } else {
            SubApps::RegisterSubApp(std::move(info));
        }
    }

    // Searches the bags of all applications by NAME and returns the first match, so connection
    // names must be unique within a test. An unknown name gives nullptr.
    TDataVO* bag(const char* name)
    {
        for (const auto& b : bags)
            if (b->getStringParameter(QStringLiteral("NAME")) == QLatin1String(name))
                return b.get();
        return nullptr;
    }

    // Leaves the edit with a new text, as the user tabbing away would.
    static void type(Tfrm_DBConfig& window, QLineEdit* edit, const QString& text)
    {
        // setText moves no focus, so the exit handler is called by hand. The handler is the step
        // that records the edit as pending; the text alone would leave no entry.
        edit->setText(text);
        window.edtdbnameExit(edit);
    }

    KVTest::TempInstallation install;
    TDataVO extraVO;
    std::vector<std::unique_ptr<TDataVO>> bags;
};

} // namespace

TEST_F(DBConfigWindow, TreeListsConnectionsOnlyOfApplicationsWithMoreThanTwoEntries)
{
    Tfrm_DBConfig window;
    // Entries are counted whatever they are: ExtraVO brings the portal to two, which is still not
    // more than two, so no children appear. The application with three gets one child for each.
    // The portal's connection is shown without any click.
    ASSERT_EQ(window.tv->topLevelItemCount(), 3);
    EXPECT_EQ(window.tv->topLevelItem(0)->text(0), QStringLiteral("门户"));
    EXPECT_EQ(window.tv->topLevelItem(0)->childCount(), 0); // one connection and ExtraVO
    ASSERT_EQ(window.tv->topLevelItem(1)->childCount(), 3);
    EXPECT_EQ(window.tv->topLevelItem(1)->child(1)->text(0), QStringLiteral("sql库"));
    EXPECT_EQ(window.tv->topLevelItem(2)->childCount(), 0);
    EXPECT_EQ(window.ShownConnection(), bag("main"));

    // With two connections and no children, the application's own node shows the first one. With
    // three, the node itself shows none, because the choice lies with its children.
    window.tvClick(window.tv->topLevelItem(2));
    EXPECT_EQ(window.ShownConnection(), bag("first"));
    window.tvClick(window.tv->topLevelItem(1));
    EXPECT_EQ(window.ShownConnection(), nullptr);
}

// Where no connection is shown the parameters give way to a word on why: an application with
// none of its own, or one whose connections are chosen below it.
TEST_F(DBConfigWindow, ANodeWithoutAConnectionSaysWhy)
{
    addApp(QStringLiteral("10000000000003"), QStringLiteral("首页"), {}, false, false);
    Tfrm_DBConfig window;
    // isVisible() is true just when the window itself is shown, so the checks below need this
    // call. isHidden() tells whether the widget was hidden explicitly.
    window.show();
    ASSERT_EQ(window.tv->topLevelItemCount(), 4);
    EXPECT_TRUE(window.lblNoConnection->isHidden());
    const struct
    {
        int node;
        const char* says;
    } cases[] = {
        {3, "“首页”没有数据库连接。"},
        {1, "请在左侧选择“申报”的一个数据库连接。"},
    };
    for (const auto& c : cases) {
        window.tvClick(window.tv->topLevelItem(c.node));
        EXPECT_EQ(window.ShownConnection(), nullptr);
        EXPECT_FALSE(window.edtname->isVisible());
        EXPECT_TRUE(window.lblNoConnection->isVisible()) << c.says;
        EXPECT_EQ(window.lblNoConnection->text(), QString::fromUtf8(c.says));
    }
    // Going back to a node with a connection must undo both changes, bringing the fields back and
    // hiding the message again.
    window.tvClick(window.tv->topLevelItem(0));
    EXPECT_TRUE(window.edtname->isVisible());
    EXPECT_TRUE(window.lblNoConnection->isHidden());
}

TEST_F(DBConfigWindow, FieldsFollowTheDatabaseType)
{
    Tfrm_DBConfig window;
    window.show();
    QTreeWidgetItem* app = window.tv->topLevelItem(1);
    struct Row
    {
        int child;
        const char* dbLabel; // nullptr: hidden
        const char* dbValue;
        bool host;
        bool user;
    };
    // DATASOURCE changes its meaning with the type. For MYSQL and ORACLE it is the service name in
    // the database field; for MSSQLSERVER it is the host, and the database field takes
    // INITIAL_CATALOG instead, here "tax".
    const Row rows[] = {
        {0, "服务名:", "svc_my", false, false},
        {1, "数据库名:", "tax", true, true},
        {2, "服务名:", "orcl", false, true},
    };
    for (const Row& row : rows) {
        window.tvClick(app->child(row.child));
        EXPECT_TRUE(window.cbxuse->isChecked());
        EXPECT_EQ(window.lblDBName->text(), QString::fromUtf8(row.dbLabel)) << row.child;
        EXPECT_EQ(window.edtdbname->text(), QString::fromUtf8(row.dbValue)) << row.child;
        EXPECT_EQ(window.edtip->isVisible(), row.host) << row.child;
        EXPECT_EQ(window.edtuser->isVisible(), row.user) << row.child;
    }
    // The bag is changed after the window was built, and the click that follows must show the new
    // value: fields are filled from the bag at the time of the click. The blanks around host, user
    // and password are trimmed for display.
    bag("sql")->setStringParameter(QStringLiteral("PASSWORD"), QStringLiteral(" secret "));
    window.tvClick(app->child(1));
    EXPECT_EQ(window.edtip->text(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(window.edtuser->text(), QStringLiteral("sa"));
    EXPECT_EQ(window.edtpass->text(), QStringLiteral("secret"));
    EXPECT_TRUE(window.grab().save(KVTest::outputFolder() + QStringLiteral("db_config.png")));

    window.tvClick(window.tv->topLevelItem(0));
    EXPECT_FALSE(window.edtdbname->isVisible());
    EXPECT_EQ(window.edttype->text(), QStringLiteral("MSACCESS"));

    // A type the window does not know keeps the fields of the connection shown before.
    bag("my")->setStringParameter(QStringLiteral("DBTYPE"), QStringLiteral("DB2"));
    // The order of clicks sets up the check: sql is shown first, so its visible host field and
    // "tax" are what the unknown type of my leaves standing. Just the type text changes.
    window.tvClick(app->child(1));
    window.tvClick(app->child(0));
    EXPECT_EQ(window.edttype->text(), QStringLiteral("DB2"));
    EXPECT_TRUE(window.edtip->isVisible());
    EXPECT_EQ(window.edtdbname->text(), QStringLiteral("tax"));
}

// The suite's own databases are files: only the file is shown.
TEST_F(DBConfigWindow, ASQLiteConnectionShowsItsFileOnly)
{
    // Added before the window is built, it becomes the fourth node, index 3. A single connection
    // is shown at the application's own node.
    addApp(QStringLiteral("10000000000003"), QStringLiteral("核算"),
           {{"lite", "SQLITE", " /db/Finance.db "}}, false, false);
    Tfrm_DBConfig window;
    window.show();
    window.tvClick(window.tv->topLevelItem(3));
    EXPECT_EQ(window.lblDBName->text(), QStringLiteral("数据库文件:"));
    EXPECT_TRUE(window.edtdbname->isVisible());
    EXPECT_EQ(window.edtdbname->text(), QStringLiteral("/db/Finance.db"));
    EXPECT_FALSE(window.edtip->isVisible());
    EXPECT_FALSE(window.edtuser->isVisible());
}

TEST_F(DBConfigWindow, EditsStayPendingAcrossConnectionsAndAreSavedIntoTheBags)
{
    Tfrm_DBConfig window;
    window.show();
    QTreeWidgetItem* app = window.tv->topLevelItem(1);
    window.tvClick(app->child(1));
    type(window, window.edtip, QStringLiteral(" 10.0.0.9 "));
    type(window, window.edtpass, QStringLiteral("new"));
    // Changing to ora must show its own stored password, not the one just typed for sql. Coming
    // back to sql shows the pending values in place of those in the bag.
    window.tvClick(app->child(2));
    EXPECT_EQ(window.edtpass->text(), QStringLiteral("pw"));
    window.tvClick(app->child(1));
    EXPECT_EQ(window.edtip->text(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(window.edtpass->text(), QStringLiteral("new"));
    ASSERT_EQ(window.Pending().Items().size(), 2);

    // Typing the stored value back keeps the entry, now holding that value.
    type(window, window.edtpass, QStringLiteral("pw"));
    ASSERT_EQ(window.Pending().Items().size(), 2);
    // Entries keep the order of their first edit: index 0 is the host, index 1 the password. A
    // later edit of the same field updates its entry in place.
    EXPECT_EQ(window.Pending().Items()[1].Value, QStringLiteral("pw"));
    // Leaving a field unchanged adds nothing.
    type(window, window.edtdbname, QStringLiteral("tax"));
    EXPECT_EQ(window.Pending().Items().size(), 2);

    EXPECT_EQ(bag("sql")->getStringParameter(QStringLiteral("DATASOURCE")),
              QStringLiteral(" 10.0.0.5 "));
    // The recorder has to exist before the click, since the save raises its message during that
    // call.
    KVTest::MessageBoxRecorder boxes;
    window.BtnSave->click();
    ASSERT_EQ(boxes.requests().size(), 1u) << "a saved change is said, not only closed";
    EXPECT_EQ(boxes.requests()[0].text,
              QStringLiteral("数据库参数保存成功，下次启动本系统时生效。"));
    EXPECT_EQ(bag("sql")->getStringParameter(QStringLiteral("DATASOURCE")),
              QStringLiteral("10.0.0.9"));
    EXPECT_EQ(bag("sql")->getStringParameter(QStringLiteral("PASSWORD")), QStringLiteral("pw"));
    EXPECT_EQ(bag("ora")->getStringParameter(QStringLiteral("DATASOURCE")), QStringLiteral("orcl"));
}
