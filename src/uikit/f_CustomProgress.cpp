/*
 * Runs a list of steps while a modal dialog shows how far they have come. Execute builds the
 * dialog on the main thread, and the dialog's constructor installs hooks in the TMyProgress object
 * through which the steps report back. The first show queues StartRun, and RunSteps then works
 * through the list on the main thread or on a worker. The running thread keeps its display state
 * in m_run; Publish copies it to m_pending under the mutex and has it shown on the main thread. A
 * posted ProgressDone message finally leads to Finish, which makes the cancel button a close
 * button and, if asked, closes the dialog.
 */
#include "uikit/f_CustomProgress.h"

#include "desktop/KVSkin.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "uikit/f_OutsideText.h"
#include "uikit/f_VundImageButton.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

// ---- TMyProgress ---------------------------------------------------------------------------

TMyProgress::TMyProgress(const QString& caption_, bool showResults_, bool closeWhenDone_,
                         bool cancelEnabled_, bool stopAtFirstFailure_, quint8 mode_)
    : caption(caption_), showResults(showResults_), closeWhenDone(closeWhenDone_),
      stopAtFirstFailure(stopAtFirstFailure_), cancelEnabled(cancelEnabled_), mode(mode_)
{
}

bool TMyProgress::Execute()
{
    TDispResultList results;
    bool overall = false;
    // Both locals are captured by reference and read below, so this call must not return before
    // the lambda has finished.
    RunFormStepOnMainThread([&] {
        Tfrm_CustomProgress dialog(nullptr, this);
        dialog.exec();
        overall = dialog.OverallResult();
        // The dialog's list dies with this block, so its lines are copied out. AddColored stamps
        // the copies with the thread and time of this loop, not those of the step.
        for (const TDispResult& line : dialog.Results().Items())
            results.AddColored(line.text, line.color);
    });
    if (showResults && results.Count() > 0)
        ShowDispResult(results, QStringLiteral("结果提示"), resultSaveVisible, resultCustomCaption,
                       resultCustomClick);
    return overall;
}

void TMyProgress::Refresh()
{
    // The hooks are set only while a dialog exists; without one, this and the other notifications
    // do nothing.
    if (hooks.refresh)
        hooks.refresh();
}

void TMyProgress::SetItemProgress(qint16 progress, const QString& operationText)
{
    if (hooks.setItemProgress)
        hooks.setItemProgress(progress, operationText);
}

void TMyProgress::NextSubStep(const QString& text)
{
    if (hooks.nextSubStep)
        hooks.nextSubStep(text);
}

void TMyProgress::SetTotalSubSteps(int count)
{
    if (hooks.setTotalSubSteps)
        hooks.setTotalSubSteps(count);
}

void TMyProgress::SetTimeDivisor(double divisor)
{
    if (hooks.setTimeDivisor)
        hooks.setTimeDivisor(divisor);
}

// ---- Tfrm_CustomProgress -------------------------------------------------------------------

namespace {

QProgressBar* gauge(QWidget* parent, int x, int y, int w)
{
    auto* bar = new QProgressBar(parent);
    bar->setGeometry(x, y, w, 22);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setStyleSheet(QStringLiteral("QProgressBar{border:1px solid #C8D3E0;background:#F2F5F9;}"
                                      "QProgressBar::chunk{background:%1;}")
                           .arg(KVRuntime::gclTopBarColor().name()));
    return bar;
}

QLabel* textLine(QWidget* parent, int x, int y)
{
    QLabel* label = OutsideText::NewLabel(parent);
    label->setGeometry(x, y, 389, 24);
    label->setWordWrap(true);
    return label;
}

QString stepCaptionText(int number, int total, const QString& caption)
{
    // The caption is appended rather than passed through arg, so a "%1" inside it stays as it is.
    // Step 2 of 5 without a caption gives "[2/5]：正在进行操作...".
    const QString head = QStringLiteral("[%1/%2]：").arg(number).arg(total);
    return head + (caption.isEmpty() ? QStringLiteral("正在进行操作...") : caption);
}

} // namespace

