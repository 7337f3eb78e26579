// Result lines of long operations, each with its own colour, and the dialog that shows them:
// web and mail addresses in the text are blue and underlined and open with a click; the text can
// be saved, selected and copied.
#pragma once

#include "uikit/f_CustomDlgNew.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QUrl>

#include <functional>

class QMenu;
class QTextEdit;
class QTimer;

struct TDispResult
{
    QString threadId; // the adding thread's id, at least 6 upper-case hexadecimal digits
    QString text;
    QColor color = Qt::black;
    QDateTime stamp;
    int startPos = 0; // character position in the shown text (lines end with CR LF)
};

class TDispResultList
{
public:
    void Add(const QString& text);
    void AddColored(const QString& text, const QColor& color);
    void Clear();
    int Count() const;
    bool GetItem(int index, TDispResult& item) const;
    QList<TDispResult> Items() const;
    QStringList Texts() const;

private:
    mutable QMutex m_mutex;
    QList<TDispResult> m_items;
    QStringList m_texts;
};

// Runs of characters with codes 33..172 that count as links: the first of "MAILTO:", "HTTP://",
// "FTP://", "WWW." found in the run (upper-cased) stands at its start. (offset, length) each.
QList<QPair<int, int>> FindLinkRuns(const QString& line);
// The link run extended around a position of the line; empty when that is no link.
QString LinkRunAt(const QString& line, int position);
// What a link may open: http, https or mailto addresses only ("WWW." gets "http://"); an
// invalid URL for anything else.
QUrl SafeLinkUrl(const QString& run);
// Writes the text followed by a line break in GBK; ".txt" is added when the name lacks it and
// an existing file is appended to. False when the file cannot be written.
bool SaveResultText(const QString& fileName, const QString& text);

class Tfrm_DispResult : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_DispResult(QWidget* owner = nullptr);

    // The list shown (not owned).
    void SetResultList(const TDispResultList* list) { m_list = list; }
    // One recolouring pass over at most 30 lines from the first visible one, when that line
    // changed since the last pass.
    void RecolourVisibleLines();
    // Opens the link under the mouse, when there is one.
    std::function<bool(const QUrl&)> openUrl;

    TModalSpeedButton* sBtnConfirm = nullptr;
    TModalSpeedButton* sBtnSave = nullptr;
    TModalSpeedButton* sBtnCustom = nullptr;
    QTextEdit* edit_result = nullptr;
    QMenu* pm1 = nullptr;
    QString linkUnderMouse;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillText();
    void SaveClicked();
    void TrackLink(const QPoint& viewportPos);

    const TDispResultList* m_list = nullptr;
    QList<TDispResult> m_records;
    QTimer* m_recolour = nullptr;
    int m_lastFirstLine = -1;
};

// Shows the lines in the result dialog and frees it. The custom button appears only with a
// handler.
void ShowDispResult(const TDispResultList& list, const QString& title, bool saveVisible,
                    const QString& customCaption, const std::function<void()>& onCustomClick);
