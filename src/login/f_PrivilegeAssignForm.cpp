/*
 * Edits which companies a role may use and which application functions it gets in each of them.
 * m_permits holds the pending state: choosing a role fills it, ticks are copied into it when the
 * selection or a company's tick changes, and the save writes it and loads it back. The function
 * tree shows one company at a time, so its ticks must be recorded before another company's replace
 * them. m_updating marks changes made by code, which the tree handlers then ignore. Prepare must
 * run before the form is shown, as it fills the company list and the function tree.
 */
#include "f_PrivilegeAssignForm.h"

#include "core/f_DataVO.h"
#include "f_AppFunctionFile.h"
#include "f_AppFunctions.h"
#include "f_RoleDeptDlgs.h"
#include "f_SubAppFunctionRegistry.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_doohckey.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// This is a Qt item data role, not an operator role: column 0 of each function node keeps the
// node's code under it.
constexpr int CodeRole = Qt::UserRole;
// Position in the role box: 0 asks for a choice, 1 to 3 are built-in roles that cannot be edited
// here, 4 and up are custom roles. This depends on the order in which FillNames lists the names.
constexpr int FirstCustomRole = 4;

bool ticked(const QTreeWidgetItem* item)
{
    // A partly ticked node is not ticked here, which is what the "all functions" tests need;
    // granted below takes the wider view.
    return item->checkState(0) == Qt::Checked;
}

// A partly ticked application is granted with the functions ticked under it.
bool granted(const QTreeWidgetItem* item)
{
    return item->checkState(0) != Qt::Unchecked;
}

void setTicked(QTreeWidgetItem* item, bool on)
{
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// Visits every node of the function tree, depth first.
template <class Visit> void forEachNode(QTreeWidgetItem* parent, const Visit& visit)
{
    // The parent itself is not visited, so a caller that wants it included must treat it
    // separately.
    for (int i = 0; i < parent->childCount(); ++i) {
        visit(parent->child(i));
        forEachNode(parent->child(i), visit);
    }
}

// A node with children shows whether all, some or none of them are granted; a node without
// children keeps its tick. Bottom up, so an application follows its functions.
void settleParents(QTreeWidgetItem* parent)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* node = parent->child(i);
        if (node->childCount() == 0)
            continue;
        // Children are settled first, because their final states are counted next.
        settleParents(node);
        // With three functions of which two are ticked, all and some are both 2, so the
        // application shows as partly ticked. A partly ticked child counts in some but not in all,
        // which carries the partial state up to every level above.
        int all = 0;
        int some = 0;
        for (int c = 0; c < node->childCount(); ++c) {
            all += ticked(node->child(c)) ? 1 : 0;
            some += granted(node->child(c)) ? 1 : 0;
        }
        node->setCheckState(0, all == node->childCount() ? Qt::Checked
                               : some > 0                ? Qt::PartiallyChecked
                                                         : Qt::Unchecked);
    }
}

// The node's ticks on the permit level below `permit`: ticked where the level holds a child
// of the node's code that is not to be removed.
void applyTicks(QTreeWidgetItem* parent, const TAbstractPermit& permit)
{
    // The walk follows the tree, not the permits: an entry whose code has no node in the tree is
    // simply not shown.
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* node = parent->child(i);
        // A node without a matching entry ends unticked, but the nodes below it are not visited.
        // The caller therefore clears the whole tree first.
        setTicked(node, false);
        const QString code = node->data(0, CodeRole).toString();
        for (int c = 0; c < permit.GetCount(); ++c) {
            const auto* child = static_cast<const TPermitBase*>(permit.GetItem(c));
            if (child->Code == code && child->ChangeState != psRemove) {
                setTicked(node, true);
                applyTicks(node, *child);
                break;
            }
        }
    }
}

