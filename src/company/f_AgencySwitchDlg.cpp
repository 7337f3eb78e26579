/*
 * Fills a list with the companies of the published agency or accounting person and hands the
 * operator's pick back to the caller. The constructor builds the controls and looks the manager
 * up; the first show event sets up the columns and runs the first query, in that order, because
 * Query asks m_otherInfo whether there are extra columns to fill. Switch stores the chosen ids and
 * closes the dialog with OK, and ExecAgencySwitchDialog reads them once the modal run has ended.
 */
#include "f_AgencySwitchDlg.h"

#include "f_AgencyMgr.h"
#include "f_CompanyListLook.h"
#include "f_CompanyRecords.h"
#include "runtime/KVHost.h"
#include "runtime/KVMessages.h"
#include "uikit/f_DialogKeys.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column 0 holds order numbers and compares as integers; the others compare their texts
// without regard to letter case.
class RowItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Sorting the tree calls this for pairs of rows. As texts "10" would come before "9"; as
    // integers 9 comes first. An item that is in no tree compares by column 0.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 0)
            return text(0).toInt() < other.text(0).toInt();
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

const QColor kSortColumnColour(247, 247, 247);

} // namespace

TfrmAdvSwitchCompay::TfrmAdvSwitchCompay(const QString& ignoreQyid, QWidget* owner)
    : Tfrm_CustomDlgNew(owner), m_ignoreQyid(ignoreQyid)
{
    SetTitle(QStringLiteral("单位选择"));
    // The manager belongs to whoever published it, and the dialog only borrows the pointer. It is
    // null when nothing is published under the entry, which Query checks for.
    m_agency = PublishedAgencyManager(KVRuntime::CheckAgencyExist() ? QStringLiteral("DLJGXX")
                                                                    : QStringLiteral("GRDLXX"));
    auto* body = new QVBoxLayout(pnl_client);
    auto* filters = new QHBoxLayout;
    edtSbh = new QLineEdit(pnl_client);
    edtName = new QLineEdit(pnl_client);
    btnQuery = new QPushButton(QStringLiteral("查询"), pnl_client);
    for (const auto& [caption, field] :
         {std::pair{CompanyCodeCaption(), edtSbh}, std::pair{CompanyNameCaption(), edtName}}) {
        auto* label = new QLabel(caption + QStringLiteral("："), pnl_client);
        label->setBuddy(field); // names the field for screen readers
        filters->addWidget(label);
        filters->addWidget(field);
    }
    filters->addWidget(btnQuery);
    body->addLayout(filters);
    vstCompList = new QTreeWidget(pnl_client);
    vstCompList->setAccessibleName(QStringLiteral("企业列表"));
    vstCompList->setRootIsDecorated(false);
    ApplyCompanyListLook(vstCompList);
    body->addWidget(vstCompList, 1);
    auto* buttons = new QHBoxLayout(pnl_bottom);
    btnSwitch = new QPushButton(QStringLiteral("选择切换"), pnl_bottom);
    buttons->addStretch(1);
    buttons->addWidget(btnSwitch);
    // Enter in a query field runs the query; elsewhere it switches to the chosen company.
    for (QLineEdit* field : {edtSbh, edtName})
        DialogKeys::RunOnEnter(field, [this] { Query(); });
    connect(btnQuery, &QPushButton::clicked, this, &TfrmAdvSwitchCompay::Query);
    connect(btnSwitch, &QPushButton::clicked, this, &TfrmAdvSwitchCompay::Switch);
    // The first click of a double click has already made the row current and selected, so Switch
    // can read it from the list and needs no item passed in.
    connect(vstCompList, &QTreeWidget::itemDoubleClicked, this, [this] { Switch(); });
    vstCompList->header()->setSectionsClickable(true);
    connect(vstCompList->header(), &QHeaderView::sectionClicked, this,
            &TfrmAdvSwitchCompay::SortBy);
}

void TfrmAdvSwitchCompay::showEvent(QShowEvent* event)
{
    Tfrm_CustomDlgNew::showEvent(event);
    if (m_shown)
        return;
    // A window can be shown more than once. The flag keeps the columns, the query result and the
    // operator's selection from being reset by a later show event.
    m_shown = true;
    m_otherInfo.SetupColumns(vstCompList, true);
    // Without extra columns from the sub-applications the list gets the three that Query fills
    // itself: number, taxpayer id and name.
    if (!m_otherInfo.HasColumns()) {
        vstCompList->setColumnCount(3);
        vstCompList->setHeaderLabels(
            {QStringLiteral("序号"), CompanyCodeCaption(), CompanyNameCaption()});
        const int widths[] = {39, 150, 258};
        for (int i = 0; i < 3; ++i)
            vstCompList->header()->resizeSection(i, widths[i]);
    }
    Query();
}

