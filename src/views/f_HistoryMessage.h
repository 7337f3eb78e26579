// The logic of the message-history window: the caller's parameters, the keyword check, the
// month period, paging over the message centre and the read marks. The window
// (f_FrmHistoryMessage) draws what this presenter holds.
#pragma once

#include "runtime/KVMessageCenter.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace HistoryMessage {

constexpr int PageSize = 10;
constexpr int PageButtonCount = 10;
inline const QString KeywordPlaceholder = QStringLiteral("输入关键字快速查询...");

struct THistoryParams
{
    bool needRemind = false;
    QString bizCode;
    QString processType;
    QString searchKey;
    QString captionName;
    QDate startDate; // invalid when the caller gave none
    QDate endDate;
};
// Reads "name=value;" items, or the bracketed form "[[name:value,name:value]]".
THistoryParams ParseHistoryParams(const QString& params);
QString CaptionFor(const QString& processType, const QString& captionName);

// True when the lower-cased text holds any of ; = （ ） ( ) and or union select.
bool HasIllegalKeyword(const QString& text);
inline const QString IllegalKeywordMessage =
    QStringLiteral("您输入的关键字含有非法字符，请重新输入！");

// The 24 month texts "yyyy年MM月", this month first.
QStringList MonthTexts(const QDate& today);
// First and last day of the month a label names; today's month when it cannot be read.
std::pair<QDate, QDate> MonthPeriod(const QString& monthText, const QDate& today);

// The text of the "信息" column: the first 28 characters and "..." from 29 characters on.
QString ShortContent(const QString& content);

// Runs a function of the portal: (funcCode, params) → 0 on success.
using TFuncRunner = std::function<int(const QString& funcCode, QString& params)>;

class THistoryMessagePresenter
{
public:
    THistoryMessagePresenter(KVRuntime::IKVMessageCenter& center, const THistoryParams& params);

    // The search record from the keyword box and the period; false (nothing changed) when the
    // keyword is refused.
    [[nodiscard]] bool SetSearch(const QString& boxText, const QDate& start, const QDate& end);
    // Loads a page; page <= 0 empties the list. False when the query failed: the page shown
    // stays as it was.
    bool GotoPage(int page);

    int CurrentPage() const { return m_currentPage; }
    int PageCount() const { return m_pageCount; }
    int Total() const { return m_total; }
    const QList<KVRuntime::TKVMessage>& Messages() const { return m_messages; }
    bool NeedRemind() const { return m_params.needRemind; }
    // The query text of the last page request.
    QString LastQuery() const { return m_lastQuery; }

    // "显示 a - b 条，共 n 条结果".
    QString PageInfo() const;
    // The number of the first of the ten page buttons.
    int FirstPageButton() const { return m_firstButton; }

    // Hands a message to its handler; the read mark is set only when that succeeded.
    // False when the message could not be opened.
    bool OpenMessage(int row, const TFuncRunner& runFunction);
    // Deletes the messages of the rows and reloads (the previous page when the last page was
    // emptied). False with nothing changed when the message centre refused.
    [[nodiscard]] bool DeleteRows(const QList<int>& rows);

private:
    bool UpdatePageMessageInfo(int page);
    void SetTotalCount(int total);
    void SetPageCount(int count);
    void UpdatePageButtons(int page);

    KVRuntime::IKVMessageCenter& m_center;
    THistoryParams m_params;
    QString m_searchKey;
    QDate m_start, m_end;
    int m_currentPage = -1;
    int m_pageCount = 0;
    int m_total = 0;
    int m_firstButton = 1;
    QList<KVRuntime::TKVMessage> m_messages;
    QString m_lastQuery;
};

} // namespace HistoryMessage
