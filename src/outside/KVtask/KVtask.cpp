// Stand-in for the task library. Tasks:
//   "echo"   answers with the request package and the request parameters, plus "TaskName";
//   "login"  reads the taxpayer number from the request's login file and answers with a
//            package naming a file (in answers/ beside the library) that holds the session id;
//            an empty taxpayer number is refused;
//   "DownloadCompanyInfo"  answers with a copy of contacts/<NSRSBH of the request>.xml beside
//            the library; result 5 when there is none;
//   "UploadCompanyInfo"    keeps the uploaded record as uploads/<identity>.xml beside the
//            library; result 6 while contacts/refuse-upload exists;
//   "downloadCert", "uploadCert", "updateCryptInfo"  keep a copy of the request file as
//            uploads/<task>_<identity>.xml beside the library; result 6 while
//            uploads/<task>-refused exists. "downloadCert" answers with a package naming
//            certs/reply.xml beside the library, with no file while certs/no-file exists;
//            result 7 when there is neither;
//   "XJCACHECK"  answers with a file whose TYBZ is the text of castatus/<DJXH of the request>
//            beside the library ("Y" when there is none); result 12 (the bureau cannot be
//            reached) while the folder castatus/ does not exist;
//   others   result 9 with "ResultMsgStr".
// Each call appends "<entry>\t<task>\t<identity>" to KVtask.log beside the library.
#include "../OwnFolder.h"
#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "foundation/KVTaskAbi.h"
#include "platform/KVExport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <type_traits>

namespace {

// The log is opened afresh for each call in append mode, so lines from successive calls add up in
// one file. A log that cannot be opened is passed over, and the task still gives its own answer.
// The fields are parted by tabs, so a call without an identity leaves its line ending in a tab.
void record(const char* entry, const QString& task, const QString& identity)
{
    QFile log(OwnLibraryFolder() + QStringLiteral("KVtask.log"));
    if (log.open(QIODevice::Append))
        log.write(
            (QStringLiteral("%1\t%2\t%3\n").arg(QLatin1String(entry), task, identity)).toUtf8());
}

// The first <File> of a package.
QString firstFile(const QString& package)
{
    // The text may hold no further tag, because the capture stops at the next angle bracket. An
    // empty File element gives an empty string, just as a package without a File element does, so
    // callers need to test one case.
    const QRegularExpression file(QStringLiteral("<File>([^<]*)</File>"));
    const QRegularExpressionMatch match = file.match(package);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The text of the first element of that name; empty when the file is unreadable or past the
// bounds of outside XML.
QString elementOf(const QString& file, const QString& name)
{
    QString content, error;
    if (!ReadXmlFileText(file, content, error))
        return QString();
    QXmlStreamReader reader(content);
    // The reader also counts as being at its end after a parse error, so malformed XML leaves the
    // loop and gives an empty string unless the element came before the fault. Names are compared
    // case by case: "nsrsbh" does not find "NSRSBH".
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == name)
            return reader.readElementText().trimmed();
    }
    return QString();
}

// The text of an element of a GBK file, found without a parser.
QString gbkElementOf(const QString& file, const QString& name)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return QString();
    // The name is put into the pattern as it stands, so it has to be a plain tag name without
    // characters that mean something in a regular expression. A missing element needs no test of
    // its own: captured(1) of a failed match is empty.
    const QRegularExpression element(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
    return element.match(Gbk::decode(input.readAll())).captured(1).trimmed();
}

// Builds the one-file package that firstFile can read back. The declaration says GBK because run()
// encodes the whole reply that way, and the path is escaped so that an ampersand in a folder name
// keeps the XML well formed.
QString packageOf(const QString& file)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Packages><Package>"
                          "<TargetName/><Files><File>%1</File></Files></Package></Packages>")
        .arg(file.toHtmlEscaped());
}

