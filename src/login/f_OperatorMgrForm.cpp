/*
 * Shows the operators of the logged-in user's main id in a table and lets the user find, add, edit
 * and delete them, set up roles and open the privilege assignment. m_list owns the records;
 * showList filters them into m_shown and builds one row per entry in the same order, so a row's
 * index leads back to its record. For that reason each change of m_list is followed by showList
 * before the selection is read again. Selecting a row sets the edit and delete actions by the
 * caller's rights, and the delete handler repeats its main checks itself.
 */
#include "f_OperatorMgrForm.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "desktop/KVSkin.h"
#include "f_OperatorAuthority.h"
#include "f_OperatorEditDlg.h"
#include "f_RoleDeptDlgs.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_DialogKeys.h"
#include "uikit/f_doohckey.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Function code of the privilege assignment, used both for the permission check and for opening
// it.
const QString kPrivAssignFunc = QStringLiteral("01003-01-19-00-00");

// Returns the button pressed, which matters when flags ask a question.
KVMessageBox::Result message(const char* id, const QString& params = QString(),
                             unsigned flags = KVRuntime::MB_OK)
{
    return ModuleInforMsg(QLatin1String(id), params, flags);
}

// Stands in for an empty post or department, so the cell does not look unfilled.
QString orDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("——") : text;
}

// System accounts are listed only for a system account.
bool currentIsSystemAccount()
{
    // Loads the logged-in operator's full record; if that fails, the answer is false and system
    // accounts stay out of the list.
    TOperatorMgr store;
    TOperatorInfo rec;
    return LoadOperatorInfo(store, KVRuntime::UserInfoValue("CZY_DM"), rec) && rec.ISSysUser;
}

} // namespace

// Deletes an operator by code and reports each outcome to the user itself, so a caller needs just
// the result. It does not ask for confirmation; the caller has to do that beforehand.
bool DeleteOperatorChecked(TOperatorMgr& store, const QString& code)
{
    TOperatorInfo rec;
    if (!LoadOperatorInfo(store, code, rec)) {
        KVRuntime::InfoMsgBox(QStringLiteral("找不到操作员[%1]。").arg(code));
        return false;
    }
    // The logged-in operator cannot delete their own account.
    if (code == KVRuntime::UserInfoValue("CZY_DM")) {
        message("104011");
        return false;
    }
    // Operators with a zero role code are refused, whoever asks.
    if (IsZeroRoleCode(rec.JS_DM)) {
        message("104012");
        return false;
    }
    QString reply;
    if (!TGuardedOperatorMgr(store).DeleteOperator(code, rec.USERID, reply)) {
        // The message takes two parameters joined by the separator: a fixed number and the
        // operator code.
        message("104015", QStringLiteral("70018508") + KVRuntime::MsgParamSeparator + code);
        return false;
    }
    message("104014", code);
    return true;
}

// The initialisers already load the operators and the role word, since buildLayout uses the word
// in captions and showList needs the records.
Tfrm_Operator::Tfrm_Operator(QWidget* parent)
    : Tfrm_CustomEx(parent), m_word(RoleWord()),
      m_list(KVRuntime::UserInfoValue("MAINID"), currentIsSystemAccount(), true)
{
    setObjectName(QStringLiteral("frm_Operator"));
    setWindowTitle(QStringLiteral("用户管理"));
    buildLayout();
    // The tree exists only after buildLayout; the destructor detaches it again.
    f_doohckey::GetDoohckeyMgr()->AttachTree(vstOperator, true, true);
    showList();
}

Tfrm_Operator::~Tfrm_Operator()
{
    // The tree is still alive here, because child widgets are destroyed by the QWidget base
    // destructor after this body has run.
    f_doohckey::GetDoohckeyMgr()->DetachTree(vstOperator);
}

