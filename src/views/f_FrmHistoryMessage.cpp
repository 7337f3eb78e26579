/*
 * Builds the dialog's widgets and passes clicks to m_presenter, which holds the query, the page
 * position and the loaded messages; the grid and the page buttons are then redrawn from it. A
 * search runs through btnSearchClick, GotoPage, ShowPage and UpdatePageButtons in that order,
 * while opening and deleting call the presenter directly and refresh what changed. Grid rows carry
 * their index in the presenter's message list, so sorting can move them without losing the message
 * behind them. The chosen month is read back from the text of lblCalendar.
 */
#include "views/f_FrmHistoryMessage.h"
#include "runtime/KVFunctions.h"

#include "core/f_GlobalDefine.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "uikit/f_DialogKeys.h"
#include "uikit/f_OutsideText.h"
#include "uikit/f_UikitAccessible.h"
#include "views/f_HistoryMessageGrid.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace HistoryMessage;

namespace {

// The values are grid column numbers, so their order must match the header labels set in
// BuildLayout.
enum HistoryColumn { HistoryColCheck, HistoryColType, HistoryColInfo, HistoryColTime };
// Data role in the check column that holds the message's index in m_presenter.Messages(). Blank
// filler rows have no such value, and toInt() of a missing value is 0, the index of a real
// message, so readers test isValid() as well.
constexpr int kRowRole = Qt::UserRole;

} // namespace

// The order of steps matters: BuildLayout calls today() and reads windowTitle(), so both are set
// before it; the popup needs the month list that BuildLayout creates, and the fixed size needs the
// skin's title height. No message is queried here; the caller starts the first search.
TfrmHistoryMessage::TfrmHistoryMessage(KVRuntime::IKVMessageCenter& center,
                                       const THistoryParams& params, QWidget* parent)
    : QDialog(parent), m_presenter(center, params), m_params(params)
{
    setObjectName(QStringLiteral("frmHistoryMessage"));
    runFunction = [](const QString& funcCode, QString& buffer) {
        return ExecuteFuncExWithBuffer(QString(), funcCode, buffer);
    };
    // Replacing this after construction changes the date used by later searches, but not the month
    // list, which BuildLayout has already filled.
    today = [] { return KVRuntime::ChinaNow().date(); };
    setWindowTitle(CaptionFor(params.processType, params.captionName));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    BuildLayout();
    btnDelete->setVisible(params.needRemind);
    edtSearch->setText(params.searchKey);
    // A valid start date is enough to use the caller's period; btnSearchClick fills in a missing
    // end date.
    m_callerPeriod = params.startDate.isValid();

    m_monthPopup = CreatePopupControl(monthList);
    m_skin = CreateCommonFormSkin(this);
    m_skin->SetBorderColor(QColor(0x04, 0x67, 0xB2));
    m_skin->SetDrawBackImage(false);
    m_skin->SetFade(false);
    m_skin->SetActive(true);
    setFixedSize(742 + 2, 472 + m_skin->GetTitleHeight() + 2);
    // In the middle of the work area: the dialog's own placement would allow for a frame of the
    // window manager that this window does not have, and show it higher.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The keyword field takes the typing, not the month picker before it.
    DialogKeys::PrepareShow(this, this, nullptr);
}