// Clears the list only after the records have arrived, so a missing manager or a failed call
// leaves the old rows standing. Blanks around the filter texts are dropped first.
void TfrmAdvSwitchCompay::Query()
{
    QList<TTextRecord> records;
    if (!m_agency ||
        !m_agency->CompanyRecords(edtSbh->text().trimmed(), edtName->text().trimmed(), records))
        return;
    vstCompList->clear();
    QList<TLoginOtherInfo> extra;
    QList<QTreeWidgetItem*> rows;
    for (const TTextRecord& record : records) {
        const QString qyid = record.value(QStringLiteral("qyid"));
        // The ignored company is skipped before a number is given, so the numbering has no gap:
        // with the second of three records ignored, the other two get 1 and 2.
        if (qyid.compare(m_ignoreQyid, Qt::CaseInsensitive) == 0)
            continue;
        auto* item = new RowItem(vstCompList);
        item->setText(0, QString::number(rows.size() + 1));
        item->setText(1, record.value(QStringLiteral("nsrsbh")));
        item->setText(2, record.value(QStringLiteral("qymc")));
        // The company id has no column of its own; it travels with the row as hidden data of
        // column 0, where Switch picks it up.
        item->setData(0, Qt::UserRole, qyid);
        rows.append(item);
        // Entries are added in row order because the values are later matched to the rows by index
        // alone.
        if (m_otherInfo.HasColumns())
            m_otherInfo.AddCompanyEntry(record.value(QStringLiteral("nsrsbh")), extra);
    }
    if (m_otherInfo.HasColumns()) {
        // One call fills the values for the whole list. Extra value k goes to column 3 + k, behind
        // the three fixed columns, and the bounds stop at the columns that exist: with five
        // columns, k gets no further than 1.
        m_otherInfo.FillValues(extra);
        for (int i = 0; i < rows.size() && i < extra.size(); ++i)
            for (int k = 0; k < MaxExtraColumns && 3 + k < vstCompList->columnCount(); ++k)
                rows.at(i)->setText(3 + k, extra.at(i).values[size_t(k)]);
    }
}

void TfrmAdvSwitchCompay::Switch()
{
    if (vstCompList->topLevelItemCount() == 0)
        return;
    const QTreeWidgetItem* item = vstCompList->currentItem();
    // Qt keeps the current item apart from the selection, so a row can be current without being
    // highlighted. Only a highlighted row counts as a choice.
    if (!item || !item->isSelected()) {
        KVRuntime::InfoMsgBox(QStringLiteral("选择后再进行切换。"));
        return;
    }
    // Both values are copied out of the row before the dialog closes; the taxpayer id is the text
    // shown in column 1.
    m_chosenQyid = item->data(0, Qt::UserRole).toString();
    m_chosenNsrsbh = item->text(1);
    accept();
}

void TfrmAdvSwitchCompay::SortBy(int column)
{
    const int previous = vstCompList->sortColumn();
    Qt::SortOrder order = Qt::AscendingOrder;
    // An ascending indicator on this column turns to descending; every other case sorts ascending.
    // The check that the indicator is shown matters because sortColumn() can give 0 for a list
    // that was never sorted.
    if (column == previous && vstCompList->header()->isSortIndicatorShown())
        order = vstCompList->header()->sortIndicatorOrder() == Qt::AscendingOrder
                    ? Qt::DescendingOrder
                    : Qt::AscendingOrder;
    for (int i = 0; i < vstCompList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = vstCompList->topLevelItem(i);
        // An invalid QVariant removes the cell's own colour, so that the view's normal background
        // shows again.
        if (previous >= 0 && previous != column)
            item->setData(previous, Qt::BackgroundRole, QVariant());
        item->setBackground(column, kSortColumnColour);
    }
    // Once the indicator is shown, sortColumn() takes its answer from the header, and RowItem's
    // comparison relies on that column.
    vstCompList->header()->setSortIndicatorShown(true);
    vstCompList->sortItems(column, order);
    vstCompList->header()->setSortIndicator(column, order);
}

// On cancel both output strings keep what the caller had in them, so they mean a choice only when
// the result is true.
bool ExecAgencySwitchDialog(const QString& ignoreQyid, QString& qyid, QString& nsrsbh)
{
    TfrmAdvSwitchCompay dialog(ignoreQyid);
    if (dialog.ShowModal() != QDialog::Accepted)
        return false;
    qyid = dialog.ChosenQyid();
    nsrsbh = dialog.ChosenNsrsbh();
    return true;
}
