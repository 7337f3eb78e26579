/*
 * Carries CA files and user configurations between the live folders and a work folder, and finds,
 * ends and restarts programs by their path. The copying methods fill the work folder, while the
 * pair methods work out which file belongs to which live place and leave the live files untouched.
 * An app's configuration sits at the same path below the work folder as below the main user
 * folder, which is how both directions find it. Command lines written by GetProcessCommandLine can
 * be split again by RestartClosedApps, one per line.
 */
#include "datamgr/DMOtherMgr.h"

#include "datamgr/DMCatalogue.h"
#include "datamgr/DMConfig.h"
#include "datamgr/DMToolBase.h"
#include "platform/KVOwnProcesses.h"
#include "platform/KVPaths.h"
#include "platform/NamedMutex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace DataMgr {
namespace {

constexpr char WindowlessRunMutex[] = "{60233B9E-5917-4A82-9435-CB4239E9701C}";

QString mainUserFolder()
{
    return GetSubAppUserPath(QLatin1String(MainProductCode));
}

// Every plain file below `from` matching `mask`, paired with the same place below `to`.
void collectPairs(const QString& from, const QString& to, const QString& mask,
                  QList<TFilePair>& pairs)
{
    if (!QFileInfo(from).isDir())
        return;
    QDirIterator it(from, {mask}, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // QDir::Files also lists links that point to files, so they have to be left out by hand.
        if (it.fileInfo().isSymLink())
            continue;
        // With `from` /w/CA/ and `to` /i/CA/, the file /w/CA/a/b.cer is paired with /i/CA/a/b.cer.
        pairs.append({file, WithSlash(to) + QDir(from).relativeFilePath(file)});
    }
}

} // namespace

TOtherMgr::TOtherMgr(const QString& installFolder) : m_installFolder(WithSlash(installFolder)) {}

bool TOtherMgr::relativeUserFolder(const QString& code, QString& userFolder,
                                   QString& relative) const
{
    const QString main = mainUserFolder();
    userFolder = GetSubAppUserPath(code);
    // A folder outside the main user folder has no place in the work folder, so it is refused. For
    // main /u/M/ and folder /u/M/S/X/ the relative part is S/X/; for the main folder itself it is
    // empty, which callers skip. They append the file name directly, so the folder must end in a
    // slash.
    if (main.isEmpty() || userFolder.isEmpty() || !userFolder.startsWith(main))
        return false;
    relative = userFolder.mid(main.size());
    return true;
}

bool TOtherMgr::CopyCaFolder(const QString& source, const QString& target, QString& error) const
{
    const QString from = WithSlash(source) + QStringLiteral("CA/");
    if (!QFileInfo(from).isDir())
        return true;
    return CopyFolderFiles(from, WithSlash(target) + QStringLiteral("CA/"), QStringLiteral("*"),
                           &error);
}

bool TOtherMgr::CopyUserConfigs(const QString& workFolder, const QStringList& codes,
                                QString& error) const
{
    const QString main = mainUserFolder();
    if (main.isEmpty())
        return true;
    // workFolder is joined as it stands, here and in the pair methods, so it must end in a slash.
    const QString configs = main + QStringLiteral("AppComs/Main/");
    if (QFileInfo(configs).isDir() &&
        !CopyFolderFiles(configs, workFolder + QStringLiteral("AppComs/Main/"),
                         QStringLiteral("UserConfig*.ini"), &error))
        return false;
    for (const QString& code : codes) {
        QString userFolder, relative;
        if (!relativeUserFolder(code, userFolder, relative) || relative.isEmpty())
            continue;
        const QString file = userFolder + QStringLiteral("UserConfig.ini");
        if (!QFileInfo::exists(file))
            continue;
        const QString target = workFolder + relative + QStringLiteral("UserConfig.ini");
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so a file left from an earlier copy would make it fail.
        QFile::remove(target);
        if (!QFile::copy(file, target)) {
            error = QStringLiteral("复制文件失败：%1").arg(file);
            return false;
        }
    }
    return true;
}

QList<TFilePair> TOtherMgr::CaPairs(const QString& workFolder) const
{
    QList<TFilePair> pairs;
    collectPairs(workFolder + QStringLiteral("CA/"), m_installFolder + QStringLiteral("CA/"),
                 QStringLiteral("*"), pairs);
    return pairs;
}

QList<TFilePair> TOtherMgr::UserConfigPairs(const QString& workFolder,
                                            const QStringList& codes) const
{
    QList<TFilePair> pairs;
    const QString main = mainUserFolder();
    if (main.isEmpty())
        return pairs;
    const QString archived = workFolder + QStringLiteral("AppComs/Main/");
    // The reverse of CopyUserConfigs, but the work folder is what gets searched: a live file
    // without an archived counterpart yields no pair. Only files directly in this folder are
    // taken.
    if (QFileInfo(archived).isDir())
        for (const QFileInfo& file :
             QDir(archived).entryInfoList({QStringLiteral("UserConfig*.ini")}, QDir::Files))
            pairs.append(
                {file.filePath(), main + QStringLiteral("AppComs/Main/") + file.fileName()});
    for (const QString& code : codes) {
        QString userFolder, relative;
        if (!relativeUserFolder(code, userFolder, relative) || relative.isEmpty())
            continue;
        const QString file = workFolder + relative + QStringLiteral("UserConfig.ini");
        if (QFileInfo::exists(file))
            pairs.append({file, userFolder + QStringLiteral("UserConfig.ini")});
    }
    return pairs;
}