// Takes the taxpayer number from the request file that the package names, then looks for a contact
// record of that name. The caller gets a copy under answers/, so whatever it does to the file it
// receives leaves the source in contacts/ as it was.
int32_t downloadContact(const QString& package, QString& reply, QString& answer)
{
    const QString taxpayer = gbkElementOf(firstFile(package), QStringLiteral("NSRSBH"));
    const QString source = OwnLibraryFolder() + QStringLiteral("contacts/%1.xml").arg(taxpayer);
    // An empty number is refused before anything else, as it would otherwise ask for a record
    // called just ".xml".
    if (taxpayer.isEmpty() || !QFile::exists(source)) {
        answer = WriteParamValue(answer, QStringLiteral("ResultMsgStr"),
                                 QStringLiteral("没有联系人信息"));
        return 5;
    }
    const QString folder = OwnLibraryFolder() + QStringLiteral("answers/");
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("contact_%1.xml").arg(taxpayer);
    // QFile::copy refuses to overwrite, so the copy left by an earlier call has to go first, or
    // the caller would be handed the old record.
    QFile::remove(file);
    QFile::copy(source, file);
    reply = packageOf(file);
    return 0;
}

int32_t uploadContact(const QString& package, const QString& identity, QString& answer)
{
    // The marker file is looked for on each call, so creating or deleting it switches refusal on
    // and off while the library stays loaded.
    if (QFile::exists(OwnLibraryFolder() + QStringLiteral("contacts/refuse-upload"))) {
        answer =
            WriteParamValue(answer, QStringLiteral("ResultMsgStr"), QStringLiteral("上传被拒绝"));
        return 6;
    }
    const QString folder = OwnLibraryFolder() + QStringLiteral("uploads/");
    QDir().mkpath(folder);
    const QString file = folder + identity + QStringLiteral(".xml");
    // As in downloadContact, the old file is removed because the copy does not overwrite: the last
    // upload of an identity is the one that stays.
    QFile::remove(file);
    QFile::copy(firstFile(package), file);
    return 0;
}

// Shared by the three certificate tasks. The task name is part of both the marker and the kept
// file, so they do not disturb each other: "uploadCert" for identity 123 is kept as
// uploads/uploadCert_123.xml and is refused while uploads/uploadCert-refused exists.
int32_t keepRequest(const QString& task, const QString& package, const QString& identity,
                    QString& answer)
{
    const QString folder = OwnLibraryFolder() + QStringLiteral("uploads/");
    if (QFile::exists(folder + task + QStringLiteral("-refused"))) {
        answer = WriteParamValue(answer, QStringLiteral("ResultMsgStr"),
                                 QStringLiteral("税务机关拒绝了请求"));
        return 6;
    }
    QDir().mkpath(folder);
    const QString file = folder + task + u'_' + identity + QStringLiteral(".xml");
    QFile::remove(file);
    QFile::copy(firstFile(package), file);
    return 0;
}

int32_t downloadCert(const QString& package, const QString& identity, QString& reply,
                     QString& answer)
{
    // The request is kept first, even when no certificate can be answered afterwards. A refusal
    // comes back as a result other than 0 with its reason already in the answer, so it is passed
    // on unchanged.
    if (const int32_t kept = keepRequest(QStringLiteral("downloadCert"), package, identity, answer))
        return kept;
    const QString folder = OwnLibraryFolder() + QStringLiteral("certs/");
    // This marker is tested before reply.xml and therefore wins when both exist. The reply is then
    // a success whose Files element is empty, which is a different case for the caller than result
    // 7.
    if (QFile::exists(folder + QStringLiteral("no-file"))) {
        reply = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Packages><Package>"
                               "<TargetName/><Files/></Package></Packages>");
        return 0;
    }
    if (!QFile::exists(folder + QStringLiteral("reply.xml"))) {
        answer = WriteParamValue(answer, QStringLiteral("ResultMsgStr"),
                                 QStringLiteral("没有服务器证书"));
        return 7;
    }
    // The reply names the certificate file where it lies, without the copy that downloadContact
    // makes.
    reply = packageOf(folder + QStringLiteral("reply.xml"));
    return 0;
}

