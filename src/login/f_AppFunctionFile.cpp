#include "f_AppFunctionFile.h"

#include "foundation/CipherSettings.h"
#include "foundation/f_VundDESCryptFile.h"
#include "runtime/KVLog.h"
#include "startup/GbkXml.h"

#include <QDomDocument>
#include <QSet>

namespace {

QString childText(const QDomElement& function, const char* name)
{
    return function.firstChildElement(QLatin1String(name)).text().trimmed();
}

bool childFlag(const QDomElement& function, const char* name)
{
    return childText(function, name).compare(u"true", Qt::CaseInsensitive) == 0;
}

bool fail(const QString& fileName, const QString& reason)
{
    KVRuntime::WriteDebugLog(QStringLiteral("[AppFunctionFile] %1: %2").arg(fileName, reason));
    return false;
}

} // namespace

bool ReadAppFunctionFile(const QString& fileName, QList<TFuncState>& functions)
{
    using namespace f_VundDESCryptFile;
    functions.clear();
    QByteArray data;
    if (!LoadFileToString(fileName, data))
        return fail(fileName, QStringLiteral("not readable"));
    QByteArray plain;
    const int code = GetDecryptCfgMemToMem(data, CipherSettings::ConfigFileKey(), plain);
    if (code != crOk)
        return fail(fileName, GetEncryptDecryptRetMsg(code));
    QDomDocument doc;
    QString error;
    if (!ParseXmlBytes(plain, doc, error))
        return fail(fileName, error);

    QList<TFuncState> read;
    QSet<QString> seen;
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(QStringLiteral("FUNCTION")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("FUNCTION"))) {
        TFuncState function;
        function.code = childText(e, "CODE");
        if (seen.contains(function.code))
            return fail(fileName, QStringLiteral("CODE %1 repeated").arg(function.code));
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
