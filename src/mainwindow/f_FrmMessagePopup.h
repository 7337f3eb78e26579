// The reminder pop-up under the "KV-MESSAGE" channel: the unread messages the message centre
// wants to remind, five to a page, with type, title and date; a click opens a message, "查看历史
// >" opens the history, and the pop-up hides as soon as the mouse has left both it and the
// channel item. One pop-up exists per process.
#pragma once

#include "mainwindow/f_PostLoginStart.h"
#include "runtime/KVMessageCenter.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;

// "abc" → "ab\r\nc": a line break after every second character.
QString BreakTypeName(const QString& typeName);
// The text cut from the end until the widths of its characters add up to at most `room`, with
// "..." appended when it was cut.
QString FitCellText(const QString& text, int room, const std::function<int(QChar)>& charWidth);

// A borderless pop-up inside a parent window that closes itself once the mouse is neither over
// it nor over the anchor rectangle (parent coordinates). It paints, under its own controls, the
// parent's picture as it was when the pop-up opened: the picture is cached at the parent's size
// and taken again when the parent's size has changed.
class TfrmPopupBase : public QWidget
{
public:
    TfrmPopupBase(QWidget* parent, const QRect& anchor);
    void SetAnchor(const QRect& anchor) { m_anchor = anchor; }
    const QRect& Anchor() const { return m_anchor; }
    void ShowPopup();
    // The leave timer's tick.
    void CheckMouseLeft();
    // Where the mouse is, in parent coordinates (tests place it).
    std::function<QPoint()> cursorPos;
    // The parent's picture under the pop-up (null before the first show).
    const QPixmap& BackgroundCache() const { return m_background; }

protected:
    virtual void ClosePopup() { hide(); }
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshBackground();

    QRect m_anchor;
    QTimer m_leaveTimer;
    QPixmap m_background;
    bool m_paintingBackground = false;
};

class TfrmMessagePopup : public TfrmPopupBase
{
public:
    TfrmMessagePopup(QWidget* parent, const QRect& anchor, TFunctionOpener opener,
                     std::function<void()> refreshBadge);

    static constexpr int RowCount = 5;

    void GoToPage(int page);
    [[nodiscard]] bool UpdatePageMessageInfo(int page);
    void SetTotal(int total);
    void SetPageCount(int count);
    void RenumberPageButtons(int current);
    void SetPointerPoint(const QPoint& point) { m_pointer = point; }

    int CurrentPage() const { return m_currentPage; }
    int Total() const { return m_total; }
    int PageCount() const { return m_pageCount; }
    // The page buttons "1" ... "5": their tags and whether they are greyed.
    int PageTag(int index) const { return m_pages[index].tag; }
    bool PageGrey(int index) const { return m_pages[index].grey; }
    QLabel* TitleLabel() const { return m_lblTitle; }
    QWidget* NoDataPanel() const { return m_pnlNoData; }
    QLabel* TypeCell(int row) const { return m_rows[row].type; }
    QLabel* ContentCell(int row) const { return m_rows[row].content; }
    QLabel* DateCell(int row) const { return m_rows[row].date; }

    // The clicks.
    void MessageClick(int row);
    void HistoryClick();
    void PrevClick();
    void NextClick();
    void PageClick(int index);

protected:
    void ClosePopup() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPageButton
    {
        QLabel* label = nullptr;
        int tag = 0;
        bool grey = false;
    };
    struct TRow
    {
        QLabel* type = nullptr;
        QLabel* content = nullptr;
        QLabel* date = nullptr;
        QString id;
    };
    void showMessagesOrNoData();
    void paintPageButton(TPageButton& button, bool hot = false);
    void setGrey(TPageButton& button, bool grey);
    void paintArrow(QWidget* arrow);

    TFunctionOpener m_opener;
    std::function<void()> m_refreshBadge;
    int m_currentPage = 0;
    int m_total = 0;
    int m_pageCount = 0;
    KVRuntime::TKVMessageList m_messages;
    QPoint m_pointer;
    QWidget* m_pbArrow = nullptr;
    QLabel* m_lblTitle = nullptr;
    QWidget* m_pnlNoData = nullptr;
    QWidget* m_pnlMessages = nullptr;
    std::array<TRow, RowCount> m_rows;
    std::array<TPageButton, 5> m_pages;
    QLabel* m_btnPrev = nullptr;
    QLabel* m_btnNext = nullptr;
    QLabel* m_lblHistory = nullptr;
};

// Shows the process's pop-up (made on first use) under the channel item: x is the item's
// centre, y its bottom − 4 and anchor its rectangle, all in main-window client coordinates.
TfrmMessagePopup* ShowMessagePopup(QWidget* mainWindow, int x, int y, const QRect& anchor,
                                   const TFunctionOpener& opener,
                                   std::function<void()> refreshBadge);