Tfrm_CustomProgress::Tfrm_CustomProgress(QWidget* owner, TMyProgress* progress)
    : Tfrm_CustomDlgNew(owner), m_progress(progress)
{
    setObjectName(QStringLiteral("Tfrm_CustomProgress"));
    resize(426, 222);
    pnl_bottom->setFixedHeight(46);
    sbtn_Close->hide();

    lable_operatoin = textLine(pnl_client, 16, 9);
    ProgressBar_item = gauge(pnl_client, 16, 33, 390);
    Label_process = textLine(pnl_client, 16, 72);
    ProgressBar_total = gauge(pnl_client, 16, 98, 389);
    sBtnClose = new TModalSpeedButton(QStringLiteral("取消"), pnl_bottom, FromTColor(13273921),
                                      FromTColor(11367993), FromTColor(14785098));
    sBtnClose->setGeometry(317, 6, 80, 35);
    connect(sBtnClose, &QPushButton::clicked, this, &Tfrm_CustomProgress::CloseClicked);
    Timer_progress = new QTimer(this);
    Timer_progress->setInterval(500);
    connect(Timer_progress, &QTimer::timeout, this, &Tfrm_CustomProgress::TimerTick);

    Prepare();
}

Tfrm_CustomProgress::~Tfrm_CustomProgress()
{
    // The worker uses this object until RunSteps returns, so it must end before the members go.
    // The pointer is null when the steps ran on the main thread.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
    // The hooks capture this dialog, while the progress object may live on and be run again.
    m_progress->hooks = {};
}

void Tfrm_CustomProgress::Prepare()
{
    TMyProgress& p = *m_progress;
    lable_operatoin->clear();
    Label_process->clear();

    // The hooks change m_run without a lock, so they must be called from the thread that runs the
    // steps.
    p.hooks.refresh = [this] { Publish(); };
    p.hooks.setItemProgress = [this](qint16 value, const QString& text) {
        // In TimeDriven mode the gauge belongs to TimerTick, so only the text is taken over.
        if (m_progress->mode != TMyProgress::TimeDriven)
            m_run.itemProgress = value;
        m_run.operationText = text;
        Publish();
    };
    p.hooks.nextSubStep = [this](const QString& text) {
        if (m_progress->mode != TMyProgress::CountedSubSteps)
            return;
        // Once the last sub-step is reached, further calls only republish, so the count cannot
        // pass the total.
        if (m_run.currentStep < m_progress->totalSubSteps) {
            m_progress->currentStepNumber = ++m_run.currentStep;
            m_run.itemProgress = 0;
            if (!text.isEmpty()) {
                m_run.stepCaption = text;
                m_run.operationText.clear();
            } else {
                // An empty text marks the sub-step just entered as complete: at sub-step 2 of 4
                // the total gauge stands at 200 of 400.
                m_run.itemProgress = 100;
            }
        }
        Publish();
    };
    p.hooks.setTotalSubSteps = [this](int count) {
        if (m_progress->mode != TMyProgress::CountedSubSteps)
            return;
        m_progress->totalSubSteps = count;
        m_run.totalMaximum = count * 100;
        Publish();
    };
    p.hooks.setTimeDivisor = [this](double divisor) {
        if (m_progress->mode == TMyProgress::TimeDriven)
            m_progress->timeDivisor = divisor;
    };

    QString title = p.caption;
    const int stepCount = p.steps.Count();
    // With a single step the total gauge would only repeat the item gauge (1 * 100 + item - 100),
    // and in TimeDriven mode currentStep stays 0, so it would not move.
    const bool compact = (stepCount == 1 && p.mode == TMyProgress::StepGauge) ||
                         p.mode == TMyProgress::TimeDriven ||
                         (p.mode == TMyProgress::CountedSubSteps && p.totalSubSteps == 1);
    if (compact) {
        ProgressBar_total->hide();
        Label_process->hide();
        // Everything from the step caption down goes away.
        const int clientHeight = height() - TitleHeight - pnl_bottom->height();
        // The result is TitleHeight + 72 + 46: the title, the client area down to the hidden step
        // caption, and the bottom panel.
        resize(width(), height() - (clientHeight - Label_process->y()));
        if (title.isEmpty() && stepCount > 0)
            title = p.steps.Item(0).caption;
        if (stepCount > 0)
            m_run.operationText = p.steps.Item(0).initialOperationText;
    }
    const bool bottomVisible = p.cancelEnabled || (p.showResults && !p.closeWhenDone);
    sBtnClose->setEnabled(p.cancelEnabled);
    if (title.isEmpty())
        title = QStringLiteral("请稍候...");
    SetTitle(title);
    if (!bottomVisible) {
        pnl_bottom->hide();
        // Of the 46 pixels of the hidden panel 16 stay as a lower margin, so a full dialog shrinks
        // from 222 to 192.
        resize(width(), height() - (46 - 16));
    }
    m_run.totalMaximum =
        (p.mode == TMyProgress::StepGauge ? stepCount : int(p.totalSubSteps)) * 100;
    // Nothing runs the steps yet, so m_run can be read here directly.
    ApplyDisplay(m_run);
}

