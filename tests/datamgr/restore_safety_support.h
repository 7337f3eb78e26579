// Running the built data manager tool as a person or a script does: its exit, whether it was
// killed, and what it wrote to its standard streams.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace RestoreSafetyTest {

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

} // namespace RestoreSafetyTest
