#include "KVTestSupport.h"

#include "platform/KVPaths.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <gtest/gtest.h>

#include <stdexcept>

namespace KVTest {

QString buildTree()
{
    const QString fromEnv = qEnvironmentVariable("KV_BUILD_TREE");
    return KVPaths::withTrailingSlash(fromEnv.isEmpty() ? QStringLiteral(KV_BUILD_TREE_DEFAULT)
                                                        : fromEnv);
}

QString outputFolder()
{
    const QString fromEnv = qEnvironmentVariable("KV_TEST_OUTPUT");
    const QString folder = KVPaths::withTrailingSlash(
        fromEnv.isEmpty() ? QStringLiteral(KV_TEST_OUTPUT_DEFAULT) : fromEnv);
    QDir().mkpath(folder);
    return folder;
}

TempInstallation::TempInstallation(bool layDefaults)
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    m_hadHome = qEnvironmentVariableIsSet("KVPORTAL_HOME");
    m_oldHome = qgetenv("KVPORTAL_HOME");
    qputenv("KVPORTAL_HOME", m_dir.path().toUtf8());
    KVPaths::setInstallRoot(m_dir.path());
    if (layDefaults) {
        QStringList laid;
        QString error;
        if (!KVRuntime::LayDefaultInstallation(m_dir.path(), laid, error))
            throw std::runtime_error(error.toStdString());
    }
}

TempInstallation::~TempInstallation()
{
    KVRuntime::CloseAllDBConn();
    KVPaths::setInstallRoot(QString());
    if (m_hadHome)
        qputenv("KVPORTAL_HOME", m_oldHome);
    else
        qunsetenv("KVPORTAL_HOME");
}

QString TempInstallation::root() const
{
    return KVPaths::withTrailingSlash(m_dir.path());
}

MessageBoxRecorder::MessageBoxRecorder(KVMessageBox::Result answer)
{
    KVMessageBox::setAnswerer([this, answer](const KVMessageBox::Request& request) {
        static QMutex mutex;
        QMutexLocker lock(&mutex);
        m_requests.push_back(request);
        return answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    KVMessageBox::setAnswerer({});
}

QStringList readLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const bool ok =
        f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    if (!ok)
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return ok;
}

} // namespace KVTest
