/*
 * Each exchange turns its data into a GBK request file in a private folder, sends it through the
 * task library of a sub-application and reads the outcome back from a parameter string. Where the
 * crypt information names both a library path and a function, downloads, certificate uploads and
 * password changes call that library instead. The Do... steps are the entry for the window: they
 * pick the sub-applications, run the exchange on them and turn the outcomes into result lines and
 * a progress value. Failure reasons travel inside the params string under one key, so a step that
 * fails returns false and leaves its text there. Files in the private folder live only as long as
 * the folder object, so whatever uses them has to finish first.
 */
#include "settings/f_CertExchange.h"

#include "company/f_AgencyMgr.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "foundation/f_BaseTaskDll.h"
#include "foundation/f_ModuleServices.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CryptType.h"
#include "settings/f_J3Task.h"
#include "uikit/f_DispResult.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <dlfcn.h>

#include <cmath>
#include <memory>

namespace CertExchange {
namespace {

// fail() writes under this key and message() reads it. A custom library's own error text reaches
// the result list only when it is left under the same key in the returned buffer.
const QString certExchangeResultKey = QStringLiteral("ResultMsgStr");
const QColor FailureColour(255, 0, 0);

// The entry a custom library of a crypt type offers: the crypt type and the parameter buffer
// with its capacity.
using CustomCall = bool (*)(const char* cryptType, char* params, size_t capacity);
// The same figure sizes the buffer, limits the text written into it and is passed to the library,
// so the three stay equal only while they all use this constant.
constexpr size_t CustomParamsCapacity = 500;

// Gives the reason that the last failing call left in the parameter string, for the result lines.
QString message(const QString& params)
{
    return ReadParamValue(params, certExchangeResultKey);
}

// Puts the reason into params for message() to find later. It does not end the calling function,
// which still has to return false itself.
QString fail(QString& params, const QString& text)
{
    params = WriteParamValue(params, certExchangeResultKey, text);
    return text;
}

// An XML document in GBK: declaration, then the elements the writer adds, texts escaped.
class GbkXml
{
public:
    // The writer appends to m_body through the pointer, so m_body has to outlive it; the member
    // order below sees to that.
    GbkXml() : m_writer(&m_body) {}
    QXmlStreamWriter& writer() { return m_writer; }
    void element(const char* name, const QString& text)
    {
        m_writer.writeTextElement(QLatin1String(name), text);
    }
    // Call this once every opened element has been closed. The declaration is put in front by hand
    // and encoded together with the body, so the encoding it names matches the bytes that are
    // sent.
    QByteArray document()
    {
        return Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>") + m_body);
    }

private:
    // Must stay declared before m_writer: members are built in this order and destroyed in
    // reverse, so the string exists for the writer's whole life.
    QString m_body;
    QXmlStreamWriter m_writer;
};

// An empty name, a file that cannot be opened and an empty file all give an empty array; the
// caller cannot tell them apart.
QByteArray fileBytes(const QString& file)
{
    QFile input(file);
    return !file.isEmpty() && input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray();
}

// Replaces any earlier content. QFile buffers its writes, so a full disk may show only at flush(),
// which is why the result depends on it as well as on the byte count. Zero bytes succeed and leave
// an empty file.
bool writeBytes(const QString& file, const QByteArray& bytes)
{
    QFile output(file);
    return output.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           output.write(bytes) == bytes.size() && output.flush();
}

QString taskComponentFile(const QString& code)
{
    return KVPaths::resolveCaseInsensitive(
        KVPaths::withTrailingSlash(SubApps::GetSubAppPath(code)) +
        QStringLiteral("appcoms/Task/ComponentCfg.xml"));
}

// For '' the first enabled sub-application with a task component file and a crypt
// configuration file.
QString GetTaskComponentCfgFile(const QString& code)
{
    // A given code gets its path without the existence and configuration tests that the search
    // below applies to its candidates.
    if (!code.isEmpty())
        return taskComponentFile(code);
    for (const QString& candidate : SubApps::GetEnabledSubAppCodeList())
        if (QFile::exists(taskComponentFile(candidate)) &&
            !CryptType::GetSubAppCryptConfigFile(candidate).isEmpty())
            return taskComponentFile(candidate);
    return QString();
}

// Reads the protocol that CallCryptTask uses to choose the task class, and settles a default for a
// sub-application that has none.
QString protocolOf(const QString& code)
{
    QString protocol = SubApps::GetSubAppIndividuationParam(code, QStringLiteral("ProtocolType"));
    if (!protocol.isEmpty())
        return protocol;
    // The default is also written to the sub-application's configuration file, so the next call
    // can read it as a set value. Without sub-application information or a configuration file name
    // nothing is written, and a failed write is only logged: the default is returned in each case.
    protocol = QStringLiteral("vundMessage");
    if (const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
        info && !info->sysConfigFile.isEmpty() &&
        !KVRuntime::WriteIniValueString(info->path + info->sysConfigFile,
                                        QStringLiteral("individuation"),
                                        QStringLiteral("ProtocolType"), protocol))
        KVRuntime::WriteLog(QStringLiteral("保存[%1]的ProtocolType失败").arg(code));
    return protocol;
}

// The bureau's answer to a download: the root's JMZS and QMZS, Base64-decoded.
bool UnpackRevenueCertReply(const QString& replyFile, const QString& encFile,
                            const QString& signFile)
{
    QString text, error;
    if (!ReadXmlFileText(replyFile, text, error)) {
        KVRuntime::WriteLog(error);
        return false;
    }
    // Walks the direct children of the root, whatever the root is called and in whatever order
    // they come. Other elements are skipped whole, so a JMZS nested inside one of them is not
    // taken for the certificate.
    QXmlStreamReader reader(text);
    if (!reader.readNextStartElement())
        return false;
    QByteArray enc, sign;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"JMZS")
            enc = QByteArray::fromBase64(reader.readElementText().trimmed().toLatin1());
        else if (reader.name() == u"QMZS")
            sign = QByteArray::fromBase64(reader.readElementText().trimmed().toLatin1());
        else
            reader.skipCurrentElement();
    }
    // The loop ends both at the close of the root and at a syntax error, so hasError() is what
    // tells a complete reply from a broken one. Nothing is written for a broken reply.
    return !reader.hasError() && writeBytes(encFile, enc) && writeBytes(signFile, sign);
}

