/*
 * Shows a small dialog with a text, a gauge and a close button while a download runs, and ties its
 * life to an owning object. The owner disables the window behind on construction and enables it
 * again on destruction; in between, the caller sets the range with Start and reports positions
 * through Progress.
 */
#include "external/f_ProgressBar.h"

#include "desktop/KVSkin.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

Tfrm_ProgressBar::Tfrm_ProgressBar(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    setObjectName(QStringLiteral("frm_ProgressBar"));
    pnl_Titile->hide();
    pnl_bottom->hide();
    Label1 = new QLabel(QStringLiteral("正在下载，请稍候……"), pnl_client);
    PBar = new QProgressBar(pnl_client);
    PBar->setTextVisible(false);
    PBar->setFixedHeight(14);
    PBar->setStyleSheet(QStringLiteral("QProgressBar{border:1px solid #C8C8C8;background:white}"
                                       "QProgressBar::chunk{background:%1}")
                            .arg(KVRuntime::gclTopBarColor().name()));
    btnClose = new QToolButton(pnl_client);
    btnClose->setText(QStringLiteral("×"));
    btnClose->setAccessibleName(QStringLiteral("关闭"));
    btnClose->setAutoRaise(true);
    auto* top = new QHBoxLayout;
    top->addWidget(Label1, 1);
    top->addWidget(btnClose);
    auto* column = new QVBoxLayout(pnl_client);
    column->setContentsMargins(16, 10, 10, 16);
    column->addLayout(top);
    column->addWidget(PBar);
    resize(400, 80);
    // The button only calls the handler; it does not close the dialog, and without a handler a
    // click has no effect.
    connect(btnClose, &QToolButton::clicked, this, [this] {
        if (OnClose)
            OnClose();
    });
}

TProcBar::TProcBar(const QString& caption, QWidget* blocked) : m_blocked(blocked)
{
    if (m_blocked)
        m_blocked->setEnabled(false);
    m_form = new Tfrm_ProgressBar(blocked);
    m_form->setWindowFlag(Qt::FramelessWindowHint);
    m_form->SetTitle(caption);
    // The dialog stays usable while the window behind it is disabled.
    m_form->setEnabled(true);
}

TProcBar::~TProcBar()
{
    // Both pointers are guarded, as either widget may already be gone.
    if (m_blocked)
        m_blocked->setEnabled(true);
    if (m_form) {
        m_form->close();
        delete m_form;
    }
}

void TProcBar::SetText(const QString& text)
{
    if (m_form)
        m_form->Label1->setText(text);
}

void TProcBar::Start(int maximum, int minimum)
{
    // A maximum of 250 gives 2.5, rounded to a step of 3; 40 gives 0, raised to 1.
    m_step = std::max(1, static_cast<int>(std::lround(maximum / 100.0)));
    m_counter = 0;
    if (!m_form)
        return;
    m_form->PBar->setRange(minimum, maximum);
    m_form->show();
    // Lets the dialog paint before the caller goes on with its work; other queued events are
    // handled here too.
    QCoreApplication::processEvents();
}

void TProcBar::Progress(int position)
{
    ++m_counter;
    if (m_counter != 1 && m_counter < m_step)
        return;
    // Restarting at 1 means that with a step of 5 the gauge moves on calls 1, 5 and 9.
    m_counter = 1;
    if (m_form)
        m_form->PBar->setValue(position);
}

void TProcBar::SetCloseHandler(std::function<void()> handler)
{
    if (m_form)
        m_form->OnClose = std::move(handler);
}
