// One run of the installation's setup program on a downloaded package: Modules/setup.ini names
// the package ("setuppath") and the portal ("portalpath"), "Modules/KvSetup vundsetup" starts
// detached (an installation goes on when the portal ends), and the outcome the program records
// in setup.ini ("result" "0" or "1", "message") is watched for.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class TKvSetupRun : public QObject
{
    Q_OBJECT
public:
    // The program's path in the installation.
    static QString ProgramFile();
    static QString SettingsFile();
    // Starts the program on the package; the run belongs to the application and deletes itself
    // once it reported. nullptr with the error when setup.ini cannot be written or the program
    // does not start.
    static TKvSetupRun* Start(const QString& package, QString& error);

signals:
    // Once, when the program recorded its outcome or ended without one.
    void Finished(bool ok, const QString& message);

private:
    explicit TKvSetupRun(qint64 pid);
    void poll();
    void finish(bool ok, const QString& message);

    qint64 m_pid;
    QTimer m_timer;
};