// Runs the download in four stages: write the request, send it, list the files of the reply
// package, unpack the first of them into encFile and signFile. Each stage that fails leaves a
// reason in params; for the sending itself that is left to CallCryptTask.
bool DownloadRevenueCertByTask(const TPrivateWorkFolder& folder, const QString& subAppCode,
                               const QString& cryptType, const QString& encFile,
                               const QString& signFile, QString& params)
{
    const QString taxNo = GetCompanyTaxNo();
    const QString request = folder.File(QStringLiteral("temprequest.xml"));
    if (!writeBytes(request, DownloadRequestXml(taxNo, cryptType))) {
        fail(params, QStringLiteral("写入请求文件失败"));
        return false;
    }
    QString reply;
    const QString package = TBaseTaskDll::BuildFilePackageXml(request, QString(), QString());
    const bool sent = CallCryptTask(subAppCode, QStringLiteral("downloadCert"), taxNo, package,
                                    reply, params) == 0;
    // The package was built from this path, so the file may go only after the call has returned.
    // It is removed before the result is looked at, which covers the failure path too.
    QFile::remove(request);
    if (!sent)
        return false;
    QStringList files;
    if (!TBaseTaskDll::ParsePackageFiles(reply, files)) {
        fail(params, QStringLiteral("解析反馈文件出现异常"));
        return false;
    }
    if (files.isEmpty()) {
        fail(params, QStringLiteral("没有找到反馈文件"));
        return false;
    }
    if (!UnpackRevenueCertReply(files.first(), encFile, signFile)) {
        fail(params, QStringLiteral("反馈文件不符合格式"));
        return false;
    }
    return true;
}

// The sub-applications a step works on: all with a crypt configuration file in common mode,
// the selected one otherwise. Pairs of code and name.
QList<QPair<QString, QString>> targets(const TExchangeContext& context)
{
    QList<QPair<QString, QString>> list;
    for (const QString& entry : context.subApps) {
        // Only the first equals sign separates code from name: "AB=Tax=North" gives the code "AB"
        // and the name "Tax=North".
        const QString code = entry.section(u'=', 0, 0);
        if (context.common || code.compare(context.subAppCode, Qt::CaseInsensitive) == 0)
            list.append({code, entry.section(u'=', 1)});
    }
    return list;
}

