/*
 * Runs two modal dialogs that add, rename and delete roles and departments through their manager
 * objects. Showing a dialog loads the list into its combo box, and the text there decides which
 * buttons are enabled. A successful change reports itself and calls reload, so the box, the cached
 * list and the buttons agree again. The role dialog remembers the entry last chosen, while the
 * department dialog looks up the typed code afresh whenever it needs it.
 */
#include "f_RoleDeptDlgs.h"

#include "runtime/KVConfig.h"
#include "runtime/KVMessages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

void info(const QString& text)
{
    KVRuntime::InfoMsgBox(text);
}

QPushButton* newButton(const char* name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// The add, change and delete buttons of both dialogs, right-aligned in the bottom bar, wired
// to the dialog's handlers.
template <class Dialog> void addEditButtons(Dialog* dialog, QWidget* bar)
{
    // The buttons are stored in the dialog's own public fields because updateButtons later
    // switches them. Any dialog used here needs these three fields and the three click slots under
    // the same names.
    dialog->btnAdd = newButton("btnAdd", QStringLiteral("增加"), bar);
    dialog->btnEdit = newButton("btnEdit", QStringLiteral("修改"), bar);
    dialog->btnDel = newButton("btnDel", QStringLiteral("删除"), bar);
    auto* bottom = new QHBoxLayout(bar);
    bottom->addStretch();
    bottom->addWidget(dialog->btnAdd);
    bottom->addWidget(dialog->btnEdit);
    bottom->addWidget(dialog->btnDel);
    QObject::connect(dialog->btnAdd, &QPushButton::clicked, dialog, &Dialog::btnAddClick);
    QObject::connect(dialog->btnEdit, &QPushButton::clicked, dialog, &Dialog::btnEditClick);
    QObject::connect(dialog->btnDel, &QPushButton::clicked, dialog, &Dialog::btnDelClick);
}

void setGrey(QComboBox* box, bool grey)
{
    box->setStyleSheet(grey ? QStringLiteral("color: grey;") : QString());
}

template <class Dialog> bool showModal()
{
    auto* dialog = Tfrm_CustomDlgNew::Create<Dialog>();
    if (!dialog)
        return false;
    // The result is read before Free, since the dialog must not be touched afterwards. A dialog
    // that could not be created counts as not accepted.
    const bool ok = dialog->ShowModal() == QDialog::Accepted;
    Tfrm_CustomDlgNew::Free(dialog);
    return ok;
}

} // namespace

QString RoleWord()
{
    return KVRuntime::GetIndividuationValue(QStringLiteral("MergePost"), QStringLiteral("1")) ==
                   u"1"
               ? QStringLiteral("岗位")
               : QStringLiteral("角色");
}

// Tries the numbers in order, so gaps are filled first: with GW00001 and gw00003 in use the result
// is GW00002. The number is padded to five digits, 7 giving GW00007.
QString NextRoleCode(const TRoleList& roles)
{
    for (int i = 1; i <= 90000; ++i) {
        const QString code = QStringLiteral("GW%1").arg(i, 5, 10, QLatin1Char('0'));
        const bool taken = std::any_of(roles.begin(), roles.end(), [&code](const TRoleEntry& r) {
            return r.code.compare(code, Qt::CaseInsensitive) == 0;
        });
        if (!taken)
            return code;
    }
    return {};
}

// ---- Roles ----

TfrmUserPost::TfrmUserPost(QWidget* owner) : Tfrm_CustomDlgNew(owner), m_word(RoleWord())
{
    setObjectName(QStringLiteral("frmUserPost"));
    SetTitle(m_word + QStringLiteral("设置"));
    auto* layout = new QVBoxLayout(pnl_client);
    auto* form = new QFormLayout;
    cbxPostName = new QComboBox(pnl_client);
    cbxPostName->setObjectName(QStringLiteral("cbxPostName"));
    // The box has a line edit only once it is editable, so this must come before the length limit
    // is set.
    cbxPostName->setEditable(true);
    cbxPostName->lineEdit()->setMaxLength(30);
    // Pressing Enter must not put typed text into the items; entries come only from reload, which
    // pairs them with stored roles.
    cbxPostName->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(m_word + QStringLiteral("名称："), cbxPostName);
    lblRoleTip = new QLabel(pnl_client);
    lblRoleTip->setObjectName(QStringLiteral("lblRoleTip"));
    layout->addLayout(form);
    layout->addWidget(lblRoleTip);
    layout->addStretch();
    addEditButtons(this, pnl_bottom);
    // This signal comes when the user picks an entry, not with each keystroke. The chosen role
    // therefore stays selected while its name is overtyped, which is what makes renaming possible.
    // Changes made by code do not raise it, so reload calls updateButtons itself.
    connect(cbxPostName, &QComboBox::activated, this, [this] { updateButtons(); });
    SetClientSize(360, 120);
}

