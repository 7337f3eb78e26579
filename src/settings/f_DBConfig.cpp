/*
 * Shows the connections of the portal and its applications in a tree beside a parameter pane, and
 * collects what the user changes. A click in the tree picks the application and connection, and
 * the pane then lays itself out by database type. Each value edit keeps its parameter key in its
 * tooltip; when it loses focus, its text goes into the pending list under application, connection
 * name and key. The pane looks in that list before the bag, so a change is still shown after
 * moving to another node and back. The save button applies the list one application at a time, the
 * stored configuration before the bag.
 */
#include "settings/f_DBConfig.h"

#include "platform/KVMessageBox.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "settings/f_BagObjects.h"
#include "settings/f_DBConnectionFile.h"
#include "uikit/f_OutsideText.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// This entry sits in the same bag as the connections without being one, so every walk over the
// connections has to leave it out.
const QString ExtraVO = QStringLiteral("ExtraVO");
// Application nodes carry their application under this role. Connection nodes do not, so a reader
// has to go through the parent node.
constexpr int AppRole = Qt::UserRole;
constexpr int ConnectionRole = Qt::UserRole + 1;

// Compares the NAME parameter inside each connection, not the key of its entry in the bag. The
// first match wins; null when there is no application or no match.
TDataVO* connectionNamed(const TSubAppInfo* app, const QString& name)
{
    if (!app)
        return nullptr;
    for (TDataVO* connection : ConnectionsOf(app->connections.get())) {
        if (connection->getStringParameter(QStringLiteral("NAME")) == name)
            return connection;
    }
    return nullptr;
}

} // namespace

bool TDBModifyList::Apply(QString& error) const
{
    // Per application: its file first, so the bags never hold what the file refused.
    QStringList appCodes;
    // Codes are gathered in order of first appearance, so edits for A, B, A give the codes A, B
    // and A is written once with both of its edits.
    for (const TDBModify& item : Items()) {
        if (!appCodes.contains(item.AppCode))
            appCodes << item.AppCode;
    }
    bool allSaved = true;
    for (const QString& code : appCodes) {
        const TSubAppInfo* app = SubApps::GetpSubAppInfo(code);
        if (!app)
            continue;
        QList<TDBModify> values;
        for (const TDBModify& item : Items()) {
            if (item.AppCode == code)
                values << item;
        }
        QString reason;
        // An application without a connection file works on connections the suite opened itself,
        // whose database file is kept in the system configuration, so its edits take another
        // route.
        const bool written = DBConnectionFile(*app).isEmpty()
                                 ? WriteOpenedConnectionValues(*app, values, reason)
                                 : WriteDBConnectionValues(*app, values, reason);
        if (!written) {
            // Reasons of several applications are joined by line feeds. One refusal does not stop
            // the others, but it makes the whole result false.
            error += (error.isEmpty() ? QString() : QStringLiteral("\n")) + reason;
            allSaved = false;
            continue;
        }
        for (const TDBModify& item : values) {
            if (TDataVO* connection = connectionNamed(app, item.Name))
                connection->setStringParameter(item.Key, item.Value);
        }
    }
    return allSaved;
}

// The result points at the bag's own objects, not at copies, so setting a parameter through it
// changes the bag.
QList<TDataVO*> ConnectionsOf(const TDataVO* bag)
{
    QList<TDataVO*> connections;
    for (const auto& [name, object] : BagObjects(bag)) {
        if (name != ExtraVO)
            connections << static_cast<TDataVO*>(object);
    }
    return connections;
}