void Tfrm_CustomProgress::showEvent(QShowEvent* event)
{
    Tfrm_CustomDlgNew::showEvent(event);
    lable_operatoin->clear();
    m_startTime = QDateTime::currentDateTime();
    Timer_progress->start();
    // The run starts once the dialog is up, as on its first activation.
    if (!m_started) {
        m_started = true;
        // Queued, so that showEvent returns first: on the main thread RunSteps would otherwise
        // hold it until the last step is done. m_started keeps a second show from running the
        // steps again.
        QMetaObject::invokeMethod(this, &Tfrm_CustomProgress::StartRun, Qt::QueuedConnection);
    }
}

void Tfrm_CustomProgress::StartRun()
{
    if (m_progress->runOnWorker) {
        // The destructor waits for this thread and deletes it.
        m_worker = QThread::create([this] { RunSteps(); });
        m_worker->start();
    } else {
        RunSteps();
    }
}

void Tfrm_CustomProgress::RunSteps()
{
    TMyProgress& p = *m_progress;
    bool overall = true;
    m_run.currentStep = 0;
    try {
        const int count = p.steps.Count();
        for (int i = 0; i < count; ++i) {
            // A cancel is noticed only between steps. A long step has to look at the flag itself,
            // and a cancel during the last step leaves the result to the steps.
            if (p.cancelled) {
                overall = false;
                break;
            }
            // The step works on a copy and the count is fixed before the loop, so a step may
            // change the list. An index that is gone by then gives an empty item, which counts as
            // a success.
            const TProgressItem item = p.steps.Item(i);
            p.currentStep = item;
            if (p.mode == TMyProgress::StepGauge) {
                m_run.stepCaption = stepCaptionText(i + 1, count, item.caption);
                m_run.currentStep = i + 1;
                m_run.itemProgress = 0;
                p.currentStepNumber = i + 1;
            } else {
                const int total = p.totalSubSteps;
                // The number is capped at the total: after 3 of 3 sub-steps the next item still
                // reads [3/3], not [4/3].
                m_run.stepCaption =
                    stepCaptionText(std::min(m_run.currentStep + 1, total), total, item.caption);
            }
            Publish();
            bool ok = true;
            // The step writes straight into m_run; its changes show up with the next Publish, for
            // instance through Refresh.
            if (item.step)
                ok = item.step(p, item.parameter, m_results, m_run.itemProgress,
                               m_run.operationText);
            // Every step must succeed for the run to succeed.
            overall = overall && ok;
            // Leaving here skips the jump to 100, so the gauge stays where the failed step left
            // it.
            if (p.stopAtFirstFailure && !ok)
                break;
            m_run.itemProgress = 100;
            Publish();
        }
    } catch (...) {
        // A step that throws fails the run; the dialog finishes as usual.
        overall = false;
    }
    {
        // Set before ProgressDone is posted, so the result stands by the time Finish lets the
        // dialog close.
        QMutexLocker lock(&m_pendingMutex);
        m_overall = overall;
    }
    Publish();
    // Finish changes widgets, so it is reached through a message instead of being called from what
    // may be the worker.
    KVWin::postMessage(Handle(), KVMsg::ProgressDone, 0, 0);
}