void TfrmUserPost::showEvent(QShowEvent* event)
{
    Tfrm_CustomDlgNew::showEvent(event);
    reload();
}

QString TfrmUserPost::placeholder() const
{
    return QStringLiteral("输入新的%1名称...").arg(m_word);
}

bool TfrmUserPost::placeholderChosen() const
{
    return cbxPostName->currentText() == placeholder();
}

// The placeholder is added only when there are roles to list. With no roles the box stays empty,
// and updateButtons treats empty text and the placeholder alike.
void TfrmUserPost::reload()
{
    cbxPostName->clear();
    if (m_roles.GetRoleList(m_list) && !m_list.isEmpty()) {
        cbxPostName->addItem(placeholder());
        for (const TRoleEntry& role : m_list)
            cbxPostName->addItem(role.name, role.code);
    }
    cbxPostName->setCurrentIndex(0);
    updateButtons();
}

void TfrmUserPost::updateButtons()
{
    // Starts from the state for a new name, with add enabled and nothing selected; only a match in
    // the list below changes it.
    btnAdd->setEnabled(true);
    btnEdit->setEnabled(false);
    btnDel->setEnabled(false);
    lblRoleTip->clear();
    m_hasSelected = false;
    if (placeholderChosen() || cbxPostName->currentText().isEmpty()) {
        // Choosing the placeholder empties the text, so the user can type a name without deleting
        // the prompt first.
        cbxPostName->setEditText(QString());
        setGrey(cbxPostName, true);
        return;
    }
    setGrey(cbxPostName, false);
    const QString name = cbxPostName->currentText().trimmed();
    for (const TRoleEntry& role : std::as_const(m_list)) {
        if (role.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A copy is kept, not a pointer into m_list. It holds the code that change and delete need
        // after the text no longer shows the old name.
        m_selected = role;
        m_hasSelected = true;
        btnAdd->setEnabled(false);
        // Built-in roles can be picked but neither renamed nor deleted, and the label says why.
        btnEdit->setEnabled(!role.builtIn);
        btnDel->setEnabled(!role.builtIn);
        if (role.builtIn)
            lblRoleTip->setText(QStringLiteral("系统内置%1，不能修改。").arg(m_word));
        return;
    }
}

bool TfrmUserPost::checkName(const QString& emptyMessage, QString& name)
{
    // The output is set even when the check fails, and is then empty.
    name = cbxPostName->currentText().trimmed();
    if (!name.isEmpty())
        return true;
    info(emptyMessage);
    cbxPostName->setFocus();
    return false;
}

void TfrmUserPost::btnAddClick()
{
    QString name;
    if (!checkName(QStringLiteral("请输入%1名称！").arg(m_word), name))
        return;
    if (placeholderChosen())
        return info(QStringLiteral("请输入正确的%1名称。").arg(m_word));
    if (m_roles.RoleNameExists(name))
        return info(QStringLiteral("新增%1失败：该%1名称已存在。").arg(m_word));
    // The free code is worked out from the list of the last reload. An empty code means the range
    // is used up and ends in the same failure message as a refused insert.
    const QString code = NextRoleCode(m_list);
    if (code.isEmpty() || !m_roles.AddRole({code, name, false}))
        return info(QStringLiteral("新增%1失败。").arg(m_word));
    info(QStringLiteral("新增%1成功。").arg(m_word));
    cbxPostName->setFocus();
    reload();
}

void TfrmUserPost::btnEditClick()
{
    QString name;
    if (!checkName(QStringLiteral("请输入%1名称！").arg(m_word), name))
        return;
    if (placeholderChosen())
        return info(QStringLiteral("请输入正确的%1名称。").arg(m_word));
    if (m_roles.RoleNameExists(name))
        return info(QStringLiteral("修改%1失败：该%1名称已存在。").arg(m_word));
    // A built-in role is never selected for a change; the buttons say so, and so does this.
    if (!m_hasSelected || m_selected.builtIn ||
        !m_roles.UpdateRoleName({m_selected.code, name, false}))
        return info(QStringLiteral("修改%1失败。").arg(m_word));
    info(QStringLiteral("修改%1成功。").arg(m_word));
    reload();
}

void TfrmUserPost::btnDelClick()
{
    // An empty name gets a message; having no selected role, or a built-in one, ends the method
    // silently.
    QString name;
    if (!checkName(QStringLiteral("请先选择%1。").arg(m_word), name) || !m_hasSelected ||
        m_selected.builtIn)
        return;
    // The selected role's code decides what is deleted, not the text now in the box. A role still
    // assigned to users is refused before the delete is tried.
    if (m_roles.RoleInUse(m_selected.code)) {
        // Both values go into one arg call, so a role name that itself contains "%1" is not
        // expanded.
        return info(
            QStringLiteral("删除%1[%2]失败：该%1已分配给用户。").arg(m_word, m_selected.name));
    }
    if (!m_roles.DeleteRole(m_selected.code)) {
        return info(QStringLiteral("系统错误：[%1]删除%2[%3]失败。")
                        .arg(QStringLiteral("70018510"), m_word, m_selected.name));
    }
    info(QStringLiteral("删除%1[%2]成功。").arg(m_word, m_selected.name));
    cbxPostName->setEditText(QString());
    m_hasSelected = false;
    reload();
}

// ---- Departments ----

TfrmDepartmentMgr::TfrmDepartmentMgr(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    setObjectName(QStringLiteral("frmDepartmentMgr"));
    SetTitle(QStringLiteral("部门设置"));
    auto* form = new QFormLayout(pnl_client);
    // The code is the key and sits in the combo box; the name has a field of its own. Renaming a
    // department thus leaves the code in place, so no selection needs remembering as in the role
    // dialog.
    cbxDeprtCode = new QComboBox(pnl_client);
    cbxDeprtCode->setObjectName(QStringLiteral("cbxDeprtCode"));
    cbxDeprtCode->setEditable(true);
    cbxDeprtCode->setInsertPolicy(QComboBox::NoInsert);
    cbxDeprtCode->lineEdit()->setMaxLength(20);
    edtDeprtName = new QLineEdit(pnl_client);
    edtDeprtName->setObjectName(QStringLiteral("edtDeprtName"));
    edtDeprtName->setMaxLength(49);
    form->addRow(QStringLiteral("部门编码："), cbxDeprtCode);
    form->addRow(QStringLiteral("部门名称："), edtDeprtName);
    addEditButtons(this, pnl_bottom);
    // Unlike the role dialog this reacts to each change of the text, typed or picked, so the
    // buttons follow the code while it is being entered.
    connect(cbxDeprtCode, &QComboBox::editTextChanged, this, [this] { updateButtons(); });
    SetClientSize(360, 120);
}

void TfrmDepartmentMgr::showEvent(QShowEvent* event)
{
    Tfrm_CustomDlgNew::showEvent(event);
    reload();
}

// Keeps the typed code across the refill. After adding D01 the box still shows D01, the new list
// contains it, and so add goes off while change and delete come on.
void TfrmDepartmentMgr::reload()
{
    const QString typed = cbxDeprtCode->currentText();
    // Clearing, filling and restoring the text would each raise editTextChanged and run
    // updateButtons on a half-built list. With signals blocked it runs once, at the end.
    cbxDeprtCode->blockSignals(true);
    cbxDeprtCode->clear();
    if (m_departments.LoadDepartments(m_list)) {
        for (const TDepartment& department : std::as_const(m_list))
            cbxDeprtCode->addItem(department.code);
    }
    // The first item added to an empty box becomes current and fills the edit text, so the typed
    // code must be put back after the loop.
    cbxDeprtCode->setEditText(typed);
    cbxDeprtCode->blockSignals(false);
    updateButtons();
}

void TfrmDepartmentMgr::updateButtons()
{
    // The name belongs to the code, so a changed code empties it and a listed code fills in the
    // stored name. The code must therefore be entered before the name.
    edtDeprtName->clear();
    btnAdd->setEnabled(true);
    btnEdit->setEnabled(false);
    btnDel->setEnabled(false);
    if (const TDepartment* department = typedDepartment()) {
        btnAdd->setEnabled(false);
        btnEdit->setEnabled(true);
        btnDel->setEnabled(true);
        edtDeprtName->setText(department->name);
    }
}

// The pointer leads into m_list and is good only until the next reload refills it.
const TDepartment* TfrmDepartmentMgr::typedDepartment() const
{
    const QString code = cbxDeprtCode->currentText().trimmed();
    for (const TDepartment& department : m_list) {
        if (department.code.compare(code, Qt::CaseInsensitive) == 0)
            return &department;
    }
    return nullptr;
}

// Gives the stored spelling, so typing d01 for a listed D01 works on D01.
QString TfrmDepartmentMgr::typedCode() const
{
    const TDepartment* department = typedDepartment();
    return department ? department->code : cbxDeprtCode->currentText().trimmed();
}

bool TfrmDepartmentMgr::checkFields()
{
    if (cbxDeprtCode->currentText().trimmed().isEmpty()) {
        info(QStringLiteral("请输入部门编码！"));
        cbxDeprtCode->setFocus();
        return false;
    }
    if (edtDeprtName->text().trimmed().isEmpty()) {
        info(QStringLiteral("请输入部门名称！"));
        edtDeprtName->setFocus();
        return false;
    }
    return true;
}

void TfrmDepartmentMgr::btnAddClick()
{
    if (!checkFields())
        return;
    const TDepartment department{cbxDeprtCode->currentText().trimmed(),
                                 edtDeprtName->text().trimmed()};
    // A code already in use empties both fields for a fresh start, while a duplicate name below
    // leaves the input to be corrected.
    if (m_departments.DepartmentCodeExists(department.code)) {
        info(QStringLiteral("新增部门失败：该部门编码已存在。"));
        cbxDeprtCode->setEditText(QString());
        cbxDeprtCode->setFocus();
        edtDeprtName->clear();
        return;
    }
    if (m_departments.DepartmentNameExists(department.name)) {
        info(QStringLiteral("新增部门失败：该部门名称已存在。"));
        edtDeprtName->setFocus();
        return;
    }
    if (!m_departments.AddDepartment(department))
        return info(QStringLiteral("新增部门失败。"));
    info(QStringLiteral("新增部门成功。"));
    cbxDeprtCode->setFocus();
    reload();
}

void TfrmDepartmentMgr::btnEditClick()
{
    if (!checkFields())
        return;
    // The code goes in as stored, since the comparison that enabled the button ignores case.
    if (!m_departments.UpdateDepartmentName({typedCode(), edtDeprtName->text().trimmed()}))
        return info(QStringLiteral("修改部门失败。"));
    info(QStringLiteral("修改部门成功。"));
    reload();
}

void TfrmDepartmentMgr::btnDelClick()
{
    const QString code = typedCode();
    if (code.isEmpty() || edtDeprtName->text().trimmed().isEmpty())
        return info(QStringLiteral("请先选择部门。"));
    if (m_departments.DepartmentInUse(code))
        return info(QStringLiteral("删除部门[%1]失败：该部门已分配给用户。").arg(code));
    if (!m_departments.DeleteDepartment(code)) {
        return info(QStringLiteral("系统错误：[%1]删除部门[%2]失败。")
                        .arg(QStringLiteral("70018510"), code));
    }
    info(QStringLiteral("删除部门[") + code + QStringLiteral("]成功。"));
    // The box must be emptied before reload, which keeps the typed text; otherwise the deleted
    // code would stand there as if it were new.
    cbxDeprtCode->setEditText(QString());
    reload();
}

bool ShowUserPostDlg()
{
    return showModal<TfrmUserPost>();
}

bool ShowDepartmentDlg()
{
    return showModal<TfrmDepartmentMgr>();
}
