// Sub-application description files as the container loads them: an encrypted ".app" file
// (configuration-file cipher over GBK XML) and a plain ".trd" file of an outside application,
// both with the input as their XML.
#include "FuzzSupport.h"
#include "container/f_AppContainer.h"
#include "foundation/CipherSettings.h"
#include "foundation/f_VundDESCryptFile.h"
#include "runtime/KVSubApps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Scratch& scratch = FuzzSupport::scratch();
    const QByteArray xml = FuzzSupport::bytes(data, size);
    TAppContainer container;
    QString message, version, appCode, rootPath;

    const QString app =
        scratch.write(QStringLiteral("Fuzz.app"),
                      f_VundDESCryptFile::EncryptCfgData(xml, CipherSettings::ConfigFileKey()));
    (void)container.LoadSubAppConfig(app, message, version, appCode, rootPath);

    const QString trd = scratch.write(QStringLiteral("Fuzz.trd"), xml);
    (void)container.Load3rdAppConfig(trd, message);
    SubApps::Clear();
    SubApps::Clear3rdApps();
    return 0;
}