bool TOtherMgr::CryptV10Pairs(const QString& workFolder, const QStringList& codes,
                              const QString& stagingFolder, QList<TFilePair>& pairs,
                              QString& error) const
{
    pairs.append(CaPairs(workFolder));
    const auto merge = [&](const QString& archived, const QString& live) {
        if (!QFileInfo::exists(archived))
            return true;
        // A fresh name per merge keeps the staged files of several apps apart, as all of them were
        // called UserConfig.ini.
        const QString staged = WithSlash(stagingFolder) + NewGuidString() + QStringLiteral(".ini");
        QDir().mkpath(stagingFolder);
        // The staged file starts as a copy of the live configuration, if there is one, and only
        // the Crypt section is then requested from the archive. The live file changes only when
        // the caller carries out the pair.
        if ((QFileInfo::exists(live) && !QFile::copy(live, staged)) ||
            !TIniUtil::CopySection(archived, staged, QStringLiteral("Crypt"))) {
            error = QStringLiteral("合并配置失败：%1").arg(live);
            return false;
        }
        pairs.append({staged, live});
        return true;
    };
    // The main configuration is paired with the installation folder here, whereas UserConfigPairs
    // uses the main user folder.
    if (!merge(workFolder + QStringLiteral("AppComs/Main/UserConfig.ini"),
               m_installFolder + QStringLiteral("AppComs/Main/UserConfig.ini")))
        return false;
    for (const QString& code : codes) {
        QString userFolder, relative;
        if (relativeUserFolder(code, userFolder, relative) && !relative.isEmpty() &&
            !merge(workFolder + relative + QStringLiteral("UserConfig.ini"),
                   userFolder + QStringLiteral("UserConfig.ini")))
            return false;
    }
    return true;
}

qint64 FindProcessIdByPath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return 0;
    const QList<qint64> found = KVOwnProcesses::OfProgram(path);
    return found.isEmpty() ? 0 : found.first();
}

QString GetProcessCommandLine(qint64 pid)
{
    // Takes the 0 that FindProcessIdByPath returns when nothing runs, so
    // GetProcessCommandLineByPath needs no check of its own.
    if (pid <= 0)
        return QString();
    QStringList arguments = KVOwnProcesses::Arguments(pid);
    arguments.removeAll(QString());
    // Quotes are tripled because QProcess::splitCommand reads three in a row as one literal quote:
    // a"b c becomes "a"""b c" and splits back into the same argument.
    for (QString& argument : arguments)
        if (argument.contains(u' ') || argument.contains(u'"'))
            argument = u'"' +
                       QString(argument).replace(QStringLiteral("\""), QStringLiteral("\"\"\"")) +
                       u'"';
    return arguments.join(u' ');
}

QString GetProcessCommandLineByPath(const QString& path)
{
    return GetProcessCommandLine(FindProcessIdByPath(path));
}

bool KillProcessesByPath(const QString& path)
{
    if (path.trimmed().isEmpty() || !QFileInfo::exists(path))
        return false;
    const NamedMutex windowless(QLatin1String(WindowlessRunMutex), false);
    // The process holding the mutex is taken out of the list below and so is not ended, even if it
    // runs the same program.
    const qint64 spared = windowless.ownerProcessId();
    // Handed on as a function, so each call takes a new list of running processes, without the
    // spared one.
    const auto running = [&] {
        QList<qint64> now = KVOwnProcesses::OfProgram(path);
        now.removeAll(spared);
        return now;
    };
    // False also when nothing was running, so the result tells whether something had to be ended.
    return !running().isEmpty() && KVOwnProcesses::EndAll(running);
}

void RestartClosedApps(const QString& list)
{
    if (list.trimmed().isEmpty())
        return;
    // On the portable device its own software starts the suite again.
    if (IsRunAtDevice()) {
        const QString program = GetExeFolder() + QStringLiteral("Wanderbook/") +
                                KVPaths::programFileName(QStringLiteral("Wanderbook.exe"));
        WriteDataMgrLog(QStringLiteral("RecoverDb:启动进程:%1").arg(program));
        QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
        return;
    }
    for (const QString& line : list.split(u'\n', Qt::SkipEmptyParts)) {
        // Undoes the quoting of GetProcessCommandLine, so paths with spaces stay in one piece; the
        // first part is the program.
        const QStringList arguments = QProcess::splitCommand(line.trimmed());
        if (arguments.isEmpty())
            continue;
        WriteDataMgrLog(QStringLiteral("RecoverDb:启动进程:%1").arg(MaskCommandLine(line)));
        // Only programs of this installation are started again.
        if (!KVPaths::isInside(arguments.first(), GetExeFolder())) {
            WriteDataMgrLog(
                QStringLiteral("RecoverDb:不在安装目录中，不启动:%1").arg(arguments.first()));
            continue;
        }
        QProcess::startDetached(arguments.first(), arguments.mid(1), GetExeFolder());
    }
}

} // namespace DataMgr
