/*
 * Adds a login session and a common header to the plain task calls of the base class. DataTransmit
 * logs in first when there is no session or the configuration file differs from the one logged in
 * with; DataImport and DataExport just add the header. Login sends an XML file as a package
 * through the base class and takes the session id from the first file of the answer. The session
 * id and its configuration file are kept in the object, which GetJ3Task shares among its callers.
 */
#include "settings/f_J3Task.h"

#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "foundation/f_ModuleServices.h"
#include "runtime/KVLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// XML namespace of the tax data in the login request.
constexpr char kTaxMLNamespace[] = "urn:kvportal:taxml:dataspec";

QByteArray loginRequest(const QString& taxpayer)
{
    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.writeStartDocument(QStringLiteral("1.0"));
    // Namespaces written before the first start element are declared on that element, so the root
    // carries both and the attributes below can use the "xsi" prefix.
    writer.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                          QStringLiteral("xsi"));
    writer.writeDefaultNamespace(QString::fromLatin1(kTaxMLNamespace));
    writer.writeStartElement(QString::fromLatin1(kTaxMLNamespace), QStringLiteral("taxML"));
    writer.writeAttribute(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                          QStringLiteral("type"), QStringLiteral("NfnsrdlyzRequest"));
    for (const char* name : {"bbh", "xmlbh", "xmlmc"})
        writer.writeAttribute(QString::fromLatin1(name), QStringLiteral("String"));
    writer.writeAttribute(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                          QStringLiteral("schemaLocation"),
                          QString::fromLatin1(kTaxMLNamespace) +
                              QStringLiteral(" TaxMLBw_nsrdlyz_Resquest_V1.0.xsd"));
    writer.writeTextElement(QStringLiteral("nsrsbh"), taxpayer);
    // These elements are sent empty, not left out.
    for (const char* name : {"cert", "random", "signValue"})
        writer.writeTextElement(QString::fromLatin1(name), QString());
    writer.writeEndElement();
    writer.writeEndDocument();
    return text + '\n';
}

} // namespace

QString ReadXmlFileValue(const QString& file, const QString& name)
{
    QString text, error;
    if (!ReadXmlFileText(file, text, error)) {
        KVRuntime::WriteLog(error);
        return QString();
    }
    QXmlStreamReader reader(text);
    if (!reader.readNextStartElement())
        return QString();
    // Looks at the root's direct children alone: skipCurrentElement passes over a whole subtree,
    // so a deeper element of the same name is not found. IncludeChildElements lets a value with
    // nested elements be read as text instead of raising an error.
    while (reader.readNextStartElement()) {
        if (reader.name() == name)
            return reader.readElementText(QXmlStreamReader::IncludeChildElements);
        reader.skipCurrentElement();
    }
    return QString();
}

TJ3Task::TJ3Task(const QString& dllPath) : TBaseTaskDll(dllPath) {}

QString TJ3Task::NewTranSeq()
{
    // The text has 38 characters with its braces. mid(1, 32) drops the opening one and cuts off
    // the last four hex digits with the closing one: {12345678-9ABC-4DEF-8123-456789ABCDEF}
    // becomes 1234567809ABC04DEF081230456789AB.
    QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    guid.replace(u'-', u'0').replace(u'{', u'L').replace(u'}', u'R');
    return guid.mid(1, 32);
}

QString TJ3Task::AddJ3Header(const QString& params)
{
    // Date and time come from one clock reading, so they cannot fall on different sides of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    FTranReqDate = now.toString(QStringLiteral("yyyy-MM-dd"));
    FTranReqTime = now.toString(QStringLiteral("HH:mm:ss"));
    const std::pair<const char*, QString> header[] = {
        {"sessionId", FSessionId},
        {"clientNo", FClientNo},
        {"clientVersion", FClientVersion},
        {"tranSeq", NewTranSeq()},
        {"repeatFlag", FRepeatFlag},
        {"tranReqDate", FTranReqDate},
        {"tranReqTime", FTranReqTime},
        {"unique", FUnique},
        {"applicationId", FApplicationId},
        {"supplier", FSupplier},
        {"version", FVersion},
        {"application_authenticateType", FApplicationAuthenticateType},
        {"application_password", FApplicationPassword},
        {"application_cert", FApplicationCert},
        {"customerId", FCustomerId},
        {"customer_authenticateType", FCustomerAuthenticateType},
        {"customer_password", FCustomerPassword},
        {"customer_cert", FCustomerCert},
        {"nsrsbh", FNsrsbh},
        {"DJXH", FDjxh},
    };
    QString result = params;
    for (const auto& [key, value] : header)
        result = WriteParamValue(result, QString::fromLatin1(key), value);
    return result;
}

