/*
 * Shows the operation log in a window with a filter panel, a grid, a tool bar and a context menu,
 * and leaves the data work to LogMgr. A query fills m_entries and ShowEntries rebuilds the grid
 * from it, each row carrying its index in that list; delete and export go back through these
 * indexes, so list and rows must change together. The grid's selection decides what is worked on,
 * and the check boxes only mirror it. The constructor loads nothing: InitLogView has to run next,
 * as the two functions at the end do, because it sets the operator and makes the first query.
 */
#include "views/f_LogMgrForm.h"

#include "core/f_DataVO.h"
#include "runtime/KVConfig.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_OutsideText.h"
#include "views/f_HistoryMessageGrid.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace LogMgr;

namespace {

// The values index the header labels, the width table and the texts a TLogRow is built from, so a
// new column must take the same position in all of them.
enum Column { ColCheck, ColTime, ColOperator, ColType, ColLevel, ColSystem, ColMessage };
// Role under which the check column of a row keeps its index into m_entries.
constexpr int kEntryRole = Qt::UserRole;
// First choice of the filter boxes, meaning no condition on that field.
const QString kChoose = QStringLiteral("--请选择--");

// A row of the grid: rows sort by the texts of the sorted column without regard to case.
class TLogRow : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // Needs a row that already belongs to a tree, because the column comes from there. Plain text
    // order also suits the time column, whose texts have a fixed width.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget()->sortColumn();
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

// The bar is the parent and so owns the button.
QToolButton* toolButton(QToolBar* bar, const QString& text)
{
    auto* button = new QToolButton(bar);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(button);
    return button;
}

} // namespace

Tfrm_Log::Tfrm_Log(QWidget* parent) : Tfrm_CustomEx(parent)
{
    setObjectName(QStringLiteral("frm_Log"));
    setWindowTitle(QStringLiteral("日志管理"));
    resize(797, 533);
    // The clock and the file dialog are held as function objects, so the code below calls them
    // without knowing where the date or the path comes from.
    today = [] { return KVRuntime::ChinaNow().date(); };
    chooseExportFile = [this](ExportFormat& format) {
        QString filter;
        const QString txt = QStringLiteral("文本文件(*.txt)");
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("导出日志信息"),
            ExportFolder() + DefaultExportName(m_operatorCode, KVRuntime::ChinaNow()),
            txt + QStringLiteral(";;XML文件(*.xml)"), &filter);
        // Any filter other than the text one means XML. After a cancelled dialog the format has no
        // effect, because ExportLogs stops at the empty path.
        format = filter == txt ? ExportFormat::Text : ExportFormat::Xml;
        return file;
    };
    BuildLayout();
    ApplySkin();
}