int32_t caStatus(const QString& package, QString& reply, QString& answer)
{
    const QString folder = OwnLibraryFolder() + QStringLiteral("castatus/");
    // The folder's existence decides whether the bureau counts as reachable; an empty folder is
    // enough to get the default "Y".
    if (!QDir(folder).exists()) {
        answer = WriteParamValue(answer, QStringLiteral("ResultMsgStr"),
                                 QStringLiteral("无法连接税务机关"));
        return 12;
    }
    const QString taxpayer = elementOf(firstFile(package), QStringLiteral("DJXH"));
    QFile status(folder + taxpayer);
    // The emptiness test comes before open() because an empty id would leave the path naming the
    // folder itself. An id without a file of its own falls back to "Y".
    const QString flag = !taxpayer.isEmpty() && status.open(QIODevice::ReadOnly)
                             ? QString::fromUtf8(status.readAll()).trimmed()
                             : QStringLiteral("Y");
    const QString answers = OwnLibraryFolder() + QStringLiteral("answers/");
    QDir().mkpath(answers);
    // The answer file has one fixed name for all taxpayers, so the next status call overwrites it.
    // A caller has to read it before asking again.
    QFile out(answers + QStringLiteral("castatus.xml"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(QStringLiteral("<RESPONSE><TYBZ>%1</TYBZ></RESPONSE>")
                      .arg(flag.toHtmlEscaped())
                      .toUtf8());
    reply = packageOf(out.fileName());
    return 0;
}

// The common body of the exported entries: it logs the call, decodes the request, lets one branch
// per task fill the reply and the answer, and writes both buffers at the end. Null texts count as
// empty, so a missing task name lands in the last branch with result 9.
int32_t run(const char* entry, const char* taskName, const char* identity, const char* packageXml,
            char* data, size_t dataCapacity, char* params, size_t paramsCapacity,
            const QString& extra)
{
    const QString task = QString::fromUtf8(taskName ? taskName : "");
    const QString who = QString::fromUtf8(identity ? identity : "");
    record(entry, task, who);
    // The package alone is GBK; task and identity arrive as UTF-8.
    const QString package = Gbk::decode(QByteArray(packageXml ? packageXml : ""));
    // The answer begins as the request's own parameters, followed by N1 and N2 for an Ex entry.
    // The branches add to it, so the caller gets its parameters back beside the result.
    QString answer = ReadBufferText(params, paramsCapacity) + extra;
    QString reply;
    int32_t result = 0;
    if (task == u"echo") {
        reply = package;
        answer = WriteParamValue(answer, QStringLiteral("TaskName"), task);
    } else if (task == u"login") {
        // The login file is read with the XML parser, while the contact request goes through the
        // GBK text search. The two also spell the element differently, so the helpers cannot
        // simply be swapped.
        const QString taxpayer = elementOf(firstFile(package), QStringLiteral("nsrsbh"));
        if (taxpayer.isEmpty()) {
            result = 1;
            answer = WriteParamValue(answer, QStringLiteral("ResultMsgStr"),
                                     QStringLiteral("纳税人识别号为空"));
        } else {
            const QString folder = OwnLibraryFolder() + QStringLiteral("answers/");
            QDir().mkpath(folder);
            const QString file = folder + QStringLiteral("login_%1.xml").arg(taxpayer);
            QFile out(file);
            if (out.open(QIODevice::WriteOnly))
                out.write(QStringLiteral("<root><sessionId>SID-%1</sessionId></root>")
                              .arg(taxpayer.toHtmlEscaped())
                              .toUtf8());
            reply = packageOf(file);
        }
    } else if (task == u"DownloadCompanyInfo") {
        result = downloadContact(package, reply, answer);
    } else if (task == u"UploadCompanyInfo") {
        result = uploadContact(package, who, answer);
    } else if (task == u"downloadCert") {
        result = downloadCert(package, who, reply, answer);
    } else if (task == u"uploadCert" || task == u"updateCryptInfo") {
        result = keepRequest(task, package, who, answer);
    } else if (task == u"XJCACHECK") {
        result = caStatus(package, reply, answer);
    } else {
        result = 9;
        answer = WriteParamValue(answer, QStringLiteral("ResultMsgStr"),
                                 QStringLiteral("未知任务:%1").arg(task));
    }
    const QByteArray replyBytes = Gbk::encode(reply);
    // One byte is held back for the closing zero: with a capacity of 10 and a reply of 25 bytes, 9
    // bytes are copied and data[9] becomes 0. The count is taken after encoding, where a Chinese
    // character takes two bytes.
    const size_t length = std::min(dataCapacity - 1, size_t(replyBytes.size()));
    std::copy_n(replyBytes.constData(), length, data);
    data[length] = 0;
    (void)WriteBufferText(params, paramsCapacity, answer);
    return result;
}

// Turns the two numbers that the Ex entries take into parameters, so run() needs no second
// signature: 3 and 4 become N1 with "3" and N2 with "4".
QString exParams(int32_t n1, int32_t n2)
{
    return WriteParamValue(WriteParamValue(QString(), QStringLiteral("N1"), QString::number(n1)),
                           QStringLiteral("N2"), QString::number(n2));
}

} // namespace

// One use defines two exported functions, Name and NameEx. The name is also turned into text for
// the log, where #Name "Ex" joins into "DataTransmitEx". The window handle and the text before the
// task have no parameter name because nothing reads them.
#define KV_TASK_ENTRY(Name)                                                                        \
    KV_EXPORT_C int32_t Name(HWND, const char*, const char* task, const char* identity,            \
                             const char* package, char* data, size_t dataCapacity, char* params,   \
                             size_t paramsCapacity)                                                \
    {                                                                                              \
        return run(#Name, task, identity, package, data, dataCapacity, params, paramsCapacity,     \
                   QString());                                                                     \
    }                                                                                              \
    KV_EXPORT_C int32_t Name##Ex(HWND, const char*, const char* task, const char* identity,        \
                                 const char* package, int32_t n1, int32_t n2, char* data,          \
                                 size_t dataCapacity, char* params, size_t paramsCapacity)         \
    {                                                                                              \
        return run(#Name "Ex", task, identity, package, data, dataCapacity, params,                \
                   paramsCapacity, exParams(n1, n2));                                              \
    }