bool TJ3Task::Login(const QString& cfgFile, const QString& identity, QString& params)
{
    // Cleared before the header is built, so the login goes out without the old session id. A
    // failed login then leaves no session, and the next DataTransmit logs in again.
    FSessionId.clear();
    QString header = AddJ3Header(params);
    // The request file lives only for the call.
    const QString folder = GetExeDir() + QStringLiteral("temp/") + NewTranSeq() + u'/';
    // The folder is named by a fresh transaction number, so removing it below does not touch the
    // files of another request.
    const QString request = folder + QStringLiteral("login.xml");
    QFile file(request);
    QString answer;
    // Stays -1 when the request file cannot be written; nothing is sent then and the login fails.
    int result = -1;
    if (QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) &&
        file.write(loginRequest(FNsrsbh)) > 0 && file.flush()) {
        file.close();
        // The base class is named explicitly. The override in this class would find no session and
        // call Login again without end.
        result = TBaseTaskDll::DataTransmit(
            cfgFile, FLoginTaskName, identity,
            BuildPackageXml({request}, QStringLiteral("login.zip"), QString()), 0, 0, answer,
            header);
    }
    QDir(folder).removeRecursively();
    QStringList files;
    // A result of 0 is not enough: the answer must unpack to at least one file, and that file must
    // hold a session id, for the login to count as done.
    if (result == 0 && ParsePackageFiles(answer, files) && !files.isEmpty()) {
        FLoginCfgFile = cfgFile;
        FSessionId = ReadXmlFileValue(files.first(), QStringLiteral("sessionId"));
    }
    // The base call received header as its parameters, so the answer's message is read from there
    // and copied to the caller's text.
    params = WriteParamValue(params, QStringLiteral("ResultMsgStr"),
                             ReadParamValue(header, QStringLiteral("ResultMsgStr")));
    return !FSessionId.isEmpty();
}

int TJ3Task::DataTransmit(const QString& cfgFile, const QString& taskName, const QString& identity,
                          const QString& packageXml, int n1, int n2, QString& data, QString& params)
{
    if (FSessionId.isEmpty() || cfgFile != FLoginCfgFile) {
        // Login works on its own string; just the message is carried over, and the caller's other
        // parameters stay as they were.
        QString login;
        if (!Login(cfgFile, identity, login)) {
            QString message = ReadParamValue(login, QStringLiteral("ResultMsgStr"));
            if (message.isEmpty())
                message = QStringLiteral("登录失败！无法发送数据请求！");
            params = WriteParamValue(params, QStringLiteral("ResultMsgStr"), message);
            return -1;
        }
    }
    // Must come after the login, because the header takes the session id from the field that Login
    // fills.
    params = AddJ3Header(params);
    return TBaseTaskDll::DataTransmit(cfgFile, taskName, identity, packageXml, n1, n2, data,
                                      params);
}

int TJ3Task::DataImport(const QString& cfgFile, const QString& taskName, const QString& identity,
                        const QString& packageXml, int n1, int n2, QString& data, QString& params)
{
    // Uses the session as it stands, which may be empty, since no login is made here.
    params = AddJ3Header(params);
    return TBaseTaskDll::DataImport(cfgFile, taskName, identity, packageXml, n1, n2, data, params);
}

int TJ3Task::DataExport(const QString& cfgFile, const QString& taskName, const QString& identity,
                        const QString& packageXml, int n1, int n2, QString& data, QString& params)
{
    params = AddJ3Header(params);
    return TBaseTaskDll::DataExport(cfgFile, taskName, identity, packageXml, n1, n2, data, params);
}

TJ3Task& GetJ3Task()
{
    // Created on the first call, with an empty library path. Header fields set by one caller stay
    // set for the next.
    static TJ3Task instance;
    return instance;
}
