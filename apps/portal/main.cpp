// The portal program.
#include "runtime/KVConfig.h"
#include "runtime/KVInstall.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KVPortalnew"));

    QString error;
    if (!KVRuntime::EnsureInstallation(error)) {
        KVRuntime::ErrorMsgBox(error);
        return 1;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew start, installation %1").arg(KVRuntime::GetAppPath()));
    KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew end"));
    return 0;
}