// Creates the widgets before the connections that capture or use them, and ends with
// UpdateActions, which needs the grid and both tool buttons to exist.
void Tfrm_Log::BuildLayout()
{
    tbtnFind = toolButton(ModuleToolbar, QStringLiteral("查找..."));
    tbtnFind->setCheckable(true);
    tbtnDelete = toolButton(ModuleToolbar, QStringLiteral("删除"));
    tbtnSelectAll = toolButton(ModuleToolbar, QStringLiteral("全选"));
    tbtnSelectAll->setCheckable(true);
    tbtnExport = toolButton(ModuleToolbar, QStringLiteral("导出"));

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(6, 6, 6, 6);

    pnlCondition = new QWidget(body);
    auto* grid = new QGridLayout(pnlCondition);
    cbxDate = new QComboBox(pnlCondition);
    cbxDate->addItems(DateOptionTexts());
    pnlDateCondition = new QWidget(pnlCondition);
    auto* dates = new QHBoxLayout(pnlDateCondition);
    dates->setContentsMargins(0, 0, 0, 0);
    dpBegin = new QDateEdit(pnlDateCondition);
    dpEnd = new QDateEdit(pnlDateCondition);
    for (QDateEdit* picker : {dpBegin, dpEnd}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    // Each caption is its field's buddy, which also gives the field its spoken name.
    const auto caption = [](const QString& text, QWidget* field, QWidget* parent) {
        auto* label = new QLabel(text, parent);
        label->setBuddy(field);
        return label;
    };
    dates->addWidget(caption(QStringLiteral("从："), dpBegin, pnlDateCondition));
    dates->addWidget(dpBegin);
    dates->addWidget(caption(QStringLiteral("到："), dpEnd, pnlDateCondition));
    dates->addWidget(dpEnd);
    cbxOperator = new QLineEdit(pnlCondition);
    cbxLogType = new QComboBox(pnlCondition);
    // The position carries the meaning: sBtnFindClick subtracts one from the index, so these three
    // choices become -1, 0 and 1.
    cbxLogType->addItems({kChoose, QStringLiteral("系统日志"), QStringLiteral("操作日志")});
    cbxSystemType = new QComboBox(pnlCondition);
    cbxLogLevel = new QComboBox(pnlCondition);
    cbxLogLevel->addItem(kChoose);
    cbxLogLevel->addItems(LogLevelTexts());
    sBtnFind = new QPushButton(QStringLiteral("查 找"), pnlCondition);
    sBtnClear = new QPushButton(QStringLiteral("重 置"), pnlCondition);
    grid->addWidget(caption(QStringLiteral("日期选项："), cbxDate, pnlCondition), 0, 0);
    grid->addWidget(cbxDate, 0, 1);
    grid->addWidget(pnlDateCondition, 0, 2, 1, 3);
    grid->addWidget(caption(QStringLiteral("操作员："), cbxOperator, pnlCondition), 0, 5);
    grid->addWidget(cbxOperator, 0, 6);
    grid->addWidget(caption(QStringLiteral("日志类别："), cbxLogType, pnlCondition), 1, 0);
    grid->addWidget(cbxLogType, 1, 1);
    grid->addWidget(caption(QStringLiteral("系统类别："), cbxSystemType, pnlCondition), 1, 2);
    grid->addWidget(cbxSystemType, 1, 3);
    grid->addWidget(caption(QStringLiteral("日志级别："), cbxLogLevel, pnlCondition), 1, 4);
    grid->addWidget(cbxLogLevel, 1, 5);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sBtnFind);
    buttons->addWidget(sBtnClear);
    grid->addLayout(buttons, 1, 6);
    // The fields keep their own widths; a wide page leaves the room on the right.
    grid->setColumnStretch(7, 1);
    bodyLayout->addWidget(pnlCondition);

    auto* pnlInfo = new QWidget(body);
    auto* info = new QHBoxLayout(pnlInfo);
    info->setContentsMargins(0, 0, 0, 0);
    lblDtBegin = new QLabel(pnlInfo);
    lblDtEnd = new QLabel(pnlInfo);
    lblOperator = OutsideText::NewLabel(pnlInfo);
    auto* title = new QLabel(QStringLiteral("系统日志信息"), pnlInfo);
    title->setStyleSheet(QStringLiteral("font-weight:bold;"));
    info->addWidget(title);
    info->addSpacing(20);
    info->addWidget(new QLabel(QStringLiteral("日期从："), pnlInfo));
    info->addWidget(lblDtBegin);
    info->addWidget(new QLabel(QStringLiteral("到："), pnlInfo));
    info->addWidget(lblDtEnd);
    info->addWidget(new QLabel(QStringLiteral("操作员："), pnlInfo));
    info->addWidget(lblOperator);
    info->addStretch(1);
    bodyLayout->addWidget(pnlInfo);

    vstLog = new QTreeWidget(body);
    vstLog->setAccessibleName(title->text());
    m_gridHeader =
        new TGridHeader({QColor(0xE4, 0xF4, 0xFF), QColor(0xF7, 0xF7, 0xF7),
                         QColor(0xB0, 0xC4, 0xDE), QColor(0x3C, 0x3A, 0x3A), ColTime, false},
                        vstLog);
    // Widths, clickable sections and the click connection belong to the header object, so this
    // header must be in place before they are set.
    vstLog->setHeader(m_gridHeader);
    vstLog->setRootIsDecorated(false);
    vstLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstLog->setAlternatingRowColors(true);
    vstLog->setStyleSheet(QStringLiteral("QTreeWidget{alternate-background-color:#F5F5F5;}"));
    vstLog->setHeaderLabels({QStringLiteral(" "), QStringLiteral("发生日期/时间"),
                             QStringLiteral("操作员"), QStringLiteral("日志类别"),
                             QStringLiteral("日志级别"), QStringLiteral("系统类别"),
                             QStringLiteral("日志内容")});
    // One width for each Column value; the loop runs up to ColMessage, so the table must not be
    // shorter.
    const int widths[] = {40, 150, 80, 70, 60, 120, 600};
    for (int column = 0; column <= ColMessage; ++column)
        vstLog->setColumnWidth(column, widths[column]);
    // Rows keep the order of the query until a header click sorts them explicitly.
    vstLog->setSortingEnabled(false);
    // A header emits sectionClicked only while its sections are clickable, and the sorting below
    // depends on that signal.
    vstLog->header()->setSectionsClickable(true);
    vstLog->setContextMenuPolicy(Qt::CustomContextMenu);
    lblNoMatch = new QLabel(QStringLiteral("没有符合条件的日志信息。"), vstLog->viewport());
    lblNoMatch->setStyleSheet(QStringLiteral("color:#808080;"));
    lblNoMatch->hide();
    // The layout sits on the viewport, so the notice stays centred in the empty grid at any size.
    auto* emptyGrid = new QVBoxLayout(vstLog->viewport());
    emptyGrid->addWidget(lblNoMatch, 0, Qt::AlignCenter);
    bodyLayout->addWidget(vstLog, 1);

    // The base page keeps a stretch below its tool bar; the body takes that room instead.
    auto* pageLayout = static_cast<QVBoxLayout*>(layout());
    // takeAt hands over ownership of the item, hence the delete. The cast and the index rely on
    // the base page having a vertical box layout whose last item is that stretch.
    delete pageLayout->takeAt(pageLayout->count() - 1);
    pageLayout->addWidget(body, 1);

    pmuLogMgr = new QMenu(this);
    QAction* select = pmuLogMgr->addAction(QStringLiteral("选择(&S)"));
    QAction* unselect = pmuLogMgr->addAction(QStringLiteral("取消选择(&C)"));
    QAction* all = pmuLogMgr->addAction(QStringLiteral("全选(&A)"));
    QAction* none = pmuLogMgr->addAction(QStringLiteral("全不选(&U)"));
    QAction* exportAction = pmuLogMgr->addAction(QStringLiteral("导出(&E)"));
    QAction* deleteAction = pmuLogMgr->addAction(QStringLiteral("删除(&D)"));
    connect(select, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* item = vstLog->currentItem())
            item->setSelected(true);
    });
    connect(unselect, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* item = vstLog->currentItem())
            item->setSelected(false);
        // The row loses its current mark too; NoUpdate keeps the selection of the other rows.
        vstLog->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
    });
    connect(all, &QAction::triggered, this, [this] { vstLog->selectAll(); });
    connect(none, &QAction::triggered, this, [this] { vstLog->clearSelection(); });
    connect(exportAction, &QAction::triggered, this, &Tfrm_Log::ExportLogs);
    connect(deleteAction, &QAction::triggered, this, &Tfrm_Log::DeleteSelectedLogs);
    // The states are worked out each time the menu opens, so nothing has to update them when the
    // selection changes in between.
    connect(vstLog, &QWidget::customContextMenuRequested, this,
            [this, select, unselect, all, none, exportAction, deleteAction](const QPoint& at) {
                const bool rows = vstLog->topLevelItemCount() > 0;
                const bool selected = !vstLog->selectedItems().isEmpty();
                all->setEnabled(rows);
                none->setEnabled(rows);
                select->setEnabled(selected);
                unselect->setEnabled(selected);
                exportAction->setEnabled(selected);
                deleteAction->setEnabled(selected);
                pmuLogMgr->popup(vstLog->viewport()->mapToGlobal(at));
            });

    // The button is checkable, and clicked passes its new state, so each click shows or hides the
    // filter panel.
    connect(tbtnFind, &QToolButton::clicked, this,
            [this](bool down) { pnlCondition->setVisible(down); });
    connect(tbtnDelete, &QToolButton::clicked, this, &Tfrm_Log::DeleteSelectedLogs);
    connect(tbtnExport, &QToolButton::clicked, this, &Tfrm_Log::ExportLogs);
    // The click has already flipped the checkable button, so the new state is taken from
    // m_selectAll and SetSelectAll then sets the button to match.
    connect(tbtnSelectAll, &QToolButton::clicked, this, [this] { SetSelectAll(!m_selectAll); });
    connect(sBtnFind, &QPushButton::clicked, this, &Tfrm_Log::sBtnFindClick);
    connect(sBtnClear, &QPushButton::clicked, this, &Tfrm_Log::sBtnClearClick);
    // activated reports only a choice made by the user. Setting the index from code does not come
    // here, which is why InitLogView and sBtnClearClick set the dates and the panel themselves.
    connect(cbxDate, &QComboBox::activated, this, &Tfrm_Log::cbxDateChange);
    connect(dpBegin, &QDateEdit::editingFinished, this, [this] { CheckDateOrder(dpBegin); });
    connect(dpEnd, &QDateEdit::editingFinished, this, [this] { CheckDateOrder(dpEnd); });
    // Check boxes mirror the selection both ways.
    connect(vstLog, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Setting a check state raises itemChanged; without this flag its handler would change the
        // selection again while the loop is still running.
        m_syncing = true;
        for (int i = 0; i < vstLog->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = vstLog->topLevelItem(i);
            item->setCheckState(ColCheck, item->isSelected() ? Qt::Checked : Qt::Unchecked);
        }
        m_syncing = false;
        UpdateActions();
    });
    // Takes a click on a check box over into the selection. That raises itemSelectionChanged,
    // which brings the boxes and the buttons up to date.
    connect(vstLog, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!m_syncing && column == ColCheck)
            item->setSelected(item->checkState(ColCheck) == Qt::Checked);
    });
    connect(vstLog, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString message = item->text(ColMessage);
        // The limit counts bytes in the local encoding, so 60 ASCII characters give no tip and 61
        // do, while Chinese text reaches it with fewer characters. A short message gives an empty
        // tip, which also clears the one left by the row clicked before.
        const QString tip =
            message.toLocal8Bit().size() > 60 ? OutsideText::ToolTip(message) : QString();
        vstLog->setToolTip(tip);
        if (!tip.isEmpty())
            QToolTip::showText(QCursor::pos(), tip, vstLog, {}, 30000);
    });
    // The check column does not sort. The header decides the direction and the tree moves the
    // rows; each row takes its entry index along, so m_entries can stay in query order.
    connect(vstLog->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == ColCheck)
            return;
        const Qt::SortOrder order = m_gridHeader->SortClicked(column);
        vstLog->sortItems(column, order);
    });
    UpdateActions();
}

