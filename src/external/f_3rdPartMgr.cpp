/*
 * Builds the window that manages external systems and carries their settings between widgets,
 * memory, files and the account table. A row of tv, an entry of m_configs and an entry of
 * m_origins describe the same system at the same index, and m_current points at the one shown.
 * ShowSystem fills the widgets from a config; typed text goes back into it through SaveCurrent and
 * SaveSystem. Account edits change the config at once and reach the table at once when the system
 * is already saved. Code that changes the rows blocks the signals of tv and calls ShowSystem
 * itself.
 */
#include "external/f_3rdPartMgr.h"

#include "core/f_DataVO.h"
#include "external/f_3rdAccountStore.h"
#include "external/f_3rdPartDialogs.h"
#include "external/f_3rdPartUnit.h"
#include "external/f_3rdSearch.h"
#include "external/f_search3rdProgram.h"
#include "platform/KVMessageBox.h"
#include "platform/KVPaths.h"
#include "platform/MessageRouter.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_ToolbarWidgets.h"
#include "uikit/f_UikitAccessible.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Tells the portal's main window to reload the registered external systems and its menus.
constexpr UINT ReloadExternalSystemsMessage = 1362;

QToolButton* toolButton(QToolBar* bar, const QString& text)
{
    auto* button = new QToolButton(bar);
    button->setText(text);
    bar->addWidget(button);
    return button;
}

} // namespace

namespace AccountDefaults {

// Replaces the entry with the same A3RD_DM and, when the new one is the default, clears the flag
// on the others. With A as default and B applied as default, A loses the flag and B gets it. An
// account whose code is not in the list is not added, so AddAccount appends it first. Applying a
// non-default account can leave the list with no default, which Ensure then settles.
void Apply(QList<TThirdAccount>& accounts, const TThirdAccount& account)
{
    for (TThirdAccount& a : accounts) {
        if (a.A3RD_DM == account.A3RD_DM)
            a = account;
        else if (account.isDefault)
            a.isDefault = false;
    }
}

void Ensure(QList<TThirdAccount>& accounts, bool preferFirst)
{
    // The index below needs at least one account; an empty list has no default to give.
    if (accounts.isEmpty())
        return;
    for (const TThirdAccount& a : accounts)
        if (a.isDefault)
            return;
    // The condition groups as (preferFirst || size < 2) ? 0 : 1. With three accounts and
    // preferFirst false, the second becomes the default; with a single account it is index 0
    // either way, so the index stays in range.
    accounts[preferFirst || accounts.size() < 2 ? 0 : 1].isDefault = true;
}

} // namespace AccountDefaults