// Records the ticks of the nodes below parent on the permit level.
void recordTicks(QTreeWidgetItem* parent, TPermitBase& permit)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* node = parent->child(i);
        const QString code = node->data(0, CodeRole).toString();
        // For a node that is not ticked, DropAdded is tried first; when it returns true, nothing
        // more is recorded for the node or for those below it.
        if (!granted(node) && permit.DropAdded(code))
            continue;
        // A partly ticked application is marked as granted, and the recursion then records which
        // of its functions are. With one function ticked and one not, the application and the
        // first are marked true, while the second is dropped or marked false.
        auto* child = static_cast<TPermitBase*>(permit.MarkChild(code, granted(node)));
        if (!child)
            continue;
        // The functions are now recorded one by one, so the entry must no longer stand for all of
        // them.
        child->AllChildren = false;
        recordTicks(node, *child);
    }
}

} // namespace

QList<TAppFuncNode> BuildAppFuncTree(IAppFunctionRegistry& registry, const QString& edition)
{
    QStringList codes = registry.AppCodes();
    // The frame's code is taken out wherever it stands and put in front, so it heads the tree and
    // is handled once.
    codes.removeAll(registry.FrameAppCode());
    codes.prepend(registry.FrameAppCode());
    QList<TAppFuncNode> apps;
    QStringList shown;
    for (const QString& code : std::as_const(codes)) {
        // Duplicates are recognised by the code in the record, not by the code asked for, since
        // two codes can lead to the same record. The first one wins, and the frame comes first.
        TAppFunctions record;
        // The base application may be the frame's own record under its short code.
        if (code.isEmpty() || !registry.App(code, record) || shown.contains(record.code))
            continue;
        shown << record.code;
        // The node keeps the code asked for, not the one in the record; permit entries are matched
        // and recorded under it.
        TAppFuncNode app{code, record.name, {}};
        // An application the container loaded without functions is read from its own file;
        // a file that cannot be read leaves the application without functions.
        if (record.functions.isEmpty() && !record.functionFile.isEmpty())
            (void)ReadAppFunctionFile(record.functionFile, record.functions);
        for (const TFuncState& function : std::as_const(record.functions)) {
            const QString caption = function.display.trimmed();
            // An empty list means every edition. The added commas make whole entries match: "1,10"
            // becomes ",1,10," and contains ",1,", while a list of just "10" does not match
            // edition "1".
            const bool thisEdition =
                function.appVerType.isEmpty() ||
                (u',' + function.appVerType + u',').contains(u',' + edition + u',');
            if (thisEdition && caption != u"-")
                app.children.append({function.code, caption, {}});
        }
        // An application left without functions is listed too; as a node without children it keeps
        // its own tick and can be granted by itself.
        apps.append(app);
    }
    return apps;
}

TfrmPrivilegeAssignEx::TfrmPrivilegeAssignEx(QWidget* parent)
    : Tfrm_CustomEx(parent), m_word(RoleWord()), m_wordBook(m_word, m_roles)
{
    setObjectName(QStringLiteral("frmPrivilegeAssignEx"));
    setWindowTitle(QStringLiteral("角色权限分配"));
    buildLayout();
    f_doohckey::GetDoohckeyMgr()->AttachTree(vstCompList, false, true);
}

