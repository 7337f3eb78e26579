/*
 * Lets the user pick from the installed programs that a search turns up. The constructor builds
 * the widgets and hooks four callbacks into m_search; showing the dialog starts the search once,
 * and the callbacks fill the tree, the hint and the gauge as results arrive. Tree rows and m_shown
 * grow together, so a row's index also finds its program when OK collects the ticked ones. The
 * gauge paints itself from the value and range that the progress callback sets.
 */
#include "external/f_search3rdProgram.h"

#include "platform/KVMessageBox.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

Tfrm_search3rdProgram::Tfrm_search3rdProgram(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    setObjectName(QStringLiteral("frm_search3rdProgram"));
    setWindowTitle(QStringLiteral("第三方软件自动搜索"));
    SetTitle(QStringLiteral("第三方软件自动搜索"));
    SetClientSize(480, 340);
    XPTree = new QTreeWidget(pnl_client);
    XPTree->setAccessibleName(QStringLiteral("搜索到的第三方软件"));
    XPTree->setHeaderHidden(true);
    XPTree->setRootIsDecorated(false);
    XPTree->setIconSize(QSize(48, 48));
    lblHint = new QLabel(QStringLiteral("提示信息"), pnl_client);
    lblHint->setWordWrap(true);
    gauProgress = new TTGaugeEx(pnl_client);
    gauProgress->setValue(0);
    gauProgress->setMinimumHeight(20);
    QFont gaugeFont(QStringLiteral("宋体"));
    gaugeFont.setPointSize(9);
    gauProgress->setFont(gaugeFont);
    gauProgress->SetImage(LoadFormImage(QStringLiteral("gauge_fill.png")));
    auto* client = new QVBoxLayout(pnl_client);
    client->setContentsMargins(12, 8, 12, 8);
    client->addWidget(XPTree, 1);
    client->addWidget(gauProgress);
    client->addWidget(lblHint);
    btnOk = AddBottomButton(QStringLiteral("确定"));
    connect(btnOk, &QPushButton::clicked, this, &Tfrm_search3rdProgram::btnOkClick);

    // OK stays disabled from the first message until OnFinish. Handling pending events here lets
    // the new text paint and lets a click or a close get through before the callback returns.
    m_search.OnMessage = [this](const QString& text) {
        btnOk->setEnabled(false);
        lblHint->setText(text);
        QApplication::processEvents();
    };
    m_search.OnProgress = [this](int position, int maximum) {
        // The range must be set before the value, because QProgressBar ignores a value outside its
        // range. A maximum of 0 becomes 1, so position 0 of 0 shows 0%; a zero span would be
        // painted as full.
        if (gauProgress->maximum() != maximum)
            gauProgress->setMaximum(std::max(maximum, 1));
        gauProgress->setValue(position);
        QApplication::processEvents();
    };
    // Each program adds one row and one m_shown entry, in the same order. Sorting the tree or
    // removing a row alone would make btnOkClick pick the wrong program.
    m_search.OnFound = [this](T3rdProInfo* program) {
        auto* item = new QTreeWidgetItem(
            XPTree, {program->displayName.isEmpty() ? program->fullName : program->displayName});
        item->setIcon(0, QFileIconProvider().icon(QFileInfo(program->foundPath)));
        item->setCheckState(0, Qt::Checked);
        item->setSizeHint(0, QSize(0, 50));
        m_shown << program;
    };
    m_search.OnFinish = [this] {
        const int count = XPTree->topLevelItemCount();
        lblHint->setText(
            count > 0
                ? QStringLiteral("搜索完毕,找到%1款软件,请选择需要加入到系统中的软件").arg(count)
                : QStringLiteral("搜索完毕,在您的系统中没找到新软件！"));
        btnOk->setEnabled(true);
    };
}

void Tfrm_search3rdProgram::showEvent(QShowEvent* event)
{
    Tfrm_CustomDlgNew::showEvent(event);
    // The zero timer puts the search off until control is back in the event loop, so the dialog
    // can appear first.
    if (!m_started)
        QTimer::singleShot(0, this, &Tfrm_search3rdProgram::StartSearch);
}

