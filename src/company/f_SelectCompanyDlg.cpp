/*
 * Shows the companies of a list in a modal dialog where the operator can filter, add, delete and
 * confirm one. Input and result share the caller's TCompanySelectRequest, which has to outlive the
 * dialog. Rows are loaded when the window becomes active, not in the constructor: LoadCompanies
 * loads the list, Rebuild filters it into m_display, and Refresh turns that into rows. Because
 * m_display holds pointers to records, a reload of the list must be followed by Rebuild before a
 * row is used again. Confirm copies the chosen record into the request and closes only if the
 * login check agrees.
 */
#include "f_SelectCompanyDlg.h"

#include "core/f_GlobalDefine.h"
#include "f_CompanyListLook.h"
#include "f_CompanyListMgr.h"
#include "f_CompanyMgrForm.h"
#include "f_CompanyOperations.h"
#include "f_LoadCompany.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_DialogKeys.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kDeleteText = QStringLiteral("删除");

// Rows compare their texts without regard to letter case.
class TextItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item that is not in a tree has no sort column and compares by the first one. The
        // comparison is textual, so "10" sorts before "9".
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

// Builds the widgets and connections only. Columns that depend on the request wait for
// LayOutColumns at the first showing, and the rows wait until the window is active.
Tfrm_CompanySelect::Tfrm_CompanySelect(TCompanySelectRequest& request, QWidget* owner)
    : Tfrm_CustomDlgNew(owner), m_request(request), m_codeCaption(CompanyCodeCaption()),
      m_nameCaption(CompanyNameCaption())
{
    SetTitle(QStringLiteral("单位选择"));
    CloseSplashStatus();
    auto* body = new QVBoxLayout(pnl_client);
    auto* filters = new QHBoxLayout;
    Label1 = new QLabel(pnl_client);
    edtSbh = new QLineEdit(pnl_client);
    Label2 = new QLabel(pnl_client);
    edtName = new QLineEdit(pnl_client);
    Label1->setBuddy(edtSbh); // the captions name the fields for screen readers
    Label2->setBuddy(edtName);
    btnQuery = new QPushButton(QStringLiteral("查询"), pnl_client);
    for (QWidget* widget : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(edtSbh),
                            static_cast<QWidget*>(Label2), static_cast<QWidget*>(edtName),
                            static_cast<QWidget*>(btnQuery)})
        filters->addWidget(widget);
    body->addLayout(filters);
    vstCompList = new QTreeWidget(pnl_client);
    vstCompList->setAccessibleName(QStringLiteral("企业列表"));
    vstCompList->setRootIsDecorated(false);
    vstCompList->setHeaderLabels({QStringLiteral("纳税人识别号"), QStringLiteral("单位名称")});
    // These are starting widths. Refresh may widen the first column, and SizeToColumns derives the
    // dialog's width from the result.
    vstCompList->header()->resizeSection(0, 167);
    vstCompList->header()->resizeSection(1, 264);
    vstCompList->setSortingEnabled(true);
    ApplyCompanyListLook(vstCompList);
    body->addWidget(vstCompList, 1);
    auto* buttons = new QHBoxLayout(pnl_bottom);
    btnAddCompany = new QPushButton(QStringLiteral("增加企业"), pnl_bottom);
    btnAddCompany->setVisible(m_request.showAddButton);
    sBtnConfirm = new QPushButton(QStringLiteral("确定"), pnl_bottom);
    buttons->addWidget(btnAddCompany);
    buttons->addStretch(1);
    buttons->addWidget(sBtnConfirm);
    // The filter on this field removes the query hint on focus; the one on the list turns Enter
    // into a confirmation.
    edtSbh->installEventFilter(this);
    vstCompList->installEventFilter(this);
    // The keys start on the list, as after each loading; the query fields keep their hint.
    vstCompList->setFocus();
    // Enter in a query field runs the query; elsewhere it confirms the chosen company.
    for (QLineEdit* field : {edtSbh, edtName})
        DialogKeys::RunOnEnter(field, [this] { Query(); });
    connect(btnQuery, &QPushButton::clicked, this, &Tfrm_CompanySelect::Query);
    connect(sBtnConfirm, &QPushButton::clicked, this, &Tfrm_CompanySelect::Confirm);
    connect(btnAddCompany, &QPushButton::clicked, this, &Tfrm_CompanySelect::AddCompany);
    connect(vstCompList, &QTreeWidget::itemDoubleClicked, this, [this] { Confirm(); });
    // The delete column is the last one when it exists. Without the m_deleteColumn test, a click
    // on an ordinary last column would delete a company.
    connect(vstCompList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) {
                if (m_deleteColumn && column == vstCompList->columnCount() - 1)
                    DeleteRow(vstCompList->indexOfTopLevelItem(item));
            });
}

