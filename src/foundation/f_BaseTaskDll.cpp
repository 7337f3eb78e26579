/*
 * Calls the task library's transmit, import and export functions, and builds and parses the
 * package XML that describes their files and parameters. Each call writes the two base paths into
 * its parameters, copies the texts into fixed-size buffers, lets the library overwrite them and
 * reads the result back into the caller's strings. Data and package travel as GBK, the other texts
 * go out as UTF-8. The package functions work on text alone and need no loaded library.
 */
#include "foundation/f_BaseTaskDll.h"

#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "foundation/f_ModuleServices.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <memory>

namespace {

// A zero-filled block of `size` bytes holding the text, cut to fit.
std::unique_ptr<char[]> bufferWith(const QByteArray& text, size_t size)
{
    // make_unique zero-fills the block and at most size - 1 bytes are copied, so the text always
    // ends in a zero: a block of 8 takes 7 bytes. The size must be at least 1, and a cut counts
    // bytes, so it can split a multi-byte character.
    auto buffer = std::make_unique<char[]>(size);
    const size_t length = std::min(size - 1, size_t(text.size()));
    std::copy_n(text.constData(), length, buffer.get());
    return buffer;
}

QString elementText(QXmlStreamReader& reader)
{
    return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
}

// One <Param>: its Name and Value children.
void readParam(QXmlStreamReader& reader, QString& params)
{
    QString name, value;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Name")
            name = elementText(reader);
        else if (reader.name() == u"Value")
            value = elementText(reader);
        else
            reader.skipCurrentElement();
    }
    // Written only after the element has ended, so Name and Value may come in either order; a
    // missing Value is written as an empty text.
    params = WriteParamValue(params, name, value);
}

} // namespace

TBaseTaskDll::TBaseTaskDll(const QString& dllPath)
    : TBaseDll(dllPath.isEmpty() ? GetExeDir() + QStringLiteral("KVtask.dll") : dllPath)
{
    LoadDll();
    SetCryptCfgBasePath(GetExeDir());
    SetUserCfgBasePath(GetExeDir());
}

void TBaseTaskDll::SetCryptCfgBasePath(const QString& path)
{
    m_cryptCfgBasePath = KVPaths::withTrailingSlash(path);
}

void TBaseTaskDll::SetUserCfgBasePath(const QString& path)
{
    m_userCfgBasePath = KVPaths::withTrailingSlash(path);
}

std::vector<TBaseDll::Export> TBaseTaskDll::Exports()
{
    // An export the library lacks leaves its pointer null, which IsConnected and Call test before
    // use.
    return {{"DataTransmit", m_dataTransmit},     {"DataExport", m_dataExport},
            {"DataImport", m_dataImport},         {"IsConnected", m_isConnected},
            {"DataTransmitEx", m_dataTransmitEx}, {"DataExportEx", m_dataExportEx},
            {"DataImportEx", m_dataImportEx}};
}

void TBaseTaskDll::AddBasePaths(QString& params) const
{
    // An empty base path is not written, so an entry the caller supplied under that name stays.
    if (!m_cryptCfgBasePath.isEmpty())
        params = WriteParamValue(params, QStringLiteral("CryptCfgBasePath"), m_cryptCfgBasePath);
    if (!m_userCfgBasePath.isEmpty())
        params = WriteParamValue(params, QStringLiteral("UserCfgBasePath"), m_userCfgBasePath);
}

bool TBaseTaskDll::IsConnected(const QString& cfgFile, const QString& taskName, QString& params)
{
    // Without the export the answer is false and params stays untouched.
    if (!m_isConnected)
        return false;
    AddBasePaths(params);
    const auto buffer = bufferWith(params.toUtf8(), KVTaskAbi::ConnectedParamsCapacity);
    // The temporary UTF-8 arrays live until the end of this full expression, so their pointers
    // hold for the whole call.
    const bool connected = m_isConnected(KVRuntime::GetAppHandle(), cfgFile.toUtf8().constData(),
                                         taskName.toUtf8().constData(), buffer.get(),
                                         KVTaskAbi::ConnectedParamsCapacity);
    // The caller's parameters are replaced whether or not the library reports a connection.
    params = ReadBufferText(buffer.get(), KVTaskAbi::ConnectedParamsCapacity);
    return connected;
}

