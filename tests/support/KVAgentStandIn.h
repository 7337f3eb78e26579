// The desktop assistant's stand-in library notes every call in calls.log beside itself, one
// line per call: the entry point's name, then its arguments, separated by '|'.
#pragma once

#include "KVTestSupport.h"

#include <QList>
#include <QStringList>

namespace KVTest {

// The calls of one entry point noted in the installation's QuenzorAgent/calls.log, each as its
// argument list.
inline QList<QStringList> agentCalls(const TempInstallation& install, const QString& entry)
{
    QList<QStringList> found;
    for (const QString& line : readLines(install.file(QStringLiteral("QuenzorAgent/calls.log")))) {
        QStringList fields = line.split(u'|');
        if (fields.takeFirst() == entry)
            found << fields;
    }
    return found;
}

} // namespace KVTest