// The percentage reached after index of count items, rounded to a whole number: with three items
// the values are 0, 33, 67 and 100. An exact half goes to the even neighbour in the default
// rounding mode, so one of eight (12.5) gives 12. The count must not be zero; the callers use it
// only inside a loop over the same list.
qint16 share(int index, int count)
{
    return qint16(std::nearbyint(100.0 / count * index));
}

// The company's certificates exported into the folder; false with the reason in params.
bool ExportCertificates(const TExchangeContext& context, const TPrivateWorkFolder& folder,
                        QString& encFile, QString& signFile, QString& params)
{
    // Starts from an empty string, so anything the caller had in params is dropped. The values set
    // here tell the library where to put the files; a path for the signing certificate is added
    // only when CAIsMulti is "1".
    params = WriteParamValue(QString(), QStringLiteral("EncCertFile"),
                             folder.File(QStringLiteral("EncCertFile.dat")));
    if (context.info.CAIsMulti == u"1")
        params = WriteParamValue(params, QStringLiteral("SignCertFile"),
                                 folder.File(QStringLiteral("SignCertFile.dat")));
    bool ok = false;
    {
        // The inner braces end appFolder right after the library call, before the answer is read.
        TAppFolderScope appFolder;
        ok =
            GetCryptManageDll().GetCertFile(CryptType::GetSubAppCryptConfigFile(context.subAppCode),
                                            context.cryptType, context.taxNo, params);
    }
    // The paths are read back from the answer instead of reusing the ones passed in, so the
    // callers work with what the library reports. This happens on failure as well; ok decides
    // whether they count.
    encFile = ReadParamValue(params, QStringLiteral("EncCertFile"));
    signFile = ReadParamValue(params, QStringLiteral("SignCertFile"));
    return ok;
}

// The upload of the certificates through the custom library of the crypt type.
bool UploadByCustomLibrary(const QString& cryptType, const TCryptInfo& info, const TCryptInfoEx& ex,
                           const QString& encFile, const QString& signFile, QString& params)
{
    // The library gets the paths of the exported files, not their contents, so the work folder
    // must still exist during the call.
    params = WriteParamValue(params, QStringLiteral("EncCertFile"), encFile);
    params = WriteParamValue(params, QStringLiteral("SignCertFile"), signFile);
    return ExecuteCustomFunc(cryptType, info.LibPath, ex.UploadCertFunc, params);
}

// The upload of the certificates for one sub-application through its task library.
bool UploadByTask(const TPrivateWorkFolder& folder, const QString& code, const QString& cryptType,
                  const QString& taxNo, bool twoPairs, const QString& encFile,
                  const QString& signFile, QString& params)
{
    // With a single pair the encryption certificate fills both places of the request, and signFile
    // is not read at all.
    const QByteArray enc = fileBytes(encFile);
    const QString request = folder.File(QStringLiteral("taxML_NSRZSXX_%1.xml").arg(taxNo));
    if (!writeBytes(request, UploadCertXml(cryptType, enc, twoPairs ? fileBytes(signFile) : enc))) {
        fail(params, QStringLiteral("写入请求文件失败"));
        return false;
    }
    QString reply;
    const bool ok = CallCryptTask(code, QStringLiteral("uploadCert"), taxNo,
                                  TBaseTaskDll::BuildFilePackageXml(request, QString(), QString()),
                                  reply, params) == 0;
    QFile::remove(request);
    return ok;
}