// The extra columns are set up first and the delete column is appended after them, because Refresh
// and the click handler both look for it in the last position.
void Tfrm_CompanySelect::LayOutColumns()
{
    // The delete column belongs to a dialog that may add companies, outside frame "A01".
    m_deleteColumn = KVRuntime::gsFrameAppCode() != u"A01" && m_request.showAddButton;
    m_otherInfo.SetupColumns(vstCompList, false);
    if (m_deleteColumn) {
        const int column = vstCompList->columnCount();
        vstCompList->setColumnCount(column + 1);
        vstCompList->headerItem()->setText(column, QString());
        vstCompList->header()->resizeSection(column, 56);
    }
    Label1->setText(m_codeCaption + QStringLiteral("："));
    Label2->setText(m_nameCaption + QStringLiteral("："));
    vstCompList->headerItem()->setText(0, m_codeCaption);
    vstCompList->headerItem()->setText(1, m_nameCaption);
    if (m_request.largeList) {
        // The hint is set as real text and as placeholder: the text goes at the first focus, and
        // the placeholder then keeps showing it while the field is empty. Query must therefore not
        // take this text for a filter.
        m_queryHint = CompanyQueryHint();
        edtSbh->setPlaceholderText(m_queryHint);
        edtSbh->setText(m_queryHint);
        edtSbh->setStyleSheet(QStringLiteral("color: grey;"));
        return;
    }
    SizeToColumns();
}

// The width is 50 plus all columns, at least the list's width plus 20, and at most 650. Columns of
// 167, 264 and 56 with a list 480 wide give 537; if the first column grows to 300, the sum of 670
// is cut to 650.
void Tfrm_CompanySelect::SizeToColumns()
{
    int width = 50;
    for (int i = 0; i < vstCompList->columnCount(); ++i)
        width += vstCompList->header()->sectionSize(i);
    width = qMin(qMax(width, vstCompList->width() + 20), 650);
    resize(width, height());
    // Only the horizontal position is centred again; the dialog keeps its height on the screen.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center().x() - width / 2, y());
}

void Tfrm_CompanySelect::showEvent(QShowEvent* event)
{
    // Done once and before the base class handles the event, so the columns and the size are
    // settled when the dialog appears.
    if (!m_laidOut) {
        m_laidOut = true;
        LayOutColumns();
    }
    Tfrm_CustomDlgNew::showEvent(event);
}

void Tfrm_CompanySelect::changeEvent(QEvent* event)
{
    // ActivationChange also arrives when the window loses activation, which is why the test below
    // asks for the active window as well.
    Tfrm_CustomDlgNew::changeEvent(event);
    // Coming back to the dialog (after a message or the guide) shows the list as it is now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        LoadCompanies();
}

bool Tfrm_CompanySelect::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtSbh && event->type() == QEvent::FocusIn && !m_queryHint.isEmpty() &&
        edtSbh->text() == m_queryHint) {
        // The style goes together with the hint, so that what the operator types is not grey.
        edtSbh->clear();
        edtSbh->setStyleSheet(QString());
    }
    if (watched == vstCompList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true consumes the key, so neither the list nor the dialog acts on it a second
        // time. With no row selected it takes its normal course.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && Selected()) {
            Confirm();
            return true;
        }
    }
    return Tfrm_CustomDlgNew::eventFilter(watched, event);
}