void Tfrm_search3rdProgram::StartSearch()
{
    // Checked again here because two show events before the timer fires would queue two calls. The
    // flag is set before Search(), whose callbacks process events and could otherwise let a second
    // start in.
    if (m_started)
        return;
    m_started = true;
    XPTree->clear();
    m_shown.clear();
    m_search.Search();
}

void Tfrm_search3rdProgram::btnOkClick()
{
    // The hint has already said that nothing was found.
    if (XPTree->topLevelItemCount() == 0) {
        accept();
        return;
    }
    // Rebuilt on each click: a declined confirmation leaves the dialog open, and the ticks may
    // change before the next click.
    m_selected.clear();
    for (int i = 0; i < XPTree->topLevelItemCount(); ++i)
        if (XPTree->topLevelItem(i)->checkState(0) == Qt::Checked)
            m_selected << m_shown.value(i);
    // With nothing ticked the dialog still closes as accepted, so a caller has to look at
    // selCount() and not only at the dialog's result.
    if (m_selected.isEmpty()) {
        KVMessageBox::information(QStringLiteral("当前没有新的软件可以加入到系统中！"));
        accept();
        return;
    }
    if (KVMessageBox::confirm(
            QStringLiteral("确定要装当前选中的%1款软件加入到系统中吗？").arg(m_selected.size())))
        accept();
}

void Tfrm_search3rdProgram::reject()
{
    // The search is told to stop before the dialog closes, since its callbacks work on this
    // dialog's widgets.
    m_search.Cancel();
    Tfrm_CustomDlgNew::reject();
}

void TTGaugeEx::paintEvent(QPaintEvent* event)
{
    if (m_picture.isNull()) {
        QProgressBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(153, 175, 198));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);

    // The fill keeps three pixels clear of the edge, which leaves room for the rounded frame drawn
    // above.
    const QRect inner = rect().adjusted(3, 3, -3, -3);
    const int span = maximum() - minimum();
    const int done = value() - minimum();
    // Full width unless the value is below the maximum, so an empty range counts as done. A reset
    // bar has a value one below its minimum, hence the clamp to 0. Example: an inner width of 194
    // with 50 of 200 done gives 50 * 194 / 200 = 48 pixels; a picture 20 wide is then drawn twice
    // whole, with 8 pixels left over.
    int filled = inner.width();
    if (span > 0 && done < span)
        filled = int(qint64(qMax(done, 0)) * inner.width() / span);
    if (filled > 0) {
        const int tile = m_picture.width();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        int x = inner.left();
        for (int n = 0; n < filled / tile; ++n, x += tile)
            painter.drawImage(QRect(x, inner.top(), tile, inner.height()), m_picture);
        // The remainder takes only the picture's left columns, so the last piece is cut off and
        // not squeezed.
        if (const int rest = filled % tile; rest > 0)
            painter.drawImage(QRect(x, inner.top(), rest, inner.height()), m_picture,
                              QRect(0, 0, rest, m_picture.height()));
        painter.setPen(QColor(1, 119, 189));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(
            QRectF(inner.left() - 1, inner.top() - 1, filled + 1, inner.height() + 1), 2.5, 2.5);
    }

    // The percentage: white with a one-pixel black outline, centred in the inner area.
    const int percent = span > 0 ? int(qint64(qBound(0, done, span)) * 100 / span) : 100;
    const QString text = QStringLiteral("%1%").arg(percent);
    QPainterPath path;
    // addText places text by its baseline, so the ascent is added to the top of the centred line.
    const QFontMetrics metrics(font());
    path.addText(inner.left() + (inner.width() + 1 - metrics.horizontalAdvance(text)) / 2,
                 inner.top() + (inner.height() + 1 - metrics.height()) / 2 + metrics.ascent(),
                 font(), text);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The outline goes first: the two-pixel pen straddles the glyph edge, and the white fill then
    // covers its inner half, leaving about one pixel of black outside.
    painter.strokePath(path, QPen(Qt::black, 2));
    painter.fillPath(path, Qt::white);
}
