// The private area of the portable tax device: after a folder backup on the device the archive
// is written there, and a restore without a file reads it back, through the device software.
#pragma once

#include <QString>

namespace DataMgr {

// The archive's name in the private area.
inline constexpr char DeviceBackupName[] = "BackupDb.zip";

// The device's answer (0 success, the error text from the device otherwise); 0 and nothing done
// when the tool does not run from the device.
int WriteBackupToDevice(const QString& archive, QString& error);
// 0 with the path of the local copy (in the device transfer folder); -1 without a device or
// when the transfer folder cannot be made, else the device's answer with its text.
int ReadBackupFromDevice(QString& archive, QString& error);

} // namespace DataMgr