// The parameter group and the message label share the place to the right of the tree, and
// ShowConnection shows one of the two. BuildTree has to come last, because it selects a node and
// so fills the widgets created here.
Tfrm_DBConfig::Tfrm_DBConfig(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    setObjectName(QStringLiteral("frm_DBConfig"));
    SetTitle(QStringLiteral("数据库参数设置"));
    tv = new QTreeWidget(pnl_client);
    tv->setHeaderLabel(QStringLiteral("设置项"));
    tv->setAccessibleName(tv->headerItem()->text(0));
    tv->setFixedWidth(200);

    auto* group = new QGroupBox(QStringLiteral("参数"), pnl_client);
    m_fields = group;
    edtname = new QLineEdit(group);
    edttype = new QLineEdit(group);
    // The name is also read back as part of the identity of a pending edit. It therefore has to
    // stay as ShowConnection set it.
    edtname->setReadOnly(true);
    edttype->setReadOnly(true);
    cbxuse = new QCheckBox(QStringLiteral("是否使用连接"), group);
    cbxuse->setEnabled(false);
    lblDBName = new QLabel(group);
    edtdbname = new QLineEdit(group);
    lblip = new QLabel(QStringLiteral("主机名："), group);
    edtip = new QLineEdit(group);
    lbluser = new QLabel(QStringLiteral("用户："), group);
    edtuser = new QLineEdit(group);
    lblpass = new QLabel(QStringLiteral("密码："), group);
    edtpass = new QLineEdit(group);
    edtpass->setEchoMode(QLineEdit::Password);
    // Only the four editable values are watched; their loss of focus is what records an edit.
    for (QLineEdit* edit : {edtdbname, edtip, edtuser, edtpass})
        edit->installEventFilter(this);

    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("连接名称："), group), 0, 0);
    grid->addWidget(edtname, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("连接类型："), group), 1, 0);
    grid->addWidget(edttype, 1, 1, 1, 3);
    grid->addWidget(cbxuse, 2, 1, 1, 3);
    grid->addWidget(lblDBName, 3, 0);
    grid->addWidget(edtdbname, 3, 1, 1, 3);
    grid->addWidget(lblip, 4, 0);
    grid->addWidget(edtip, 4, 1, 1, 3);
    // User and password are not placed yet, since their row (4 or 5) depends on the database type.
    // Row 6 stays empty and takes the spare height.
    grid->setRowStretch(6, 1);

    // Where no connection is shown, the pane says why instead of going blank.
    lblNoConnection = OutsideText::NewLabel(pnl_client);
    lblNoConnection->setObjectName(QStringLiteral("lblNoConnection"));
    lblNoConnection->setAlignment(Qt::AlignCenter);
    lblNoConnection->setWordWrap(true);
    lblNoConnection->hide();

    auto* body = new QHBoxLayout(pnl_client);
    body->setContentsMargins(10, 10, 10, 10);
    body->addWidget(tv);
    body->addWidget(group, 1);
    body->addWidget(lblNoConnection, 1);

    BtnSave = new QPushButton(QStringLiteral("确定"), pnl_bottom);
    auto* bottom = new QHBoxLayout(pnl_bottom);
    bottom->addStretch(1);
    bottom->addWidget(BtnSave);
    bottom->setContentsMargins(10, 8, 16, 8);
    SetClientSize(560, 300);

    connect(tv, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { tvClick(node); });
    connect(BtnSave, &QPushButton::clicked, this, &Tfrm_DBConfig::BtnSaveClick);
    BuildTree();
}

// Puts the portal first and the enabled applications after it, then shows the first node as if it
// had been clicked.
void Tfrm_DBConfig::BuildTree()
{
    auto addApp = [this](const TSubAppInfo* app) {
        // Has to run before the bag is read below, as it may put the opened connections into an
        // empty bag.
        AddOpenedConnections(*app);
        auto* node = new QTreeWidgetItem(tv, {app->name});
        // The variant holds a non-const pointer; tvClick reads exactly this type and makes it
        // const again.
        node->setData(0, AppRole, QVariant::fromValue(const_cast<TSubAppInfo*>(app)));
        const TDataVO* bag = app->connections.get();
        // With two entries or fewer, such as ExtraVO and one connection, the application gets no
        // child nodes. Its own node then stands for its first connection.
        if (!bag || bag->getCount() <= 2)
            return;
        for (TDataVO* connection : ConnectionsOf(bag)) {
            auto* child = new QTreeWidgetItem(
                node, {connection->getStringParameter(QStringLiteral("DISPLAY"))});
            // Stored as void pointer to a TDataVO, so it has to be read as void pointer and cast
            // back to the same type.
            child->setData(0, ConnectionRole, QVariant::fromValue(static_cast<void*>(connection)));
        }
    };
    if (const TSubAppInfo* frame = SubApps::GetMainFrameInfo())
        addApp(frame);
    for (const QString& code : SubApps::GetEnabledSubAppCodeList()) {
        if (const TSubAppInfo* app = SubApps::GetpSubAppInfo(code))
            addApp(app);
    }
    tv->expandAll();
    // Without any node there is still a call to ShowConnection, so that the pane is replaced by
    // the message.
    if (tv->topLevelItemCount() > 0)
        tvClick(tv->topLevelItem(0));
    else
        ShowConnection();
}