// Creates the folder on the way if it is not there yet. The result ends in a slash because the
// proposed file name is appended to it directly.
QString Tfrm_Log::ExportFolder() const
{
    const QString folder = KVRuntime::GetAppPath() + QStringLiteral("Log/");
    QDir().mkpath(folder);
    return folder;
}

// Puts the page in its opening state: filter panel hidden, both dates on today, boxes filled, and
// today's entries of every operator listed.
void Tfrm_Log::InitLogView()
{
    m_selectAll = false;
    pnlCondition->hide();
    const QDate now = today();
    dpBegin->setDate(now);
    dpEnd->setDate(now);
    cbxDate->setCurrentIndex(0);
    // The pickers can be edited only under the Custom choice; index 0 is Today.
    pnlDateCondition->setEnabled(false);
    // Kept for the delete record, the proposed export name and the info line.
    m_operatorCode = KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_DM"));

    cbxSystemType->clear();
    // The box lists names and not codes, because the chosen text itself is compared with ZXTMC.
    // Codes without application info are left out.
    cbxSystemType->addItem(kChoose);
    if (const auto* main = SubApps::GetMainFrameInfo())
        cbxSystemType->addItem(main->name);
    for (const QString& code : SubApps::GetALLSubAppCodeList())
        if (const auto* app = SubApps::GetpSubAppInfo(code))
            cbxSystemType->addItem(app->name);

    // Only the dates are set; the defaults of the other fields add no condition.
    TLogFilter filter;
    filter.begin = filter.end = now;
    QueryLogs(filter);
    ShowEntries();
    const QString dateText = now.toString(QStringLiteral("yyyy年MM月dd日"));
    SetInfoLabels(dateText, dateText, m_operatorCode);
}

