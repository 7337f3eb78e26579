// Runs a list of steps inside a modal progress dialog: a gauge for the current step, one for the
// whole run, a step caption, an operation text and a cancel button that becomes a close button
// at the end. Steps write result lines that can be shown afterwards in the result window.
#pragma once

#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_DispResult.h"

#include <QDateTime>
#include <QList>
#include <QMutex>

#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QThread;
class QTimer;
class TMyProgress;

// A step: (progress object, its parameter, the result list, item progress 0..100, operation
// text) -> success. Item progress and text belong to the thread running the steps.
using TProgressStep =
    std::function<bool(TMyProgress& progress, void* parameter, TDispResultList& results,
                       qint16& itemProgress, QString& operationText)>;

struct TProgressItem
{
    QString caption;
    QString initialOperationText;
    TProgressStep step;
    void* parameter = nullptr;
};

class TlistProcess
{
public:
    void Add(const TProgressItem& item) { m_items.append(item); }
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    TProgressItem Item(int index) const { return m_items.value(index); }

private:
    QList<TProgressItem> m_items;
};

class TMyProgress
{
public:
    enum Mode : quint8 { StepGauge = 0, CountedSubSteps = 1, TimeDriven = 2 };

    TMyProgress(const QString& caption, bool showResults, bool closeWhenDone, bool cancelEnabled,
                bool stopAtFirstFailure, quint8 mode);

    // Shows the dialog modally while the steps run; true when every step succeeded.
    bool Execute();

    // Notifications for step functions.
    void Refresh();
    void SetItemProgress(qint16 progress, const QString& operationText);
    void NextSubStep(const QString& text);
    void SetTotalSubSteps(int count);
    void SetTimeDivisor(double divisor);

    QString caption;
    bool showResults = false;
    bool closeWhenDone = false;
    bool stopAtFirstFailure = false;
    TlistProcess steps;
    std::atomic<bool> cancelled{false};
    bool cancelEnabled = false;
    TProgressItem currentStep;
    std::function<void(TMyProgress&)> onCancel;
    quint8 mode = StepGauge;
    std::atomic<int> totalSubSteps{0};
    std::atomic<double> timeDivisor{9000.0};
    std::atomic<int> currentStepNumber{0};
    bool resultSaveVisible = true;
    QString resultCustomCaption;
    std::function<void()> resultCustomClick;
    bool runOnWorker = false;

    // Installed by the dialog while it runs the steps.
    struct Hooks
    {
        std::function<void()> refresh;
        std::function<void(qint16, const QString&)> setItemProgress;
        std::function<void(const QString&)> nextSubStep;
        std::function<void(int)> setTotalSubSteps;
        std::function<void(double)> setTimeDivisor;
    } hooks;
};

class Tfrm_CustomProgress : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    Tfrm_CustomProgress(QWidget* owner, TMyProgress* progress);
    ~Tfrm_CustomProgress() override;

    bool OverallResult() const { return m_overall; }
    bool Finished() const { return m_finished; }
    const TDispResultList& Results() const { return m_results; }

    QLabel* lable_operatoin = nullptr;
    QProgressBar* ProgressBar_item = nullptr;
    QLabel* Label_process = nullptr;
    QProgressBar* ProgressBar_total = nullptr;
    TModalSpeedButton* sBtnClose = nullptr;
    QTimer* Timer_progress = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // What the display shows; the running thread fills its own copy and hands it over.
    struct Display
    {
        qint16 itemProgress = 0;
        QString operationText;
        QString stepCaption;
        int currentStep = 0;
        int totalMaximum = 100;
    };

    void Prepare();
    void StartRun();
    void RunSteps();
    void Publish();
    void ApplyDisplay(const Display& display);
    void Finish();
    void CloseClicked();
    void TimerTick();

    TMyProgress* m_progress;
    QDateTime m_startTime;
    TDispResultList m_results;
    bool m_overall = false;
    bool m_finished = false;
    bool m_started = false;
    bool m_closeAllowed = false;
    Display m_run;   // owned by the thread running the steps
    Display m_shown; // main thread
    QMutex m_pendingMutex;
    Display m_pending;
    QThread* m_worker = nullptr;
};