// Runs at every activation, so it also drops a filter in effect and shows the full list again. The
// results of both loads are ignored: after a failure the dialog shows whatever the list then
// holds.
void Tfrm_CompanySelect::LoadCompanies()
{
    if (!m_request.list)
        return;
    KVRuntime::WriteDebugLog(QStringLiteral("正在加载数据..."));
    ShowSplashStatus(QStringLiteral("正在加载数据..."));
    (void)m_request.list->LoadList();
    KVRuntime::WriteDebugLog(QStringLiteral("DoGetMyCompanyInfo end"));
    (void)m_request.list->LoadOtherInfo(m_otherInfo);
    KVRuntime::WriteDebugLog(QStringLiteral("DoGetMyCompanyOtherInfo end"));
    Rebuild(QString(), QString());
    KVRuntime::WriteDebugLog(QStringLiteral("FilterMyCompanyInfoEx end"));
    CloseSplashStatus();
    // Has to follow Rebuild, since filling the rows anew discards the previous selection.
    SelectPreset();
    vstCompList->setFocus();
}

void Tfrm_CompanySelect::Rebuild(const QString& nsrsbhFilter, const QString& nameFilter)
{
    // Emptied first, so a dialog without a list shows no rows. ignoreQyid goes along with every
    // filter, which keeps the company being left out of the rows after a query, an addition or a
    // deletion too.
    m_display.clear();
    if (m_request.list)
        (void)m_request.list->GetFilteredList(&m_display, nsrsbhFilter, nameFilter,
                                              m_request.ignoreQyid);
    Refresh();
}

void Tfrm_CompanySelect::Refresh()
{
    // With sorting on, a row could move as soon as its text is set, while it is still being
    // filled.
    vstCompList->setSortingEnabled(false);
    vstCompList->clear();
    for (const TTextRecord* record : m_display) {
        auto* item = new TextItem(vstCompList);
        // The hidden qyid is the link from a row back to its record; the row number is no use once
        // the operator sorts.
        item->setData(0, Qt::UserRole, record->value(QStringLiteral("qyid")));
        item->setText(0, record->value(QStringLiteral("nsrsbh")));
        item->setText(1, record->value(QStringLiteral("qymc")));
        // The extra fields count from 1 and the columns from 0: k = 0 puts EXTRA1 into column 2.
        // The second condition stops at the columns that exist.
        for (int k = 0; k < m_otherInfo.Columns().size() && 2 + k < vstCompList->columnCount(); ++k)
            item->setText(2 + k, record->value(QStringLiteral("EXTRA%1").arg(k + 1)));
        if (m_deleteColumn) {
            const int last = vstCompList->columnCount() - 1;
            item->setText(last, kDeleteText);
            item->setForeground(last, Qt::blue);
            item->setTextAlignment(last, Qt::AlignCenter);
        }
    }
    vstCompList->setSortingEnabled(true);
    // Taxpayer ids are read whole: their column widens to the longest one, the dialog with it.
    const int designed = vstCompList->columnWidth(0);
    // The column can only grow. From 167, contents that need 140 are set back to 167, while
    // contents that need 210 keep that width and the dialog is sized again.
    vstCompList->resizeColumnToContents(0);
    if (vstCompList->columnWidth(0) <= designed)
        vstCompList->setColumnWidth(0, designed);
    else if (m_laidOut && !m_request.largeList)
        SizeToColumns();
}

// The result points to a record in m_display, so callers copy it before anything rebuilds the
// list.
const TTextRecord* Tfrm_CompanySelect::Selected() const
{
    const QTreeWidgetItem* item = vstCompList->currentItem();
    // The current item can exist without being selected, so both are required; otherwise Enter
    // could confirm a row that is not highlighted.
    if (!item || !item->isSelected())
        return nullptr;
    const QString qyid = item->data(0, Qt::UserRole).toString();
    for (const TTextRecord* record : m_display)
        if (record->value(QStringLiteral("qyid")) == qyid)
            return record;
    return nullptr;
}