// Sends the settings of one sub-application, and serves both the plain upload (passwordChange
// false, empty passwords) and the password change. The tax number and crypt type come from
// context, but the settings come from info, which may be an altered copy of context.info.
bool SendCryptInfo(const TPrivateWorkFolder& folder, const QString& code,
                   const TExchangeContext& context, const TCryptInfo& info, bool passwordChange,
                   const QString& oldPassword, const QString& newPassword, QString& params)
{
    const QString request = folder.File(QStringLiteral("taxML_NSRAQSZ_%1.xml").arg(context.taxNo));
    if (!writeBytes(request, CryptInfoXml(info, context.cryptType, context.taxNo, passwordChange,
                                          oldPassword, newPassword))) {
        fail(params, QStringLiteral("写入请求文件失败"));
        return false;
    }
    QString reply;
    const bool ok = CallCryptTask(code, QStringLiteral("updateCryptInfo"), context.taxNo,
                                  TBaseTaskDll::BuildFilePackageXml(request, QString(), QString()),
                                  reply, params) == 0;
    // The request contains passwords in readable form, so it is deleted as soon as the call
    // returns, on success and failure alike, without waiting for the folder to go.
    QFile::remove(request);
    return ok;
}

} // namespace

// The lambda runs before m_dir is built because QTemporaryDir does not create missing parent
// folders. It returns the name template, whose six X are replaced by random characters, so several
// exchanges can have folders side by side.
TPrivateWorkFolder::TPrivateWorkFolder()
    : m_dir([] {
          const QString parent = KVRuntime::GetAppPath() + QStringLiteral("temp/");
          QDir().mkpath(parent);
          return parent + QStringLiteral("crypt-XXXXXX");
      }())
{
    // QTemporaryDir makes the folder for its owner only (mkdtemp); said here, not assumed.
    if (m_dir.isValid())
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
}

QString GetCompanyTaxNo()
{
    QString taxNo;
    // When an agency exists but its manager is not published, the number stays empty; the
    // company's number is not used in its place.
    if (KVRuntime::CheckAgencyExist()) {
        if (const TBaseAgencyMgrImpl* agency = PublishedAgencyManager(QStringLiteral("DLJGXX")))
            taxNo = agency->GetCode();
    } else {
        taxNo = KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
    }
    // "12345@01" gives "12345"; a number without an at sign is kept whole.
    return taxNo.section(u'@', 0, 0);
}

QByteArray DownloadRequestXml(const QString& taxNo, const QString& cryptType)
{
    GbkXml xml;
    xml.writer().writeStartElement(QStringLiteral("REQUEST"));
    xml.element("NSRSBH", taxNo);
    xml.element("SSSQ", QStringLiteral("000000"));
    // These elements are sent empty instead of being left out, and in this order.
    for (const char* empty : {"SCRQ_Q", "SCRQ_Z", "QQWJ", "YHQBZ"})
        xml.element(empty, QString());
    xml.element("KZBZ", cryptType);
    xml.writer().writeEndElement();
    return xml.document();
}

QByteArray UploadCertXml(const QString& cryptType, const QByteArray& encCert,
                         const QByteArray& signCert)
{
    GbkXml xml;
    xml.writer().writeStartElement(QStringLiteral("ZSXX"));
    xml.element("ZSLX", cryptType);
    // Certificates are binary and travel as Base64, which is pure ASCII, so the GBK encoding of
    // the document leaves them unchanged.
    xml.element("JMZS", QString::fromLatin1(encCert.toBase64()));
    xml.element("QMZS", QString::fromLatin1(signCert.toBase64()));
    xml.writer().writeEndElement();
    return xml.document();
}