void Tfrm_Operator::buildLayout()
{
    // Makes an action owned by the window, with an object name equal to its member's name.
    const auto action = [this](const char* name, const QString& text) {
        auto* act = new QAction(text, this);
        act->setObjectName(QLatin1String(name));
        return act;
    };
    actAddOperator = action("actAddOperator", QStringLiteral("新增"));
    actDelOperator = action("actDelOperator", QStringLiteral("删除"));
    actEditOperator = action("actEditOperator", QStringLiteral("修改"));
    actSettingPost = action("actSettingPost", QStringLiteral("角色设置"));
    actPrivAssign = action("actPrivAssign", QStringLiteral("权限分配"));
    actSettingDeprt = action("actSettingDeprt", QStringLiteral("部门设置"));

    tbtQuery = new QToolButton(ModuleToolbar);
    tbtQuery->setText(QStringLiteral("查找..."));
    tbtQuery->setCheckable(true);
    ModuleToolbar->addWidget(tbtQuery);
    ModuleToolbar->addAction(actAddOperator);
    ModuleToolbar->addAction(actDelOperator);
    ToolButton3 = ModuleToolbar->addSeparator();
    ModuleToolbar->addAction(actEditOperator);
    // The button takes text and state from its default action, so the later change of the action's
    // text reaches it too.
    tbRoleCfg = new QToolButton(ModuleToolbar);
    tbRoleCfg->setDefaultAction(actSettingPost);
    ModuleToolbar->addWidget(tbRoleCfg);
    ModuleToolbar->addAction(actPrivAssign);
    ToolButton4 = ModuleToolbar->addSeparator();
    ModuleToolbar->addAction(actSettingDeprt);
    tbtExit = new QToolButton(ModuleToolbar);
    tbtExit->setText(QStringLiteral("关闭(&X)"));
    // In a tool bar, visibility belongs to the action that addWidget returns, so it is hidden
    // through that and not through the button.
    ModuleToolbar->addWidget(tbtExit)->setVisible(false);
    // The tool bar's own action for the role button carries the role word.
    actSettingPost->setText(m_word + QStringLiteral("设置"));

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(6, 6, 6, 6);
    pnlFind = new QWidget(body);
    auto* find = new QHBoxLayout(pnlFind);
    edtUserID = new QLineEdit(pnlFind);
    edtUserName = new QLineEdit(pnlFind);
    sBtnFind = new QPushButton(QStringLiteral("查 找"), pnlFind);
    sBtnClear = new QPushButton(QStringLiteral("重 置"), pnlFind);
    find->addWidget(new QLabel(QStringLiteral("用户代码："), pnlFind));
    find->addWidget(edtUserID);
    find->addWidget(new QLabel(QStringLiteral("姓名："), pnlFind));
    find->addWidget(edtUserName);
    find->addWidget(sBtnFind);
    find->addWidget(sBtnClear);
    find->addStretch(1);
    // Hidden until the checkable query button is switched on.
    pnlFind->setVisible(false);
    bodyLayout->addWidget(pnlFind);

    vstOperator = new QTreeWidget(body);
    vstOperator->setAccessibleName(QStringLiteral("操作员列表"));
    vstOperator->setRootIsDecorated(false);
    vstOperator->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstOperator->setAlternatingRowColors(true);
    vstOperator->setStyleSheet(
        QStringLiteral("QTreeWidget{alternate-background-color:%1;}"
                       "QHeaderView::section{background:%2;border:none;"
                       "border-right:1px solid #A0A0A0;border-bottom:1px solid #A0A0A0;}")
            .arg(FromTColor(16119285).name(), FromTColor(16773860).name()));
    vstOperator->setHeaderLabels({QStringLiteral("用户代码"), QStringLiteral("姓名"), m_word,
                                  QStringLiteral("岗位"), QStringLiteral("部门")});
    // Indexed by column number, so a new column needs its own entry here as well as a header
    // label.
    const int widths[] = {100, 150, 200, 200, 200};
    for (int column = ColCode; column <= ColDepartment; ++column)
        vstOperator->setColumnWidth(column, widths[column]);
    // When the role word is itself "岗位", this column would repeat the heading of the role column,
    // so it is hidden.
    vstOperator->setColumnHidden(ColPost, m_word == u"岗位");
    vstOperator->setContextMenuPolicy(Qt::CustomContextMenu);
    bodyLayout->addWidget(vstOperator, 1);
    // The cast is unchecked and relies on the base window having a QVBoxLayout.
    auto* pageLayout = static_cast<QVBoxLayout*>(layout());
    // Takes the last item out of the base window's layout so that body can fill its place.
    // Deleting a layout item does not delete a widget it may hold.
    delete pageLayout->takeAt(pageLayout->count() - 1);
    pageLayout->addWidget(body, 1);
    const QColor back = KVRuntime::gclModuleBackColor();
    for (QWidget* panel : {body, pnlFind}) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, back);
        panel->setPalette(palette);
        // A plain child widget does not paint its palette's window colour unless this is set.
        panel->setAutoFillBackground(true);
    }

    pmOperator = new QMenu(this);
    // The menu has its own wording, so its entries are separate actions that trigger the tool
    // bar's ones and end in the same handlers.
    pmOperator->addAction(QStringLiteral("新增用户"), actAddOperator, &QAction::trigger);
    pmOperator->addAction(QStringLiteral("修改所选用户"), actEditOperator, &QAction::trigger);
    pmOperator->addAction(QStringLiteral("删除所选用户"), actDelOperator, &QAction::trigger);
    pmOperator->addAction(QStringLiteral("分配所选用户权限"), actPrivAssign, &QAction::trigger);

    connect(tbtQuery, &QToolButton::toggled, pnlFind, &QWidget::setVisible);
    connect(tbtExit, &QToolButton::clicked, this, &QWidget::close);
    connect(sBtnFind, &QPushButton::clicked, this, &Tfrm_Operator::sBtnFindClick);
    DialogKeys::EnterPresses(pnlFind, sBtnFind); // Enter in a query field runs the query
    connect(sBtnClear, &QPushButton::clicked, this, &Tfrm_Operator::sBtnClearClick);
    connect(actAddOperator, &QAction::triggered, this, &Tfrm_Operator::actAddOperatorExecute);
    connect(actEditOperator, &QAction::triggered, this, &Tfrm_Operator::actEditOperatorExecute);
    connect(actDelOperator, &QAction::triggered, this, &Tfrm_Operator::actDelOperatorExecute);
    connect(actPrivAssign, &QAction::triggered, this, &Tfrm_Operator::actPrivAssignExecute);
    connect(actSettingPost, &QAction::triggered, this, &Tfrm_Operator::actSettingPostExecute);
    connect(actSettingDeprt, &QAction::triggered, this, &Tfrm_Operator::actSettingDeprtExecute);
    connect(vstOperator, &QTreeWidget::itemSelectionChanged, this,
            &Tfrm_Operator::selectionChanged);
    // The handler is called directly and not through the action, so the enabled state has to be
    // checked here; otherwise a double click would open an operator the caller may not edit.
    connect(vstOperator, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (actEditOperator->isEnabled())
            actEditOperatorExecute();
    });
    // The position is given in viewport coordinates; mapping it from the tree itself would be off
    // by the header's height.
    connect(vstOperator, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        pmOperator->popup(vstOperator->viewport()->mapToGlobal(at));
    });
}

