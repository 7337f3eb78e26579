// Packs of the portable device's 4.0 software: a header ("qmv", version 1), a list of
// "name|size" lines and the entries' zlib streams one after the other. Unpacking runs on a
// worker thread while the caller's events keep flowing.
#pragma once

#include <QString>
#include <QStringList>

namespace DataMgr {

// Whether the file starts with the pack header (length byte 3, "qmv", version 1).
bool IsPackFile(const QString& path);

// Unpacks every entry of the pack below `folder` (a trailing separator makes no difference),
// creating subfolders and replacing files of the same name (a link there is replaced, never
// followed). Nothing is written when the header does not match or a name is absolute, has a
// drive or a ".." part. A truncated pack or a damaged stream stops with "解压缩文件出现异常:"
// and the reason; the files written before stay. `written` receives the paths written.
[[nodiscard]] bool UnpackPackFile(const QString& folder, const QString& pack, QString& message,
                                  QStringList* written = nullptr);

} // namespace DataMgr