// Reports a failure itself with a fixed text. m_entries is then unchanged, so it still fits the
// rows on show.
bool Tfrm_Log::QueryLogs(const TLogFilter& filter)
{
    QString error;
    bool loaded = false;
    {
        // The inner block ends the waiting notice before an error box can open.
        const TSplashStatusScope waiting(QStringLiteral("系统正在进行查询日志操作，请稍候..."));
        loaded = LoadLogs(filter, m_entries, error);
    }
    if (!loaded)
        KVRuntime::ErrorMsgBox(QStringLiteral("系统错误：[70021501]\r\n取日志信息出错！"));
    return loaded;
}

// Rebuilds all rows from m_entries, which drops the selection and any sorting by a header click.
void Tfrm_Log::ShowEntries()
{
    vstLog->clear();
    // The new rows are in query order, so the header must not go on showing a sorted column.
    m_gridHeader->ClearSort();
    for (int i = 0; i < m_entries.size(); ++i) {
        const TLoginfo& e = m_entries[i];
        auto* item = new TLogRow(
            {QString(), e.time, e.operatorCode, e.logType, e.level, e.subSystem, e.message});
        // Ties the row to its entry. SelectedEntries relies on this index, so whoever changes
        // m_entries has to call this method again.
        item->setData(ColCheck, kEntryRole, i);
        // Set before the row joins the tree, so itemChanged is not raised for it.
        item->setCheckState(ColCheck, Qt::Unchecked);
        vstLog->addTopLevelItem(item);
    }
    lblNoMatch->setVisible(m_entries.isEmpty());
    // Clearing the tree took the selection with it, so the buttons are worked out again here.
    UpdateActions();
}

