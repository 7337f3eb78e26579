// Files made afresh and written through the descriptor that made them, so nothing another
// process puts at the name in between (a link, another file) receives the bytes.
#pragma once

#include "platform/KVExport.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace KVPlatform {

// Creates `path` exclusively with `mode` (narrowed by the umask), never through a link at the
// name; -1 with errno set when it exists already or cannot be made.
[[nodiscard]] KVRT_API int createExclusive(const QString& path, mode_t mode);
// Writes all of bytes, going on after short writes; false on an error.
[[nodiscard]] KVRT_API bool writeAll(int fd, const QByteArray& bytes);

} // namespace KVPlatform
