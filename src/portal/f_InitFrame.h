// The portal's start-up chain: from the installation's configuration through the single-instance
// lock, the database, the business component (the modules library), the login and the company
// selection to the main window. Every step writes its numbered timing line to the debug log;
// the first step that fails ends the chain, shows its message (when it has one) and makes the
// program end with a non-zero exit code.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCompanyContext;
class TPortalMainFrame;

struct TPortalStartHooks
{
    // Called once the container has been read (the application title is known): the program
    // creates and registers its application window here.
    std::function<void()> createAppWindow;
    // Called before the start lays out its first text (the splash's): the program waits here
    // for what it reads ahead for text.
    std::function<void()> beforeFirstText;
};

class TPortalStart
{
public:
    explicit TPortalStart(TPortalStartHooks hooks = {});
    ~TPortalStart();
    TPortalStart(const TPortalStart&) = delete;
    TPortalStart& operator=(const TPortalStart&) = delete;

    // True when the main window is up and the message loop may run.
    bool InitSystem();

    // Whether this process holds the single-instance lock (the temporary folders may then be
    // cleared).
    bool HoldsInstanceLock() const;
    // Whether InitSystem ended on a failure (rather than on purpose: a hand-over to the running
    // portal, a process point, a pending restart, no micro portal).
    bool Failed() const { return m_failed; }

    // The main window as the start makes it before the login, with every service of the
    // start-up joined, and its company context.
    void CreateMainFrame();
    TPortalMainFrame* MainFrame() const { return m_mainFrame.get(); }
    TCompanyContext* CompanyContext() const { return m_context.get(); }

    // Time spent in the dialogs of the start (milliseconds): the initialisation wizard and the
    // company selection.
    quint32 WizardDuration() const { return m_wizardDuration; }
    quint32 CompanySelectDuration() const { return m_companySelectDuration; }

private:
    bool runSteps();
    bool beforeLogin(QString& error);
    bool loginAndCompany(QString& params, QString& error);
    bool afterCompany(QString& params, QString& error);

    TPortalStartHooks m_hooks;
    std::unique_ptr<TPortalMainFrame> m_mainFrame;
    std::unique_ptr<TCompanyContext> m_context;
    quint32 m_startTick = 0;
    quint32 m_wizardDuration = 0;
    quint32 m_companySelectDuration = 0;
    QString m_ignoreLogin;
    bool m_failed = false;
};

// The portable-device run keeps the sub-applications' databases in the user-data folder: their
// database configurations are pointed there (nothing to do on a fixed drive).
void ChangeDBC(const QStringList* codes, bool copyMissing);
