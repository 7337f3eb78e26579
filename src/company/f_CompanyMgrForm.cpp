/*
 * Shows the operator's companies in a sortable two-column tree and runs adding, editing and
 * deleting on them; adding and deleting sit in free functions that work without the page. The list
 * manager holds the loaded companies, Query copies the matching ones into m_companies and rebuilds
 * the tree, and each row carries the company id that edit and delete work on. Data changed
 * elsewhere shows up only after LoadList and then Query, in that order. Session permits and the
 * published agency manager are separate state, brought up to date by their own calls after an add
 * or a delete.
 */
#include "f_CompanyMgrForm.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_AgencyMgr.h"
#include "f_CompanyExports.h"
#include "f_CompanyInfoShared.h"
#include "f_CompanyListLook.h"
#include "f_CompanyListMgr.h"
#include "f_CompanyLoginServices.h"
#include "f_CompanyOperations.h"
#include "f_GuideSettings.h"
#include "f_LoadCompany.h"
#include "foundation/f_PrivilegeInterface.h"
#include "foundation/f_SecurityMgrDll.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVHost.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "uikit/f_DialogKeys.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The cast is not checked at run time, so the "TPSession" entry must hold exactly that type.
// Callers test the result for null before they use it.
TPSession* session()
{
    return static_cast<TPSession*>(
        KVRuntime::GetUserInfoVO()->getObjectParameter(QStringLiteral("TPSession")));
}

void reloadAgencyCompanies()
{
    const QString entry =
        KVRuntime::CheckAgencyExist() ? QStringLiteral("DLJGXX") : QStringLiteral("GRDLXX");
    if (TBaseAgencyMgrImpl* agency = PublishedAgencyManager(entry))
        (void)agency->ReloadCompanies();
}

// Only constructs the list. The callers load it themselves: the page in showEvent,
// AddCompanyWithGuide right away.
std::unique_ptr<TCompanyListMgr> operatorList(bool fullDetail)
{
    return std::make_unique<TCompanyListMgr>(
        KVRuntime::UserInfoValue("CZY_DM"), KVRuntime::UserInfoValue("CZY_LB"),
        KVRuntime::UserInfoValue("MAINID"), false, fullDetail, false, true);
}

} // namespace

bool AddCompanyWithGuide(QWidget*, TCompanyListMgr* list)
{
    // A guide without a page for another company would add nothing and still report success.
    if (!GuideAddsCompanies(KVRuntime::gsAppVerTypeCode())) {
        KVRuntime::InfoMsgBox(
            QStringLiteral("企业版只管理一户企业，不能新增企业。\n"
                           "如需为多户企业办税，请改用税务代理版，可联系系统管理员或服务商。"));
        return false;
    }
    // Keeps a list made here alive to the end of the function, because list points into it and is
    // loaded once more after the guide.
    std::unique_ptr<TCompanyListMgr> own;
    if (!list) {
        own = operatorList(false);
        (void)own->LoadList();
        list = own.get();
    }
    QString params =
        SetFuncParamsValue(QString(), QStringLiteral("guideType"), QStringLiteral("1"));
    // The guide answers through the string it was started with, so params is read again below.
    // Returning here leaves permits, agency manager and list as they were.
    if (!StartNewCompanyGuide(params))
        return false;
    // A guide that added nothing names no company: no permit row and no success for it. A clerk
    // may have added several in one run.
    QStringList added =
        GetFuncParamsValue(params, QStringLiteral("newqyids")).split(u',', Qt::SkipEmptyParts);
    // The single id is merged in without doubling it: "A,B" with last "B" stays A and B, "A,B"
    // with "C" becomes A, B and C, and an empty list with "C" gives C alone.
    const QString last = GetFuncParamsValue(params, QStringLiteral("newqyid"));
    if (!last.isEmpty() && !added.contains(last))
        added << last;
    if (added.isEmpty())
        return false;
    // Without a session the permits are skipped, but the add still counts as a success.
    if (TPSession* current = session())
        for (const QString& qyid : added)
            (void)current->AddCompanyPermit(qyid);
    reloadAgencyCompanies();
    (void)list->LoadList();
    return true;
}

