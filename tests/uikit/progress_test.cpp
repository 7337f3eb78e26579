/*
 * Runs lists of steps through the progress dialog and checks which steps ran, what the finished
 * dialog showed and what Execute returned. Execute does not come back until the dialog is closed,
 * so each run needs a ModalDriver alive beforehand: its timer ticks while the dialog is up, reads
 * the widgets and presses the buttons a user would press. The step helper builds steps that log
 * their caption, and the tests compare that log with the driver's records once the run is over.
 */
#include "KVTestSupport.h"

#include "uikit/f_CustomProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

// Answers the modal windows of a run: records what the finished progress dialog shows and
// closes it, confirms result windows.
class ModalDriver
{
public:
    // The timer belongs to the driver's thread, so ticks arrive through whatever event loop a
    // modal window is running there. The handler captures this; destroying the driver destroys the
    // timer and ends the connection.
    ModalDriver()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }

    std::function<void(Tfrm_CustomProgress&)> whileRunning;
    bool closeFinished = true;
    QString finalStepCaption, finalOperation, finalButton;
    bool totalGaugeShown = true;
    QString title;
    QStringList resultWindows; // texts of the result windows shown

private:
    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* progress = qobject_cast<Tfrm_CustomProgress*>(modal)) {
            title = progress->Title();
            totalGaugeShown = !progress->ProgressBar_total->isHidden();
            // Until the run has finished only title and totalGaugeShown are refreshed; the final
            // fields keep their empty values.
            if (!progress->Finished()) {
                if (whileRunning)
                    whileRunning(*progress);
                return;
            }
            // Texts are read before the click, since the click may end the dialog.
            finalStepCaption = progress->Label_process->text();
            finalOperation = progress->lable_operatoin->text();
            finalButton = progress->sBtnClose->text();
            // One picture per driver, and none of the compact dialog, whose total gauge is hidden.
            // A later driver writes the same file again.
            if (!m_grabbed && totalGaugeShown) {
                m_grabbed = true;
                progress->grab().save(KVTest::outputFolder() +
                                      QStringLiteral("progress_dialog.png"));
            }
            if (closeFinished)
                progress->sBtnClose->click();
        } else if (auto* result = qobject_cast<Tfrm_DispResult*>(modal)) {
            resultWindows << result->edit_result->toPlainText();
            result->sBtnConfirm->click();
        }
    }

    QTimer m_timer;
    bool m_grabbed = false;
};

// Logging, progress, text and the result line all come before body runs, so a step that fails or
// throws still leaves its caption in the log and its "完成" line in the results. The log is held by
// pointer and must outlive the run.
TProgressItem step(const QString& caption, std::function<bool()> body, QStringList* log = nullptr)
{
    TProgressItem item;
    item.caption = caption;
    item.step = [caption, body, log](TMyProgress&, void*, TDispResultList& results,
                                     qint16& progress, QString& text) {
        if (log)
            *log << caption;
        progress = 50;
        text = caption + QStringLiteral("进行中");
        results.Add(caption + QStringLiteral("完成"));
        return body();
    };
    return item;
}

} // namespace

class ProgressRun : public ::testing::Test
{
protected:
    KVTest::TempInstallation install;
};

TEST_F(ProgressRun, FailingSecondStepWithAndWithoutStopAtFirstFailure)
{
    for (bool stopAtFirst : {true, false}) {
        QStringList ran;
        TMyProgress progress(QStringLiteral("同步企业信息"), false, false, true, stopAtFirst,
                             TMyProgress::StepGauge);
        progress.steps.Add(step(
            QStringLiteral("下载"), [] { return true; }, &ran));
        progress.steps.Add(step(
            QStringLiteral("校验"), [] { return false; }, &ran));
        progress.steps.Add(step(
            QStringLiteral("保存"), [] { return true; }, &ran));
        // A new driver for each pass, so the second pass cannot match captions recorded by the
        // first.
        ModalDriver driver;
        EXPECT_FALSE(progress.Execute()) << stopAtFirst; // a failed step fails the run
        if (stopAtFirst) {
            EXPECT_EQ(ran, (QStringList{"下载", "校验"}));
            EXPECT_EQ(driver.finalStepCaption, QStringLiteral("[2/3]：校验"));
        } else {
            EXPECT_EQ(ran, (QStringList{"下载", "校验", "保存"}));
            EXPECT_EQ(driver.finalStepCaption, QStringLiteral("[3/3]：保存"));
        }
        EXPECT_EQ(driver.finalButton, QStringLiteral("关闭"));
        EXPECT_TRUE(driver.resultWindows.isEmpty()); // results not asked for
    }
}

