/*
 * Builds the dialogs around a backup or restore: a conflict question, the choice of range for a
 * first backup, and a window listing tax periods by year. The period window does no transfer
 * itself; it calls a year loader to fetch rows and a run action to work on them. Its rows live in
 * m_rows, and the tree is a view rebuilt from them, with ticks written back as they change.
 * m_loadedYear records which year the rows belong to, and -1 forces a reload. Summaries are
 * composed as RTF and converted to HTML for display.
 */
#include "CloudRunWindows.h"

#include "CloudSvrConfigDialog.h"
#include "RtfSubset.h"
#include "platform/KVMessageBox.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_doohckey.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Cloud {

namespace {

// Wraps the content in an RTF document whose colour table makes \cf1 black and \cf2 red, the two
// colours PeriodWindowSummary uses. The content goes in as it is, so plain text must be escaped
// beforehand.
QString SummaryRtf(const QString& content)
{
    return QStringLiteral(
               "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil"
               "\\fcharset134 \\'ce\\'a2\\'c8\\'ed\\'d1\\'c5\\'ba\\'da;}} {\\colortbl "
               ";\\red0\\green0"
               "\\blue0;\\red226\\green34\\blue33;}\\viewkind4\\uc1\\pard\\lang2052\\f0  ") +
           content + QStringLiteral("\\par \\par }");
}

QTextBrowser* RichBox(QWidget* parent, int height)
{
    auto* box = new QTextBrowser(parent);
    box->setFixedHeight(height);
    box->setFrameShape(QFrame::NoFrame);
    return box;
}

} // namespace

