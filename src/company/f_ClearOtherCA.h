// Clean-up of the certificate (CA) folders of other taxpayers: each direct sub-folder of a CA
// folder keeps the folders whose names hold the current taxpayer id or "revenue", and the
// folders on the way to them; everything else below it goes. Runs once per run on a worker,
// a while after the main window started its background work.
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

// What the clean-up needs, taken on the main thread.
struct TCaCleanupPlan
{
    bool enabled = false;    // enterprise edition, [SysCofig] ClearExcludeCA "1", two folders
    QString userCaFolder;    // <user folder>CA/
    QString programCaFolder; // <program folder>CA/
    QString taxpayerId;      // cut before its first "@"
};

// The taxpayer id whose certificates stay, cut before its first "@": for an agency login the
// published agency's id (else the taxpayer id of the account service's first agent record),
// otherwise the current company's.
QString GetCurrentCaTaxpayerId();
TCaCleanupPlan TakeCaCleanupPlan();

// Deletes below each direct sub-folder of root what holds neither the id nor "revenue" in its
// name (letter case ignored) and contains no such folder; never follows links. An empty id
// deletes nothing.
void DeleteOtherCaFolders(const QString& root, const QString& taxpayerId);
void ClearOtherTaxpayerCA(const TCaCleanupPlan& plan);

// The worker: waits delayMs (cut short by RequestStop), then cleans up once.
class TClearOtherCAThread : public QThread
{
public:
    explicit TClearOtherCAThread(TCaCleanupPlan plan, int delayMs = 10000,
                                 QObject* parent = nullptr);
    ~TClearOtherCAThread() override;
    void RequestStop();

protected:
    void run() override;

private:
    TCaCleanupPlan m_plan;
    int m_delayMs;
    QMutex m_mutex;
    QWaitCondition m_stop;
    bool m_stopRequested = false;
};