TEST_F(ProgressRun, ThrowingStepFailsTheRunAndResultsAreShownAfterwards)
{
    QStringList ran;
    TMyProgress progress(QString(), true, true, false, false, TMyProgress::StepGauge);
    progress.steps.Add(step(
        QStringLiteral("备份"), [] { return true; }, &ran));
    // The stop-at-first-failure argument is false here, yet "上传" does not run: an exception ends
    // the run regardless, unlike a step returning false. The result line added before the throw is
    // still shown.
    progress.steps.Add(step(
        QStringLiteral("压缩"), []() -> bool { throw std::runtime_error("disk"); }, &ran));
    progress.steps.Add(step(
        QStringLiteral("上传"), [] { return true; }, &ran));
    ModalDriver driver;
    EXPECT_FALSE(progress.Execute());
    EXPECT_EQ(ran, (QStringList{"备份", "压缩"}));
    EXPECT_EQ(driver.resultWindows, QStringList{QStringLiteral("备份完成\n压缩完成")});
    // Without a caption the dialog is titled "请稍候..."; without cancel button and with no
    // results to wait for, the bottom bar goes away.
    Tfrm_CustomProgress untitled(nullptr, &progress);
    EXPECT_EQ(untitled.Title(), QStringLiteral("请稍候..."));
    EXPECT_TRUE(untitled.pnl_bottom->isHidden());
    EXPECT_EQ(untitled.height(), 222 - 30);

    // Show-results set but no line written: no result window.
    TMyProgress quiet(QStringLiteral("空"), true, true, false, false, TMyProgress::StepGauge);
    TProgressItem silent;
    silent.step = [](TMyProgress&, void*, TDispResultList&, qint16&, QString&) { return true; };
    quiet.steps.Add(silent);
    quiet.steps.Add(silent);
    EXPECT_TRUE(quiet.Execute());
    // The same driver served both runs, so the count of 1 is the window from the first run.
    EXPECT_EQ(driver.resultWindows.size(), 1);
}

TEST_F(ProgressRun, CancelDuringSecondStepOnWorkerRunsNoFurtherStep)
{
    QStringList ran;
    // These flags are shared between the worker, which runs the steps, and the main thread, which
    // runs the driver's ticks, hence atomics.
    std::atomic<bool> release{false};
    std::atomic<bool> inSecond{false};
    std::atomic<bool> cancelHandled{false};
    TMyProgress progress(QStringLiteral("恢复数据"), false, true, true, false,
                         TMyProgress::StepGauge);
    progress.runOnWorker = true;
    progress.onCancel = [&](TMyProgress&) { cancelHandled = true; };
    progress.steps.Add(step(
        QStringLiteral("一"), [] { return true; }, &ran));
    TProgressItem second;
    second.caption = QStringLiteral("二");
    second.step = [&](TMyProgress& p, void*, TDispResultList&, qint16&, QString&) {
        ran << QStringLiteral("二");
        p.SetItemProgress(40, QStringLiteral("正在恢复第二个库..."));
        inSecond = true;
        // Holds the second step open until the driver has pressed cancel. The step then returns
        // true, so the false from Execute comes from the cancel and not from a failed step.
        while (!release)
            QThread::msleep(5);
        return true;
    };
    progress.steps.Add(second);
    progress.steps.Add(step(
        QStringLiteral("三"), [] { return true; }, &ran));

    ModalDriver driver;
    QString shownWhileRunning;
    driver.whileRunning = [&](Tfrm_CustomProgress& dialog) {
        if (!inSecond || release)
            return;
        // The worker's progress reached the window through the main thread.
        if (dialog.lable_operatoin->text().isEmpty())
            return;
        shownWhileRunning = dialog.lable_operatoin->text() + QLatin1Char('@') +
                            QString::number(dialog.ProgressBar_item->value());
        // The click must come before release: the other way round the worker could finish step two
        // and start "三" before the cancel arrived. Once release is set, later ticks return early
        // and do not click again.
        dialog.sBtnClose->click(); // "取消"
        release = true;
    };
    EXPECT_FALSE(progress.Execute());
    EXPECT_EQ(ran, (QStringList{"一", "二"}));
    EXPECT_TRUE(cancelHandled);
    EXPECT_EQ(shownWhileRunning, QStringLiteral("正在恢复第二个库...@40"));
}

// With an empty caption and one step the title is the step's caption, where several steps give
// "请稍候...". The driver's totalGaugeShown starts as true, so false proves that a tick saw the gauge
// hidden.
TEST_F(ProgressRun, OneStepShowsCompactDialogTitledByItsStep)
{
    TMyProgress progress(QString(), false, false, true, false, TMyProgress::StepGauge);
    progress.steps.Add(step(QStringLiteral("检查网络连接"), [] { return true; }));
    ModalDriver driver;
    EXPECT_TRUE(progress.Execute());
    EXPECT_EQ(driver.title, QStringLiteral("检查网络连接"));
    EXPECT_FALSE(driver.totalGaugeShown);
    EXPECT_EQ(driver.finalButton, QStringLiteral("关闭"));
}