void TfrmPrivilegeAssignEx::buildLayout()
{
    const auto toolButton = [this](const QString& text) {
        auto* button = new QToolButton(ModuleToolbar);
        button->setText(text);
        ModuleToolbar->addWidget(button);
        return button;
    };
    btnBack = toolButton(QStringLiteral("后退"));
    btnBack->setToolTip(QStringLiteral("返回到 用户管理"));
    tBtnSave = toolButton(QStringLiteral("保存"));
    tbtnClose = toolButton(QStringLiteral("关闭(&X)"));

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    auto* roleRow = new QHBoxLayout;
    cbxRoles = new QComboBox(body);
    cbxRoles->setMinimumWidth(180);
    lblRoleTip = new QLabel(QStringLiteral("(——)"), body);
    roleRow->addWidget(new QLabel(m_word + QStringLiteral("："), body));
    roleRow->addWidget(cbxRoles);
    roleRow->addWidget(lblRoleTip, 1);
    bodyLayout->addLayout(roleRow);

    auto* lists = new QHBoxLayout;
    KestrionGroupBox1 = new QGroupBox(QStringLiteral("为%1分配单位使用权限").arg(m_word), body);
    auto* companies = new QVBoxLayout(KestrionGroupBox1);
    cbxCompList = new QCheckBox(QStringLiteral("全选"), KestrionGroupBox1);
    vstCompList = new QTreeWidget(KestrionGroupBox1);
    vstCompList->setRootIsDecorated(false);
    vstCompList->setAccessibleName(KestrionGroupBox1->title());
    const QString sysConfig = KVRuntime::GetSysConfigFile();
    // The headings of the two text columns can be set in the system configuration file; the texts
    // given here are the defaults.
    vstCompList->setHeaderLabels(
        {QString(),
         IniFile::read(sysConfig, QStringLiteral("SysCofig"),
                       QStringLiteral("DisplayCompanyCodeName"), QStringLiteral("纳税人识别号")),
         IniFile::read(sysConfig, QStringLiteral("SysCofig"), QStringLiteral("DisplayCompanyName"),
                       QStringLiteral("单位名称"))});
    vstCompList->setColumnWidth(ColCheck, 32);
    vstCompList->setColumnWidth(ColTaxId, 140);
    vstCompList->setColumnWidth(ColName, 200);
    companies->addWidget(cbxCompList);
    companies->addWidget(vstCompList, 1);
    gbxAppFuncs = new QGroupBox(body);
    auto* functions = new QVBoxLayout(gbxAppFuncs);
    vstSysFuncs = new QTreeWidget(gbxAppFuncs);
    vstSysFuncs->setHeaderLabels({QStringLiteral("系统名称")});
    vstSysFuncs->setAccessibleName(QStringLiteral("系统功能"));
    functions->addWidget(vstSysFuncs);
    lists->addWidget(KestrionGroupBox1, 1);
    lists->addWidget(gbxAppFuncs, 1);
    bodyLayout->addLayout(lists, 1);
    const QString headerStyle =
        QStringLiteral("QHeaderView::section{background:%1;border:none;"
                       "border-right:1px solid #A0A0A0;border-bottom:1px solid #A0A0A0;}")
            .arg(FromTColor(16773860).name());
    vstCompList->setStyleSheet(headerStyle);
    vstSysFuncs->setStyleSheet(headerStyle);
    auto* pageLayout = static_cast<QVBoxLayout*>(layout());
    // takeAt hands the last layout item to the caller, hence the delete. The body then takes its
    // place and all the spare height.
    delete pageLayout->takeAt(pageLayout->count() - 1);
    pageLayout->addWidget(body, 1);

    // activated is emitted for a choice by the user, not for setCurrentIndex, so showEvent has to
    // call cbxRolesChange itself.
    connect(cbxRoles, &QComboBox::activated, this, &TfrmPrivilegeAssignEx::cbxRolesChange);
    // clicked is not emitted by setChecked, so code can set this box without ticking or clearing
    // every company.
    connect(cbxCompList, &QCheckBox::clicked, this, &TfrmPrivilegeAssignEx::cbxCompListClick);
    connect(vstCompList, &QTreeWidget::currentItemChanged, this,
            &TfrmPrivilegeAssignEx::companyFocusChanged);
    // itemChanged fires for changes made by code as well, so each redraw has to raise m_updating
    // first.
    connect(vstCompList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_updating)
            companyChecked(item);
    });
    connect(vstSysFuncs, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_updating)
            functionChecked(item);
    });
    connect(tBtnSave, &QToolButton::clicked, this, &TfrmPrivilegeAssignEx::tBtnSaveClick);
    connect(btnBack, &QToolButton::clicked, this, &QWidget::close);
    connect(tbtnClose, &QToolButton::clicked, this, &QWidget::close);
}