KV_TASK_ENTRY(DataTransmit)
KV_TASK_ENTRY(DataExport)
KV_TASK_ENTRY(DataImport)

// Connected when the component configuration file exists.
KV_EXPORT_C bool IsConnected(HWND, const char* cfgFile, const char* task, char* params,
                             size_t paramsCapacity)
{
    record("IsConnected", QString::fromUtf8(task ? task : ""), QString());
    // A null file name is tested first and means not connected, without a look at the disk. The
    // same outcome is given twice, as the return value and as "Connected" among the parameters.
    const bool connected = cfgFile && QFile::exists(QString::fromUtf8(cfgFile));
    (void)WriteBufferText(params, paramsCapacity,
                          WriteParamValue(ReadBufferText(params, paramsCapacity),
                                          QStringLiteral("Connected"),
                                          connected ? QStringLiteral("1") : QStringLiteral("0")));
    return connected;
}

// These checks stop the build when an entry's signature drifts from the type that callers use for
// the loaded function. The DataTransmit pair also speaks for DataExport and DataImport, as all
// three come from the same macro.
static_assert(std::is_same_v<decltype(&DataTransmit), KVTaskAbi::DataCall>);
static_assert(std::is_same_v<decltype(&DataTransmitEx), KVTaskAbi::DataCallEx>);
static_assert(std::is_same_v<decltype(&IsConnected), KVTaskAbi::IsConnectedCall>);