void Tfrm_Log::SetInfoLabels(const QString& begin, const QString& end, const QString& operatorText)
{
    lblDtBegin->setText(begin);
    lblDtEnd->setText(end);
    lblOperator->setText(operatorText);
}

// Delete and export need at least one selected row; the context menu applies the same rule when it
// opens.
void Tfrm_Log::UpdateActions()
{
    const bool selected = !vstLog->selectedItems().isEmpty();
    tbtnDelete->setEnabled(selected);
    tbtnExport->setEnabled(selected);
}

void Tfrm_Log::sBtnFindClick()
{
    TLogFilter filter;
    filter.begin = dpBegin->date();
    filter.end = dpEnd->date();
    filter.operatorCode = cbxOperator->text().trimmed();
    // Index 0 is the placeholder and becomes -1 for any type, 1 becomes 0 for system logs and 2
    // becomes 1 for operation logs.
    filter.logType = cbxLogType->currentIndex() - 1;
    // The placeholder is not a level text, so it gives an empty code and no condition.
    filter.levelCode = LogLevelCode(cbxLogLevel->currentText());
    if (cbxSystemType->currentIndex() > 0)
        filter.subSystem = cbxSystemType->currentText();
    // After a failed query the grid and the info line keep describing the last result that was
    // loaded.
    if (!QueryLogs(filter))
        return;
    ShowEntries();
    const QString format = QStringLiteral("yyyy年MM月dd日");
    // The line shows the filter that was used; with no operator given its field is blank.
    SetInfoLabels(filter.begin.toString(format), filter.end.toString(format), filter.operatorCode);
}

// Resets the fields only. The grid keeps its rows until the next search.
void Tfrm_Log::sBtnClearClick()
{
    cbxDate->setCurrentIndex(0);
    cbxOperator->clear();
    cbxLogType->setCurrentIndex(0);
    cbxLogLevel->setCurrentIndex(0);
    cbxSystemType->setCurrentIndex(0);
    dpBegin->setDate(today());
    dpEnd->setDate(today());
    pnlDateCondition->setEnabled(false);
}

