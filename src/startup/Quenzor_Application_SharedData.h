// The reading side of the host's application-shared mapping: modules of the process find the
// host's slot accessor through the mapping named after their own process id.
#pragma once

#include "startup/QuenzorCoreIntf.h"

#include <QString>

// "_QuenzorApplicationShared." + the process id as 8 upper-case hexadecimal digits.
QString AppSharedMappingName(qint64 processId);
// POSIX name of that mapping for this user.
QByteArray AppSharedSystemName(qint64 processId);
// The accessor the host of this process published; nullptr when there is none.
TSlotAccessor* FindHostSlotAccessor();