int TBaseTaskDll::Call(Entry entry, const QString& cfgFile, const QString& taskName,
                       const QString& identity, const QString& packageXml, int n1, int n2,
                       QString& data, QString& params, bool dataIn)
{
    const KVTaskAbi::DataCall plain = entry == Entry::Transmit ? m_dataTransmit
                                      : entry == Entry::Export ? m_dataExport
                                                               : m_dataImport;
    const KVTaskAbi::DataCallEx extended = entry == Entry::Transmit ? m_dataTransmitEx
                                           : entry == Entry::Export ? m_dataExportEx
                                                                    : m_dataImportEx;
    // n1 alone picks the variant: any value but 0 needs the extended export, and 0 the plain one,
    // which never receives n2. With n1 = 0 and n2 = 5 the 5 is dropped. The -1 is returned before
    // data or params change.
    if (n1 != 0 ? !extended : !plain)
        return -1;
    AddBasePaths(params);
    const auto paramBuffer = bufferWith(params.toUtf8(), KVTaskAbi::ParamsCapacity);
    // Without dataIn the block starts empty: the caller's data is not sent, yet it is still
    // replaced after the call.
    const auto dataBuffer =
        bufferWith(dataIn ? Gbk::encode(data) : QByteArray(), KVTaskAbi::DataCapacity);
    // Named arrays keep the bytes alive while the library holds pointers into them.
    const QByteArray cfg = cfgFile.toUtf8();
    const QByteArray task = taskName.toUtf8();
    const QByteArray who = identity.toUtf8();
    const QByteArray package = Gbk::encode(packageXml);
    const int result =
        n1 != 0 ? extended(KVRuntime::GetAppHandle(), cfg.constData(), task.constData(),
                           who.constData(), package.constData(), n1, n2, dataBuffer.get(),
                           KVTaskAbi::DataCapacity, paramBuffer.get(), KVTaskAbi::ParamsCapacity)
                : plain(KVRuntime::GetAppHandle(), cfg.constData(), task.constData(),
                        who.constData(), package.constData(), dataBuffer.get(),
                        KVTaskAbi::DataCapacity, paramBuffer.get(), KVTaskAbi::ParamsCapacity);
    // Both texts are read back whatever the result code, so a caller that needs its originals
    // after a failure must keep copies.
    params = ReadBufferText(paramBuffer.get(), KVTaskAbi::ParamsCapacity);
    // This constructor stops at the first zero byte, so the data must be text and cannot carry
    // embedded zeros.
    data = Gbk::decode(QByteArray(dataBuffer.get()));
    return result;
}

int TBaseTaskDll::DataTransmit(const QString& cfgFile, const QString& taskName,
                               const QString& identity, const QString& packageXml, int n1, int n2,
                               QString& data, QString& params)
{
    return Call(Entry::Transmit, cfgFile, taskName, identity, packageXml, n1, n2, data, params,
                false);
}

int TBaseTaskDll::DataImport(const QString& cfgFile, const QString& taskName,
                             const QString& identity, const QString& packageXml, int n1, int n2,
                             QString& data, QString& params)
{
    return Call(Entry::Import, cfgFile, taskName, identity, packageXml, n1, n2, data, params,
                false);
}

int TBaseTaskDll::DataExport(const QString& cfgFile, const QString& taskName,
                             const QString& identity, const QString& packageXml, int n1, int n2,
                             QString& data, QString& params)
{
    return Call(Entry::Export, cfgFile, taskName, identity, packageXml, n1, n2, data, params, true);
}

int TBaseTaskDll::Transmit(const QString& cfgFile, const QString& taskName, const QString& identity,
                           const QString& packageXml, QString& data, QString& params)
{
    // The zeros select the plain export in Call.
    return DataTransmit(cfgFile, taskName, identity, packageXml, 0, 0, data, params);
}

