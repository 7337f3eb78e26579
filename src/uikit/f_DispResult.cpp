/*
 * Collects result lines and shows them in a modal window with colours and clickable links.
 * TDispResultList may be filled from several threads, as its mutex guards each access.
 * ShowDispResult hands the list to a Tfrm_DispResult, which copies the records when it is shown
 * and puts each into the text box as a line. A timer then colours the lines that scroll into view.
 * Colouring and mouse tracking find links by the same character runs, and SafeLinkUrl decides
 * which of them a click may open.
 */
#include "uikit/f_DispResult.h"

#include "core/Gbk.h"
#include "platform/KVMessageBox.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// Blanks and Chinese characters lie outside this range, so they end a link even when no space
// separates it from the text around it.
bool inLinkRange(QChar c)
{
    return c.unicode() >= 33 && c.unicode() <= 172;
}

bool isLinkRun(const QString& run)
{
    const QString upper = run.toUpper();
    for (const char* prefix : {"MAILTO:", "HTTP://", "FTP://", "WWW."}) {
        const int at = upper.indexOf(QLatin1String(prefix));
        if (at >= 0)
            return at == 0;
    }
    return false;
}

QString currentThreadHex()
{
    // Padded with zeros to six digits, so thread 4660 becomes "001234"; a longer number is not
    // cut.
    return QStringLiteral("%1").arg(qulonglong(::gettid()), 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// ---- TDispResultList -----------------------------------------------------------------------

void TDispResultList::Add(const QString& text)
{
    AddColored(text, Qt::black);
}

void TDispResultList::AddColored(const QString& text, const QColor& color)
{
    // Thread and time are taken before the lock, so lines added by two threads at once may stand
    // in another order than their times.
    TDispResult item{currentThreadHex(), text, color, QDateTime::currentDateTime(), 0};
    QMutexLocker lock(&m_mutex);
    // Both lists change under one lock, so entry n of m_texts is the text of entry n of m_items.
    m_items.append(item);
    m_texts.append(text);
}

void TDispResultList::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_items.clear();
    m_texts.clear();
}

int TDispResultList::Count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_items.size());
}

bool TDispResultList::GetItem(int index, TDispResult& item) const
{
    // The index is checked under the same lock as the read, since the list may have changed after
    // the caller asked for Count. On false, the caller's item is left untouched.
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= m_items.size())
        return false;
    item = m_items.at(index);
    return true;
}

QList<TDispResult> TDispResultList::Items() const
{
    // The caller gets a copy and can walk through it without the lock while other threads go on
    // adding.
    QMutexLocker lock(&m_mutex);
    return m_items;
}

QStringList TDispResultList::Texts() const
{
    QMutexLocker lock(&m_mutex);
    return m_texts;
}

// ---- links and saving ----------------------------------------------------------------------

QList<QPair<int, int>> FindLinkRuns(const QString& line)
{
    // Offsets and lengths count QChars from the start of the line. In "ab 中 cd" the runs tested
    // are (0, 2) and (5, 2).
    QList<QPair<int, int>> links;
    int i = 0;
    while (i < line.size()) {
        int end = i;
        while (end < line.size() && inLinkRange(line.at(end)))
            ++end;
        // An empty run means the character at i is a separator; without this step the loop would
        // stay on it for ever.
        if (end == i) {
            ++i;
            continue;
        }
        if (isLinkRun(line.mid(i, end - i)))
            links.append({i, end - i});
        i = end;
    }
    return links;
}

QString LinkRunAt(const QString& line, int position)
{
    // The position just behind the last character is refused too, so the end of a line gives no
    // link.
    if (position < 0 || position >= line.size() || !inLinkRange(line.at(position)))
        return QString();
    // Growing the run both ways from the position gives the same run as FindLinkRuns, so what is
    // drawn as a link is what reacts to the mouse.
    int start = position;
    while (start > 0 && inLinkRange(line.at(start - 1)))
        --start;
    int end = position + 1;
    while (end < line.size() && inLinkRange(line.at(end)))
        ++end;
    const QString run = line.mid(start, end - start);
    return isLinkRun(run) ? run : QString();
}