Tfrm_3rdPartMgr::Tfrm_3rdPartMgr(QWidget* parent) : Tfrm_CustomEx(parent)
{
    setObjectName(QStringLiteral("frm_3rdPartMgr"));
    setWindowTitle(QStringLiteral("第三方系统管理"));
    resize(800, 480);
    // Company and operator are read once here and serve as keys for the account table for the
    // lifetime of the window.
    m_company = KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
    m_operator = KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_DM"));
    btnAdd3rdApp = toolButton(ModuleToolbar, QStringLiteral("新增"));
    btnSave3rdApp = toolButton(ModuleToolbar, QStringLiteral("保存"));
    btnDel3rdApp = toolButton(ModuleToolbar, QStringLiteral("删除"));
    btnAutoSearch = toolButton(ModuleToolbar, QStringLiteral("自动搜索"));
    // The search is offered when its setup file exists at the time the window is built.
    SetToolbarWidgetVisible(btnAutoSearch, QFileInfo::exists(TAutoSearch3rdPro::SetupFile()));

    auto* body = new QSplitter(this);
    tv = new QTreeWidget(body);
    tv->setHeaderLabel(QStringLiteral(" 已设第三方系统 "));
    tv->setAccessibleName(QStringLiteral("已设第三方系统"));
    tv->setRootIsDecorated(false);
    auto* right = new QWidget(body);
    auto* form = new QFormLayout;
    edtSysName = new QLineEdit(right);
    edtSetupPath = new QLineEdit(right);
    edtSetupFile = new QLineEdit(right);
    edtSetupFileParams = new QLineEdit(right);
    form->addRow(QStringLiteral("系统名称："), edtSysName);
    // A row of an edit and its browse button; the caption names the edit, also to screen readers.
    const auto addBrowseRow = [right, form](const QString& caption, QLineEdit* edit,
                                            QPushButton*& button) {
        auto* label = new QLabel(caption, right);
        label->setBuddy(edit);
        auto* row = new QHBoxLayout;
        button = new QPushButton(QStringLiteral("浏览"), right);
        row->addWidget(edit, 1);
        row->addWidget(button);
        form->addRow(label, row);
    };
    addBrowseRow(QStringLiteral("安装目录："), edtSetupPath, btnBrowseApp);
    addBrowseRow(QStringLiteral("执行文件名："), edtSetupFile, btnBrowseSetupFile);
    form->addRow(QStringLiteral("运行参数："), edtSetupFileParams);
    cbxLoginSetting = new QCheckBox(QStringLiteral("设置登录项目 "), right);
    cbxLoginSetting->setAccessibleName(KVUikitAccessible::SpokenName(cbxLoginSetting->text()));
    cbxLoginSetting->setToolTip(QStringLiteral("设置登录用户名，密码等。"));
    vstUserList = new QTreeWidget(right);
    vstUserList->setAccessibleName(QStringLiteral("登录用户"));
    vstUserList->setHeaderLabels(
        {QStringLiteral("用户代码"), QStringLiteral("用户名称"), QStringLiteral("默认")});
    vstUserList->setRootIsDecorated(false);
    vstUserList->setAlternatingRowColors(true);
    auto* links = new QHBoxLayout;
    links->addWidget(cbxLoginSetting);
    // The loop goes through the addresses of the four members, so each button is created, styled
    // and stored in one place; the captions are set after it.
    for (QPushButton** button : {&lblAddUser, &lblEditUser, &lblDelUser, &lblOtherParms}) {
        *button = new QPushButton(right);
        (*button)->setFlat(true);
        (*button)->setCursor(Qt::PointingHandCursor);
        (*button)->setStyleSheet(QStringLiteral("QPushButton{color:rgb(10,67,180);border:none}"
                                                "QPushButton:hover{color:rgb(255,102,0)}"
                                                "QPushButton:disabled{color:gray}"));
        links->addWidget(*button);
    }
    lblAddUser->setText(QStringLiteral("增加"));
    lblEditUser->setText(QStringLiteral("修改"));
    lblDelUser->setText(QStringLiteral("删除"));
    lblOtherParms->setText(QStringLiteral("登录页面其他项目设置"));
    links->addStretch(1);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->addLayout(form);
    rightLayout->addLayout(links);
    rightLayout->addWidget(vstUserList, 1);
    rightLayout->addWidget(
        new QLabel(QStringLiteral("配置登录流程时如有疑问，请联系服务商。"), right));
    body->setStretchFactor(1, 1);
    // The two widths add up to the 800 of the initial window width; the stretch factor gives extra
    // width to the right side.
    body->setSizes({220, 580});
    auto* pageLayout = static_cast<QVBoxLayout*>(layout());
    // takeAt hands over the last layout item, so it has to be deleted here; the splitter then
    // takes that place at the end. This relies on the base class having set a QVBoxLayout.
    delete pageLayout->takeAt(pageLayout->count() - 1);
    pageLayout->addWidget(body, 1);

    // textEdited fires for typing but not for setText, so filling the edits in ShowSystem does not
    // mark the system as changed. The browse handlers use setText and therefore set m_dirty
    // themselves.
    for (QLineEdit* edit : {edtSysName, edtSetupPath, edtSetupFile, edtSetupFileParams})
        connect(edit, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
    connect(btnBrowseApp, &QPushButton::clicked, this, &Tfrm_3rdPartMgr::btnBrowseAppClick);
    connect(btnBrowseSetupFile, &QPushButton::clicked, this,
            &Tfrm_3rdPartMgr::btnBrowseSetupFileClick);
    // The state is worked out anew on a toggle, with the current system checked too, so the
    // account widgets stay disabled while none is shown.
    connect(cbxLoginSetting, &QCheckBox::toggled, this,
            [this] { EnableEditing(Current() != nullptr); });
    connect(lblAddUser, &QPushButton::clicked, this, [this] {
        TThirdAccount account;
        // The second argument tells the dialog whether this would be the first account of the
        // system; AddAccount makes the first one the default in any case.
        if (Current() && ShowAddUser(account, Current()->accounts.isEmpty(), nullptr))
            AddAccount(account);
    });
    // Shared by the edit link and a double click. The row number can index the accounts because
    // RefreshUsers adds the rows in list order; with no current row it is -1 and nothing happens.
    const auto editFocused = [this] {
        const int row = vstUserList->indexOfTopLevelItem(vstUserList->currentItem());
        if (!Current() || row < 0 || row >= Current()->accounts.size())
            return;
        // The dialog works on a copy, so cancelling leaves the list as it was.
        TThirdAccount account = Current()->accounts[row];
        if (ShowEditUser(account, Current()->accounts.size() == 1, Current()))
            EditAccount(row, account);
    };
    connect(lblEditUser, &QPushButton::clicked, this, editFocused);
    connect(vstUserList, &QTreeWidget::itemDoubleClicked, this, editFocused);
    connect(lblDelUser, &QPushButton::clicked, this, [this] {
        // With no row selected the index is -1, which DeleteAccount refuses before it asks
        // anything.
        DeleteAccount(vstUserList->indexOfTopLevelItem(vstUserList->currentItem()));
    });
    connect(lblOtherParms, &QPushButton::clicked, this, [this] {
        if (Current())
            ShowOtherParms(*Current());
    });
    // When tv has no current item the index is -1, and ShowSystem ignores it.
    connect(tv, &QTreeWidget::currentItemChanged, this,
            [this] { ShowSystem(tv->indexOfTopLevelItem(tv->currentItem())); });
    connect(btnAdd3rdApp, &QToolButton::clicked, this, [this] { AddSystem(); });
    connect(btnSave3rdApp, &QToolButton::clicked, this, [this] { SaveCurrent(); });
    connect(btnDel3rdApp, &QToolButton::clicked, this, [this] { DeleteCurrent(); });
    connect(btnAutoSearch, &QToolButton::clicked, this, [this] {
        // The dialog must stay alive until AddFoundPrograms returns, since the pointers collected
        // below lead into its search.
        Tfrm_search3rdProgram dialog(this);
        // The programs of the listed systems are made known to the search before the dialog is
        // shown.
        for (const auto& config : m_configs)
            dialog.search().MarkExisting(config->entrypath);
        if (dialog.ShowModal() != QDialog::Accepted)
            return;
        QList<T3rdProInfo*> found;
        for (int i = 0; i < dialog.selCount(); ++i)
            found << dialog.getselItems(i);
        AddFoundPrograms(found);
    });
    // The result is dropped on purpose: the window opens even if the account table cannot be
    // prepared, and later account calls report their own failure.
    QString error;
    (void)AccountStore::EnsureTable(error);
    // Editing starts disabled because LoadSystems enables it through ShowSystem, which is not
    // reached when there are no systems.
    EnableEditing(false);
    LoadSystems();
}

// Works in two levels: the first group follows the argument, the second also needs the login box
// ticked. With on true and the box clear, the name and path can be edited but the accounts cannot.
void Tfrm_3rdPartMgr::EnableEditing(bool on)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{edtSysName, edtSetupPath, edtSetupFile, edtSetupFileParams,
                                         btnBrowseApp, btnBrowseSetupFile, cbxLoginSetting})
        w->setEnabled(on);
    // The account links and list follow the login-items box.
    for (QWidget* w : std::initializer_list<QWidget*>{vstUserList, lblAddUser, lblEditUser,
                                                      lblDelUser, lblOtherParms})
        w->setEnabled(on && cbxLoginSetting->isChecked());
}

