/*
 * Turns an encrypted XML function file into TFuncState records: the file is decrypted, the plain
 * bytes are parsed, and each FUNCTION child of the root becomes one record. A failure at any step
 * goes to the debug log with the file name, and the caller gets false.
 */
#include "f_AppFunctionFile.h"

#include "foundation/GbkXml.h"
#include "runtime/KVLog.h"
#include "startup/ConfigFileCipher.h"

#include <QDomDocument>
#include <QSet>

namespace {

QString childText(const QDomElement& function, const char* name)
{
    return function.firstChildElement(QLatin1String(name)).text().trimmed();
}

bool childFlag(const QDomElement& function, const char* name)
{
    // A missing or empty element reads as false, although the flags of a fresh TFuncState start as
    // true.
    return childText(function, name).compare(u"true", Qt::CaseInsensitive) == 0;
}

// Returns false in every case, so a caller can log and fail in one return statement.
bool functionFileFailed(const QString& fileName, const QString& reason)
{
    KVRuntime::WriteDebugLog(QStringLiteral("[AppFunctionFile] %1: %2").arg(fileName, reason));
    return false;
}

} // namespace

bool ReadAppFunctionFile(const QString& fileName, QList<TFuncState>& functions)
{
    functions.clear();
    QByteArray plain;
    QString error;
    if (!FileDecrypt(fileName, plain, error))
        return functionFileFailed(fileName, error);
    QDomDocument doc;
    if (!ParseXmlBytes(plain, doc, error, fileName))
        return functionFileFailed(fileName, error);

    // Records gather in a local list, so a repeated code found halfway leaves the caller's list
    // empty, not partly filled.
    QList<TFuncState> read;
    QSet<QString> seen;
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(QStringLiteral("FUNCTION")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("FUNCTION"))) {
        TFuncState function;
        function.code = childText(e, "CODE");
        // A missing CODE reads as an empty text and is recorded like any other, so a second one
        // counts as repeated.
        if (seen.contains(function.code))
            return functionFileFailed(fileName,
                                      QStringLiteral("CODE %1 repeated").arg(function.code));
        seen.insert(function.code);
        function.display = childText(e, "DISPLAY");
        function.ptype = childText(e, "PTYPE").toUpper();
        function.appVerType = childText(e, "APPVERTYPE");
        function.enable = childFlag(e, "ENABLE");
        function.visible = childFlag(e, "VISIBLE");
        read.append(function);
    }
    functions = std::move(read);
    return true;
}