QByteArray CryptInfoXml(const TCryptInfo& info, const QString& cryptType, const QString& taxNo,
                        bool passwordChange, const QString& oldPassword, const QString& newPassword)
{
    const bool passwordMode = info.Mode == u"2" || info.Mode == u"3";
    // A change is reported only in modes "2" and "3"; in another mode the request is marked "N"
    // even if passwordChange is true.
    const bool change = passwordChange && passwordMode;
    // Mode "1" gives "02", modes "2" and "3" give "01", and any other mode leaves the element
    // empty.
    QString businessType;
    if (info.Mode == u"1")
        businessType = QStringLiteral("02");
    else if (passwordMode)
        businessType = QStringLiteral("01");
    QString jmzs, qmzs;
    if (passwordMode) {
        if (!info.EncCertFile.isEmpty() && QFile::exists(info.EncCertFile))
            jmzs = QString::fromLatin1(fileBytes(info.EncCertFile).toBase64());
        if (info.CAIsMulti != u"1")
            qmzs = jmzs;
        else if (QFile::exists(info.SignCertFile))
            qmzs = QString::fromLatin1(fileBytes(info.SignCertFile).toBase64());
    }

    GbkXml xml;
    xml.writer().writeStartElement(QStringLiteral("YWXX"));
    xml.element("YWLX", businessType);
    xml.element("NSRSBH", taxNo);
    xml.writer().writeStartElement(QStringLiteral("MMXX"));
    xml.element("CRYPT", cryptType);
    // Changing "a" to "b" in mode "3" writes Y, a, b and the user name. Without a change both
    // password elements repeat the stored password, and USERNAME is left out.
    xml.element("XGBZ", change ? QStringLiteral("Y") : QStringLiteral("N"));
    xml.element("OLDPASS", change ? oldPassword : info.Password);
    xml.element("NEWPASS", change ? newPassword : info.Password);
    if (change && info.Mode == u"3")
        xml.element("USERNAME", info.UserName);
    xml.writer().writeEndElement();
    xml.writer().writeStartElement(QStringLiteral("ZSXX"));
    xml.element("ZSLX", cryptType);
    xml.element("JMZS", jmzs);
    xml.element("QMZS", qmzs);
    xml.writer().writeEndElement();
    xml.writer().writeEndElement();
    return xml.document();
}

// Chooses the task class by the protocol of the sub-application and passes on the result of
// Transmit. An unknown sub-application is not refused here: product code and version are then
// empty.
int CallCryptTask(const QString& subAppCode, const QString& taskName, const QString& taxNo,
                  const QString& package, QString& reply, QString& params)
{
    const QString protocol = protocolOf(subAppCode);
    const QString componentFile = GetTaskComponentCfgFile(subAppCode);
    const TSubAppInfo* info = SubApps::GetpSubAppInfo(subAppCode);
    const QString productCode = info ? info->code : QString();
    const QString version = info ? info->version : QString();
    // A binding of its own for each exchange: the library of the installation as it is now.
    if (protocol != u"j3Message") {
        TBaseTaskDll task;
        // This protocol carries product code and version in params, so the caller's string is
        // replaced by one with the header added.
        params = TBaseTaskDll::AddPackageHeader(productCode, version, QString(), params);
        return task.Transmit(componentFile, taskName, taxNo, package, reply, params);
    }
    TJ3Task task;
    task.FClientNo = productCode;
    task.FClientVersion = version;
    // The J3 task takes its identity through fields instead of a header. This is always the
    // company's own number, uncut, while taxNo may be the agency's and ends before an at sign.
    task.FNsrsbh = KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
    task.FDjxh = KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYDJXH"));
    return task.Transmit(componentFile, taskName, taxNo, package, reply, params);
}