QString TBaseTaskDll::AddPackageHeader(const QString& cpid, const QString& version,
                                       const QString& password, const QString& params)
{
    // An empty argument writes nothing, so a value already in params under that name is kept.
    QString result = params;
    if (!cpid.isEmpty())
        result = WriteParamValue(result, QStringLiteral("CPID"), cpid);
    if (!version.isEmpty())
        result = WriteParamValue(result, QStringLiteral("VERSION"), version);
    if (!password.isEmpty())
        result = WriteParamValue(result, QStringLiteral("Password"), password);
    result = WriteParamValue(result, QStringLiteral("Channelld"), QStringLiteral("VUNDCLIENT"));
    // Local time in 14 digits; 14:07:09 gives the last six, 140709.
    return WriteParamValue(result, QStringLiteral("CREATETIME"),
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")));
}

QString TBaseTaskDll::BuildPackageXml(const QStringList& files, const QString& targetName,
                                      const QString& params)
{
    // No files means no package at all; ParsePackageXml in turn accepts the empty text as a
    // package without files.
    if (files.isEmpty())
        return QString();
    // Written as a text, then declared as GBK: the library receives it encoded so.
    QString body;
    // The writer escapes markup characters, so a file name such as "R&D.txt" keeps the XML well
    // formed.
    QXmlStreamWriter writer(&body);
    writer.writeStartElement(QStringLiteral("Packages"));
    writer.writeStartElement(QStringLiteral("Package"));
    writer.writeTextElement(QStringLiteral("TargetName"), targetName);
    writer.writeStartElement(QStringLiteral("Files"));
    for (const QString& file : files)
        writer.writeTextElement(QStringLiteral("File"), file);
    writer.writeEndElement();
    const int count = GetParamItemCount(params);
    if (count > 0) {
        writer.writeStartElement(QStringLiteral("ParamList"));
        for (int i = 0; i < count; ++i) {
            const QString name = GetParamItemName(params, i);
            writer.writeStartElement(QStringLiteral("Param"));
            writer.writeTextElement(QStringLiteral("Name"), name);
            // The value is looked up by name, not by position, so two items with the same name are
            // both written with the same value.
            writer.writeTextElement(QStringLiteral("Value"), ReadParamValue(params, name));
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>") + body;
}

QString TBaseTaskDll::BuildFilePackageXml(const QString& file, const QString& targetName,
                                          const QString& params)
{
    return file.isEmpty() ? QString() : BuildPackageXml({file}, targetName, params);
}

bool TBaseTaskDll::ParsePackageXml(const QString& text, QStringList& files, QString& params)
{
    // Only files is reset; parameters found are added to those the caller passed. After a failure,
    // files may hold the names read before the error.
    files.clear();
    if (text.isEmpty())
        return true;
    // The text is already decoded; the declaration's encoding must not apply again.
    QString body = text;
    if (body.startsWith(QStringLiteral("<?xml"))) {
        const qsizetype end = body.indexOf(QStringLiteral("?>"));
        // A declaration that is never closed leaves an empty body, which has no root element, so
        // the result is false.
        body = end < 0 ? QString() : body.mid(end + 2);
    }
    QString error;
    if (!OutsideXml::CheckLimits(body, QStringLiteral("任务包"), error)) {
        KVRuntime::WriteLog(error);
        return false;
    }
    QXmlStreamReader reader(body);
    // The root element's name is not checked, only that there is one.
    if (!reader.readNextStartElement())
        return false;
    bool packageSeen = false;
    while (reader.readNextStartElement()) {
        // Only the first Package counts. Later ones are skipped whole, which also keeps the reader
        // at this level for the next round.
        if (reader.name() != u"Package" || packageSeen) {
            reader.skipCurrentElement();
            continue;
        }
        packageSeen = true;
        while (reader.readNextStartElement()) {
            if (reader.name() == u"Files") {
                // Each nested loop ends at its own element's end tag. A syntax error ends them
                // all, and the last line then reports it.
                while (reader.readNextStartElement()) {
                    if (reader.name() == u"File")
                        files << reader.readElementText(QXmlStreamReader::IncludeChildElements);
                    else
                        reader.skipCurrentElement();
                }
            } else if (reader.name() == u"ParamList") {
                while (reader.readNextStartElement()) {
                    if (reader.name() == u"Param")
                        readParam(reader, params);
                    else
                        reader.skipCurrentElement();
                }
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    // The loops stop at the root's end tag. Reading on to the end makes stray content after it,
    // such as a second root, show up as an error.
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

bool TBaseTaskDll::ParsePackageFiles(const QString& text, QStringList& files)
{
    // Receives the package's parameters only to be dropped.
    QString params;
    return ParsePackageXml(text, files, params);
}

TBaseTaskDll& GetBaseTaskDll()
{
    // Shared by the whole process, so base paths set on it affect every later call through it.
    static TBaseTaskDll instance;
    return instance;
}
