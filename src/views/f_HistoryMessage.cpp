/*
 * Holds the logic of the message history without any widgets: parsing of the caller's parameters,
 * month and text helpers, and the presenter that queries, pages, opens and deletes. SetSearch only
 * stores the keyword and period; GotoPage then runs the query, and its result updates the
 * messages, the total, the page count and the first page button in turn. SetSearch therefore has
 * to come before the first GotoPage. Queries and commands go to m_center as parameter strings, and
 * a result of 0 means success.
 */
#include "views/f_HistoryMessage.h"

#include "core/f_GlobalDefine.h"
#include "foundation/uTBase64.h"
#include "runtime/KVFunctions.h"
#include "views/f_ModuleLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace HistoryMessage {

// Accepts plain "name=value;..." text or a bracketed form: "[[needRemind:1,bizCode:tcfk]]" becomes
// "needRemind=1;bizCode=tcfk". Commas and colons inside values are replaced as well. A date not
// written as yyyy-MM-dd becomes an invalid QDate, which the window treats as not given.
THistoryParams ParseHistoryParams(const QString& params)
{
    QString text = params;
    const qsizetype open = text.indexOf(QStringLiteral("[["));
    const qsizetype close = text.indexOf(QStringLiteral("]]"));
    if (open >= 0 && close >= 0) {
        text = text.mid(open + 2, close - open - 2);
        text.replace(QLatin1Char(','), QLatin1Char(';'));
        text.replace(QLatin1Char(':'), QLatin1Char('='));
    }
    const auto value = [&text](const char* name) {
        return GetFuncParamsValue(text, QLatin1String(name));
    };
    THistoryParams result;
    result.needRemind = value("needRemind") == QLatin1String("1");
    result.bizCode = value("bizCode");
    result.processType = value("processType");
    result.searchKey = value("searchKey");
    result.captionName = value("captionName");
    result.startDate = QDate::fromString(value("startDate"), QStringLiteral("yyyy-MM-dd"));
    result.endDate = QDate::fromString(value("endDate"), QStringLiteral("yyyy-MM-dd"));
    return result;
}

QString CaptionFor(const QString& processType, const QString& captionName)
{
    if (!captionName.isEmpty())
        return captionName;
    if (processType == QLatin1String("10"))
        return QStringLiteral("更多通知公告");
    if (processType == QLatin1String("20"))
        return QStringLiteral("更多待办事项");
    return QStringLiteral("历史消息提醒");
}

// Looks for the entries anywhere in the lowercased text, also inside longer words: "Order" is
// refused because it contains "or".
bool HasIllegalKeyword(const QString& text)
{
    static const QStringList forbidden = {QStringLiteral(";"),     QStringLiteral("="),
                                          QStringLiteral("（"),    QStringLiteral("）"),
                                          QStringLiteral("("),     QStringLiteral(")"),
                                          QStringLiteral("and"),   QStringLiteral("or"),
                                          QStringLiteral("union"), QStringLiteral("select")};
    const QString lower = text.toLower();
    for (const QString& word : forbidden)
        if (lower.contains(word))
            return true;
    return false;
}

// Gives 24 months, newest first: for a day in March 2024 the list runs from 2024年03月 down to
// 2022年04月.
QStringList MonthTexts(const QDate& today)
{
    QStringList months;
    const QDate first(today.year(), today.month(), 1);
    for (int i = 0; i < 24; ++i)
        months << first.addMonths(-i).toString(QStringLiteral("yyyy年MM月"));
    return months;
}

// Returns the first and last day of the month: "2024年02月" gives 2024-02-01 to 2024-02-29. If the
// text is not a month, the period starts today and ends with the current month.
std::pair<QDate, QDate> MonthPeriod(const QString& monthText, const QDate& today)
{
    QDate first =
        QDate::fromString(monthText + QStringLiteral("01日"), QStringLiteral("yyyy年MM月dd日"));
    if (!first.isValid())
        first = today;
    return {first, QDate(first.year(), first.month(), 1).addMonths(1).addDays(-1)};
}