// The box index is cast to the option, so the third text, index 2, is ThisMonth. Custom also fills
// in a range, which the user can then edit in the enabled pickers.
void Tfrm_Log::cbxDateChange()
{
    const auto option = static_cast<DateOption>(cbxDate->currentIndex());
    const auto [begin, end] = DateOptionRange(option, today());
    dpBegin->setDate(begin);
    dpEnd->setDate(end);
    pnlDateCondition->setEnabled(option == DateOption::Custom);
}

// Equal dates pass, since a single day is a valid range. Otherwise the user gets a warning and the
// focus returns to the picker just edited; neither date is changed.
void Tfrm_Log::CheckDateOrder(QDateEdit* left)
{
    if (dpBegin->date() <= dpEnd->date())
        return;
    KVRuntime::InforMsgA(QStringLiteral("110011"), QString(), QString(),
                         KVRuntime::MB_OK | KVRuntime::MB_ICONWARNING);
    left->setFocus();
}

// Keeps the flag, the button and the grid in step. The check boxes follow through
// itemSelectionChanged.
void Tfrm_Log::SetSelectAll(bool flag)
{
    m_selectAll = flag;
    tbtnSelectAll->setChecked(flag);
    vstLog->setFocus();
    if (flag)
        vstLog->selectAll();
    else
        vstLog->clearSelection();
}

// Walks the rows from top to bottom, so the result follows the order on screen, also after
// sorting, and not the order in which rows were selected.
QList<TLoginfo> Tfrm_Log::SelectedEntries() const
{
    QList<TLoginfo> entries;
    for (int i = 0; i < vstLog->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = vstLog->topLevelItem(i);
        if (item->isSelected())
            entries << m_entries[item->data(ColCheck, kEntryRole).toInt()];
    }
    return entries;
}

// Common start of delete and export. An empty answer means the user has already been told why,
// either that the grid has no rows or that none is selected, so callers just return.
QList<TLoginfo> Tfrm_Log::EntriesToWorkOn()
{
    using namespace KVRuntime;
    vstLog->setFocus();
    if (vstLog->topLevelItemCount() == 0) {
        InforMsgA(QStringLiteral("110002"), QString(), QString(), MB_OK | MB_ICONINFORMATION);
        return {};
    }
    const QList<TLoginfo> selected = SelectedEntries();
    if (selected.isEmpty())
        InforMsgA(QStringLiteral("110003"), QString(), QString(), MB_OK | MB_ICONINFORMATION);
    return selected;
}

// Asks for confirmation, deletes through LogMgr and then takes out of the list exactly the entries
// reported as deleted.
void Tfrm_Log::DeleteSelectedLogs()
{
    using namespace KVRuntime;
    const QList<TLoginfo> selected = EntriesToWorkOn();
    if (selected.isEmpty())
        return;
    if (!ConfirmMsgBoxA(QStringLiteral("确定删除当前选择的%1条日志信息吗？").arg(selected.size())))
        return;
    QStringList ids;
    for (const TLoginfo& e : selected)
        ids << e.id;
    TDeleteResult result;
    {
        // The block closes the waiting notice before any of the message boxes below.
        const TSplashStatusScope waiting(QStringLiteral("系统正在进行删除日志操作，请稍等..."));
        result = DeleteLogs(ids, m_operatorCode, deletePermit);
    }
    // Nothing was deleted, so the rows and the selection stay as they are.
    if (result.refused) {
        ErrorMsgBox(QStringLiteral("您没有删除日志信息的权限！"));
        return;
    }
    // Drop the rows that are gone, keeping the entry indexes of the others.
    QList<TLoginfo> kept;
    for (const TLoginfo& e : m_entries)
        if (!result.deleted.contains(e.id))
            kept << e;
    m_entries = kept;
    // The rows need new indexes for the shorter list: when the second of three entries goes, the
    // third moves from index 2 to 1.
    ShowEntries();
    m_selectAll = false;
    tbtnSelectAll->setChecked(false);
    // Checked only after the refresh, because some rows may be gone even though a later one
    // failed.
    if (!result.error.isEmpty()) {
        ErrorMsgBox(QStringLiteral("系统错误：[70021502]\r\n删除日志信息出错！"));
        return;
    }
    InforMsgA(QStringLiteral("110005"), QString(), QString(), MB_OK | MB_ICONINFORMATION);
}