QUrl SafeLinkUrl(const QString& run)
{
    const bool bareWww = run.startsWith(QLatin1String("WWW."), Qt::CaseInsensitive);
    const QUrl url(bareWww ? QStringLiteral("http://") + run : run, QUrl::StrictMode);
    if (!url.isValid())
        return QUrl();
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return url;
    // A mail address has no host; QUrl keeps it in the path.
    if (scheme == u"mailto" && !url.path().isEmpty())
        return url;
    // Other schemes, FTP among them, give an invalid URL, which eventFilter does not open even
    // though the run is drawn as a link.
    return QUrl();
}

bool SaveResultText(const QString& fileName, const QString& text)
{
    QString name = fileName;
    // The test is case-sensitive and accepts the ending anywhere in the name: "a.txt.bak" stays,
    // "A.TXT" becomes "A.TXT.txt".
    if (!name.contains(QLatin1String(".txt")))
        name += QLatin1String(".txt");
    QFile file(name);
    // Append keeps what an existing file holds; the new text goes behind it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // The closing line break makes the next appended text start on a line of its own.
    const QByteArray bytes = Gbk::encode(text) + "\r\n";
    return file.write(bytes) == bytes.size();
}

// ---- Tfrm_DispResult -----------------------------------------------------------------------

Tfrm_DispResult::Tfrm_DispResult(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    setObjectName(QStringLiteral("Tfrm_DispResult"));
    resize(503, 347);
    SetTitle(QStringLiteral("提示"));
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    const QColor buttonColor = FromTColor(13273922);
    sBtnConfirm = new TModalSpeedButton(QStringLiteral("确定"), pnl_bottom, buttonColor);
    sBtnConfirm->setGeometry(419, 10, 70, 30);
    sBtnSave = new TModalSpeedButton(QStringLiteral("保存"), pnl_bottom, buttonColor);
    sBtnSave->setGeometry(22, 10, 70, 30);
    sBtnCustom = new TModalSpeedButton(QStringLiteral("升级"), pnl_bottom, buttonColor);
    sBtnCustom->setGeometry(339, 10, 70, 30);
    sBtnCustom->hide();
    connect(sBtnConfirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(sBtnSave, &QPushButton::clicked, this, &Tfrm_DispResult::SaveClicked);

    edit_result = new QTextEdit(pnl_client);
    edit_result->setObjectName(QStringLiteral("edit_result"));
    edit_result->setGeometry(15, 15, 473, 242);
    edit_result->setFrameStyle(QFrame::NoFrame);
    edit_result->setReadOnly(true);
    edit_result->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit_result->setStyleSheet(QStringLiteral("QTextEdit{background:#FFFFFF;}"));
    // Without tracking, the viewport reports moves only while a button is held, and the pointer
    // would not change over a link.
    edit_result->viewport()->setMouseTracking(true);
    // The text box gets its mouse events through its viewport, so the filter has to sit there.
    edit_result->viewport()->installEventFilter(this);

    pm1 = new QMenu(this);
    pm1->addAction(QStringLiteral("全选"), edit_result, &QTextEdit::selectAll);
    pm1->addAction(QStringLiteral("复制"), edit_result, &QTextEdit::copy);
    pm1->addAction(QStringLiteral("粘贴"))->setVisible(false);
    pm1->addAction(QStringLiteral("全部复制"), this, [this] {
        edit_result->selectAll();
        edit_result->copy();
    });
    edit_result->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit_result, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pm1->popup(edit_result->mapToGlobal(p)); });

    // Newly visible lines are coloured within 100 ms of scrolling.
    m_recolour = new QTimer(this);
    m_recolour->setInterval(100);
    connect(m_recolour, &QTimer::timeout, this, &Tfrm_DispResult::RecolourVisibleLines);
}

void Tfrm_DispResult::showEvent(QShowEvent* event)
{
    Tfrm_CustomDlgNew::showEvent(event);
    // The text is read once per show, so lines added to the list while the window is open do not
    // appear.
    FillText();
    sBtnConfirm->setFocus();
}

void Tfrm_DispResult::FillText()
{
    m_recolour->stop();
    edit_result->clear();
    m_records = m_list ? m_list->Items() : QList<TDispResult>();
    int position = 0;
    QStringList lines;
    for (TDispResult& record : m_records) {
        record.startPos = position;
        // Each line break counts as 2: texts of 5 and 3 characters start at 0 and 7. The document
        // counts a break as 1, so startPos is no cursor position in it.
        position += int(record.text.size()) + 2;
        lines << record.text;
    }
    // One block per record makes the block number the index into m_records, on which
    // RecolourVisibleLines relies. This holds for texts without line breaks of their own.
    edit_result->setPlainText(lines.join(QLatin1Char('\n')));
    // No line has the number -1, so the next call colours the first page in any case.
    m_lastFirstLine = -1;
    m_recolour->start();
    RecolourVisibleLines();
}