// 28 characters stay whole; from 29 on, the first 28 are kept and three dots added.
QString ShortContent(const QString& content)
{
    return content.size() >= 29 ? content.left(28) + QStringLiteral("...") : content;
}

THistoryMessagePresenter::THistoryMessagePresenter(KVRuntime::IKVMessageCenter& center,
                                                   const THistoryParams& params)
    : m_center(center), m_params(params)
{
}

// A refused text leaves the previous keyword and period in force. The placeholder text counts as
// no keyword, and single quotes become double quotes.
bool THistoryMessagePresenter::SetSearch(const QString& boxText, const QDate& start,
                                         const QDate& end)
{
    if (HasIllegalKeyword(boxText))
        return false;
    QString key = boxText.trimmed();
    if (key == KeywordPlaceholder)
        key.clear();
    m_searchKey = key.replace(QLatin1Char('\''), QLatin1Char('"'));
    m_start = start;
    m_end = end;
    return true;
}

// Queries one page and takes over its result. On failure it logs the error and keeps the messages
// and counts already loaded; m_lastQuery holds the new query in either case.
bool THistoryMessagePresenter::UpdatePageMessageInfo(int page)
{
    QString query;
    ModuleLog::SetWideParamValue(query, QStringLiteral("searchKey"), m_searchKey);
    ModuleLog::SetWideParamValue(query, QStringLiteral("bizCode"), m_params.bizCode);
    ModuleLog::SetWideParamValue(query, QStringLiteral("startDate"),
                                 m_start.toString(QStringLiteral("yyyy-MM-dd")));
    ModuleLog::SetWideParamValue(query, QStringLiteral("endDate"),
                                 m_end.toString(QStringLiteral("yyyy-MM-dd")));
    ModuleLog::SetWideParamValue(query, QStringLiteral("pageNo"), QString::number(page));
    ModuleLog::SetWideParamValue(query, QStringLiteral("pageSize"), QString::number(PageSize));
    ModuleLog::SetWideParamValue(query, QStringLiteral("readState"), QString());
    ModuleLog::SetWideParamValue(query, QStringLiteral("processType"), m_params.processType);
    if (m_params.needRemind)
        ModuleLog::SetWideParamValue(query, QStringLiteral("needRemind"), QStringLiteral("1"));
    m_lastQuery = query;
    KVRuntime::TKVMessageList list;
    if (m_center.QueryMessages(query, list) != 0) {
        ModuleLog::WriteModuleLog(QStringLiteral("[TfrmHistoryMessage.UpdatePageMessageInfo]") +
                                  m_center.LastError());
        return false;
    }
    m_messages = list.items;
    SetTotalCount(list.totalCount);
    return true;
}

// Rounds up to whole pages: with ten per page, 21 messages make (21 + 9) / 10 = 3 pages. An
// unchanged total leaves the page count as it is.
void THistoryMessagePresenter::SetTotalCount(int total)
{
    if (total == m_total)
        return;
    m_total = total;
    SetPageCount((total + PageSize - 1) / PageSize);
}

// When the result has shrunk below the current page, the position and the buttons move to the last
// page. GotoPage afterwards sets the page it was asked for.
void THistoryMessagePresenter::SetPageCount(int count)
{
    m_pageCount = count;
    if (count > 0 && count < m_currentPage) {
        m_currentPage = count;
        UpdatePageButtons(count);
    }
}

// The query comes first, so a failure leaves the current page unchanged. A page of 0 or less
// empties the list without a query and sets the current page to -1.
bool THistoryMessagePresenter::GotoPage(int page)
{
    if (page > 0 && !UpdatePageMessageInfo(page))
        return false;
    if (page <= 0) {
        m_messages.clear();
        m_total = 0;
        m_pageCount = 0;
        m_currentPage = -1;
    } else {
        m_currentPage = page;
    }
    UpdatePageButtons(m_currentPage);
    return true;
}

// Shifts the row of page buttons only when the page lies outside it. With 5 buttons starting at 1,
// page 6 makes 6 the first button; going back to page 5 gives max(1, 6 - 5) = 1.
void THistoryMessagePresenter::UpdatePageButtons(int page)
{
    if (page > m_firstButton + PageButtonCount - 1)
        m_firstButton = page;
    else if (page > 0 && page < m_firstButton)
        m_firstButton = std::max(1, m_firstButton - PageButtonCount);
}

