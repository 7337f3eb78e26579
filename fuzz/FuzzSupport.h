// What the fuzz programs share: a Qt application object, a private installation root (the
// runtime lays its default tree there on first use), a scratch folder, and files written the way
// a reader finds them on disk.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Aborts, so that libFuzzer keeps the input, when a property of the reader does not hold; the
// line of the failed check goes to the log.
inline void require(bool condition, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE())
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz: check failed at %s:%d\n", file, line);
    std::abort();
}

// A folder of this run, removed at exit; the installation root below it is KVPORTAL_HOME, with
// the drives of Windows paths beside it.
class Scratch
{
public:
    Scratch()
    {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        require(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("portal"));
        QDir(m_dir.path()).mkpath(QStringLiteral("drives"));
        qputenv("KVPORTAL_HOME", QFile::encodeName(path(QStringLiteral("portal"))));
        qputenv("KVPORTAL_DRIVES", QFile::encodeName(path(QStringLiteral("drives"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
        qputenv("HOME", QFile::encodeName(m_dir.path()));
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // Writes the bytes through a new file renamed into place, so a reader that caches by the
    // file's identity sees a new file each time.
    QString write(const QString& relative, const QByteArray& content) const
    {
        const QString target = path(relative);
        const QString temporary = target + QStringLiteral(".new");
        QFile file(temporary);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        require(file.write(content) == content.size());
        file.close();
        QFile::remove(target);
        require(QFile::rename(temporary, target));
        return target;
    }

    // The folder of that name, made when missing.
    QString folder(const QString& relative) const
    {
        const QString made = path(relative);
        require(QDir().mkpath(made));
        return made;
    }

    // An empty folder of that name.
    QString emptyFolder(const QString& relative) const
    {
        const QString folder = path(relative);
        QDir(folder).removeRecursively();
        require(QDir().mkpath(folder));
        return folder;
    }

private:
    QTemporaryDir m_dir;
};

inline Scratch& scratch()
{
    static Scratch instance;
    return instance;
}

} // namespace FuzzSupport
