// The second process of the automatic-login, background-job and upkeep tests:
//   record          writes its arguments (one a line) to $KV_PEER_OUT and, for a
//                   "HandOver=<name>" item, "operator=<code>" of the hand-over it took with the
//                   secret it inherited
//   qzcompany P N   writes the keys P0..P(N-1) into [QyList] of the shared company list
//   presence        announces itself as a running portal until its input closes
//   wipe ...        wipes credentials from its argument memory, then waits like presence
//   autobackup W    runs the automatic backup at the end twice, as a portal whose data is kept
//                   where W ("device" or "local") says
#include "core/f_GlobalDefine.h"
#include "runtime/KVHandOver.h"
#include "startup/f_AsyncExecProcess.h"
#include "startup/f_AutoLogin.h"
#include "startup/f_ExitUpkeep.h"
#include "startup/f_InstancePresence.h"
#include "startup/f_pubfuncs.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void waitForInputEnd()
{
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

int record(const QStringList& arguments)
{
    QStringList lines = arguments;
    for (const QString& argument : arguments) {
        const QString name =
            GetFuncParamsValue(argument, QLatin1String(KVRuntime::HandOver::CmdLineKey));
        QString code;
        if (!name.isEmpty() &&
            KVRuntime::HandOver::Accept(name, KVRuntime::HandOver::TakeInheritedSecret(), code))
            lines << QStringLiteral("operator=") + code;
    }
    QFile out(qEnvironmentVariable("KV_PEER_OUT"));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write((lines.join(u'\n') + u'\n').toUtf8());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    KVRuntime::HandOver::ReceiveInheritedSecret();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "wipe")
        WipeCredentialArguments(argc, argv);
    QCoreApplication app(argc, argv);
    if (mode == "record")
        return record(QCoreApplication::arguments().mid(1));
    if (mode == "qzcompany" && argc == 4) {
        const int count = std::stoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            QString error;
            if (!WriteIniValueWithMutex(GetQZCompanyIniPath(), QStringLiteral("QyList"),
                                        QString::fromLatin1(argv[2]) + QString::number(i), error,
                                        QStringLiteral("1")))
                return 2;
        }
        return 0;
    }
    if (mode == "autobackup" && argc == 3) {
        const bool onDevice = std::string(argv[2]) == "device";
        AutoBackupLocalDB(onDevice);
        AutoBackupLocalDB(onDevice);
        return 0;
    }
    if (mode == "presence") {
        if (!GetInstancePresence().Enter())
            return 3;
        waitForInputEnd();
        return 0;
    }
    if (mode == "wipe") {
        std::cout << "kept="
                  << (GetCmdLineParam(QStringLiteral("PWD")) == u"topsecret" ? "yes" : "no")
                  << std::endl;
        waitForInputEnd();
        return 0;
    }
    return 9;
}