bool TfrmPrivilegeAssignEx::Prepare(const QString& roleCode)
{
    m_roleCode = roleCode;
    QList<TCompanyBaseInfo> companies;
    // On failure the company list and the function tree are left as they were, and the false
    // result tells the caller that the form is not ready.
    if (!GetCompanyBaseInfoList(companies)) {
        KVRuntime::ErrorMsgBox(QStringLiteral("系统错误：[70018504]\r\n取用户权限范围出错。"));
        KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("1"),
                       QStringLiteral("[70018504]取用户权限范围出错。"));
        return false;
    }
    // With edition code "10" only the session's own company is offered, compared by "QYID" without
    // regard to case; any other edition offers the whole list.
    const bool enterprise = KVRuntime::gsAppVerTypeCode() == u"10";
    const QString current = KVRuntime::CompanyInfoValue("QYID");
    m_companies.clear();
    for (const TCompanyBaseInfo& company : std::as_const(companies)) {
        if (!enterprise || company.qyid.compare(current, Qt::CaseInsensitive) == 0)
            m_companies.append({company.qyid, company.nsrsbh, company.qymc, false});
    }
    showFunctions();
    f_doohckey::GetDoohckeyMgr()->AttachTree(vstSysFuncs, false, true);
    return true;
}

void TfrmPrivilegeAssignEx::showFunctions()
{
    m_updating = true;
    vstSysFuncs->clear();
    const auto add = [](QTreeWidgetItem* item, const TAppFuncNode& node) {
        item->setText(0, node.caption);
        item->setData(0, CodeRole, node.code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Besides clearing the tick this makes the check box appear: Qt draws one only for an item
        // that has a check state.
        setTicked(item, false);
    };
    for (const TAppFuncNode& app :
         BuildAppFuncTree(AppFunctionRegistry(), KVRuntime::gsAppVerTypeCode())) {
        auto* appItem = new QTreeWidgetItem(vstSysFuncs);
        add(appItem, app);
        for (const TAppFuncNode& function : app.children)
            add(new QTreeWidgetItem(appItem), function);
    }
    m_updating = false;
}

void TfrmPrivilegeAssignEx::showEvent(QShowEvent* event)
{
    Tfrm_CustomEx::showEvent(event);
    QStringList names;
    m_wordBook.FillNames(names);
    cbxRoles->clear();
    cbxRoles->addItems(names);
    // findText gives -1 for a name that is not in the list; max turns that into position 0, where
    // the operator is asked to choose.
    cbxRoles->setCurrentIndex(std::max(0, cbxRoles->findText(m_wordBook.NameOfCode(m_roleCode))));
    showCompanies();
    cbxRolesChange();
}

void TfrmPrivilegeAssignEx::showCompanies()
{
    // The flag also silences companyFocusChanged, which would otherwise react to the selection
    // moving while rows are removed. Rows are added in the order of m_companies, and the other
    // methods rely on a row's index being the company's index there.
    m_updating = true;
    vstCompList->clear();
    for (const Company& company : std::as_const(m_companies)) {
        auto* item = new QTreeWidgetItem(vstCompList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        setTicked(item, company.ticked);
        item->setText(ColTaxId, company.qysbh);
        item->setText(ColName, company.qymc);
        // The tick's cell shows no text: a screen reader names the company it ticks.
        item->setData(ColCheck, Qt::AccessibleTextRole, company.qymc);
    }
    m_updating = false;
}

int TfrmPrivilegeAssignEx::selectedCompany() const
{
    return vstCompList->currentItem() ? vstCompList->indexOfTopLevelItem(vstCompList->currentItem())
                                      : -1;
}

void TfrmPrivilegeAssignEx::cbxRolesChange()
{
    const int index = cbxRoles->currentIndex();
    // The code is set before loading because reloadPermits later loads by the code kept here.
    m_permits.Code = m_wordBook.CodeAt(index);
    for (Company& company : m_companies)
        company.ticked = false;
    cbxCompList->setChecked(false);
    setAllFunctions(false);
    // An empty code has nothing to load; Clear then removes the entries of the role shown before,
    // which would otherwise tick its companies below.
    if (!m_permits.Code.isEmpty())
        (void)m_roles.LoadPermits(m_permits.Code, m_permits, QString());
    else
        m_permits.Clear();
    // A company is ticked when the loaded permits hold an entry for it, whatever functions that
    // entry has.
    for (Company& company : m_companies)
        company.ticked = m_permits.FindCompany(company.qyid) != nullptr;
    showCompanies();
    // This reads the ticks back from the drawn list, so it must follow showCompanies.
    updateAllBox();
    functionPanel(false, -1);

    const bool custom = index >= FirstCustomRole;
    tBtnSave->setEnabled(custom);
    // The function tree belongs to the selected company: the function panel alone enables it.
    vstCompList->setEnabled(custom);
    cbxCompList->setEnabled(custom);
    if (index <= 0)
        lblRoleTip->setText(QStringLiteral("(请先选择%1后再进行权限分配)").arg(m_word));
    else if (!custom)
        lblRoleTip->setText(
            QStringLiteral("(系统内置%1，已预先分配了相应权限，无需再进行分配)").arg(m_word));
    else
        lblRoleTip->setText(QStringLiteral("(自定义%1)").arg(m_word));
}

void TfrmPrivilegeAssignEx::setAllFunctions(bool on)
{
    // The flag is not a counter: it is false on return. Do not call this from a stretch that still
    // needs the flag raised; loadFunctionTicks calls it before raising its own.
    m_updating = true;
    forEachNode(vstSysFuncs->invisibleRootItem(),
                [on](QTreeWidgetItem* node) { setTicked(node, on); });
    m_updating = false;
}

void TfrmPrivilegeAssignEx::functionPanel(bool on, int company)
{
    // Switching on changes only the title and the enabled state; the ticks are left to the caller.
    if (on && company >= 0) {
        gbxAppFuncs->setTitle(QStringLiteral("为所选单位[") + m_companies[company].qysbh +
                              QStringLiteral("]分配系统权限"));
        vstSysFuncs->setEnabled(true);
        return;
    }
    // Switching off also wipes the ticks, so whatever the tree shows must be recorded before this
    // runs.
    gbxAppFuncs->setTitle(QStringLiteral("请勾选一家单位进行分配"));
    setAllFunctions(false);
    vstSysFuncs->setEnabled(false);
}

void TfrmPrivilegeAssignEx::loadFunctionTicks(const QString& qyid)
{
    // Without an entry the ticks stay as they are; showCompanyFunctions has cleared them by then.
    const TCompPermit* company = m_permits.FindCompany(qyid);
    if (!company)
        return;
    if (company->AllChildren) {
        setAllFunctions(true);
        return;
    }
    m_updating = true;
    applyTicks(vstSysFuncs->invisibleRootItem(), *company);
    // applyTicks ticks an application fully as soon as it has an entry, even if only some
    // functions are granted; this step turns it into a partial tick where needed.
    settleParents(vstSysFuncs->invisibleRootItem());
    m_updating = false;
}

bool TfrmPrivilegeAssignEx::allFunctionsTicked() const
{
    // A partly ticked application makes the answer false. A tree without nodes counts as fully
    // ticked.
    bool all = true;
    forEachNode(vstSysFuncs->invisibleRootItem(),
                [&all](QTreeWidgetItem* node) { all = all && ticked(node); });
    return all;
}

// Takes the functions from the tree as it stands, so for a ticked company the tree must be showing
// that company when this is called.
void TfrmPrivilegeAssignEx::syncCompanyToTree(int index)
{
    // An index of -1 means that no company is selected, and there is nothing to record.
    if (index < 0 || index >= m_companies.size())
        return;
    const Company& company = m_companies[index];
    if (!company.ticked && m_permits.DropAdded(company.qyid))
        return;
    // A company going away needs no functions recorded, so an entry marked for removal ends the
    // work here.
    auto* permit = static_cast<TCompPermit*>(m_permits.MarkChild(company.qyid, company.ticked));
    if (!permit || permit->ChangeState == psRemove)
        return;
    // An entry made by MarkChild may still lack its texts; they are filled from the company list
    // once and then kept.
    if (permit->Name.isEmpty()) {
        permit->Name = company.qymc;
        permit->Text2 = company.qysbh;
    }
    if (allFunctionsTicked()) {
        permit->AllChildren = true;
        // A new company keeps no entries from earlier ticks: the save would write them in
        // place of all functions.
        if (permit->ChangeState == psAdded)
            permit->Clear();
        return;
    }
    permit->AllChildren = false;
    recordTicks(vstSysFuncs->invisibleRootItem(), *permit);
}

void TfrmPrivilegeAssignEx::updateAllBox()
{
    // An empty company list leaves the box unticked instead of claiming that all are ticked.
    bool all = !m_companies.isEmpty();
    for (int i = 0; i < vstCompList->topLevelItemCount(); ++i) {
        // The list on screen is the source here: its ticks overwrite those in m_companies.
        m_companies[i].ticked = ticked(vstCompList->topLevelItem(i));
        all = all && m_companies[i].ticked;
    }
    const QSignalBlocker quiet(cbxCompList);
    cbxCompList->setChecked(all);
}

void TfrmPrivilegeAssignEx::showCompanyFunctions(int company)
{
    if (company < 0 || !m_companies[company].ticked) {
        functionPanel(false, -1);
        return;
    }
    // The order matters: clear the previous company's ticks, apply this one's, then enable the
    // tree. loadFunctionTicks alone would leave old ticks under applications without an entry.
    setAllFunctions(false);
    loadFunctionTicks(m_companies[company].qyid);
    functionPanel(true, company);
}

void TfrmPrivilegeAssignEx::companyFocusChanged(QTreeWidgetItem* now, QTreeWidgetItem* before)
{
    if (m_updating)
        return;
    // The tree still shows the functions of the company being left, so they are recorded now,
    // before the next line replaces them.
    if (before)
        syncCompanyToTree(vstCompList->indexOfTopLevelItem(before));
    showCompanyFunctions(now ? vstCompList->indexOfTopLevelItem(now) : -1);
}

void TfrmPrivilegeAssignEx::companyChecked(QTreeWidgetItem* item)
{
    const int company = vstCompList->indexOfTopLevelItem(item);
    if (company < 0)
        return;
    const bool on = ticked(item);
    m_companies[company].ticked = on;
    updateAllBox();
    // The ticked company is the one whose functions show: they are what it will be saved with.
    if (company != selectedCompany())
        vstCompList->setCurrentItem(item);
    // If the selection moved just above, companyFocusChanged has already run and recorded the
    // company selected before. The newly ticked company now starts with every function, also when
    // it had fewer before it was unticked.
    if (on) {
        functionPanel(true, company);
        setAllFunctions(true);
    } else {
        functionPanel(false, -1);
    }
    // Comes last, because it records the ticks just set in the function tree; for an unticked
    // company it drops the entry or marks it for removal.
    syncCompanyToTree(company);
}

void TfrmPrivilegeAssignEx::cbxCompListClick()
{
    // Qt has already switched the box when clicked arrives, so this is the new state.
    const bool on = cbxCompList->isChecked();
    // What the selected company shows is recorded before every company changes.
    const int current = selectedCompany();
    syncCompanyToTree(current);
    for (Company& company : m_companies)
        company.ticked = on;
    // The redraw runs with the handlers silenced, so companyChecked is not called for each row;
    // that is why the loop below marks the permits itself. It also loses the selection, hence the
    // index saved above.
    showCompanies();
    for (const Company& company : std::as_const(m_companies)) {
        // When ticking, the company is marked straight away; when unticking, MarkChild is needed
        // only where DropAdded did not already deal with the entry.
        if (on || !m_permits.DropAdded(company.qyid))
            (void)m_permits.MarkChild(company.qyid, on);
    }
    // The list was drawn anew: the company selected before (else the first) shows again.
    if (!m_companies.isEmpty())
        vstCompList->setCurrentItem(vstCompList->topLevelItem(std::max(current, 0)));
}

void TfrmPrivilegeAssignEx::functionChecked(QTreeWidgetItem* item)
{
    // Both steps below change further nodes, and each change would call this handler again without
    // the flag.
    m_updating = true;
    const bool on = ticked(item);
    // A tick first goes down to everything below the node, then up through its parents. Unticking
    // one of three ticked functions leaves its application partly ticked; unticking the
    // application clears all three.
    forEachNode(item, [on](QTreeWidgetItem* node) { setTicked(node, on); });
    settleParents(vstSysFuncs->invisibleRootItem());
    bool anyApp = false;
    for (int i = 0; i < vstSysFuncs->topLevelItemCount(); ++i)
        anyApp = anyApp || granted(vstSysFuncs->topLevelItem(i));
    const int company = selectedCompany();
    // Lowered before the company's tick is cleared below: that change has to reach companyChecked,
    // which closes the function panel and records the removal.
    m_updating = false;
    if (!anyApp && company >= 0 && m_companies[company].ticked) {
        // Without any application the company itself goes.
        m_companies[company].ticked = false;
        setTicked(vstCompList->topLevelItem(company), false);
    }
}

void TfrmPrivilegeAssignEx::tBtnSaveClick()
{
    // The right is tested at the save, not when the form opens: the operator's "CZY_LB" must be a
    // zero role code.
    if (!IsZeroRoleCode(KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_LB")))) {
        KVRuntime::InfoMsgBox(QStringLiteral("您没有权限使用本功能。"));
        return;
    }
    // The ticks of the company on screen may still exist only in the tree; without this step the
    // latest changes would miss both the test below and the save.
    syncCompanyToTree(selectedCompany());
    if (!m_permits.GrantsAnyCompany()) {
        const QString question =
            QStringLiteral("%1[").arg(m_word) + cbxRoles->currentText() +
            QStringLiteral("]没有勾选任何单位和功能，保存后使用该%1的操作员将无法登录使用本系统。"
                           "\r\n是否仍要保存？")
                .arg(m_word);
        if (!KVRuntime::ConfirmMsgBoxA(question))
            return;
    }
    ShowSplashStatus(QStringLiteral("正在保存，请稍候 ..."));
    const bool own = m_permits.IsCurrentRole();
    // Asked only when the role being edited is the logged-in operator's own: state 2 on either of
    // these codes may affect what the operator can still use. Declining writes nothing and keeps
    // the ticks on screen.
    if (own && (m_permits.FindPermitState(QStringLiteral("01003-01-07-00-00")) == 2 ||
                m_permits.FindPermitState(QStringLiteral("01003-01-19-00-00")) == 2)) {
        const QString question =
            QStringLiteral("系统检查到%1[").arg(m_word) + cbxRoles->currentText() +
            QStringLiteral("]权限发生变化，可能影响您系统使用，是否需要保存已分配权限？\r\n"
                           "（已有权限“用户管理”或“权限分配”，在权限分配中设置时被小取消）");
        if (!KVRuntime::ConfirmMsgBoxA(question)) {
            // The status was shown before this question, so this early way out has to close it as
            // well.
            CloseSplashStatus();
            return;
        }
    }
    QString message;
    const bool saved = m_roles.SaveRolePermissions(m_permits, message);
    CloseSplashStatus();
    // Returns before the reload, so the ticks stay on screen for another try.
    if (!saved) {
        KVRuntime::ErrorMsgBox(QStringLiteral("系统错误：[70018505]\r\n") + message);
        KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("1"),
                       QStringLiteral("[70018506]保存出错：子系统分配权限无法写入数据库。"));
        return;
    }
    reloadPermits();
    QString done = QStringLiteral("保存%1[").arg(m_word) + cbxRoles->currentText() +
                   QStringLiteral("]权限信息成功。");
    if (own)
        done += QStringLiteral("\r\n您修改了当前登录%1的权限，重新登录后即可生效。").arg(m_word);
    KVRuntime::InfoMsgBox(done);
}

void TfrmPrivilegeAssignEx::reloadPermits()
{
    // The saved entries come back with their keys and no pending changes, so saving again
    // writes nothing twice.
    (void)m_roles.LoadPermits(m_permits.Code, m_permits, QString());
    // Only the function tree is filled again, from the entries just loaded; the company ticks stay
    // as drawn. With no company selected the index is -1, which closes the function panel.
    showCompanyFunctions(selectedCompany());
}
