// Running the built data manager tool as a person or a script does: its exit, whether it was
// killed, and what it wrote to its standard streams; a copy of the installation as built.
#pragma once

#include "KVTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace RestoreSafetyTest {

// The one-click tool's arguments for the portal's data, as the portal starts it.
inline const QString PortalArguments = QStringLiteral(
    "CallAppCode=03350100030000;CallAppName=门户;OneDbCpbm=;excludeAppList=;IsOneDb=true");

struct ToolRun
{
    int exitCode = -1;
    bool killed = false;
    QString out;
    QString err;
};

// Runs `program` (the build tree's tool when empty) with the arguments; `extra` is added to
// the inherited environment.
ToolRun RunTool(const QStringList& arguments, const QProcessEnvironment& extra = {},
                const QString& program = QString());

// The files below `folder` (relative names, hidden ones included) whose names match one of
// the patterns.
QStringList FilesBelow(const QString& folder, const QStringList& patterns);

// The permission bits of a file (st_mode & 0777).
unsigned FileMode(const QString& file);

// A copy of the build's installation tree in a folder of its own, with drive folders of its own.
class ShippedInstallation
{
public:
    ShippedInstallation();
    ~ShippedInstallation();

    QString root() const { return m_install.root(); }
    QString file(const QString& relative) const { return m_install.file(relative); }
    QString drive(const QString& relative) const
    {
        return m_drives.path() + QStringLiteral("/C/") + relative;
    }

    // Starts the portal as a person does; true once its start has made the databases and the
    // first administrator and waits for a person in the login window.
    bool startPortal(QProcess& portal) const;
    // Starts the portal as startPortal does and ends it in its login window.
    bool runPortalOnce() const;
    // Runs the installation's own tool.
    ToolRun tool(const QStringList& arguments, const QProcessEnvironment& extra = {}) const;
    // The one-click tool's backup as its settings say once the person chose "without asking";
    // `archive` is told the one archive it wrote (empty when not one).
    ToolRun oneClickBackup(QString& archive) const;
    // The one-click restore the tool runs for "RecoverFile=<archive>", answered 是: its engine
    // in this process, where a question can be answered.
    int oneClickRestore(const QString& archive, QString& error) const;

private:
    KVTest::TempInstallation m_install{false};
    KVTest::PrivateRuntimeFolder m_runtime;
    QTemporaryDir m_drives;
    QByteArray m_oldDrives;
};

} // namespace RestoreSafetyTest
