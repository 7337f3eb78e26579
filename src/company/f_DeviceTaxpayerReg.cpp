#include "f_DeviceTaxpayerReg.h"

#include "f_PortableDevice.h"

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

} // namespace

QString DeviceTaxpayerRequest(const QString& nsrsbh, const QString& nsrmc, const QString& zonecode)
{
    QString params = nsrsbhRequest(nsrsbh);
    params = SetFuncParamsValue(params, QStringLiteral("nsrmc"), nsrmc);
    return SetFuncParamsValue(params, QStringLiteral("zonecode"), zonecode);
}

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
    const bool added = guarded(QStringLiteral("TSyncNsrbhToQdk.doAddNsrsbhToQdk err :"), [&] {
        QByteArray buffer = ParamBuffer(DeviceTaxpayerRequest(m_nsrsbh, m_nsrmc, m_zonecode),
                                        DeviceTaxpayerBufferSize);
        const int result = WNBAddTaxpayer(buffer);
        if (result != 0) {
            KVRuntime::WriteLog(QStringLiteral("WNBAddTaxpayer Fail: iRet:%1, msg:%2")
                                    .arg(result)
                                    .arg(BufferText(buffer)));
            return false;
        }
        return true;
    });
    KVRuntime::WriteDebugLog(QStringLiteral("end TSyncNsrbhToQdk.doAddNsrsbhToQdk"));
    return added;
}

bool TSyncNsrbhToQdk::doDelNsrsbhFromQdk()
{
    return guarded(QStringLiteral("TSyncNsrbhToQdk.doDelNsrsbhFromQdk err :"), [&] {
        QByteArray buffer = ParamBuffer(nsrsbhRequest(m_nsrsbh), DeviceTaxpayerBufferSize);
        const int result = WNBDelTaxpayer(buffer);
        if (result != 0) {
            KVRuntime::WriteLog(QStringLiteral("WNBDelTaxpayer Fail: iRet:%1, msg:%2")
                                    .arg(result)
                                    .arg(BufferText(buffer)));
            return false;
        }
        return true;
    });
}

bool TSyncNsrbhToQdk::SyncToQdk()
{
    return isNsrsbhInQdk() || doAddNsrsbhToQdk();
}

bool TSyncNsrbhToQdk::RemoveFromQdk()
{
    return !isNsrsbhInQdk() || doDelNsrsbhFromQdk();
}

TSyncNsrbhToQdk& GetSyncNsrbhToQdk()
{
    static TSyncNsrbhToQdk instance;
    return instance;
}
