/*
 * Reads GBK code lists below the application directory and turns them into plain lines, code and
 * name pairs, or a default division code. The loaders share ReadGbkLines, so an unreadable file
 * simply looks like an empty list to them. A page passes the code from DefaultCantonCode to
 * IndexOfCanton together with its division lines; the index it gets back fits only that list, in
 * that order.
 */
#include "f_GuideDataFiles.h"

#include "core/Gbk.h"
#include "runtime/KVConfig.h"

#include <QFile>

namespace {

QString dmzdFile(const QString& name)
{
    return KVRuntime::GetAppPath() + QStringLiteral("AppComs/Dmzd/") + name;
}

} // namespace

QStringList ReadGbkLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty piece; cutting the "\r" and dropping that
    // last piece leaves "a" and "b". Blank lines further up stay in the list.
    QStringList lines = Gbk::decode(f.readAll()).split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList LoadCantonLines()
{
    QStringList lines = ReadGbkLines(dmzdFile(QStringLiteral("CantonCode.dat")));
    const QString area = KVRuntime::GetKVStaticParam(QStringLiteral("Areacode")).trimmed();
    // Runs from the end so that a removal does not shift lines still to be tested, and stops at 1
    // so that the first line stays whatever it begins with.
    if (!area.isEmpty())
        for (int i = lines.size() - 1; i >= 1; --i)
            if (!lines[i].startsWith(area))
                lines.removeAt(i);
    return lines;
}

QString CantonCodeOfLine(const QString& line)
{
    if (line.startsWith(QStringLiteral("－")))
        return QString();
    return line.left(4).trimmed();
}

QString NormalizeAreaCode(const QString& areaCode)
{
    // For example "44" gives "4400", "144" also gives "4400", and "4403" is returned as it is.
    const QString code = areaCode.trimmed();
    switch (code.size()) {
    case 2:
        return code + QStringLiteral("00");
    case 3:
        return code.mid(1, 2) + QStringLiteral("00");
    case 4:
        return code;
    default:
        return QString();
    }
}

QString DefaultCantonCode()
{
    return NormalizeAreaCode(KVRuntime::ReadIniValueStr(
        KVRuntime::GetKVStaticFile(), QStringLiteral("StaticInfo"), QStringLiteral("areaCode")));
}

int IndexOfCanton(const QStringList& lines, const QString& code)
{
    if (code.isEmpty())
        return -1;
    // The code may stand anywhere in the line, not just at its start, and the first hit wins.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(code))
            return i;
    return -1;
}

bool HasIndustryFile()
{
    return QFile::exists(dmzdFile(QStringLiteral("hy.txt")));
}

QVector<TIndustry> LoadIndustries()
{
    QVector<TIndustry> industries;
    for (const QString& raw : ReadGbkLines(dmzdFile(QStringLiteral("hy.txt")))) {
        const QString line = raw.trimmed();
        const int bar = line.indexOf(u'|');
        if (bar < 0)
            continue;
        // The limit counts GBK bytes, where a Chinese character takes two, so about fifty of them
        // fit; the cut bytes are then decoded back to text.
        const QByteArray name = Gbk::encodeCut(line.mid(bar + 1), 100);
        if (name.isEmpty())
            continue;
        industries.append({line.left(bar), Gbk::decode(name)});
    }
    return industries;
}

bool LoadConfiguredPosts(const QString& file, QVector<QPair<QString, QString>>& posts)
{
    // Tested separately because ReadGbkLines returns an empty list for a missing file and for an
    // empty one alike. Found posts are appended, so entries already in the caller's list stay.
    if (!QFile::exists(file))
        return false;
    for (const QString& line : ReadGbkLines(file)) {
        const int eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString id = line.left(eq).trimmed();
        const QString name = line.mid(eq + 1).trimmed();
        if (!id.isEmpty() && !name.isEmpty())
            posts.append({id, name});
    }
    return true;
}