// Decides at each showing which commands exist. Edition "50" keeps editing but loses adding,
// deleting, role setup and privilege assignment; the last two also need an administrator.
void Tfrm_Operator::showEvent(QShowEvent* event)
{
    Tfrm_CustomEx::showEvent(event);
    const bool fullEdition = KVRuntime::gsAppVerTypeCode() != u"50";
    const bool administrator = IsZeroRoleCode(KVRuntime::UserInfoValue("CZY_LB"));
    actPrivAssign->setVisible(administrator && fullEdition);
    actSettingPost->setVisible(administrator && fullEdition);
    // The department command and the separator before it stay hidden in every edition.
    actSettingDeprt->setVisible(false);
    ToolButton4->setVisible(false);
    actAddOperator->setVisible(fullEdition);
    actDelOperator->setVisible(fullEdition);
    ToolButton3->setVisible(fullEdition);
    // The tool bar hides the buttons of hidden actions only when it lays itself out again; until
    // then they stay, greyed. Laid out now, the page never shows them.
    ModuleToolbar->layout()->activate();
}

// Rebuilds m_shown and the rows from m_list with the current query fields. Call it after each
// change of m_list, as m_shown may otherwise point to freed records.
void Tfrm_Operator::showList()
{
    m_list.Filter(m_shown, edtUserID->text().trimmed(), edtUserName->text().trimmed());
    vstOperator->clear();
    for (const TOperatorInfo* rec : std::as_const(m_shown)) {
        auto* item = new QTreeWidgetItem(vstOperator);
        item->setText(ColCode, rec->CZY_DM);
        // The same choice of name as in the list's Filter, so the name query searches what the
        // user sees.
        item->setText(ColName, rec->XM.isEmpty() ? rec->CZY_MC : rec->XM);
        item->setText(ColRole, rec->JS_MC.trimmed());
        item->setText(ColPost, orDash(rec->PostName));
        item->setText(ColDepartment, orDash(rec->SSBM));
    }
    // With rows but no selection yet, both actions are enabled, and their handlers then ask for a
    // selection; selectionChanged narrows this down by rights.
    const bool any = !m_shown.isEmpty();
    actEditOperator->setEnabled(any);
    actDelOperator->setEnabled(any);
}

// Returns the record of the selected row, or null. The current item alone is not enough, since it
// can remain current after being deselected.
const TOperatorInfo* Tfrm_Operator::selected() const
{
    const int row = vstOperator->indexOfTopLevelItem(vstOperator->currentItem());
    return vstOperator->currentItem() && vstOperator->currentItem()->isSelected() && row >= 0 &&
                   row < m_shown.size()
               ? m_shown[row]
               : nullptr;
}

// m_shown holds pointers to const, so the editable record is found by comparing addresses in the
// owning list. Without a selection nothing matches and the result is null.
TOperatorInfo* Tfrm_Operator::selectedInList()
{
    const TOperatorInfo* shown = selected();
    for (auto& rec : m_list.List()) {
        if (rec.get() == shown)
            return rec.get();
    }
    return nullptr;
}