void Tfrm_3rdPartMgr::btnBrowseAppClick()
{
    QFileDialog dialog(this, QStringLiteral("选择目录"), edtSetupPath->text().trimmed());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("程序安装目录："));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    edtSetupPath->setText(PutPathEnd(dialog.selectedFiles().first()));
    // setText above does not emit textEdited, so the change is recorded by hand.
    m_dirty = true;
}

void Tfrm_3rdPartMgr::btnBrowseSetupFileClick()
{
    // The dialog opens in the entered folder if that exists, otherwise in the folder standing for
    // drive C.
    const QString folder = edtSetupPath->text().trimmed();
    QFileDialog dialog(this, QString(),
                       !folder.isEmpty() && QFileInfo(folder).isDir()
                           ? folder
                           : KVPaths::driveFolder(QLatin1Char('C')));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Programs here carry no ".exe": every file is offered first.
    const QString everyFile = QStringLiteral("全部 (*)");
    dialog.setNameFilters({QStringLiteral("exe文件 (*.exe)"), everyFile});
    dialog.selectNameFilter(everyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The full path goes into the file edit. SaveCurrent leaves an absolute path alone and joins a
    // relative one to the folder, so a folder the user has already entered need not be overwritten
    // here.
    const QString program = dialog.selectedFiles().first();
    edtSetupFile->setText(program);
    if (folder.isEmpty())
        edtSetupPath->setText(PutPathEnd(QFileInfo(program).absolutePath()));
    m_dirty = true;
}

// Reads the registrations into new configs and shows the first. If reading the list fails, the
// function returns before clearing, so the systems shown so far stay usable.
void Tfrm_3rdPartMgr::LoadSystems()
{
    T3rdAppInfoList list;
    QString message;
    if (!Load3rdAppList(list, message)) {
        KVMessageBox::information(message);
        return;
    }
    // Without the blocker, clearing and filling tv could call ShowSystem while the rows and
    // m_configs are out of step. It also silences setCurrentItem below, hence the explicit
    // ShowSystem(0).
    QSignalBlocker block(tv);
    tv->clear();
    m_configs.clear();
    m_origins.clear();
    m_current = -1;
    for (const T3rdAppInfo& info : list) {
        auto config = std::make_shared<T3rdPartConfig>();
        // A failed load does not drop the system: it stays listed, and an empty name is replaced
        // by the one from its registration.
        config->saved = true;
        (void)config->LoadByAppCode(info.code, message);
        config->apppartname = config->apppartname.isEmpty() ? info.name : config->apppartname;
        m_configs << config;
        // Systems read from disk have no searched program behind them, but the entry is still
        // needed to keep the indexes equal.
        m_origins << nullptr;
        new QTreeWidgetItem(tv, {info.name});
    }
    if (!m_configs.isEmpty()) {
        tv->setCurrentItem(tv->topLevelItem(0));
        ShowSystem(0);
    }
}

// Returns null when no system is shown. The pointer is borrowed from m_configs and must not be
// used after its entry has been removed.
T3rdPartConfig* Tfrm_3rdPartMgr::Current() const
{
    return m_current >= 0 && m_current < m_configs.size() ? m_configs[m_current].get() : nullptr;
}

// Makes the system current and fills the widgets from its config. An index out of range changes
// nothing.
void Tfrm_3rdPartMgr::ShowSystem(int index)
{
    if (index < 0 || index >= m_configs.size())
        return;
    // Must be set before the widgets are filled: setChecked can emit toggled, whose handler asks
    // Current() whether to enable editing.
    m_current = index;
    T3rdPartConfig& c = *m_configs[index];
    edtSysName->setText(c.apppartname);
    edtSetupPath->setText(c.apppath);
    edtSetupFile->setText(c.entrypath);
    edtSetupFileParams->setText(c.runparams);
    cbxLoginSetting->setChecked(c.loginsetting);
    // Called explicitly because toggled is not emitted when the box already had the wanted state.
    EnableEditing(true);
    // A saved system takes its accounts afresh from the table, and keeps those in memory if the
    // read fails. An unsaved one has its accounts in memory alone, so they are left untouched.
    if (c.saved) {
        QList<TThirdAccount> rows;
        QString error;
        if (AccountStore::LoadAccounts(c.code, m_company, m_operator, rows, error))
            c.accounts = rows;
    }
    RefreshUsers();
    m_dirty = false;
}

// Rebuilds the rows in the order of the accounts, which the edit and delete handlers rely on when
// they use a row number as an account index. With no current system the list just ends up empty.
void Tfrm_3rdPartMgr::RefreshUsers()
{
    vstUserList->clear();
    if (const T3rdPartConfig* c = Current())
        for (const TThirdAccount& a : c->accounts)
            new QTreeWidgetItem(
                vstUserList, {a.A3RD_DM, a.A3RD_MC, a.isDefault ? QStringLiteral("√") : QString()});
}

// Picks an unused code of one capital letter and one digit, or returns an empty string when all
// are taken. A code counts as taken if the main frame's list, the registered sub-applications or
// this window holds it; the last check covers systems not saved yet.
QString Tfrm_3rdPartMgr::NewAppCode() const
{
    const QStringList taken = KVRuntime::GetMainFrameDataVO()
                                  ->getStringParameter(QStringLiteral("VOVI_ALLAppCodeLst"))
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Letters and digits give 260 codes; after as many draws the free ones are tried in order.
    const auto free = [&](const QString& code) {
        if (taken.contains(code) || SubApps::Getp3rdAppInfo(code))
            return false;
        for (const auto& c : m_configs)
            if (c->code == code)
                return false;
        return true;
    };
    for (int i = 0; i < 260; ++i) {
        // Draws of 2 and 7 give 'A' + 2 = 'C' and thus "C7".
        const QString code = QString(QChar('A' + QRandomGenerator::global()->bounded(26))) +
                             QString::number(QRandomGenerator::global()->bounded(10));
        if (free(code))
            return code;
    }
    // Random draws can repeat, so their failure does not prove that no code is free. This pass
    // tries A0 to Z9 once and settles it.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        for (int digit = 0; digit < 10; ++digit)
            if (const QString code = QString(QChar(letter)) + QString::number(digit); free(code))
                return code;
    return QString();
}

// Appends an unsaved system, either blank or filled from a searched program, and makes it current.
// Nothing is written until SaveCurrent.
bool Tfrm_3rdPartMgr::AddSystem(const T3rdProInfo* found)
{
    // The comparison counts the system about to be added: with a limit of 8, a manual addition
    // passes at 7 systems and is refused at 8.
    if (!found && SystemCount() >= MaxSupport3rdAppCount()) {
        KVMessageBox::information(QStringLiteral("当前集成的第三方软件数已达到系统设定最大值。"));
        return false;
    }
    const QString code = NewAppCode();
    if (code.isEmpty()) {
        KVMessageBox::information(QStringLiteral("没有可用的第三方系统编码。"));
        return false;
    }
    auto config = std::make_shared<T3rdPartConfig>();
    QString message;
    (void)config->LoadByAppCode(code, message);
    // Set after the load, so the system counts as new whatever the load did. SaveSystem chooses
    // between creating and updating its files by this flag.
    config->saved = false;
    QString text = QStringLiteral("新增软件");
    if (found) {
        config->apppartname = found->shortName;
        config->apppath = found->foundFolder;
        config->entrypath = found->foundPath;
        config->runparams = found->foundArguments;
        config->sysloginTemplate = found->syslogin;
        config->info = found->info;
        config->startdelay = found->startdelay;
        config->BringToFront = found->bringToFront;
        text = found->shortName;
    } else {
        config->apppartname = text;
        // The suffix belongs to the row text alone; the config keeps the plain name, and
        // SaveCurrent later puts the saved name into the row.
        text += QStringLiteral("(未保存)");
    }
    // Both lists grow before ShowSystem runs, since it checks its index against m_configs.
    m_configs << config;
    m_origins << found;
    // Keeps setCurrentItem from calling ShowSystem as well, so the new system is loaded into the
    // widgets once.
    QSignalBlocker block(tv);
    tv->setCurrentItem(new QTreeWidgetItem(tv, {text}));
    ShowSystem(int(m_configs.size()) - 1);
    return true;
}

// Copies the widgets into the current config and writes it. Current() is used unchecked, so a
// system must be selected; SaveCurrent makes sure of that.
bool Tfrm_3rdPartMgr::SaveSystem()
{
    T3rdPartConfig& c = *Current();
    if (edtSysName->text().trimmed().isEmpty()) {
        KVMessageBox::information(QStringLiteral("系统名称不能为空。"));
        return false;
    }
    c.apppartname = edtSysName->text();
    c.apppath = PutPathEnd(edtSetupPath->text());
    c.entrypath = edtSetupFile->text().trimmed();
    c.runparams = edtSetupFileParams->text();
    c.loginsetting = cbxLoginSetting->isChecked();
    bool ok;
    QString message;
    // A new system gets its registration file and then its configuration from the template; the &&
    // skips the second when the first fails. A saved one just has its configuration updated.
    if (!c.saved) {
        // Null for a system added by hand; a searched one also passes on its picture, placement
        // and full name for the registration.
        const T3rdProInfo* origin = m_origins[m_current];
        T3rdSearchOrigin from;
        if (origin)
            from = {origin->picture, origin->belongChildView, origin->displayIndex,
                    origin->fullName};
        ok = WriteSubAppTrd(c, origin ? &from : nullptr, &message) &&
             c.Write3rdPartCfgTemplate(&message);
    } else {
        ok = c.Save3rdPartCfg(message);
    }
    if (!ok) {
        KVMessageBox::information(QStringLiteral("配置信息保存失败。"));
        return false;
    }
    // With the login box clear the accounts are not written and the save counts as done.
    return !c.loginsetting || SaveUsers();
}

// Checks the program, saves through SaveSystem and then brings the flags, the row and the portal
// up to date. The state changes after the save has succeeded, so a failed save of a new system can
// be tried again as new.
bool Tfrm_3rdPartMgr::SaveCurrent()
{
    T3rdPartConfig* c = Current();
    if (!c) {
        KVMessageBox::information(QStringLiteral("您没有选择第三方系统。"));
        return false;
    }
    edtSetupFile->setText(edtSetupFile->text().trimmed());
    // Used for the file check alone. Folder /opt/app/ and file run give /opt/app/run, while the
    // config keeps what the edit holds.
    QString program = edtSetupFile->text();
    if (!QFileInfo(program).isAbsolute())
        program = PutPathEnd(edtSetupPath->text()) + program;
    // Read before m_origins is cleared below, because the choice of notification still needs it.
    const bool fromSearch = m_origins[m_current] != nullptr;
    if (!fromSearch && c->visittype == 10) {
        if (!QFileInfo(program).isFile()) {
            KVMessageBox::information(QStringLiteral("请选择正确的执行文件！"));
            return false;
        }
        TAutoSearch3rdPro search;
        QString found;
        // A program the search recognises supplies its login template, info and start delay before
        // the config is written; without a match the config keeps its own.
        if (const T3rdProInfo* known = search.MatchExe(program, found)) {
            c->sysloginTemplate = known->syslogin;
            c->info = known->info;
            c->startdelay = known->startdelay;
        }
    }
    if (!SaveSystem())
        return false;
    // The earlier state is kept because the flag is overwritten next, yet decides below between a
    // first save and an update.
    const bool wasSaved = c->saved;
    c->saved = true;
    // From here on the system is treated like one added by hand, and the borrowed pointer is no
    // longer needed.
    m_origins[m_current] = nullptr;
    tv->topLevelItem(m_current)->setText(0, c->apppartname);
    // A searched system is not announced here, since AddFoundPrograms sends a single message after
    // the whole batch.
    if (!wasSaved && !fromSearch)
        NotifyPortal();
    if (wasSaved) {
        NotifyPortal();
        KVMessageBox::information(QStringLiteral("保存成功。"));
    }
    m_dirty = false;
    return true;
}

// Removes the accounts, the registration file and the folder in that order, then the entry in the
// window. A failure with the accounts or the file stops the deletion and leaves the system listed.
bool Tfrm_3rdPartMgr::DeleteCurrent()
{
    T3rdPartConfig* c = Current();
    if (!c) {
        KVMessageBox::information(QStringLiteral("您没有选择第三方系统。"));
        return false;
    }
    // An unsaved system skips the question and the disk work and is simply taken off the lists.
    if (c->saved) {
        if (!KVMessageBox::confirm(QStringLiteral("确定要删除该第三方系统[") + c->apppartname +
                                   QStringLiteral("]吗？")))
            return false;
        QString error;
        if (!AccountStore::DeleteSystemAccounts(c->code, m_company, error)) {
            KVMessageBox::information(QStringLiteral("删除失败：无法删除系统用户数据。"));
            return false;
        }
        const QString trd = RegistrationFile(c->code);
        // A registration file that is already gone is no obstacle.
        if (QFileInfo::exists(trd) && !QFile::remove(trd)) {
            KVMessageBox::information(QStringLiteral("删除失败：无法删除文件[") + trd +
                                      QStringLiteral("]。"));
            return false;
        }
        // Only the folder made for the system goes: a registration may name any folder.
        const QString folder = SystemRootFolder(c->code);
        // The code becomes part of the path to be deleted, so one with separators or dots, or an
        // empty one, must not get this far. A failure here is reported but does not stop the
        // removal, as the registration no longer exists.
        if (IsPlainAppCode(c->code) && QFileInfo::exists(folder) && !DeleteDirTree(folder))
            KVMessageBox::information(QStringLiteral("删除失败：无法删除目录[") + folder +
                                      QStringLiteral("]。"));
    }
    // Copied now because removing the entry from m_configs can free the config that c points to.
    const bool wasSaved = c->saved;
    // Taking out the current row makes tv choose another; unblocked, that would call ShowSystem
    // before the lists match again.
    QSignalBlocker block(tv);
    delete tv->takeTopLevelItem(m_current);
    m_configs.removeAt(m_current);
    m_origins.removeAt(m_current);
    // The following system moves into the same index. Deleting index 2 of three gives min(2, 1) =
    // 1, the new last one; deleting the sole system gives -1, so none is shown.
    const int next = std::min(m_current, int(m_configs.size()) - 1);
    m_current = -1;
    EnableEditing(false);
    vstUserList->clear();
    if (wasSaved)
        NotifyPortal();
    if (next >= 0) {
        tv->setCurrentItem(tv->topLevelItem(next));
        ShowSystem(next);
    }
    return true;
}

// Hands over the complete account list of the current system, which must exist. The error text is
// not shown; callers get the plain result.
bool Tfrm_3rdPartMgr::SaveUsers()
{
    const T3rdPartConfig& c = *Current();
    QString error;
    return AccountStore::ReplaceAccounts(m_operator, c.code, m_company, c.accounts, error);
}

// Adds an account to the current system, refusing a code that is already in the list, because
// Apply identifies accounts by their code.
bool Tfrm_3rdPartMgr::AddAccount(const TThirdAccount& account)
{
    T3rdPartConfig* c = Current();
    if (!c)
        return false;
    for (const TThirdAccount& a : c->accounts)
        if (a.A3RD_DM == account.A3RD_DM) {
            KVMessageBox::information(QStringLiteral("新增失败：该用户代码[") + account.A3RD_DM +
                                      QStringLiteral("]已存在。"));
            return false;
        }
    TThirdAccount added = account;
    // The first account becomes the default even if the dialog did not ask for it.
    added.isDefault = account.isDefault || c->accounts.isEmpty();
    c->accounts << added;
    // Run after the append, so the new entry finds itself by its code and the other defaults are
    // cleared.
    AccountDefaults::Apply(c->accounts, added);
    RefreshUsers();
    // For an unsaved system the account waits in memory until SaveCurrent, which writes it if the
    // login box is ticked.
    return !c->saved || SaveUsers();
}

bool Tfrm_3rdPartMgr::EditAccount(int index, const TThirdAccount& account)
{
    T3rdPartConfig* c = Current();
    if (!c || index < 0 || index >= c->accounts.size())
        return false;
    TThirdAccount edited = account;
    // The code cannot be changed by an edit: Apply looks the entry up by it, and a new code would
    // match nothing or another account.
    edited.A3RD_DM = c->accounts[index].A3RD_DM;
    AccountDefaults::Apply(c->accounts, edited);
    // If the edit took away the default, it passes to a different account where there is one: from
    // index 0 to the second, from a later index to the first.
    AccountDefaults::Ensure(c->accounts, index != 0);
    RefreshUsers();
    return !c->saved || SaveUsers();
}

bool Tfrm_3rdPartMgr::DeleteAccount(int index)
{
    T3rdPartConfig* c = Current();
    if (!c || index < 0 || index >= c->accounts.size())
        return false;
    if (!KVMessageBox::confirm(QStringLiteral("确定要删除该用户[") + c->accounts[index].A3RD_DM +
                               QStringLiteral("]吗？")))
        return false;
    c->accounts.removeAt(index);
    // When the deleted account was the default, the first remaining one takes over; an emptied
    // list stays as it is.
    AccountDefaults::Ensure(c->accounts, true);
    RefreshUsers();
    return !c->saved || SaveUsers();
}

void Tfrm_3rdPartMgr::AddFoundPrograms(const QList<T3rdProInfo*>& programs)
{
    // AddSystem makes the new system current, which is what SaveCurrent then saves. If that fails,
    // the system stays in the list as unsaved and the loop goes on.
    for (const T3rdProInfo* program : programs)
        if (AddSystem(program))
            (void)SaveCurrent();
    // The programs belong to the search, which ends with the caller.
    for (const T3rdProInfo*& origin : m_origins)
        origin = nullptr;
    // One reload covers the whole batch.
    if (!programs.isEmpty())
        NotifyPortal();
}

void Tfrm_3rdPartMgr::NotifyPortal()
{
    // Without a main frame window there is nobody to tell, and the call does nothing.
    if (const HWND frame = KVRuntime::GetMainFrameHandle())
        KVWin::sendMessage(frame, ReloadExternalSystemsMessage, 0, 0);
}