CloudConflictDialog::CloudConflictDialog(int kind, const QString& richText, QWidget* owner)
    : CloudDialog(owner)
{
    setObjectName(QStringLiteral("frm_DealConflict"));
    SetTitle(QStringLiteral("提示"));
    SetClientSize(460, 130);
    auto* content = RichBox(pnl_client, 110);
    content->setObjectName(QStringLiteral("rchContent"));
    content->setHtml(RtfToHtml(QuestionRtf(richText)));
    static const char* const enterTexts[] = {"继续恢复", "继续备份", "继续重试"};
    // Clamping keeps the index inside the three texts: -1 shows the first button text and 7 the
    // last.
    auto* enter =
        addBottomButton(QString::fromUtf8(enterTexts[std::clamp(kind, 0, 2)]), "btnEnter");
    auto* cancel = addBottomButton(QStringLiteral("取消"), "btnCancel", FromTColor(11974319),
                                   FromTColor(16579836));
    connect(enter, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(pnl_client);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->addWidget(content);
}

void CloudConflictDialog::showEvent(QShowEvent* event)
{
    CloudDialog::showEvent(event);
    CloseSplashStatus();
}

// Any result other than Accepted counts as a refusal, so the caller goes on only after the
// confirming button.
bool ShowConflictDialog(int kind, const QString& richText, QWidget* owner)
{
    CloudConflictDialog dialog(kind, richText, owner);
    return dialog.ShowModal() == QDialog::Accepted;
}

// Neither range is preselected and the close button is hidden, so the user has to pick one; enter
// checks that this has happened.
CloudDataAreaSelDialog::CloudDataAreaSelDialog(const QString& companyName, QWidget* owner)
    : CloudDialog(owner),
      m_last12(new QRadioButton(QStringLiteral("备份近12个月的数据（推荐）"), pnl_client)),
      m_all(new QRadioButton(QStringLiteral("备份全部数据（耗时较长）"), pnl_client))
{
    setObjectName(QStringLiteral("f_CloudDataAreaSel"));
    sbtn_Close->hide();
    SetTitle(QStringLiteral("选择备份范围"));
    setCaptionNote(companyName, 8);
    SetClientSize(400, 120);
    m_last12->setObjectName(QStringLiteral("rdBakup12"));
    m_all->setObjectName(QStringLiteral("rdBackupAll"));
    connect(addBottomButton(QStringLiteral("确定"), "btnEnter"), &QPushButton::clicked, this,
            [this] { enter(); });
    auto* layout = new QVBoxLayout(pnl_client);
    layout->setContentsMargins(30, 14, 30, 10);
    layout->addWidget(new QLabel(QStringLiteral("首次云备份，请选择备份的数据范围："), pnl_client));
    layout->addWidget(m_last12);
    layout->addWidget(m_all);
    layout->addStretch(1);
}

// Meaningful once the dialog has been accepted. False then stands for the last 12 months, since
// enter lets nothing through without a choice.
bool CloudDataAreaSelDialog::allData() const
{
    return m_all->isChecked();
}

void CloudDataAreaSelDialog::reject()
{
    // Escape and the window manager's close end nothing: the range must be chosen.
    if (m_mayClose)
        QDialog::reject();
}

void CloudDataAreaSelDialog::enter()
{
    if (!m_last12->isChecked() && !m_all->isChecked()) {
        KVMessageBox::information(QStringLiteral("请选择首次备份的数据范围！"));
        return;
    }
    // Lifts the block in reject, which ignores every request to close until a range has been
    // chosen.
    m_mayClose = true;
    accept();
}

// Composes the line above the period list. A failed fetch is reported only when there are no rows;
// with rows, the restore window gets a plain count and the backup window also a split by cloud
// state.
QString PeriodWindowSummary(const QString& companyName, bool backup, const RestoreInfoList& rows,
                            bool fetchFailed)
{
    // This prefix is 10 characters long, so up to 80 characters of the company name are kept.
    const QString start = QStringLiteral("\\cf1\\fs18[");
    // The name is cut to what the summary has room for, then escaped whole.
    QString text = start + RtfText(companyName.left(90 - start.size()));
    if (rows.isEmpty()) {
        if (fetchFailed)
            text += QStringLiteral("]获取云端备份信息失败。");
        else
            text += backup ? QStringLiteral("]当前年无数据可以备份。")
                           : QStringLiteral("]当前年云端未备份数据。");
        return SummaryRtf(text);
    }
    if (!backup) {
        text += QStringLiteral("]在云端共备份了\\cf2\\fs18 %1个税款所属期的\\cf1\\fs18 业务数据:")
                    .arg(rows.size());
        return SummaryRtf(text);
    }
    // States 3 and 4 count as already backed up. Rows with states 2, 3, 4, 5 and 2 give 2 with a
    // backup and 3 without, and a sentence whose number would be 0 is left out.
    const auto backedUp = std::count_if(rows.begin(), rows.end(), [](const RestoreInfo& row) {
        return row.state == 3 || row.state == 4;
    });
    text += QStringLiteral("]在本软件中共有\\cf2\\fs18 %1个税款所属期\\cf1\\fs18 的业务数据:")
                .arg(rows.size());
    if (backedUp > 0)
        text += QStringLiteral("其中\\cf2\\fs18 %1个税款所属期\\cf1\\fs18 的数据在云端已有备份。")
                    .arg(backedUp);
    if (rows.size() - backedUp > 0)
        text += QStringLiteral("还有\\cf2\\fs18 %1个税款所属期\\cf1\\fs18 的数据在云端没有备份。")
                    .arg(rows.size() - backedUp);
    return SummaryRtf(text);
}

// Ticks the rows in state 2 or 5 and clears all others, replacing whatever ticks the rows came
// with.
RestoreInfoList WithInitialChecks(RestoreInfoList rows)
{
    for (RestoreInfo& row : rows)
        row.checked = row.state == 2 || row.state == 5;
    return rows;
}

CloudDataRestoreDialog::CloudDataRestoreDialog(bool backup, const QString& companyName,
                                               RestoreInfoList rows, int currentYear,
                                               RunAction runAction, YearLoader yearLoader,
                                               QWidget* owner)
    : CloudDialog(owner), m_backup(backup), m_companyName(companyName), m_rows(std::move(rows)),
      m_runAction(std::move(runAction)), m_yearLoader(std::move(yearLoader)),
      m_summary(RichBox(pnl_client, 72)), m_years(new QComboBox(pnl_client)),
      m_tree(new QTreeWidget(pnl_client)),
      m_run(addBottomButton(backup ? QStringLiteral("立即备份") : QStringLiteral("立即恢复"),
                            "sBtnClose"))
{
    setObjectName(QStringLiteral("frm_CloudDataRestore"));
    SetTitle(backup ? QStringLiteral("数据备份") : QStringLiteral("数据恢复"));
    SetClientSize(660, 420);
    m_summary->setObjectName(QStringLiteral("RichEdit1"));
    m_years->setObjectName(QStringLiteral("cmbYearSel"));
    m_tree->setObjectName(QStringLiteral("VSTXhqd"));
    // Offers eleven years, for example 2024 down to 2014. The number is stored as item data, which
    // yearChanged reads instead of the label.
    for (int year = currentYear; year >= currentYear - 10; --year)
        m_years->addItem(QString::number(year) + QStringLiteral("年 "), year);
    // The rows passed in belong to the current year, which is also the first entry. The signals
    // are connected further down, so filling the box does not start a load.
    m_loadedYear = currentYear;
    m_tree->setRootIsDecorated(false);
    m_tree->setColumnCount(4);
    m_tree->setHeaderLabels(
        {QStringLiteral("税款所属期"),
         backup ? QStringLiteral("与云端数据关系") : QStringLiteral("与本地数据关系"),
         QStringLiteral("备份时间"),
         backup ? QStringLiteral("是否备份") : QStringLiteral("是否恢复")});
    m_tree->header()->setSectionResizeMode(QHeaderView::Stretch);
    f_doohckey::GetDoohckeyMgr()->AttachTree(m_tree, false, false);
    auto* close = addBottomButton(QStringLiteral("关闭"), "sBtnCancle", FromTColor(11974319),
                                  FromTColor(16579836));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_run, &QPushButton::clicked, this, [this] { run(); });
    connect(m_years, &QComboBox::currentIndexChanged, this, [this] { yearChanged(); });
    connect(m_tree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { rowChanged(item, column); });

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("税款所属年度："), pnl_client));
    top->addWidget(m_years);
    top->addStretch();
    auto* layout = new QVBoxLayout(pnl_client);
    layout->setContentsMargins(12, 8, 12, 4);
    layout->addWidget(m_summary);
    layout->addLayout(top);
    layout->addWidget(m_tree);
    m_rows = WithInitialChecks(m_rows);
    showRows(false);
}

