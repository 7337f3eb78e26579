#include "restore_safety_support.h"

#include "KVTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

namespace RestoreSafetyTest {

ToolRun RunTool(const QStringList& arguments, const QProcessEnvironment& extra,
                const QString& program)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    tool.setProcessEnvironment(environment);
    tool.start(program.isEmpty() ? KVTest::buildTree() + QStringLiteral("KVDataMgrTools") : program,
               arguments);
    ToolRun run;
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        return run;
    }
    run.killed = tool.exitStatus() == QProcess::CrashExit;
    run.exitCode = run.killed ? -1 : tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

QStringList FilesBelow(const QString& folder, const QStringList& patterns)
{
    QStringList found;
    QDirIterator it(folder, patterns,
                    QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    return found;
}

unsigned FileMode(const QString& file)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace RestoreSafetyTest