bool ConfirmDeleteCompany(TDataVO* company, TCompanyListMgr* list, const QString& qyid,
                          const QString& nsrsbh)
{
    // A null company means there is no current one to protect, and the check is skipped.
    if (company && qyid == company->getStringParameter(QStringLiteral("QYID"))) {
        (void)ModuleInforMsg(QStringLiteral("106007"), QString(), KVRuntime::MB_OK);
        return false;
    }
    const auto answer = ModuleInforMsg(QStringLiteral("106008"), nsrsbh,
                                       KVRuntime::MB_OKCANCEL | KVRuntime::MB_ICONQUESTION);
    if (answer != KVMessageBox::Ok)
        return false;
    // The data goes first. Permit, certificate file and list entry are touched only once that has
    // worked, so a failed delete leaves all three in place.
    if (!DeleteCompanyData(qyid, false, true)) {
        (void)ModuleInforMsg(QStringLiteral("106010"), QStringLiteral("70019505"),
                             KVRuntime::MB_OK | KVRuntime::MB_ICONERROR);
        return false;
    }
    if (TPSession* current = session())
        (void)current->RemoveCompanyPermit(qyid);
    (void)ModuleInforMsg(QStringLiteral("106009"), QString(), KVRuntime::MB_OK);
    // The certificate file is found by taxpayer id while everything else here goes by company id,
    // which is why the caller passes both.
    if (TSecurityMgrDll* security = GetSecurityMgrDll())
        security->DeleteUserCAFile(nsrsbh);
    // The loaded list is corrected in place instead of being loaded again. A caller that shows it
    // still has to redraw its rows.
    if (list)
        list->RemoveCompany(qyid);
    return true;
}