// Creates the widgets and connects their signals. m_monthPopup is still null while this runs; the
// handlers read the member only when they are triggered, after the constructor has set it.
void TfrmHistoryMessage::BuildLayout()
{
    QFont font(QStringLiteral("微软雅黑"));
    setFont(font);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* top = new QHBoxLayout;
    lblCalendar = new QLabel(this);
    lblCalendar->setCursor(Qt::PointingHandCursor);
    lblCalendar->setStyleSheet(QStringLiteral("color:#606060;border:1px solid #CCCCCC;"
                                              "padding:3px 18px 3px 6px;"));
    // QLabel has no clicked signal, so eventFilter catches the mouse release on it.
    lblCalendar->installEventFilter(this);
    KVUikitAccessible::FollowedByKeys(lblCalendar);
    edtSearch = new QLineEdit(this);
    edtSearch->setPlaceholderText(KeywordPlaceholder);
    edtSearch->setAccessibleName(QStringLiteral("关键字"));
    edtSearch->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #D9D9D9;padding:3px;}"));
    btnSearch = new QPushButton(QStringLiteral("搜索"), this);
    btnDelete = new QPushButton(QStringLiteral("删除"), this);
    for (QPushButton* button : {btnSearch, btnDelete})
        button->setStyleSheet(QStringLiteral(
            "QPushButton{background:white;border:1px solid #D9D9D9;padding:4px 14px;}"
            "QPushButton:hover{background:#EEEEEE;}"));
    top->addWidget(new QLabel(QStringLiteral("月份："), this));
    top->addWidget(lblCalendar);
    top->addSpacing(16);
    top->addWidget(edtSearch, 1);
    top->addWidget(btnSearch);
    top->addWidget(btnDelete);
    layout->addLayout(top);

    vstInfo = new QTreeWidget(this);
    vstInfo->setAccessibleName(windowTitle());
    m_gridHeader = new TGridHeader({Qt::white, QColor(), QColor(0xE0, 0xE0, 0xE0),
                                    QColor(0x3C, 0x3A, 0x3A), HistoryColType, true},
                                   vstInfo);
    vstInfo->setHeader(m_gridHeader);
    // The view does not take ownership of a column delegate; the parent passed here deletes it.
    vstInfo->setItemDelegateForColumn(HistoryColInfo, new TUnreadBadgeDelegate(vstInfo));
    vstInfo->viewport()->setAttribute(Qt::WA_Hover);
    vstInfo->setRootIsDecorated(false);
    vstInfo->setColumnCount(4);
    vstInfo->setHeaderLabels(
        {QString(), QStringLiteral("类型"), QStringLiteral("信息"), QStringLiteral("时间")});
    vstInfo->setColumnWidth(HistoryColCheck, 40);
    vstInfo->setColumnWidth(HistoryColType, 108);
    vstInfo->setColumnWidth(HistoryColInfo, 422);
    vstInfo->header()->setStretchLastSection(false);
    vstInfo->header()->setSectionResizeMode(HistoryColInfo, QHeaderView::Stretch);
    vstInfo->setColumnWidth(HistoryColTime, 154);
    // With both scroll bars off the page has to fit: ten rows of 35 pixels and the 35 pixel header
    // take 385 pixels. A larger page or taller rows need a taller window.
    vstInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vstInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vstInfo->setAlternatingRowColors(true);
    vstInfo->setSelectionMode(QAbstractItemView::NoSelection);
    vstInfo->setMouseTracking(true);
    vstInfo->setStyleSheet(QStringLiteral(
        "QTreeWidget{color:#424242;background:#FAFAFA;alternate-background-color:white;"
        "border:1px solid #E0E0E0;}"
        // A row is 35 pixels with its grid line.
        "QTreeWidget::item{height:34px;border-bottom:1px solid #E0E0E0;}"));
    vstInfo->header()->setFixedHeight(35);
    layout->addWidget(vstInfo, 1);

    auto* bottom = new QHBoxLayout;
    cbxSelAll = new QCheckBox(QStringLiteral("全选"), this);
    lblPageInfo = new QLabel(this);
    bottom->addWidget(cbxSelAll);
    bottom->addWidget(lblPageInfo);
    bottom->addStretch(1);
    btnPrior = new QPushButton(QStringLiteral("←"), this);
    bottom->addWidget(btnPrior);
    for (int i = 0; i < PageButtonCount; ++i) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("btnPage%1").arg(i + 1));
        pageButtons << button;
        bottom->addWidget(button);
        // The number on a button changes as the user pages, so the handler reads the "page"
        // property at the time of the click instead of capturing i. A click on the current page
        // starts no query.
        connect(button, &QPushButton::clicked, this, [this, button] {
            const int page = button->property("page").toInt();
            if (page != m_presenter.CurrentPage())
                GotoPage(page);
        });
    }
    btnNext = new QPushButton(QStringLiteral("→"), this);
    btnPrior->setToolTip(QStringLiteral("上一页"));
    btnNext->setToolTip(QStringLiteral("下一页"));
    bottom->addWidget(btnNext);
    for (QPushButton* button : QList<QPushButton*>{btnPrior, btnNext} + pageButtons) {
        button->setFixedSize(30, 24);
        // The current="true" selector depends on the property that UpdatePageButtons sets on the
        // page buttons.
        button->setStyleSheet(
            QStringLiteral("QPushButton{background:#F0F0F0;border:1px solid #D9D9D9;}"
                           "QPushButton:hover{background:#4C3C32;color:white;}"
                           "QPushButton:disabled{background:#FAFAFA;color:#BBBBBB;}"
                           "QPushButton[current=\"true\"]{background:white;}"));
    }
    layout->addLayout(bottom);

    monthList = new QListWidget(this);
    monthList->hide();
    monthList->setGeometry(60, 34, 112, 100);
    monthList->setMouseTracking(true);
    monthList->setStyleSheet(
        QStringLiteral("QListWidget{background:white;color:#606060;border:1px solid #CCCCCC;}"
                       "QListWidget::item{height:20px;}"));
    monthList->setAccessibleName(QStringLiteral("月份"));
    // The newest month comes first, so row 0 is the current month, and the label starts with it.
    monthList->addItems(MonthTexts(today()));
    monthList->setCurrentRow(0);
    ShowMonth(monthList->item(0)->text());
    connect(monthList, &QListWidget::itemClicked, this, [this] { m_monthPopup->ClosePopup(); });
    // The row under the mouse becomes the current one, which is the item SelectMonth reads when
    // the popup ends.
    connect(monthList, &QListWidget::itemEntered, this,
            [this](QListWidgetItem* item) { monthList->setCurrentItem(item); });

    // Enter in the keyword field presses 搜索, the dialog's default button, once.
    btnSearch->setDefault(true);
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnDelete, &QPushButton::clicked, this, &TfrmHistoryMessage::btnDeleteClick);
    connect(btnPrior, &QPushButton::clicked, this, [this] {
        if (m_presenter.CurrentPage() > 1)
            GotoPage(m_presenter.CurrentPage() - 1);
    });
    connect(btnNext, &QPushButton::clicked, this, [this] {
        if (m_presenter.CurrentPage() < m_presenter.PageCount())
            GotoPage(m_presenter.CurrentPage() + 1);
    });
    // Uses clicked, which setChecked() in code does not emit. Clearing this box because one row
    // was unticked therefore leaves the other rows' ticks alone.
    connect(cbxSelAll, &QCheckBox::clicked, this, [this](bool checked) {
        m_filling = true;
        for (int i = 0; i < vstInfo->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = vstInfo->topLevelItem(i);
            // Setting a check state on a blank row would give it a check box, so those rows are
            // skipped.
            if (item->data(HistoryColCheck, kRowRole).isValid())
                item->setCheckState(HistoryColCheck, checked ? Qt::Checked : Qt::Unchecked);
        }
        m_filling = false;
    });
    // Unticking one row by hand clears the select-all box; ticking the last open row does not set
    // it. m_filling keeps bulk changes out of this handler.
    connect(vstInfo, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!m_filling && column == HistoryColCheck &&
            item->checkState(HistoryColCheck) == Qt::Unchecked)
            cbxSelAll->setChecked(false);
    });
    connect(vstInfo, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        const QVariant row = item->data(HistoryColCheck, kRowRole);
        if (column == HistoryColInfo && row.isValid())
            OpenRow(row.toInt());
    });
    connect(vstInfo, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item, int column) {
        const bool link =
            column == HistoryColInfo && item->data(HistoryColCheck, kRowRole).isValid();
        vstInfo->viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    vstInfo->header()->setSectionsClickable(true);
    // Sorts only the rows of the loaded page, by their displayed text and without a new query.
    // Each row keeps its kRowRole value when it moves, so opening and deleting still reach the
    // right message.
    connect(vstInfo->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == HistoryColCheck)
            return;
        const Qt::SortOrder order = m_gridHeader->SortClicked(column);
        // Only rows with a message are ordered; empty rows stay at the bottom.
        QList<QTreeWidgetItem*> filled, empty;
        // takeTopLevelItem hands the items over without deleting them; addTopLevelItems below
        // gives them back to the tree.
        while (vstInfo->topLevelItemCount() > 0) {
            QTreeWidgetItem* item = vstInfo->takeTopLevelItem(0);
            (item->data(HistoryColCheck, kRowRole).isValid() ? filled : empty) << item;
        }
        std::stable_sort(filled.begin(), filled.end(), [column, order](auto* a, auto* b) {
            // The time column sorts correctly as text because year, month and day are zero-padded
            // and in that order. The information column compares the shortened text, so messages
            // that differ only after its cut keep their previous order.
            const int c = a->text(column).compare(b->text(column), Qt::CaseInsensitive);
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
        vstInfo->addTopLevelItems(filled + empty);
    });
}

