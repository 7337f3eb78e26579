#include "mainwindow/f_FrmMessagePopup.h"

#include "core/f_GlobalDefine.h"
#include "foundation/uTBase64.h"
#include "runtime/KVLog.h"
#include "uikit/f_OutsideText.h"

#include <QBoxLayout>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <exception>

namespace {

const QColor Accent(0xFF, 0x63, 0x5C);
const QColor PageBack(0xFA, 0xFA, 0xFA);

QPointer<TfrmMessagePopup> g_popup;

QLabel* cell(QWidget* parent, int width, const QString& style)
{
    auto* label = new QLabel(parent);
    // Cells show what the message centre holds: never markup.
    OutsideText::MakePlain(label);
    if (width > 0)
        label->setFixedWidth(width);
    label->setStyleSheet(style);
    return label;
}

void logFailure(const QString& text)
{
    KVRuntime::WriteDebugLog(QStringLiteral("[TfrmMessagePopup.UpdatePageMessageInfo]") + text);
}

// A state list entry with the id bare when it is a number, as the message centre writes it.
QString readStateList(const QString& id, const QString& bizCode)
{
    bool numeric = false;
    id.toLongLong(&numeric);
    const QString idText = numeric ? id : u'"' + id + u'"';
    return QStringLiteral("[{\"ID\":%1,\"BizCode\":\"%2\",\"State\":1,\"StateType\":0}]")
        .arg(idText, bizCode);
}

} // namespace

QString BreakTypeName(const QString& typeName)
{
    QString result;
    for (int i = 0; i < typeName.size(); ++i) {
        result += typeName[i];
        if (i % 2 == 1)
            result += QStringLiteral("\r\n");
    }
    return result;
}

QString FitCellText(const QString& text, int room, const std::function<int(QChar)>& charWidth)
{
    QString shown = text;
    const auto width = [&](const QString& value) {
        int sum = 0;
        for (const QChar c : value)
            sum += charWidth(c);
        return sum;
    };
    bool cut = false;
    while (!shown.isEmpty() && width(shown) > room) {
        shown.chop(1);
        cut = true;
    }
    return cut ? shown + QStringLiteral("...") : shown;
}

// ---- The base pop-up ----

TfrmPopupBase::TfrmPopupBase(QWidget* parent, const QRect& anchor)
    : QWidget(parent), m_anchor(anchor)
{
    setWindowTitle(QStringLiteral("自定义弹出窗口"));
    setAttribute(Qt::WA_StyledBackground);
    cursorPos = [this] {
        QWidget* host = parentWidget();
        return host ? host->mapFromGlobal(QCursor::pos()) : QCursor::pos();
    };
    m_leaveTimer.setInterval(100);
    connect(&m_leaveTimer, &QTimer::timeout, this, [this] { CheckMouseLeft(); });
    hide();
}

