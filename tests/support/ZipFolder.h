// Packs a folder into a zip archive the way a package or an older backup arrives: every plain
// file under its relative name, with its mode, deflated.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <zip.h>

namespace KVTest {

// False, with libzip's reason, when an entry cannot be added or the archive written; an empty
// folder makes no archive.
inline bool zipFolder(const QString& folder, const QString& archive, QString& error)
{
    const QDir root(folder);
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        error = QStringLiteral("zip_open failed (%1)").arg(code);
        return false;
    }
    bool any = false;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (it.fileInfo().isSymLink())
            continue;
        zip_source_t* source = zip_source_file(zip, QFile::encodeName(file).constData(), 0, 0);
        const QByteArray name = root.relativeFilePath(file).toUtf8();
        if (!source || zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source)
                zip_source_free(source);
            error = QString::fromUtf8(zip_strerror(zip));
            zip_discard(zip);
            return false;
        }
        any = true;
    }
    if (!any) {
        error = QStringLiteral("no file below %1").arg(folder);
        zip_discard(zip);
        return false;
    }
    if (zip_close(zip) != 0) {
        error = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        return false;
    }
    return true;
}

} // namespace KVTest