Tfrm_CompanyManage::Tfrm_CompanyManage(QWidget* parent) : Tfrm_CustomEx(parent)
{
    setWindowTitle(QStringLiteral("企业管理"));
    tbtQuery = new QToolButton(ModuleToolbar);
    tbtQuery->setText(QStringLiteral("查找..."));
    tbtQuery->setCheckable(true);
    ModuleToolbar->addWidget(tbtQuery);
    actCompanyAdd = ModuleToolbar->addAction(QStringLiteral("新增"));
    actCompanyDel = ModuleToolbar->addAction(QStringLiteral("删除"));
    actCompanyInfoEdit = ModuleToolbar->addAction(QStringLiteral("修改"));
    QAction* exit = ModuleToolbar->addAction(QStringLiteral("关闭(&X)"));

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    pnlFind = new QWidget(body);
    auto* find = new QHBoxLayout(pnlFind);
    lblNsrsbh = new QLabel(pnlFind);
    edtQysbh = new QLineEdit(pnlFind);
    Label3 = new QLabel(pnlFind);
    edtQymc = new QLineEdit(pnlFind);
    edtSysName = new QLineEdit(pnlFind);
    sBtnFind = new QPushButton(QStringLiteral("查 找"), pnlFind);
    sBtnClear = new QPushButton(QStringLiteral("重 置"), pnlFind);
    find->addWidget(lblNsrsbh);
    find->addWidget(edtQysbh);
    find->addWidget(Label3);
    find->addWidget(edtQymc);
    find->addWidget(new QLabel(QStringLiteral("系统名称："), pnlFind));
    find->addWidget(edtSysName);
    find->addWidget(sBtnFind);
    find->addWidget(sBtnClear);
    column->addWidget(pnlFind);
    vstCompList = new QTreeWidget(body);
    vstCompList->setAccessibleName(QStringLiteral("企业列表"));
    vstCompList->setRootIsDecorated(false);
    vstCompList->setColumnCount(2);
    vstCompList->setSortingEnabled(true);
    ApplyCompanyListLook(vstCompList);
    column->addWidget(vstCompList, 1);
    PlaceCompanyPageBody(this, body);
    // toggled fires only when the state changes, so the first visibility is set by hand; the
    // unchecked button starts with the panel hidden.
    pnlFind->setVisible(tbtQuery->isChecked());

    // Mode 1 reads from a different list manager and is for viewing only, so the three changing
    // actions are hidden. Every other mode gets the operator's own list.
    m_sourceMode = CompanySourceMode();
    if (m_sourceMode == 1) {
        m_list = std::make_unique<TCompanySvrListMgr>();
        for (QAction* action : {actCompanyAdd, actCompanyDel, actCompanyInfoEdit})
            action->setVisible(false);
    } else {
        m_list = operatorList(false);
    }
    const bool enterprise = KVRuntime::gsAppVerTypeCode() == u"10";
    // At 500 companies nothing changes; from 501 on the taxpayer-id field shows the hint as its
    // actual text, in grey. Below that m_queryHint stays empty, which Query relies on to tell
    // whether a hint is in use.
    if (m_list->GetCompanyCount(!enterprise, enterprise ? QString() : GetAgencyID()) > 500) {
        m_queryHint = CompanyQueryHint();
        edtQysbh->setPlaceholderText(m_queryHint);
        edtQysbh->setText(m_queryHint);
        edtQysbh->setStyleSheet(QStringLiteral("color: grey;"));
        edtQysbh->installEventFilter(this);
    }

    connect(tbtQuery, &QToolButton::toggled, pnlFind, &QWidget::setVisible);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(sBtnFind, &QPushButton::clicked, this, &Tfrm_CompanyManage::Query);
    DialogKeys::EnterPresses(pnlFind, sBtnFind); // Enter in a query field runs the query
    // Only empties the fields; the rows stay until the next query.
    connect(sBtnClear, &QPushButton::clicked, this, [this] {
        edtQysbh->clear();
        edtQymc->clear();
        edtSysName->clear();
    });
    connect(actCompanyAdd, &QAction::triggered, this, &Tfrm_CompanyManage::AddCompany);
    connect(actCompanyDel, &QAction::triggered, this, &Tfrm_CompanyManage::DeleteCompany);
    connect(actCompanyInfoEdit, &QAction::triggered, this, &Tfrm_CompanyManage::EditCompany);
    // Hiding the edit action does not stop a double click, so the mode is tested again here.
    connect(vstCompList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_sourceMode != 1)
            EditCompany();
    });
    connect(vstCompList, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// Defined here because the header only declares TCompanyListMgr, and unique_ptr needs the complete
// type to delete it.
Tfrm_CompanyManage::~Tfrm_CompanyManage() = default;

void Tfrm_CompanyManage::showEvent(QShowEvent* event)
{
    Tfrm_CustomEx::showEvent(event);
    // The flag guards only the captions and headers; the reload and the query below run at every
    // showing.
    if (!m_loaded) {
        m_loaded = true;
        lblNsrsbh->setText(CompanyCodeCaption() + QStringLiteral("："));
        Label3->setText(CompanyNameCaption() + QStringLiteral("："));
        vstCompList->setHeaderLabels({CompanyCodeCaption(), CompanyNameCaption()});
    }
    // Shown again after a company was edited on its own page: the list shows the saved data.
    (void)m_list->LoadList();
    Query();
}

bool Tfrm_CompanyManage::eventFilter(QObject* watched, QEvent* event)
{
    // The hint is real text, so it has to go before the operator types, or the input would be
    // mixed with it. Text the operator entered differs from the hint and stays.
    if (watched == edtQysbh && event->type() == QEvent::FocusIn &&
        edtQysbh->text() == m_queryHint) {
        edtQysbh->clear();
        edtQysbh->setStyleSheet(QString());
    }
    return Tfrm_CustomEx::eventFilter(watched, event);
}

void Tfrm_CompanyManage::Query()
{
    QString nsrsbh = edtQysbh->text().trimmed();
    // On the first showing the query runs before the field has had the focus, so the hint can
    // still be in it. It then counts as no taxpayer id instead of being searched for.
    if (!m_queryHint.isEmpty() && nsrsbh == m_queryHint)
        nsrsbh.clear();
    m_companies.clear();
    (void)m_list->GetMainInfoList(m_companies, nsrsbh, edtQymc->text().trimmed(), QString());
    // With sorting on, rows would be moved while their texts are being set. It is off during the
    // fill, and turning it on again sorts the finished rows once.
    vstCompList->setSortingEnabled(false);
    vstCompList->clear();
    for (const TTextRecord& record : m_companies) {
        auto* item = new QTreeWidgetItem(vstCompList);
        // The id travels with the row, hidden in the user role. After sorting, a row's position no
        // longer matches its index in m_companies, so the id must not be looked up by position.
        item->setData(0, Qt::UserRole, record.value(QStringLiteral("qyid")));
        item->setText(0, record.value(QStringLiteral("nsrsbh")));
        item->setText(1, record.value(QStringLiteral("qymc")));
    }
    // Taxpayer ids are read whole, never cut short.
    vstCompList->resizeColumnToContents(0);
    vstCompList->setSortingEnabled(true);
    // Rebuilding drops the earlier current row, so edit and delete have to be set anew.
    UpdateActions();
}

void Tfrm_CompanyManage::UpdateActions()
{
    const bool focused = vstCompList->currentItem() != nullptr;
    actCompanyInfoEdit->setEnabled(focused);
    actCompanyDel->setEnabled(focused);
}

QString Tfrm_CompanyManage::SelectedQyid() const
{
    const QTreeWidgetItem* item = vstCompList->currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void Tfrm_CompanyManage::AddCompany()
{
    // Disabled for the whole run so that a second trigger cannot start another add. No branch
    // returns early, so the last line always enables it again.
    actCompanyAdd->setEnabled(false);
    // This guide's outcome is not evaluated: list, permits and the personal manager are reloaded
    // whether or not a company was added, and no success message follows.
    if (KVRuntime::gsAppVerTypeCode() == u"50" && !GetMulGuidAddCompanyFunccode().isEmpty()) {
        RunMulGuideAddCompany(false);
        (void)m_list->LoadList();
        Query();
        if (TPSession* current = session())
            current->ReloadPermits();
        if (TBaseAgencyMgrImpl* person = PublishedAgencyManager(QStringLiteral("GRDLXX")))
            (void)person->ReloadCompanies();
    } else if (AddCompanyWithGuide(this, m_list.get())) {
        // AddCompanyWithGuide has already granted the permits and loaded m_list, so no LoadList is
        // needed before Query.
        if (TPSession* current = session())
            current->ReloadPermits();
        (void)ModuleInforMsg(QStringLiteral("106017"), QString(), KVRuntime::MB_OK);
        Query();
    }
    actCompanyAdd->setEnabled(true);
}

void Tfrm_CompanyManage::EditCompany()
{
    const QString qyid = SelectedQyid();
    if (qyid.isEmpty())
        return;
    QString params = SetFuncParamsValue(QString(), QStringLiteral("QYID"), qyid);
    const std::pair<const char*, const char*> items[] = {{"CLOSEPREV", "false"},
                                                         {"TOVIEW", "false"},
                                                         {"Width", "614"},
                                                         {"Height", "386"},
                                                         {"canResize", "0"}};
    for (const auto& [key, text] : items)
        params = SetFuncParamsValue(params, QLatin1String(key), QLatin1String(text));
    (void)ExecuteCompanyFunction(QStringLiteral("01004-01-16-00-00"), params);
    // The page was closed, perhaps after a save: the list shows what is stored now.
    (void)m_list->LoadList();
    Query();
}

void Tfrm_CompanyManage::DeleteCompany()
{
    const QTreeWidgetItem* item = vstCompList->currentItem();
    if (!item) {
        (void)ModuleInforMsg(QStringLiteral("106004"), QString(), KVRuntime::MB_OK);
        return;
    }
    // Column 0 gives both ids: the user role the company id, the text the taxpayer id.
    // ConfirmDeleteCompany has already taken the company out of m_list, so Query alone brings the
    // tree up to date.
    if (ConfirmDeleteCompany(KVRuntime::GetCompanyInfoVO(), m_list.get(),
                             item->data(0, Qt::UserRole).toString(), item->text(0))) {
        reloadAgencyCompanies();
        Query();
    }
}