// The first row is the fallback. Otherwise the first row that matches either id wins, so a match
// by taxpayer id in row 1 goes before a match by qyid in row 3.
void Tfrm_CompanySelect::SelectPreset()
{
    const QString qyid = m_request.record.value(QStringLiteral("qyid"));
    const QString nsrsbh = m_request.record.value(QStringLiteral("nsrsbh"));
    QTreeWidgetItem* pick = vstCompList->topLevelItem(0);
    if (!qyid.isEmpty() || !nsrsbh.isEmpty()) {
        for (int i = 0; i < vstCompList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = vstCompList->topLevelItem(i);
            // The internal id is compared exactly, the taxpayer id without regard to letter case.
            if ((!qyid.isEmpty() && item->data(0, Qt::UserRole).toString() == qyid) ||
                (!nsrsbh.isEmpty() && item->text(0).compare(nsrsbh, Qt::CaseInsensitive) == 0)) {
                pick = item;
                break;
            }
        }
    }
    // An empty table has no first row, and nothing is selected then.
    if (pick) {
        vstCompList->setCurrentItem(pick);
        pick->setSelected(true);
    }
}

void Tfrm_CompanySelect::Query()
{
    QString nsrsbh = edtSbh->text().trimmed();
    if (!m_queryHint.isEmpty() && nsrsbh == m_queryHint)
        nsrsbh.clear();
    Rebuild(nsrsbh, edtName->text().trimmed());
}

// Two parties may object: first the login check, then, if a micro portal is running and names a
// CanSwitchFuncCode, that function. Exceptions are shown, logged and count as a refusal.
bool Tfrm_CompanySelect::CheckChoice(const TTextRecord& record)
{
    const QString qyid = record.value(QStringLiteral("qyid"));
    const QString nsrsbh = record.value(QStringLiteral("nsrsbh"));
    QString params;
    bool accepted = false;
    try {
        accepted =
            LoadCheckCompanyOnLogin(qyid, nsrsbh, record.value(QStringLiteral("qymc")), params);
        if (!accepted) {
            // When the refused company no longer exists, the rows are built again with the filters
            // now in the fields. The record passed in is the copy in the request, so it survives
            // that.
            if (!CompanyExtExists(qyid))
                Query();
        } else if (const TSubAppInfo* micro = SubApps::GetMicroPortalInfo()) {
            const QString code = SubApps::GetSubAppIndividuationParam(
                micro->code, QStringLiteral("CanSwitchFuncCode"), QString());
            if (!code.isEmpty()) {
                QString veto = SetFuncParamsValue(QString(), QStringLiteral("Qysbh"), nsrsbh);
                veto = SetFuncParamsValue(veto, QStringLiteral("QyId"), qyid);
                // The call reuses veto for its answer, so the question is kept for the log lines
                // that follow.
                const QString asked = veto;
                KVRuntime::WriteLog(
                    QStringLiteral("begin ExecuteFunc Funcode:[%1], Params:[%2]").arg(code, asked));
                if (ExecuteCompanyFunction(code, veto)) {
                    KVRuntime::WriteLog(QStringLiteral("End ExecuteFunc Funcode:[%1], Params:[%2]")
                                            .arg(code, asked));
                    // Once the function has run, only "1" permits the switch, and a missing answer
                    // refuses it. If the function could not be run, that is logged and the choice
                    // stands.
                    if (GetFuncParamsValue(veto, QStringLiteral("CanSwitch")) != u"1")
                        return false;
                } else {
                    KVRuntime::WriteLog(
                        QStringLiteral(" ExecuteFunc Faile Funcode:[%1], Params:[%2]")
                            .arg(code, asked));
                }
            }
        }
    } catch (const std::exception& e) {
        (void)ModuleInforMsg(QStringLiteral("106005"),
                             QStringLiteral("70019501") + KVRuntime::MsgParamSeparator + nsrsbh,
                             KVRuntime::MB_OK | KVRuntime::MB_ICONERROR);
        KVRuntime::WriteLog(
            QStringLiteral("[1]") +
            ModuleGetMsg(QStringLiteral("106005"),
                         QStringLiteral("70019501") + KVRuntime::MsgParamSeparator + nsrsbh) +
            QString::fromUtf8(e.what()));
        accepted = false;
    }
    // A check that reported no time reads as an empty text, which toInt turns into 0.
    m_request.checkTimeMs =
        GetFuncParamsValue(params, QStringLiteral("LoadCheckCompanyOnLoginTime")).toInt();
    return accepted;
}