void Tfrm_DBConfig::showEvent(QShowEvent* event)
{
    Tfrm_CustomDlgNew::showEvent(event);
    tv->setFocus();
}

void Tfrm_DBConfig::tvClick(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // A call from code, as in BuildTree, has not selected the node yet.
    tv->setCurrentItem(node);
    // The tree has two levels at most, so a node with a parent is a connection and one without is
    // an application.
    QTreeWidgetItem* appNode = node->parent() ? node->parent() : node;
    m_app = static_cast<const TSubAppInfo*>(appNode->data(0, AppRole).value<TSubAppInfo*>());
    // An application with child nodes shows no connection until one is chosen. A child node shows
    // its own, and an application without children shows its first one, or null when it has none.
    if (node->childCount() > 0)
        m_connection = nullptr;
    else if (node->parent())
        m_connection = static_cast<TDataVO*>(node->data(0, ConnectionRole).value<void*>());
    else
        m_connection = ConnectionsOf(m_app ? m_app->connections.get() : nullptr).value(0);
    ShowConnection();
}

// Pending edits are filed under this code, and Apply looks the application up by it again.
QString Tfrm_DBConfig::appCode() const
{
    return m_app ? m_app->shortCode : QString();
}

void Tfrm_DBConfig::ShowValue(QLineEdit* edit, const QString& key, bool trimmed)
{
    // The tooltip is the only place that says which parameter the edit stands for now;
    // edtdbnameExit reads it back from there.
    edit->setToolTip(key);
    // The lookup uses the text of edtname, so ShowConnection has to set the name before it shows
    // any value.
    const TDBModify* pending = m_pending.Find(appCode(), edtname->text(), key);
    QString value = pending ? pending->Value : m_connection->getStringParameter(key);
    edit->setText(trimmed ? value.trimmed() : value);
}

