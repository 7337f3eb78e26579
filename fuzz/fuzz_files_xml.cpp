// The manifest File.xml of a one-click backup, read as a restore reads it: the taxpayers, their
// sub-applications and database files. A manifest that loads saves and loads again to the same
// lists.
#include "FuzzSupport.h"
#include "core/Gbk.h"
#include "datamgr/DMFilesXml.h"
#include "foundation/GbkXml.h"

using FuzzSupport::require;
using namespace DataMgr;

namespace {

QStringList contentsOf(const TFilesXml& manifest)
{
    QStringList lines{manifest.GetVersion(),
                      manifest.GetCpbm(),
                      QString::number(manifest.GetBackupType()),
                      QString::number(manifest.GetMultiDb()),
                      manifest.GetOneDbCpbmList(),
                      QString::number(manifest.GetUserType()),
                      QString::number(manifest.GetSoftType())};
    const QStringList taxNos = manifest.GetTaxNos();
    for (const QString& taxNo : taxNos.mid(0, 16)) {
        lines << taxNo << manifest.GetUserIdByTaxNo(taxNo);
        for (const QString& app : manifest.GetSubAppIds(taxNo).mid(0, 16))
            lines << app << manifest.GetDbFiles(taxNo, app);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Scratch& scratch = FuzzSupport::scratch();
    const QString file = scratch.write(QStringLiteral("File.xml"), FuzzSupport::bytes(data, size));
    TFilesXml manifest = TFilesXml::CreateFromFile(file);
    if (!manifest.ok())
        return 0;
    const QStringList contents = contentsOf(manifest);
    require(manifest.Save());
    // The manifest is saved in GBK: text that GBK cannot hold (what undecodable bytes read as)
    // does not read back the same.
    const QString text = DecodeXmlBytes(FuzzSupport::bytes(data, size));
    if (Gbk::decode(Gbk::encode(text)) != text)
        return 0;
    const TFilesXml again = TFilesXml::CreateFromFile(file);
    require(again.ok() && contentsOf(again) == contents);
    return 0;
}