void Tfrm_CompanySelect::Confirm()
{
    // Reset so that the time of an earlier, refused attempt is not reported with this one.
    m_request.checkTimeMs = 0;
    // Blocks a second click while the check runs and may show messages of its own.
    sBtnConfirm->setEnabled(false);
    const TTextRecord* selected = Selected();
    if (!selected) {
        (void)ModuleInforMsg(QStringLiteral("106004"), QString(), KVRuntime::MB_OK);
    } else {
        // Copied before the check, which may rebuild the rows. After a refusal the copy also
        // serves as the preset, so the next loading selects the same company again.
        m_request.record = *selected;
        if (m_request.noChecks || CheckChoice(m_request.record))
            accept();
    }
    sBtnConfirm->setEnabled(true);
}

void Tfrm_CompanySelect::DeleteRow(int row)
{
    if (!m_deleteColumn || row < 0 || row >= vstCompList->topLevelItemCount())
        return;
    // Makes the clicked row the current one, because Selected() finds the record through the
    // current item.
    vstCompList->setCurrentItem(vstCompList->topLevelItem(row));
    const TTextRecord* selected = Selected();
    if (!selected)
        return;
    // With ignoreQyid set, the current company exists but is not among the rows, so the last
    // visible row may go. Without it, a single row counts as the last company.
    if (m_request.ignoreQyid.isEmpty() && vstCompList->topLevelItemCount() <= 1) {
        KVRuntime::InfoMsgBox(QStringLiteral("已经是最后一家企业，不能删除！"));
        return;
    }
    m_request.record = *selected;
    // The list manager is handed to the deletion, and the rows are rebuilt from it only when the
    // deletion reports success.
    if (ConfirmDeleteCompany(KVRuntime::GetCompanyInfoVO(), m_request.list,
                             m_request.record.value(QStringLiteral("qyid")),
                             m_request.record.value(QStringLiteral("nsrsbh"))))
        Rebuild(QString(), QString());
}

void Tfrm_CompanySelect::AddCompany()
{
    // Edition "50" uses its own guide if a function code is configured. That guide returns no
    // result, so the list is loaded again in any case.
    if (KVRuntime::gsAppVerTypeCode() == u"50" && !GetMulGuidAddCompanyFunccode().isEmpty()) {
        RunMulGuideAddCompany(false);
        if (m_request.list)
            (void)m_request.list->LoadList();
        Rebuild(QString(), QString());
        return;
    }
    // This guide receives the list itself and reports whether a company was added, so no separate
    // loading follows.
    if (AddCompanyWithGuide(this, m_request.list))
        Rebuild(QString(), QString());
}

// Escape and the window's close button arrive here as well in a QDialog. Returning without the
// base call keeps the dialog open when the operator declines.
void Tfrm_CompanySelect::reject()
{
    if (!m_request.closeConfirmText.isEmpty() &&
        !KVRuntime::ConfirmMsgBoxA(m_request.closeConfirmText))
        return;
    Tfrm_CustomDlgNew::reject();
}

// After false the request may still hold a company that was refused or was up for deletion, so its
// record counts only after true.
bool ExecCompanySelectDialog(TCompanySelectRequest& request)
{
    Tfrm_CompanySelect dialog(request);
    return dialog.ShowModal() == QDialog::Accepted;
}

bool ShowCompanySelectDialog(TCompanySelectRequest& request)
{
    // An installed replacement takes over the whole dialog and must fill the same request; without
    // one, the built-in dialog runs.
    const auto services = InstalledCompanyLoginServices();
    if (services && services->selectDialog)
        return services->selectDialog(request);
    return ExecCompanySelectDialog(request);
}