// Hands the current state to the display. It must run on the thread that owns m_run, since it
// reads m_run outside the lock as well.
void Tfrm_CustomProgress::Publish()
{
    {
        QMutexLocker lock(&m_pendingMutex);
        m_pending = m_run;
    }
    if (QThread::currentThread() == thread()) {
        ApplyDisplay(m_run);
        // Steps on the main thread block the event loop; this call lets the dialog repaint and a
        // click on the cancel button get through. Handlers can therefore run in the middle of a
        // step.
        QCoreApplication::processEvents();
    } else {
        // The message carries no data: WindowProc fetches the newest m_pending, so several queued
        // messages may show the same state.
        KVWin::postMessage(Handle(), KVMsg::ProgressStep, 0, 0);
    }
}

void Tfrm_CustomProgress::ApplyDisplay(const Display& display)
{
    m_shown = display;
    lable_operatoin->setText(display.operationText);
    ProgressBar_item->setValue(std::clamp<int>(display.itemProgress, 0, 100));
    Label_process->setText(display.stepCaption);
    // The maximum goes first because QProgressBar ignores a value outside its range. It is at
    // least 1, as a range of 0 to 0 would show a busy indicator.
    ProgressBar_total->setMaximum(std::max(display.totalMaximum, 1));
    // Each finished step counts 100 and the current one its own progress: step 3 of 5 at 40 gives
    // 300 + 40 - 100 = 240 of 500. Before the first step the sum is negative and becomes 0.
    ProgressBar_total->setValue(std::clamp(display.currentStep * 100 + display.itemProgress - 100,
                                           0, ProgressBar_total->maximum()));
}

void Tfrm_CustomProgress::TimerTick()
{
    if (m_progress->mode == TMyProgress::TimeDriven) {
        const double days = m_startTime.msecsTo(QDateTime::currentDateTime()) / 86400000.0;
        // Only the main thread's m_shown is changed, as m_run belongs to the running thread.
        m_shown.itemProgress = qint16(std::lround(days / m_progress->timeDivisor));
    }
    ApplyDisplay(m_shown);
}

LRESULT Tfrm_CustomProgress::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == KVMsg::ProgressStep) {
        Display pending;
        {
            QMutexLocker lock(&m_pendingMutex);
            pending = m_pending;
        }
        ApplyDisplay(pending);
        return 0;
    }
    if (message == KVMsg::ProgressDone) {
        Finish();
        return 0;
    }
    return Tfrm_CustomDlgNew::WindowProc(message, wParam, lParam);
}

void Tfrm_CustomProgress::Finish()
{
    m_finished = true;
    Timer_progress->stop();
    // CloseClicked tells its two roles apart by this text, so the captions must be changed in both
    // places together.
    sBtnClose->setText(QStringLiteral("关闭"));
    sBtnClose->setEnabled(true);
    ApplySkin();
    {
        QMutexLocker lock(&m_pendingMutex);
        // The last published state replaces what the timer had put into m_shown.
        m_shown = m_pending;
    }
    ApplyDisplay(m_shown);
    if (m_progress->closeWhenDone) {
        m_closeAllowed = true;
        // Queued, so that the message handler returns before the dialog closes. The flag must be
        // set by then, or closeEvent refuses.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void Tfrm_CustomProgress::CloseClicked()
{
    if (sBtnClose->text() != QStringLiteral("取消")) {
        m_closeAllowed = true;
        close();
        return;
    }
    // Cancelling only raises the flag; the dialog stays open until RunSteps has ended and Finish
    // has run.
    m_progress->cancelled = true;
    if (m_progress->onCancel)
        m_progress->onCancel(*m_progress);
}

void Tfrm_CustomProgress::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier)
        return;
    if (event->key() == Qt::Key_Escape) {
        // Escape takes the same way as a click and does nothing while the button is disabled or
        // its panel hidden. It is not passed on, because a QDialog ends itself on Escape.
        if (sBtnClose->isEnabled() && !pnl_bottom->isHidden())
            sBtnClose->click();
        return;
    }
    Tfrm_CustomDlgNew::keyPressEvent(event);
}

void Tfrm_CustomProgress::closeEvent(QCloseEvent* event)
{
    // Only the close button after the run, or the close-when-done flag, end the dialog.
    if (!m_closeAllowed) {
        event->ignore();
        return;
    }
    Tfrm_CustomDlgNew::closeEvent(event);
}