void Tfrm_DBConfig::ShowConnection()
{
    QList<QWidget*> fields = {lblDBName, edtdbname, lblip,   edtip,
                              lbluser,   edtuser,   lblpass, edtpass};
    lblNoConnection->setVisible(!m_connection);
    // The message tells an application without connections from one whose connection has yet to be
    // picked.
    if (!m_connection) {
        m_fields->setVisible(false);
        const QString name = m_app ? m_app->name : QString();
        lblNoConnection->setText(
            ConnectionsOf(m_app ? m_app->connections.get() : nullptr).isEmpty()
                ? QStringLiteral("“%1”没有数据库连接。").arg(name)
                : QStringLiteral("请在左侧选择“%1”的一个数据库连接。").arg(name));
        return;
    }
    m_fields->setVisible(true);
    edtname->setText(m_connection->getStringParameter(QStringLiteral("NAME")));
    const QString type = m_connection->getStringParameter(QStringLiteral("DBTYPE"));
    edttype->setText(type);
    // "True" and "TRUE" tick the box as well; an empty or other value leaves it clear.
    cbxuse->setChecked(m_connection->getStringParameter(QStringLiteral("ENABLE"))
                           .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    const bool access = type == u"MSACCESS";
    const bool mysql = type == u"MYSQL";
    const bool sqlServer = type == u"MSSQLSERVER";
    const bool oracle = type == u"ORACLE";
    // The suite's own databases are files: only the file is a parameter.
    const bool sqlite = type == QLatin1String(KVRuntime::DBTypeSQLite);
    if (!access && !mysql && !sqlServer && !oracle && !sqlite)
        return; // another type keeps the layout shown before
    // Everything is hidden first, so each type only has to show what it uses, whatever type was
    // shown before.
    for (QWidget* field : fields)
        field->setVisible(false);
    if (access)
        return;
    if (sqlite) {
        lblDBName->setText(QStringLiteral("数据库文件:"));
        lblDBName->setVisible(true);
        edtdbname->setVisible(true);
        ShowValue(edtdbname, QStringLiteral("DATASOURCE"), true);
        return;
    }
    lblDBName->setText(sqlServer ? QStringLiteral("数据库名:") : QStringLiteral("服务名:"));
    lblDBName->setVisible(true);
    edtdbname->setVisible(true);
    // The same edit stands for different keys: INITIAL_CATALOG for SQL Server, whose DATASOURCE is
    // the host shown below, and DATASOURCE for MySQL and Oracle.
    ShowValue(edtdbname,
              sqlServer ? QStringLiteral("INITIAL_CATALOG") : QStringLiteral("DATASOURCE"), false);
    if (mysql)
        return;
    if (sqlServer) {
        lblip->setVisible(true);
        edtip->setVisible(true);
        ShowValue(edtip, QStringLiteral("DATASOURCE"), true);
    }
    // SQL Server keeps user and password in a row of their own; Oracle moves them up into the
    // host row, which it does not use.
    auto* grid = static_cast<QGridLayout*>(m_fields->layout());
    const int row = sqlServer ? 5 : 4;
    // The four widgets may still sit in the row of the type shown before. On the first pass they
    // are in no row, and removing them does nothing.
    for (QWidget* w : {static_cast<QWidget*>(lbluser), static_cast<QWidget*>(edtuser),
                       static_cast<QWidget*>(lblpass), static_cast<QWidget*>(edtpass)})
        grid->removeWidget(w);
    grid->addWidget(lbluser, row, 0);
    grid->addWidget(edtuser, row, 1);
    grid->addWidget(lblpass, row, 2);
    grid->addWidget(edtpass, row, 3);
    for (QWidget* w : {static_cast<QWidget*>(lbluser), static_cast<QWidget*>(edtuser),
                       static_cast<QWidget*>(lblpass), static_cast<QWidget*>(edtpass)})
        w->setVisible(true);
    ShowValue(edtuser, QStringLiteral("USERID"), true);
    ShowValue(edtpass, QStringLiteral("PASSWORD"), true);
}

// Only listens: the event goes on to the base class, so the edit still handles its loss of focus.
bool Tfrm_DBConfig::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            edtdbnameExit(edit);
    }
    return Tfrm_CustomDlgNew::eventFilter(watched, event);
}

void Tfrm_DBConfig::edtdbnameExit(QLineEdit* edit)
{
    // A hidden edit may still hold the key and text of a connection shown earlier, which would be
    // filed under the present name.
    if (!m_connection || !edit->isVisible())
        return;
    const QString key = edit->toolTip();
    m_pending.Record(appCode(), edtname->text(), key, edit->text().trimmed(),
                     m_connection->getStringParameter(key));
}

void Tfrm_DBConfig::BtnSaveClick()
{
    // The edit being left has not reported yet.
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget()))
        edtdbnameExit(edit);
    QString error;
    // On failure the window stays open with the pending list intact, so the values can be
    // corrected and saved again. An empty list succeeds and closes the window without a message.
    if (!m_pending.Apply(error)) {
        KVMessageBox::error(QStringLiteral("数据库参数保存失败:") + error);
        return;
    }
    // The databases in use stay open until the portal ends.
    if (!m_pending.Items().isEmpty())
        KVMessageBox::information(QStringLiteral("数据库参数保存成功，下次启动本系统时生效。"));
    accept();
}