void Tfrm_DispResult::RecolourVisibleLines()
{
    if (m_records.isEmpty())
        return;
    const int first = edit_result->cursorForPosition(QPoint(0, 0)).blockNumber();
    // The timer calls this ten times a second; as long as the top line is the same there is
    // nothing new to colour.
    if (first == m_lastFirstLine)
        return;
    m_lastFirstLine = first;
    QTextDocument* document = edit_result->document();
    QTextCharFormat linkFormat;
    linkFormat.setForeground(Qt::blue);
    linkFormat.setFontUnderline(true);
    // The box is 242 pixels high, so 30 lines fill it as soon as a line takes more than about 8
    // pixels.
    for (int line = first; line < first + 30 && line < m_records.size(); ++line) {
        const QTextBlock block = document->findBlockByNumber(line);
        if (!block.isValid())
            break;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat lineFormat;
        lineFormat.setForeground(m_records.at(line).color);
        // The line colour goes on before the links, as it covers the whole line and would
        // overwrite their blue.
        cursor.mergeCharFormat(lineFormat);
        for (const auto& [offset, length] : FindLinkRuns(block.text())) {
            cursor.setPosition(block.position() + offset);
            cursor.setPosition(block.position() + offset + length, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(linkFormat);
        }
    }
}

void Tfrm_DispResult::TrackLink(const QPoint& viewportPos)
{
    linkUnderMouse.clear();
    // The layout counts from the top of the document, so the scrolled distance is added to the
    // mouse position.
    const QPoint documentPos = viewportPos + QPoint(edit_result->horizontalScrollBar()->value(),
                                                    edit_result->verticalScrollBar()->value());
    // ExactHit gives -1 where no text lies under the mouse, so the blank area beside a line does
    // not count as a link.
    const int position =
        edit_result->document()->documentLayout()->hitTest(documentPos, Qt::ExactHit);
    if (position >= 0) {
        const QTextBlock block = edit_result->document()->findBlock(position);
        linkUnderMouse = LinkRunAt(block.text(), position - block.position());
    }
    edit_result->viewport()->setCursor(linkUnderMouse.isEmpty() ? Qt::IBeamCursor
                                                                : Qt::PointingHandCursor);
}

bool Tfrm_DispResult::eventFilter(QObject* watched, QEvent* event)
{
    if (edit_result && watched == edit_result->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            TrackLink(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonPress && !linkUnderMouse.isEmpty()) {
            // Result texts may come from servers: only web and mail addresses are opened.
            const QUrl url = SafeLinkUrl(linkUnderMouse);
            if (url.isValid() && openUrl)
                openUrl(url);
        }
        // The event is only watched, so the text box still handles selecting and scrolling.
        return false;
    }
    return Tfrm_CustomDlgNew::eventFilter(watched, event);
}

void Tfrm_DispResult::SaveClicked()
{
    const QString name = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("result.txt"),
                                                      QStringLiteral("(*.txt)"));
    if (name.isEmpty())
        return;
    QString text = edit_result->toPlainText();
    // The text box separates lines with a single line feed, while the file gets carriage return
    // and line feed.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (!SaveResultText(name, text))
        KVMessageBox::error(QStringLiteral("无法写入文件：%1").arg(name));
}

void ShowDispResult(const TDispResultList& list, const QString& title, bool saveVisible,
                    const QString& customCaption, const std::function<void()>& onCustomClick)
{
    // The lambda uses the caller's arguments by reference, so the list must live until the window
    // is closed.
    RunFormStepOnMainThread([&] {
        Tfrm_DispResult form;
        if (!title.isEmpty())
            form.SetTitle(title);
        form.sBtnSave->setVisible(saveVisible);
        // Without a handler the custom button stays hidden, as the constructor left it, and its
        // caption is not used.
        if (onCustomClick) {
            form.sBtnCustom->setText(customCaption);
            QObject::connect(form.sBtnCustom, &QPushButton::clicked, &form, onCustomClick);
            form.sBtnCustom->show();
        }
        // Must come before exec, because showEvent fills the text from this list.
        form.SetResultList(&list);
        form.exec();
    });
}