void Tfrm_Operator::selectionChanged()
{
    const TOperatorInfo* rec = selected();
    if (!rec) {
        actEditOperator->setEnabled(false);
        actDelOperator->setEnabled(false);
        return;
    }
    // Read anew for each selection, so the rights are those of the operator logged in at that
    // moment.
    const TOperatorCaller caller = TOperatorCaller::Current();
    actEditOperator->setEnabled(MayEditOperator(caller, rec->CZY_DM, rec->JS_DM));
    actDelOperator->setEnabled(MayDeleteOperator(caller, rec->CZY_DM, rec->JS_DM));
}

void Tfrm_Operator::sBtnFindClick()
{
    showList();
}

// Empties just the fields; the rows stay filtered until the next search or other rebuild of the
// list.
void Tfrm_Operator::sBtnClearClick()
{
    edtUserID->clear();
    edtUserName->clear();
}

void Tfrm_Operator::actAddOperatorExecute()
{
    TOperatorInfo rec;
    if (!ShowAddOperatorDlg(rec))
        return;
    // The new operator is added without asking the service again. Because showList applies the
    // query fields, it stays out of sight if it does not match them.
    m_list.List().push_back(std::make_unique<TOperatorInfo>(rec));
    showList();
}

void Tfrm_Operator::actEditOperatorExecute()
{
    TOperatorInfo* rec = selectedInList();
    if (!rec) {
        message("104008");
        return;
    }
    // The dialog works on a copy, so a cancelled edit leaves the listed record as it was. On
    // success the copy is assigned into the same object, whose address therefore stays valid.
    TOperatorInfo copy = *rec;
    if (!ShowEditOperatorDlg(copy))
        return;
    *rec = copy;
    showList();
}

void Tfrm_Operator::actDelOperatorExecute()
{
    const TOperatorInfo* rec = selected();
    if (!rec) {
        message("104008");
        return;
    }
    // Copied because the record that rec points to is freed by m_list.Remove below.
    const QString code = rec->CZY_DM;
    // Checked again here, because showList enables the action for any filled list, before
    // selectionChanged has judged the row.
    if (code == KVRuntime::UserInfoValue("CZY_DM")) {
        message("104011");
        return;
    }
    if (IsZeroRoleCode(rec->JS_DM)) {
        message("104012");
        return;
    }
    // Asked only once the refusals are past; any answer but Yes leaves the operator alone.
    if (message("104013", code, KVRuntime::MB_YESNO | KVRuntime::MB_ICONQUESTION) !=
        KVMessageBox::Yes)
        return;
    TOperatorMgr store;
    QString reply;
    if (!TGuardedOperatorMgr(store).DeleteOperator(code, rec->USERID, reply)) {
        message("104015", QStringLiteral("70018508") + KVRuntime::MsgParamSeparator + code);
        return;
    }
    message("104014", code);
    // Must stand before Remove, since it still reads the name from rec.
    KVRuntime::Log(KVRuntime::LogLevel::Info, QStringLiteral("1"),
                   QStringLiteral("删除%1用户。").arg(rec->CZY_MC));
    // Until showList has run, m_shown still holds the pointer to the freed record, so the two
    // calls belong together.
    m_list.Remove(code);
    showList();
}

void Tfrm_Operator::actPrivAssignExecute()
{
    // The context menu offers this command to everybody, while showEvent hides just the tool bar
    // action, so the role is checked here too.
    if (!IsZeroRoleCode(KVRuntime::UserInfoValue("CZY_LB"))) {
        message("104010");
        return;
    }
    // Being an administrator is not enough: the function itself must also be permitted.
    if (!KVRuntime::CheckFunctionCanUse(kPrivAssignFunc)) {
        KVRuntime::InfoMsgBox(QStringLiteral("您没有权限使用本功能。"));
        return;
    }
    QString params;
    static const std::pair<const char*, const char*> items[] = {{"CLOSEPREV", "false"},
                                                                {"TOVIEW", "false"},
                                                                {"Width", "730"},
                                                                {"Height", "560"},
                                                                {"canResize", "0"}};
    for (const auto& [key, value] : items)
        params = SetFuncParamsValue(params, QLatin1String(key), QLatin1String(value));
    // With a selected operator the function receives that operator's role code; without one it
    // opens without the parameter.
    if (const TOperatorInfo* rec = selected())
        params = SetFuncParamsValue(params, QStringLiteral("JS_DM"), rec->JS_DM);
    (void)ExecuteFuncWithBuffer(this, kPrivAssignFunc, params);
}

// The dialog may have changed roles, so all records are loaded anew. Reload frees the old ones,
// which makes the showList after it necessary.
void Tfrm_Operator::actSettingPostExecute()
{
    (void)ShowUserPostDlg();
    (void)m_list.Reload(currentIsSystemAccount());
    showList();
}

void Tfrm_Operator::actSettingDeprtExecute()
{
    (void)ShowDepartmentDlg();
    // Redraws from the records in memory; unlike after the role dialog, nothing is loaded again.
    showList();
}