CloudDataRestoreDialog::~CloudDataRestoreDialog()
{
    // The tree was attached in the constructor and must be detached while it still exists; Qt
    // deletes the child widgets only after this destructor body.
    f_doohckey::GetDoohckeyMgr()->DetachTree(m_tree);
}

void CloudDataRestoreDialog::showRows(bool fetchFailed)
{
    // Without the blocker, setting the row index below would fire itemChanged, and rowChanged
    // would read the box that is not yet ticked and clear the row's checked flag before it is
    // shown.
    const QSignalBlocker blocker(m_tree);
    m_tree->clear();
    m_summary->setHtml(
        RtfToHtml(PeriodWindowSummary(m_companyName, m_backup, m_rows, fetchFailed)));
    const QString action =
        m_backup ? QStringLiteral("本地数据备份到云端") : QStringLiteral("云端数据恢复到本地");
    for (int i = 0; i < m_rows.size(); ++i) {
        const RestoreInfo& row = m_rows[i];
        auto* item = new QTreeWidgetItem(
            m_tree, {row.period, RestoreStateText(row.state), row.time, action});
        // Ties the item to its place in m_rows for rowChanged, so the tree must be rebuilt
        // whenever the rows are replaced.
        item->setData(0, Qt::UserRole, i);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        const bool differs = row.state == 1 || row.state == 4;
        item->setForeground(1, differs ? QColor(Qt::red) : QColor(Qt::black));
    }
}

// Carries a tick from the tree back into m_rows, which is what run hands over. The tick box sits
// in column 0, so changes in other columns are ignored.
void CloudDataRestoreDialog::rowChanged(QTreeWidgetItem* item, int column)
{
    const int index = item->data(0, Qt::UserRole).toInt();
    if (column == 0 && index >= 0 && index < m_rows.size())
        m_rows[index].checked = item->checkState(0) == Qt::Checked;
}

// Loads the rows of the chosen year, unless that year is already loaded or there is no loader. The
// year box stays disabled meanwhile, so the user cannot pick another year during a load.
void CloudDataRestoreDialog::yearChanged()
{
    const int year = m_years->currentData().toInt();
    if (m_years->currentIndex() < 0 || year == m_loadedYear || !m_yearLoader)
        return;
    m_tree->clear();
    m_years->setEnabled(false);
    RestoreInfoList rows;
    if (m_yearLoader(m_backup, year, rows)) {
        m_loadedYear = year;
        m_rows = WithInitialChecks(rows);
        showRows(false);
    } else {
        m_rows.clear();
        // After a failure no year counts as loaded, so a new request for the same year is not
        // skipped.
        m_loadedYear = -1;
        showRows(true);
    }
    m_years->setEnabled(true);
}

// Refuses only an empty list; otherwise the action receives all rows with their checked flags,
// ticked or not.
void CloudDataRestoreDialog::run()
{
    if (m_tree->topLevelItemCount() == 0) {
        KVMessageBox::information(m_backup ? QStringLiteral("请选择需要备份的数据。")
                                           : QStringLiteral("请选择需要恢复的数据。"));
        return;
    }
    if (!m_runAction)
        return;
    // Disabled while the run works: its progress pumps the event queue.
    setEnabled(false);
    if (m_runAction(m_backup, m_rows)) {
        // A successful run can change the state of the rows. Without resetting the year,
        // yearChanged would see it as loaded and return at once.
        m_loadedYear = -1;
        yearChanged();
    } else {
        // Brings the window back if the action hid it; the rows and ticks stay as they were.
        show();
    }
    setEnabled(true);
}

} // namespace Cloud