// With ten per page, page 3 of 23 messages shows 21 - 23 of 23. Without a page or messages all
// three numbers are 0.
QString THistoryMessagePresenter::PageInfo() const
{
    int from = 0, to = 0, total = 0;
    if (m_currentPage > 0 && m_total > 0) {
        from = (m_currentPage - 1) * PageSize + 1;
        to = std::min(m_currentPage * PageSize, m_total);
        total = m_total;
    }
    return QStringLiteral("显示 %1 - %2 条，共 %3 条结果").arg(from).arg(to).arg(total);
}

// Chooses the way to open by bizCode and marks the message read only on success. The reference
// into m_messages makes the read flag visible to the grid.
bool THistoryMessagePresenter::OpenMessage(int row, const TFuncRunner& runFunction)
{
    if (row < 0 || row >= m_messages.size())
        return false;
    KVRuntime::TKVMessage& message = m_messages[row];
    QString params;
    ModuleLog::SetWideParamValue(params, QStringLiteral("msgID"), message.id);
    ModuleLog::SetWideParamValue(params, QStringLiteral("bizCode"), message.bizCode);
    bool opened = false;
    if (message.bizCode == QLatin1String("tcfk")) {
        opened = runFunction(QStringLiteral("01004-02-01"), params) == 0;
        if (opened) {
            // This route reports the read state itself. An id that is a number is sent as a JSON
            // number, any other as a string.
            bool numeric = false;
            const qint64 number = message.id.toLongLong(&numeric);
            QJsonObject state;
            state.insert(QStringLiteral("ID"),
                         numeric ? QJsonValue(number) : QJsonValue(message.id));
            state.insert(QStringLiteral("BizCode"), message.bizCode);
            state.insert(QStringLiteral("State"), 1);
            state.insert(QStringLiteral("StateType"), 0);
            m_center.UpdateMessageState(
                QString::fromUtf8(QJsonDocument(QJsonArray{state}).toJson(QJsonDocument::Compact)));
        }
    } else if (message.bizCode == QLatin1String("xtbg")) {
        // The code comes with the message: only a function of the table the operator may use.
        const QString funcCode = QString::fromUtf8(Base64DecryptStr(message.funcParam));
        // The order of the conditions matters: the function runs only after the code was found
        // non-empty and permitted.
        opened = !funcCode.isEmpty() && KVRuntime::CheckFunctionCanUse(funcCode) &&
                 runFunction(funcCode, params) == 0;
    } else {
        opened = m_center.OpenMessage(params) == 0;
        if (!opened)
            ModuleLog::WriteModuleLog(m_center.LastError());
    }
    if (opened)
        message.read = true;
    return opened;
}

// Collecting stops at the first row out of range, and the ids before it are still deleted. True
// means that the deletion succeeded, whatever the reload afterwards does.
bool THistoryMessagePresenter::DeleteRows(const QList<int>& rows)
{
    QStringList ids;
    for (int row : rows) {
        if (row < 0 || row >= m_messages.size())
            break;
        ids << m_messages[row].id;
    }
    if (ids.isEmpty())
        return false;
    QString params;
    ModuleLog::SetWideParamValue(params, QStringLiteral("msgID"), ids.join(QLatin1Char(',')));
    ModuleLog::SetWideParamValue(params, QStringLiteral("needRemind"), QStringLiteral("0"));
    if (m_center.DeleteMessages(params) != 0)
        return false;
    // The emptied only page goes to page 0: an empty list without a query.
    const bool pageEmptied = ids.size() == m_messages.size();
    // pageEmptied is worked out before GotoPage replaces m_messages, and it relies on each row
    // being given once. Deleting the only message of page 3 of 3 loads page 2; otherwise the same
    // page is loaded again and later messages move up.
    if (pageEmptied && m_currentPage == m_pageCount)
        GotoPage(m_currentPage - 1);
    else
        GotoPage(m_currentPage);
    return true;
}

} // namespace HistoryMessage
