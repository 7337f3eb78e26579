/*
 * Moves the backup archive between a local file and the private area of the portable device. Both
 * directions share one transfer helper that differs only in the device function it calls, and both
 * check first that the tool runs from the device.
 */
#include "datamgr/DMDeviceArea.h"

#include "core/f_GlobalDefine.h"
#include "datamgr/DMCatalogue.h"
#include "datamgr/DMConfig.h"
#include "datamgr/DMToolBase.h"
#include "startup/f_PortableDevice.h"

#include <QDir>

namespace DataMgr {
namespace {

constexpr int DeviceAreaBufferSize = 4096;

// One copy between `localFile` and the private area; the device's answer and its text.
int deviceAreaTransfer(bool toDevice, const QString& localFile, QString& error)
{
    const QString request =
        SetFuncParamsValue(SetFuncParamsValue(QString(), QStringLiteral("LocalFile"), localFile),
                           QStringLiteral("SafeFile"), QLatin1String(DeviceBackupName));
    // One buffer carries the request in and the answer out. The text structure points into it, so
    // the buffer must not be resized or released before the answer is read.
    QByteArray buffer = ParamBuffer(request, DeviceAreaBufferSize);
    KvOutsideText text{buffer.data(), uint32_t(buffer.size())};
    TWNBExtInterface& device = GetWNBExtInterface();
    const int result = toDevice ? device.GetWNBAppDataBack(nullptr, &text)
                                : device.GetWNBAppDataRecover(nullptr, &text);
    if (result != 0)
        error = GetFuncParamsValue(BufferText(buffer), QStringLiteral("ResultMsgStr"));
    return result;
}

} // namespace

int WriteBackupToDevice(const QString& archive, QString& error)
{
    if (!IsRunAtDevice())
        return 0;
    const int result = deviceAreaTransfer(true, archive, error);
    WriteDataMgrLog(QStringLiteral("写数据到岚芯匣结束,dbfile:%1,result：%2,错误信息：%3")
                        .arg(archive)
                        .arg(result)
                        .arg(error));
    return result;
}

int ReadBackupFromDevice(QString& archive, QString& error)
{
    if (!IsRunAtDevice()) {
        error = QStringLiteral("请检查岚芯匣的连接状态。");
        return -1;
    }
    // The local copy goes to the safe-file folder, which must exist before the device is asked to
    // write there.
    const QString folder = GetSafeFileFolder();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("创建临时路径失败，无法从岚芯匣中导出备份文件。");
        return -1;
    }
    const QString local = folder + QLatin1String(DeviceBackupName);
    const int result = deviceAreaTransfer(false, local, error);
    // The caller's path is set only on success and keeps its old value after a failure.
    if (result == 0)
        archive = local;
    return result;
}

} // namespace DataMgr