// Returning true ends the handling of the release on the month label; other events go on to
// QDialog.
bool TfrmHistoryMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblCalendar && event->type() == QEvent::MouseButtonRelease) {
        SelectMonth();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmHistoryMessage::ShowMonth(const QString& month)
{
    // The space before the arrow is a separator: SelectMonth and btnSearchClick take the text up
    // to the first space as the month, so the month itself must not contain one.
    lblCalendar->setText(month + QStringLiteral(" ▾"));
    // The arrow only shows that a list opens; a screen reader says the month.
    lblCalendar->setAccessibleName(QStringLiteral("月份：") + month);
}

// Opens the month list with the shown month preselected; a call while the list is open cancels it
// instead. When Popup reports success the current item becomes the month and a search follows,
// even if the month is the same as before.
void TfrmHistoryMessage::SelectMonth()
{
    if (m_monthPopup->IsPoppedUp()) {
        m_monthPopup->CancelPopup();
        return;
    }
    const QString shown = lblCalendar->text().section(QLatin1Char(' '), 0, 0);
    const QList<QListWidgetItem*> same = monthList->findItems(shown, Qt::MatchExactly);
    if (!same.isEmpty())
        monthList->setCurrentItem(same.first());
    if (m_monthPopup->Popup(lblCalendar, 0) && monthList->currentItem()) {
        ShowMonth(monthList->currentItem()->text());
        btnSearchClick();
    }
}

// The period comes from the month label unless the caller's dates are still pending. A true result
// says that the keyword was accepted; if the query itself then fails, the grid keeps its former
// rows.
bool TfrmHistoryMessage::btnSearchClick()
{
    auto [start, end] = MonthPeriod(lblCalendar->text().section(QLatin1Char(' '), 0, 0), today());
    if (m_callerPeriod) {
        start = m_params.startDate;
        // Without an end date the period runs to the end of the start's month: a start of
        // 2024-05-10 gives 2024-05-10 to 2024-05-31.
        end = m_params.endDate.isValid()
                  ? m_params.endDate
                  : MonthPeriod(start.toString(QStringLiteral("yyyy年MM月")), today()).second;
    }
    if (!m_presenter.SetSearch(edtSearch->text(), start, end)) {
        KVRuntime::InfoMsgBox(IllegalKeywordMessage);
        return false;
    }
    // Cleared only after the keyword was accepted, so the caller's dates still apply to the next
    // try after a refusal.
    m_callerPeriod = false;
    GotoPage(1);
    return true;
}

// Asks the presenter first and redraws only on success, so a failed query leaves the rows, ticks
// and page buttons as they were.
void TfrmHistoryMessage::GotoPage(int page)
{
    if (!m_presenter.GotoPage(page))
        return;
    cbxSelAll->setChecked(false);
    ShowPage();
}

// Rebuilds the grid from the presenter's loaded messages without a query. It adds PageSize rows in
// every case: with ten per page, a last page of 3 messages gets 7 blank rows that have neither an
// index nor a check box.
void TfrmHistoryMessage::ShowPage()
{
    m_filling = true;
    vstInfo->clear();
    // The new rows stand in the presenter's order, so the header must no longer show a sort.
    m_gridHeader->ClearSort();
    const QList<KVRuntime::TKVMessage>& messages = m_presenter.Messages();
    for (int row = 0; row < PageSize; ++row) {
        auto* item = new QTreeWidgetItem;
        if (row < messages.size() && row < m_presenter.Total()) {
            const KVRuntime::TKVMessage& m = messages[row];
            item->setData(HistoryColCheck, kRowRole, row);
            item->setCheckState(HistoryColCheck, Qt::Unchecked);
            item->setText(HistoryColType, m.typeName);
            item->setText(HistoryColInfo, ShortContent(m.content));
            item->setToolTip(HistoryColInfo, OutsideText::ToolTip(m.content));
            item->setText(HistoryColTime, m.sendTime.toString(QStringLiteral("yyyy年MM月dd日")));
            item->setData(HistoryColInfo, TUnreadBadgeDelegate::UnreadRole, !m.read);
        }
        item->setTextAlignment(HistoryColType, Qt::AlignCenter);
        item->setTextAlignment(HistoryColTime, Qt::AlignCenter);
        item->setSizeHint(HistoryColInfo, QSize(0, 35));
        vstInfo->addTopLevelItem(item);
    }
    m_filling = false;
    lblPageInfo->setText(m_presenter.PageInfo());
    UpdatePageButtons();
}

// Numbers the buttons from FirstPageButton() on and hides those beyond the last page. With no
// pages, button 1 is visible but disabled.
void TfrmHistoryMessage::UpdatePageButtons()
{
    for (int i = 0; i < pageButtons.size(); ++i) {
        QPushButton* button = pageButtons[i];
        const int page = m_presenter.FirstPageButton() + i;
        button->setProperty("page", page);
        button->setText(QString::number(page));
        button->setEnabled(page <= m_presenter.PageCount());
        // Only the pages there are show; with no message the first page stands alone.
        button->setVisible(page <= std::max(1, m_presenter.PageCount()));
        button->setProperty("current", page == m_presenter.CurrentPage());
        // A style sheet does not re-evaluate its property selectors when a property changes;
        // polishing again after setProperty applies the "current" look.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    btnPrior->setEnabled(m_presenter.CurrentPage() > 1);
    btnNext->setEnabled(m_presenter.CurrentPage() < m_presenter.PageCount());
}

// row is an index into the presenter's messages, not a grid position. The badge follows the
// message's read flag, which the presenter sets only when opening succeeded.
void TfrmHistoryMessage::OpenRow(int row)
{
    m_presenter.OpenMessage(row, runFunction);
    for (int i = 0; i < vstInfo->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = vstInfo->topLevelItem(i);
        // Sorting may have moved the row, so it is looked up by its stored index. Messages()[row]
        // is tested last and is thus reached only for an index that a grid row carries.
        if (item->data(HistoryColCheck, kRowRole).toInt() == row &&
            item->data(HistoryColCheck, kRowRole).isValid() && m_presenter.Messages()[row].read)
            item->setData(HistoryColInfo, TUnreadBadgeDelegate::UnreadRole, false);
    }
}

// Collects the ticked rows by their stored index, so the selection is right after sorting too.
// Declining the question or a failed deletion leaves the ticks in place.
void TfrmHistoryMessage::btnDeleteClick()
{
    QList<int> rows;
    for (int i = 0; i < vstInfo->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = vstInfo->topLevelItem(i);
        if (item->checkState(HistoryColCheck) != Qt::Checked)
            continue;
        if (!item->data(HistoryColCheck, kRowRole).isValid())
            break;
        rows << item->data(HistoryColCheck, kRowRole).toInt();
    }
    if (rows.isEmpty()) {
        KVRuntime::InfoMsgBox(QStringLiteral("请选择您要删除的信息！"));
        return;
    }
    if (!KVRuntime::ConfirmMsgBoxA(QStringLiteral("您确定要删除[%1]条消息吗？").arg(rows.size())))
        return;
    if (!m_presenter.DeleteRows(rows)) {
        KVRuntime::InfoMsgBox(QStringLiteral("删除消息失败！"));
        return;
    }
    cbxSelAll->setChecked(false);
    // DeleteRows has already reloaded the presenter's page, so drawing it is enough; GotoPage
    // would query a second time.
    ShowPage();
}

// The search runs before exec(), so the window opens with its first page filled. If the caller's
// keyword is refused, the notice comes first and the window then opens with no rows.
bool ShowHistoryMessageForm(const THistoryParams& params)
{
    TfrmHistoryMessage form(KVRuntime::Services::MessageCenter(), params);
    form.btnSearchClick();
    return form.exec() == QDialog::Accepted;
}
