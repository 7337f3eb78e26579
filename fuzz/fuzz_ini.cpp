// The ini reader on arbitrary files (GBK on disk): every section and key it lists reads back, a
// value written reads back, and the text it would save parses to the same values.
#include "FuzzSupport.h"
#include "core/Gbk.h"
#include "platform/IniFile.h"

using FuzzSupport::require;

namespace {

// Every value of the file, section by section.
QStringList valuesOf(const IniFile& ini)
{
    QStringList values;
    for (const QString& section : ini.sections()) {
        require(ini.sectionExists(section));
        for (const QString& key : ini.keys(section)) {
            values << section + u'|' + key + u'=' + ini.readString(section, key);
            (void)ini.readInteger(section, key, -1);
        }
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Scratch& scratch = FuzzSupport::scratch();
    const QString path = scratch.write(QStringLiteral("fuzz.ini"), FuzzSupport::bytes(data, size));
    IniFile ini(path);

    const QString section = ini.sections().value(0, QStringLiteral("Fuzz"));
    const QString key = QStringLiteral("FuzzKey");
    if (IniFile::isWritableSection(section)) {
        require(ini.writeString(section, key, QStringLiteral("值 1")));
        require(ini.readString(section, key) == QStringLiteral("值 1"));
    }
    // Bytes that are no GBK text cannot be written back as they stood; the check holds for
    // files of GBK text.
    const QByteArray raw = FuzzSupport::bytes(data, size);
    if (Gbk::encode(Gbk::decode(raw)) != raw)
        return 0;
    IniFile again(scratch.write(QStringLiteral("fuzz.ini"), ini.toGbk()));
    require(valuesOf(again) == valuesOf(ini));
    return 0;
}
