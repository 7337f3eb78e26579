/*
 * Asks the portable device whether it knows a taxpayer, and adds or deletes that taxpayer there.
 * Callers first store the taxpayer's fields in the shared instance; SyncToQdk and RemoveFromQdk
 * then query the device and send the add or delete only when the answer differs from the wanted
 * state. A request travels as a parameter string in a byte buffer, and the device's answer is read
 * back from that same buffer. A refusal or an exception in a device step ends as a log line and
 * the result false.
 */
#include "f_DeviceTaxpayerReg.h"

#include "startup/f_PortableDevice.h"

#include "core/f_GlobalDefine.h"
#include "runtime/KVLog.h"

#include <QFileInfo>

#include <exception>

namespace {

QString nsrsbhRequest(const QString& nsrsbh)
{
    return SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), nsrsbh);
}

// Runs a device step; an exception is logged behind the prefix and counts as failure.
template <typename Step> bool guarded(const QString& prefix, Step step)
{
    try {
        return step();
    } catch (const std::exception& e) {
        KVRuntime::WriteLog(prefix + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        KVRuntime::WriteLog(prefix + QStringLiteral("unknown"));
    }
    return false;
}

// Sends the request to a device function; a refusal is logged with the device's answer.
bool send(int (*function)(QByteArray&), const QString& name, const QString& request,
          const QString& exceptionPrefix)
{
    return guarded(exceptionPrefix, [&] {
        // A fresh buffer per call, because the function takes it by non-const reference and the
        // answer text is read from it afterwards.
        QByteArray buffer = ParamBuffer(request, DeviceTaxpayerBufferSize);
        const int result = function(buffer);
        if (result != 0) {
            KVRuntime::WriteLog(QStringLiteral("%1 Fail: iRet:%2, msg:%3")
                                    .arg(name)
                                    .arg(result)
                                    .arg(BufferText(buffer)));
            return false;
        }
        return true;
    });
}

} // namespace

QString DeviceTaxpayerRequest(const QString& nsrsbh, const QString& nsrmc, const QString& zonecode)
{
    QString params = nsrsbhRequest(nsrsbh);
    params = SetFuncParamsValue(params, QStringLiteral("nsrmc"), nsrmc);
    return SetFuncParamsValue(params, QStringLiteral("zonecode"), zonecode);
}

// A refusal, an exception, an answer without "taxpayerfile" and a path that is not an existing
// file all give false, so "unknown" and "could not be asked" look the same to both callers.
bool TSyncNsrbhToQdk::isNsrsbhInQdk()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TSyncNsrbhToQdk.isNsrsbhInQdk "));
    const bool known = guarded(QStringLiteral("TSyncNsrbhToQdk.isNsrsbhInQdk err :"), [&] {
        QByteArray buffer = ParamBuffer(nsrsbhRequest(m_nsrsbh), DeviceTaxpayerBufferSize);
        const int result = WNBGetTaxpayer(buffer);
        if (result != 0) {
            KVRuntime::WriteLog(QStringLiteral("WNBGetTaxpayer Fail iRet:%1, RetMsg:%2 ")
                                    .arg(result)
                                    .arg(BufferText(buffer)));
            return false;
        }
        const QString file = GetFuncParamsValue(BufferText(buffer), QStringLiteral("taxpayerfile"));
        return !file.isEmpty() && QFileInfo(file).isFile();
    });
    KVRuntime::WriteDebugLog(QStringLiteral("end TSyncNsrbhToQdk.isNsrsbhInQdk"));
    return known;
}

bool TSyncNsrbhToQdk::doAddNsrsbhToQdk()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TSyncNsrbhToQdk.doAddNsrsbhToQdk "));
    const bool added = send(&WNBAddTaxpayer, QStringLiteral("WNBAddTaxpayer"),
                            DeviceTaxpayerRequest(m_nsrsbh, m_nsrmc, m_zonecode),
                            QStringLiteral("TSyncNsrbhToQdk.doAddNsrsbhToQdk err :"));
    KVRuntime::WriteDebugLog(QStringLiteral("end TSyncNsrbhToQdk.doAddNsrsbhToQdk"));
    return added;
}

bool TSyncNsrbhToQdk::doDelNsrsbhFromQdk()
{
    return send(&WNBDelTaxpayer, QStringLiteral("WNBDelTaxpayer"), nsrsbhRequest(m_nsrsbh),
                QStringLiteral("TSyncNsrbhToQdk.doDelNsrsbhFromQdk err :"));
}

bool TSyncNsrbhToQdk::SyncToQdk()
{
    // The short circuit keeps a taxpayer the device already knows from being added a second time.
    return isNsrsbhInQdk() || doAddNsrsbhToQdk();
}

bool TSyncNsrbhToQdk::RemoveFromQdk()
{
    return !isNsrsbhInQdk() || doDelNsrsbhFromQdk();
}

TSyncNsrbhToQdk& GetSyncNsrbhToQdk()
{
    // Built on the first call and kept until the process ends, so the fields hold the previous
    // caller's values until they are set again. An add uses all three fields, the query and the
    // delete only m_nsrsbh.
    static TSyncNsrbhToQdk instance;
    return instance;
}
