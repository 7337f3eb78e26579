// The data manager tool.
#include "runtime/KVConfig.h"
#include "runtime/KVInstall.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KVDataMgrTools"));

    QString error;
    if (!KVRuntime::EnsureInstallation(error)) {
        KVRuntime::ErrorMsgBox(error);
        return 1;
    }
    KVRuntime::WriteDebugLog(
        QStringLiteral("KVDataMgrTools start, installation %1").arg(KVRuntime::GetAppPath()));
    return 0;
}