// Writes the selected rows in the order shown. The extension is settled before the file is looked
// up, so the question about overwriting concerns the name that will really be written.
void Tfrm_Log::ExportLogs()
{
    using namespace KVRuntime;
    const QList<TLoginfo> selected = EntriesToWorkOn();
    if (selected.isEmpty())
        return;
    ExportFormat format = ExportFormat::Text;
    // An empty path means the dialog was cancelled.
    const QString chosen = chooseExportFile(format);
    if (chosen.isEmpty())
        return;
    const QString file = ExportFileName(chosen, format);
    const QByteArray bytes =
        format == ExportFormat::Text ? ExportText(selected) : ExportXml(selected);
    QString error;
    // The question is asked from inside WriteExport, and only when the file exists. Any answer but
    // yes leads to Kept.
    const ExportOutcome outcome = WriteExport(
        file, bytes,
        [] {
            return InforMsgA(QStringLiteral("110013"), QString(), QString(),
                             MB_YESNO | MB_ICONQUESTION) == KVMessageBox::Yes;
        },
        error);
    // Kept shows no message, because the user has just made that choice.
    if (outcome == ExportOutcome::Failed)
        ErrorMsgBox(QStringLiteral("系统错误：[70021503]\r\n导出日志信息到目标磁盘时出错！"));
    else if (outcome == ExportOutcome::Written)
        InforMsgA(QStringLiteral("110008"), QString(), QString(), MB_OK | MB_ICONINFORMATION);
}

namespace {

// The window the exports opened last; cleared when it is freed.
QPointer<Tfrm_Log>& rememberedWindow()
{
    // The windows delete themselves on close; QPointer then turns null, so no dangling pointer is
    // left behind.
    static QPointer<Tfrm_Log> window;
    return window;
}

// Keeps a widget covering its parent's client area as the parent resizes.
class FillParent final : public QObject
{
public:
    // The child must already have a parent widget. It also owns this object, so the filter goes
    // away together with the child.
    explicit FillParent(QWidget* child) : QObject(child), m_child(child)
    {
        child->parentWidget()->installEventFilter(this);
        child->setGeometry(child->parentWidget()->rect());
    }

protected:
    // Compares with the parent the child has at this moment and not with the one it was installed
    // on. Returning false lets the parent handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == m_child->parentWidget())
            m_child->setGeometry(m_child->parentWidget()->rect());
        return false;
    }

private:
    QWidget* m_child;
};

} // namespace

// Shows the remembered window, or makes one if there is none. InitLogView runs only for a new
// window, so one that is still open keeps its filter and rows.
void ShowLogMgrWindow(QWidget* parent)
{
    QPointer<Tfrm_Log>& window = rememberedWindow();
    if (!window) {
        window = new Tfrm_Log;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->InitLogView();
    }
    // A module form is docked in the caller's parent, covering it. A filler made for an
    // earlier parent resizes the window only for the parent it has now.
    if (parent && window->parentWidget() != parent) {
        // The new parent has to be set before FillParent reads it. setParent also hides the
        // window, so the show below is needed even if it was visible. Without a parent argument an
        // open window stays where it is.
        window->setParent(parent, Qt::Widget | Qt::FramelessWindowHint);
        new FillParent(window);
    }
    window->show();
    window->raise();
}

// Makes a new window on each call and needs a parent that is not null, because FillParent uses it
// at once.
Tfrm_Log* EmbedLogMgrWindow(QWidget* parent)
{
    auto* window = new Tfrm_Log(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    window->InitLogView();
    new FillParent(window);
    window->show();
    // ShowLogMgrWindow will reuse this window from now on. One remembered earlier is not closed,
    // only no longer remembered.
    rememberedWindow() = window;
    return window;
}
