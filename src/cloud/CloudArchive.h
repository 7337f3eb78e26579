// The zip archives that carry pack files to and from the cloud store.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace Cloud {

// (entry name, file path) pairs; each entry is stored under its trimmed name.
using ArchiveEntries = QList<QPair<QString, QString>>;

// Writes the files into `archive`, replacing it unless keepExisting; fastest compression when
// asked. False with "压缩文件出现异常: " + the reason; a replaced archive is only swapped in once
// complete.
[[nodiscard]] bool ZipNamedFiles(const ArchiveEntries& entries, const QString& archive,
                                 bool keepExisting, bool fastest, QString& error);
// The bytes of one entry.
[[nodiscard]] bool ReadArchiveEntry(const QString& archive, const QString& entry, QByteArray& bytes,
                                    QString& error);

// The stream stored as one entry, under the trimmed file-name part of `entryName`: into
// `archive` (replaced unless keepExisting), or, with no archive named, as a one-entry archive
// that replaces the stream's bytes. False with "压缩文件出现异常: " + the reason.
[[nodiscard]] bool ZipStreamAsEntry(QByteArray& stream, const QString& entryName,
                                    const QString& archive, bool keepExisting, QString& error);
// Replaces the archive in `stream` by the bytes of its entry named by the trimmed file-name part
// of `entryName`. False with "解压文件出现异常: " + the reason.
[[nodiscard]] bool UnzipEntryToStream(QByteArray& stream, const QString& entryName, QString& error);

} // namespace Cloud
