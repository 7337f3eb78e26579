// The installation's code lists that the guide pages offer, all GBK text files: the
// administrative divisions (AppComs/Dmzd/CantonCode.dat), the industries (AppComs/Dmzd/hy.txt)
// and the configured posts (AppComs/Dmzd/sygw.txt), and the default division of KVStatic.cfg.
#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// The lines of a GBK text file; empty when it cannot be read.
QStringList ReadGbkLines(const QString& file);

// The division lines, filtered by the static parameter "Areacode": when it is set, only the
// first line and the lines beginning with it stay.
QStringList LoadCantonLines();
// The division code of a line: its first four characters, none for a line beginning with "－".
QString CantonCodeOfLine(const QString& line);
// The configured default division ("areaCode" of KVStatic.cfg) as a four-character code: two
// characters get "00" appended, three characters keep their last two followed by "00", four stay;
// anything else gives none.
QString NormalizeAreaCode(const QString& areaCode);
QString DefaultCantonCode();
// The index of the first line containing the code; -1 when none does or the code is empty.
int IndexOfCanton(const QStringList& lines, const QString& code);

struct TIndustry
{
    QString code;
    QString name;
};
// The industries of hy.txt in file order: trimmed lines "code|name" with a non-empty name (cut
// to 100 GBK bytes). Lines without a separator carry no code and are left out.
QVector<TIndustry> LoadIndustries();
bool HasIndustryFile();

// The configured posts of the sub-application (id, name) from sygw.txt lines "id=name" with a
// non-empty trimmed id and name; false when the file does not exist.
bool LoadConfiguredPosts(const QString& file, QVector<QPair<QString, QString>>& posts);