// Loads the library, looks up the function, hands it params in a fixed buffer and takes the text
// back from the same buffer. The library is loaded and released for each call, so nothing obtained
// from it may be kept afterwards.
bool ExecuteCustomFunc(const QString& cryptType, const QString& libPath, const QString& funcName,
                       QString& params)
{
    // RTLD_NOW resolves the library's symbols at once, so a missing dependency shows up here as a
    // load failure and not in the middle of the call. RTLD_LOCAL keeps its symbols out of the
    // lookup of libraries loaded later.
    void* library = dlopen(QFile::encodeName(libPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fail(params, QStringLiteral("加载[%1]组件失败！").arg(libPath));
        return false;
    }
    const auto entry = reinterpret_cast<CustomCall>(dlsym(library, funcName.toUtf8().constData()));
    bool ok = false;
    if (!entry) {
        fail(params, QStringLiteral("[%1]组件未实现[%2]函数！")
                         .arg(QFileInfo(libPath).fileName(), funcName));
    } else {
        // make_unique fills the array with zeros. Parameters that do not fit stop the call, so the
        // library does not get a shortened text.
        auto buffer = std::make_unique<char[]>(CustomParamsCapacity);
        if (!WriteBufferText(buffer.get(), CustomParamsCapacity, params)) {
            fail(params, QStringLiteral("参数过长"));
        } else {
            ok = entry(cryptType.toUtf8().constData(), buffer.get(), CustomParamsCapacity);
            // Taken back on failure too, because the library's reason is in the buffer. The text
            // is copied into a QString before the library is unloaded.
            params = ReadBufferText(buffer.get(), CustomParamsCapacity);
        }
    }
    if (dlclose(library) != 0)
        KVRuntime::WriteDebugLog(QStringLiteral("[_ExecuteCustomFunc]") +
                                 QString::fromLocal8Bit(dlerror()));
    return ok;
}

bool DownloadRevenueCert(const QString& subAppCode, const QString& cryptType, QString& params)
{
    QString code = subAppCode.isEmpty() ? GetModuleSubAppCode() : subAppCode;
    // An empty type is looked up for the code, with a hint from params. The key is spelled
    // "CrptyType_" and a caller has to match it exactly: for the code "AB" it is "CrptyType_AB".
    const QString type = cryptType.isEmpty()
                             ? CryptType::GetCryptTypeDef(
                                   CryptType::IsCryptCommon(), code,
                                   ReadParamValue(params, QStringLiteral("CrptyType_") + code))
                             : cryptType;
    if (type.isEmpty()) {
        fail(params, QStringLiteral("请在安全设置里设置加解密类型,才能下载服务器证书。"));
        return false;
    }
    QString cfgFile;
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    // An empty code or the main frame's own code has its configuration file found through the
    // crypt type; any other code uses the file of its sub-application.
    if (code.isEmpty() || (frame && code.compare(frame->shortCode, Qt::CaseInsensitive) == 0))
        CryptType::GetCryptConfigFileByCryptType(type, code, cfgFile);
    else
        cfgFile = CryptType::GetSubAppCryptConfigFile(code);
    if (cfgFile.isEmpty()) {
        fail(params, QStringLiteral("没有找到加解密配置文件,无法下载。"));
        return false;
    }

    TCryptInfo info;
    TCryptInfoEx ex;
    QString answer;
    {
        TAppFolderScope appFolder;
        if (!GetCryptManageDll().GetCryptInfo(cfgFile, type, GetCompanyTaxNo(), answer)) {
            fail(params, QStringLiteral("获取加解密信息出现异常，系统出现故障。"));
            return false;
        }
    }
    ParseCryptInfo(answer, info);
    ParseCryptInfoEx(answer, ex);

    const TPrivateWorkFolder folder;
    if (!folder.IsValid()) {
        fail(params, QStringLiteral("无法建立临时目录"));
        return false;
    }
    const QString encFile = folder.File(QStringLiteral("RevenueEncCertFile.dat"));
    const QString signFile = folder.File(QStringLiteral("RevenueSignCertFile.dat"));
    // The exchange works on a copy, so file paths and headers added on the way do not reach the
    // caller. On failure only the message is carried over to params.
    QString work = params;
    bool ok;
    // Both the library path and the function name are needed for the custom way; if either is
    // empty, the task library does the download.
    if (!info.LibPath.isEmpty() && !ex.DownloadRevenueCertFunc.isEmpty()) {
        work = WriteParamValue(work, QStringLiteral("EncCertFile"), encFile);
        work = WriteParamValue(work, QStringLiteral("SignCertFile"), signFile);
        ok = ExecuteCustomFunc(type, info.LibPath, ex.DownloadRevenueCertFunc, work);
    } else {
        ok = DownloadRevenueCertByTask(folder, code, type, encFile, signFile, work);
    }
    if (!ok) {
        params = WriteParamValue(params, certExchangeResultKey, message(work));
        return false;
    }
    TCryptInfo revenue;
    // Encryption and signing certificate always arrive here as two files, so the value is fixed
    // and not taken from info.
    revenue.CAIsMulti = QStringLiteral("1");
    revenue.RevenueEncCertFile = encFile;
    revenue.RevenueSignCertFile = signFile;
    QString store = BuildRevenueCAParams(revenue);
    // The two files disappear with folder when this function returns, so the paths in store are
    // good only up to this call.
    if (!GetCryptManageDll().SetRevenueCAFile(cfgFile, type, store)) {
        fail(params, QStringLiteral("保存服务器证书失败：") + message(store));
        return false;
    }
    return true;
}

// Fetches the certificates for each target in turn. One failure does not stop the rest but makes
// the result false; an empty list adds a notice and counts as success.
bool DoGetServerCert(const TExchangeContext& context, TDispResultList& results, qint16& progress)
{
    if (context.cryptType.isEmpty()) {
        results.Add(QStringLiteral("请先选择加解密方式。"));
        return false;
    }
    const auto list = targets(context);
    bool allOk = true;
    int added = 0;
    for (int index = 0; index < list.size(); ++index) {
        progress = share(index, int(list.size()));
        const auto& [code, name] = list.at(index);
        QString params;
        if (DownloadRevenueCert(code, context.cryptType, params)) {
            results.Add(QStringLiteral("子系统[%1]服务器证书获取成功。").arg(name));
        } else {
            allOk = false;
            results.AddColored(QStringLiteral("子系统[%1]服务器证书获取失败:").arg(name) +
                                   message(params),
                               FailureColour);
        }
        ++added;
        progress = share(index + 1, int(list.size()));
    }
    if (added == 0)
        results.Add(QStringLiteral("没有使用证书的子系统，无需获取服务器证书！"));
    progress = 100;
    return allOk;
}

bool DoUploadCert(const TExchangeContext& context, TDispResultList& results, qint16& progress)
{
    if (context.info.Mode != u"1") {
        results.Add(QStringLiteral("非CA模式不需要上传本地证书。"));
        return true;
    }
    const TPrivateWorkFolder folder;
    QString params, encFile, signFile;
    // The certificates are exported once, using the selected sub-application's configuration, and
    // the same files then go to every target.
    if (!folder.IsValid() || !ExportCertificates(context, folder, encFile, signFile, params)) {
        results.AddColored(QStringLiteral("上传本地证书失败：") + message(params), FailureColour);
        return false;
    }
    // Drops the export's parameters, so they are not sent along with the upload.
    params.clear();
    progress = 0;
    bool allOk = true;
    if (context.common) {
        const auto list = targets(context);
        for (int index = 0; index < list.size(); ++index) {
            progress = share(index, int(list.size()));
            const auto& [code, name] = list.at(index);
            const QString cfgFile = CryptType::GetSubAppCryptConfigFile(code);
            if (cfgFile.isEmpty())
                continue;
            // In common mode the crypt information is read again for each sub-application, since
            // its configuration decides between custom library and task library. An unreadable one
            // is listed as a failure and the loop goes on.
            QString answer;
            bool gotInfo;
            {
                TAppFolderScope appFolder;
                gotInfo = GetCryptManageDll().GetCryptInfo(cfgFile, context.cryptType,
                                                           context.taxNo, answer);
            }
            if (!gotInfo) {
                allOk = false;
                results.Add(
                    QStringLiteral("上传本地证书失败：获取加解密信息出现异常，系统出现故障。"));
                continue;
            }
            TCryptInfo info;
            TCryptInfoEx ex;
            ParseCryptInfo(answer, info);
            ParseCryptInfoEx(answer, ex);
            bool ok;
            if (!info.LibPath.isEmpty() && !ex.UploadCertFunc.isEmpty()) {
                ok = UploadByCustomLibrary(context.cryptType, info, ex, encFile, signFile, params);
                if (!ok)
                    results.AddColored(QStringLiteral("上传本地证书失败：") + message(params),
                                       FailureColour);
            } else {
                ok = UploadByTask(folder, code, context.cryptType, context.taxNo,
                                  info.CAIsMulti == u"1", encFile, signFile, params);
                if (!ok)
                    results.AddColored(QStringLiteral("子系统[") + name +
                                           QStringLiteral("]上传本地证书失败：") + message(params),
                                       FailureColour);
            }
            if (ok)
                results.Add(QStringLiteral("子系统[") + name +
                            QStringLiteral("]上传本地证书成功。"));
            allOk = allOk && ok;
            progress = share(index + 1, int(list.size()));
        }
    } else {
        bool ok;
        if (!context.info.LibPath.isEmpty() && !context.ex.UploadCertFunc.isEmpty()) {
            ok = UploadByCustomLibrary(context.cryptType, context.info, context.ex, encFile,
                                       signFile, params);
        } else {
            ok = UploadByTask(folder, context.subAppCode, context.cryptType, context.taxNo,
                              context.info.CAIsMulti == u"1", encFile, signFile, params);
        }
        if (ok)
            results.Add(QStringLiteral("上传本地证书成功。"));
        else
            results.AddColored(QStringLiteral("上传本地证书失败：") + message(params),
                               FailureColour);
        allOk = ok;
    }
    // Skipped entries leave the progress where it was, so the end value is set explicitly.
    progress = 100;
    return allOk;
}

bool DoUploadCryptInfo(const TExchangeContext& context, TDispResultList& results, qint16& progress)
{
    const TPrivateWorkFolder folder;
    // A copy, because context is const and the paths of the exported files are filled in below for
    // mode "1".
    TCryptInfo info = context.info;
    QString params;
    if (info.Mode == u"1") {
        QString encFile, signFile;
        if (!folder.IsValid() || !ExportCertificates(context, folder, encFile, signFile, params)) {
            results.AddColored(QStringLiteral("上传加解密信息失败：") + message(params),
                               FailureColour);
            return false;
        }
        info.EncCertFile = encFile;
        info.SignCertFile = signFile;
    }
    params.clear();
    bool allOk = true;
    const auto list = targets(context);
    for (int index = 0; index < list.size(); ++index) {
        progress = share(index, int(list.size()));
        const auto& [code, name] = list.at(index);
        if (CryptType::GetSubAppCryptConfigFile(code).isEmpty())
            continue;
        const bool ok =
            SendCryptInfo(folder, code, context, info, false, QString(), QString(), params);
        // In common mode each line names its sub-application; otherwise there is only the selected
        // one and the name is left out.
        if (context.common)
            ok ? results.Add(QStringLiteral("子系统[") + name +
                             QStringLiteral("]上传加解密信息成功。"))
               : results.AddColored(QStringLiteral("子系统[") + name +
                                        QStringLiteral("]上传加解密信息失败：") + message(params),
                                    FailureColour);
        else
            ok ? results.Add(QStringLiteral("加解密信息上传成功。"))
               : results.AddColored(QStringLiteral("上传加解密信息失败：") + message(params),
                                    FailureColour);
        allOk = allOk && ok;
        progress = share(index + 1, int(list.size()));
    }
    progress = 100;
    return allOk;
}

// The order matters: the new password is first accepted on the other side, then put into context,
// then stored locally. If the first part fails, context and the local store keep the old password.
bool DoChangePassword(TExchangeContext& context, const QString& oldPassword,
                      const QString& newPassword, TDispResultList& results)
{
    // The description of the crypt type names the thing being changed in the messages; without one
    // they read "修改密码成功。" and the like.
    const QString name = context.info.Desc.isEmpty() ? QStringLiteral("密码") : context.info.Desc;
    QString params;
    bool ok;
    if (!context.info.LibPath.isEmpty() && !context.ex.ChangePasswordFunc.isEmpty()) {
        params = WriteParamValue(params, QStringLiteral("OldPassword"), oldPassword);
        params = WriteParamValue(params, QStringLiteral("NewPassword"), newPassword);
        ok = ExecuteCustomFunc(context.cryptType, context.info.LibPath,
                               context.ex.ChangePasswordFunc, params);
    } else {
        const TPrivateWorkFolder folder;
        ok = folder.IsValid() && SendCryptInfo(folder, context.subAppCode, context, context.info,
                                               true, oldPassword, newPassword, params);
    }
    if (!ok) {
        results.AddColored(QStringLiteral("修改%1失败：").arg(name) + message(params),
                           FailureColour);
        return false;
    }
    // Set before the parameters are built, because they are made from context.info. It stays set
    // if the local store fails, so context then agrees with the password already accepted.
    context.info.Password = newPassword;
    QString store = BuildCryptPasswordParams(context.info);
    if (!GetCryptManageDll().SetCryptParams(CryptType::GetSubAppCryptConfigFile(context.subAppCode),
                                            context.cryptType, context.taxNo, store)) {
        // The bureau has the new password; the user must know this installation has not.
        results.AddColored(QStringLiteral("修改%1失败：").arg(name) +
                               QStringLiteral("新密码未能保存到本机：") + message(store),
                           FailureColour);
        return false;
    }
    results.Add(QStringLiteral("修改%1成功。").arg(name));
    return true;
}

} // namespace CertExchange
