// The small download progress dialog of the app centre and the object that owns it while a
// download runs: the window behind it is disabled, the gauge follows the percentage.
#pragma once

#include "uikit/f_CustomDlgNew.h"

#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QToolButton;

class Tfrm_ProgressBar : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_ProgressBar(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QProgressBar* PBar = nullptr;
    QToolButton* btnClose = nullptr;
    std::function<void()> OnClose;
};

class TProcBar
{
public:
    // Disables `blocked` (the window the download belongs to) while the dialog exists.
    TProcBar(const QString& caption, QWidget* blocked);
    ~TProcBar();
    TProcBar(const TProcBar&) = delete;
    TProcBar& operator=(const TProcBar&) = delete;

    void SetText(const QString& text);
    // Step = maximum / 100 rounded, at least 1; shows the dialog without waiting.
    void Start(int maximum, int minimum);
    // The gauge moves on the first call and then every step-th call.
    void Progress(int position);
    void SetCloseHandler(std::function<void()> handler);
    Tfrm_ProgressBar* Form() const { return m_form; }

private:
    QPointer<QWidget> m_blocked;
    QPointer<Tfrm_ProgressBar> m_form;
    int m_counter = 0;
    int m_step = 1;
};