void TfrmPopupBase::refreshBackground()
{
    QWidget* host = parentWidget();
    if (!host || m_paintingBackground)
        return;
    m_paintingBackground = true;
    try {
        if (m_background.size() != host->size()) {
            // The pop-up is hidden here, so the picture is the parent's alone.
            m_background = QPixmap(host->size());
            m_background.fill(host->palette().color(host->backgroundRole()));
            host->render(&m_background, QPoint(), QRegion(),
                         QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    } catch (const std::exception& error) {
        KVRuntime::WriteDebugLog(QStringLiteral("[TfrmPopupBase.WMEraseBkgnd]") +
                                 QString::fromUtf8(error.what()));
    }
    m_paintingBackground = false;
}

void TfrmPopupBase::paintEvent(QPaintEvent* event)
{
    if (!m_background.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(rect(), m_background, geometry());
    }
    QWidget::paintEvent(event);
}

void TfrmPopupBase::ShowPopup()
{
    if (!isVisible())
        refreshBackground();
    raise();
    show();
    m_leaveTimer.start();
}

void TfrmPopupBase::CheckMouseLeft()
{
    if (!isVisible())
        return;
    const QPoint at = cursorPos ? cursorPos() : QPoint();
    if (!geometry().contains(at) && !m_anchor.contains(at)) {
        m_leaveTimer.stop();
        ClosePopup();
    }
}

// ---- The message pop-up ----

TfrmMessagePopup::TfrmMessagePopup(QWidget* parent, const QRect& anchor, TFunctionOpener opener,
                                   std::function<void()> refreshBadge)
    : TfrmPopupBase(parent, anchor), m_opener(std::move(opener)),
      m_refreshBadge(std::move(refreshBadge))
{
    setWindowTitle(QStringLiteral("未读消息弹出窗口"));
    setObjectName(QStringLiteral("frmMessagePopup"));
    setFont(QFont(QStringLiteral("宋体")));
    setFixedSize(344, 335);
    setStyleSheet(QStringLiteral("#frmMessagePopup { background: transparent; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_pbArrow = new QWidget(this);
    m_pbArrow->setFixedHeight(10);
    m_pbArrow->installEventFilter(this);
    column->addWidget(m_pbArrow);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("pnlBody"));
    body->setStyleSheet(QStringLiteral("#pnlBody { background: white; }"));
    column->addWidget(body, 1);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    m_lblTitle =
        cell(body, 0, QStringLiteral("background: #FF635C; color: white; padding-left: 12px;"));
    m_lblTitle->setFixedHeight(34);
    m_lblTitle->setText(QStringLiteral("您共有 0 条未查阅信息"));
    rows->addWidget(m_lblTitle);

    m_pnlNoData = cell(body, 0, QStringLiteral("color: #999999;"));
    static_cast<QLabel*>(m_pnlNoData)->setText(QStringLiteral("暂无未读消息"));
    static_cast<QLabel*>(m_pnlNoData)->setAlignment(Qt::AlignCenter);
    m_pnlNoData->setFixedHeight(RowCount * 50);
    rows->addWidget(m_pnlNoData);
    m_pnlMessages = new QWidget(body);
    m_pnlMessages->setFixedHeight(RowCount * 50);
    auto* messages = new QVBoxLayout(m_pnlMessages);
    messages->setContentsMargins(0, 0, 0, 0);
    messages->setSpacing(0);
    for (int i = 0; i < RowCount; ++i) {
        auto* row = new QWidget(m_pnlMessages);
        row->setFixedHeight(50);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 0, 6, 0);
        TRow& r = m_rows[i];
        r.type = cell(row, 50, QStringLiteral("color: #777777; font-weight: bold;"));
        r.content = cell(row, 0, QStringLiteral("color: #555555;"));
        r.content->setCursor(Qt::PointingHandCursor);
        r.content->setProperty("row", i);
        r.content->installEventFilter(this);
        r.date = cell(row, 50, QStringLiteral("color: #999999;"));
        line->addWidget(r.type);
        line->addWidget(r.content, 1);
        line->addWidget(r.date);
        messages->addWidget(row);
    }
    rows->addWidget(m_pnlMessages);
    m_pnlMessages->hide();

    auto* pageArea = new QWidget(body);
    pageArea->setFixedHeight(40);
    pageArea->setObjectName(QStringLiteral("pnlPageArea"));
    pageArea->setStyleSheet(QStringLiteral("#pnlPageArea { background: #FAFAFA; }"));
    auto* pageRow = new QHBoxLayout(pageArea);
    pageRow->setContentsMargins(8, 6, 8, 6);
    pageRow->setSpacing(4);
    const auto pageButton = [&](const QString& caption) {
        auto* button = new QLabel(caption, pageArea);
        button->setFixedSize(24, 24);
        button->setAlignment(Qt::AlignCenter);
        button->setCursor(Qt::PointingHandCursor); // clickable, also to screen readers
        button->installEventFilter(this);
        pageRow->addWidget(button);
        return button;
    };
    m_btnPrev = pageButton(QStringLiteral("←"));
    for (int i = 0; i < 5; ++i) {
        m_pages[i] = {pageButton(QString::number(i + 1)), i + 1, false};
        paintPageButton(m_pages[i]);
    }
    m_btnNext = pageButton(QStringLiteral("→"));
    m_btnPrev->setToolTip(QStringLiteral("上一页"));
    m_btnNext->setToolTip(QStringLiteral("下一页"));
    pageRow->addStretch(1);
    m_lblHistory = new QLabel(QStringLiteral("查看历史 >"), pageArea);
    m_lblHistory->setStyleSheet(QStringLiteral("color: #424242;"));
    m_lblHistory->setCursor(Qt::PointingHandCursor);
    m_lblHistory->installEventFilter(this);
    pageRow->addWidget(m_lblHistory);
    rows->addWidget(pageArea);
    // The cells have their widths before the first page is measured into them.
    column->activate();
}

void TfrmMessagePopup::ClosePopup()
{
    hide();
    m_currentPage = -1;
}

void TfrmMessagePopup::showMessagesOrNoData()
{
    m_pnlNoData->setVisible(m_total <= 0);
    m_pnlMessages->setVisible(m_total > 0);
}

void TfrmMessagePopup::GoToPage(int page)
{
    if (page == m_currentPage)
        return;
    if (page > 0) {
        const bool updated = UpdatePageMessageInfo(page);
        if (updated)
            m_currentPage = page;
        showMessagesOrNoData();
        if (!updated)
            return;
    }
    RenumberPageButtons(m_currentPage);
    for (TPageButton& button : m_pages)
        if (!button.grey)
            paintPageButton(button);
}

bool TfrmMessagePopup::UpdatePageMessageInfo(int page)
{
    try {
        KVRuntime::IKVMessageCenter& centre = KVRuntime::Services::MessageCenter();
        const QString query =
            QStringLiteral("readState=0;pageNo=%1;needRemind=1;pageSize=5;").arg(page);
        KVRuntime::TKVMessageList list;
        if (centre.QueryMessages(query, list) != 0) {
            logFailure(centre.LastError());
            return false;
        }
        m_messages = list;
        const QFontMetrics metrics(font());
        for (int i = 0; i < RowCount; ++i) {
            TRow& row = m_rows[i];
            if (i < m_messages.items.size()) {
                const KVRuntime::TKVMessage& message = m_messages.items[i];
                row.id = message.id;
                row.type->setText(BreakTypeName(message.typeName));
                row.content->setText(
                    FitCellText(message.content, row.content->width() - 30,
                                [&](QChar c) { return metrics.horizontalAdvance(c); }));
                row.date->setText(message.sendTime.toString(QStringLiteral("M.dd")));
            } else {
                row.id.clear();
                row.type->clear();
                row.content->clear();
                row.date->clear();
            }
        }
        SetTotal(m_messages.totalCount);
        m_pnlNoData->setVisible(m_total < 1);
        if (m_total < 1)
            m_pnlNoData->raise();
        return true;
    } catch (const std::exception& error) {
        logFailure(QString::fromUtf8(error.what()));
        return false;
    }
}

void TfrmMessagePopup::SetTotal(int total)
{
    if (total < 0 || total == m_total)
        return;
    m_total = total;
    m_lblTitle->setText(QStringLiteral("您共有 %1 条未查阅信息").arg(total));
    SetPageCount((total + RowCount - 1) / RowCount);
}

void TfrmMessagePopup::SetPageCount(int count)
{
    if (count == m_pageCount)
        return;
    m_pageCount = count;
    if (count < m_currentPage && count > 0)
        GoToPage(count);
    if (count - m_pages[0].tag <= 4)
        for (TPageButton& button : m_pages)
            setGrey(button, button.tag > count);
}

void TfrmMessagePopup::RenumberPageButtons(int current)
{
    int first = 0;
    if (current > m_pages[4].tag || current == 1)
        first = current;
    else if (current > 0 && current < m_pages[0].tag)
        first = current - 4;
    for (int i = 0; i < 5; ++i) {
        TPageButton& button = m_pages[i];
        if (first != 0)
            button.tag = first + i;
        button.label->setText(QString::number(button.tag));
        setGrey(button, button.tag > m_pageCount);
    }
}

void TfrmMessagePopup::setGrey(TPageButton& button, bool grey)
{
    button.grey = grey;
    paintPageButton(button);
}

void TfrmMessagePopup::paintPageButton(TPageButton& button, bool hot)
{
    QString style;
    if (button.grey)
        style = QStringLiteral("background: #FAFAFA; color: palette(mid);");
    else if (hot)
        style = QStringLiteral("background: #4C3C32; color: white;");
    else if (button.tag == m_currentPage)
        style = QStringLiteral("background: #EF2A43; color: white;");
    else
        style = QStringLiteral("background: #FAFAFA; color: #333333;");
    button.label->setStyleSheet(style);
}

void TfrmMessagePopup::PageClick(int index)
{
    TPageButton& button = m_pages[index];
    if (button.tag != m_currentPage && !button.grey)
        GoToPage(button.tag);
}

void TfrmMessagePopup::PrevClick()
{
    if (m_currentPage > 1)
        GoToPage(m_currentPage - 1);
}

void TfrmMessagePopup::NextClick()
{
    if (m_currentPage < m_pageCount)
        GoToPage(m_currentPage + 1);
}

void TfrmMessagePopup::MessageClick(int row)
{
    if (row < 0 || row >= RowCount)
        return;
    const QString id = m_rows[row].id.trimmed();
    if (id.isEmpty())
        return;
    const auto found = std::find_if(m_messages.items.cbegin(), m_messages.items.cend(),
                                    [&](const KVRuntime::TKVMessage& m) { return m.id == id; });
    if (found == m_messages.items.cend())
        return;
    KVRuntime::IKVMessageCenter& centre = KVRuntime::Services::MessageCenter();
    QString none;
    if (found->bizCode == u"tcfk") {
        if (m_opener.executeFuncPoint &&
            m_opener.executeFuncPoint(QString(), QStringLiteral("01004-02-01"), none) == 0)
            centre.UpdateMessageState(readStateList(found->id, found->bizCode));
    } else if (found->bizCode == u"xtbg") {
        const QString funcCode = QString::fromUtf8(Base64DecryptStr(found->funcParam)).trimmed();
        if (!funcCode.isEmpty() && m_opener.executeFuncPoint)
            m_opener.executeFuncPoint(QString(), funcCode, none);
    } else {
        QString params;
        params = SetFuncParamsValue(params, QStringLiteral("msgID"), found->id);
        params = SetFuncParamsValue(params, QStringLiteral("bizCode"), found->bizCode);
        (void)centre.OpenMessage(params);
    }
}

void TfrmMessagePopup::HistoryClick()
{
    hide();
    QString params = QStringLiteral("bizCode=;searchKey=;needRemind=1;");
    if (m_opener.executeFuncPoint)
        m_opener.executeFuncPoint(QString(), QStringLiteral("01011-01-01"), params);
    if (m_refreshBadge)
        m_refreshBadge();
    ClosePopup();
}

void TfrmMessagePopup::paintArrow(QWidget* arrow)
{
    QPainter painter(arrow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Accent);
    painter.setBrush(Accent);
    const QWidget* host = parentWidget();
    const QPoint tip = host ? arrow->mapFrom(host, m_pointer) : m_pointer;
    const int h = arrow->height();
    painter.drawPolygon(
        QPolygon{tip, QPoint(tip.x() - h, tip.y() + h), QPoint(tip.x() + h, tip.y() + h)});
}

bool TfrmMessagePopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pbArrow && event->type() == QEvent::Paint) {
        paintArrow(m_pbArrow);
        return true;
    }
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return TfrmPopupBase::eventFilter(watched, event);
    const bool link = label == m_lblHistory || label->property("row").isValid();
    TPageButton* page = nullptr;
    for (TPageButton& button : m_pages)
        if (button.label == label)
            page = &button;
    switch (event->type()) {
    case QEvent::Enter:
        if (link)
            label->setStyleSheet(QStringLiteral("color: #FF635C; text-decoration: underline;"));
        else if (page && !page->grey && page->tag != m_currentPage)
            paintPageButton(*page, true);
        break;
    case QEvent::Leave:
        if (link)
            label->setStyleSheet(QStringLiteral("color: #424242;"));
        else if (page)
            paintPageButton(*page);
        break;
    case QEvent::MouseButtonRelease:
        if (label == m_lblHistory)
            HistoryClick();
        else if (link)
            MessageClick(label->property("row").toInt());
        else if (label == m_btnPrev)
            PrevClick();
        else if (label == m_btnNext)
            NextClick();
        else if (page)
            PageClick(int(page - m_pages.data()));
        return true;
    default:
        break;
    }
    return TfrmPopupBase::eventFilter(watched, event);
}

TfrmMessagePopup* ShowMessagePopup(QWidget* mainWindow, int x, int y, const QRect& anchor,
                                   const TFunctionOpener& opener,
                                   std::function<void()> refreshBadge)
{
    if (!g_popup || g_popup->parentWidget() != mainWindow)
        g_popup = new TfrmMessagePopup(mainWindow, anchor, opener, std::move(refreshBadge));
    else
        g_popup->SetAnchor(anchor);
    TfrmMessagePopup* popup = g_popup;
    const int arrow = 10;
    const int left = x + popup->width() - arrow + 20 < mainWindow->width()
                         ? x - arrow - 10
                         : mainWindow->width() - popup->width() - 30;
    popup->move(left, y);
    popup->SetPointerPoint(QPoint(x, y));
    popup->GoToPage(1);
    popup->ShowPopup();
    return popup;
}
