/*
 * Starts a program with QProcess and waits in a nested event loop until it finishes or the timer
 * fires. The QProcess is deleted here after a failed start or a finished run; after a timeout it
 * lives on under the application object and deletes itself when the program ends.
 */
#include "platform/KVProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace KVProcess {

Outcome RunAndWait(const QString& program, const QStringList& arguments, int timeoutMs)
{
    Outcome outcome;
    // Owned by the application once the wait is given up, so that it is collected later.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setWorkingDirectory(QFileInfo(program).absolutePath());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, arguments);
    if (!process->waitForStarted()) {
        outcome.error = process->errorString();
        delete process;
        return outcome;
    }
    outcome.started = true;
    // A program that has already ended will not emit finished again, so entering the loop without
    // a time limit would then leave nothing to quit it.
    if (process->state() != QProcess::NotRunning) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
        if (timeoutMs >= 0)
            timeout.start(timeoutMs);
        loop.exec();
    }
    if (process->state() != QProcess::NotRunning) {
        outcome.timedOut = true;
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return outcome;
    }
    if (process->exitStatus() == QProcess::NormalExit)
        outcome.exitCode = process->exitCode();
    else
        outcome.error = process->errorString();
    delete process;
    return outcome;
}

} // namespace KVProcess
