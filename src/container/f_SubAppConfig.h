// Small rules and helpers of the sub-application description files: reading child elements,
// the frame filter, the position of a new record in the list, file fingerprints and the base
// folder of a description file.
#pragma once

#include <QDomElement>
#include <QString>
#include <QStringList>

// Trimmed text of the first child element of that name; the default when there is none.
QString GetXmlChildText(const QDomElement& node, const QString& name,
                        const QString& defaultValue = QString());
// The same, untrimmed.
QString GetXmlChildXml(const QDomElement& node, const QString& name,
                       const QString& defaultValue = QString());
// "true"/"false" (any case) or an integer (non-zero is true); the default otherwise.
bool GetXmlChildBool(const QDomElement& node, const QString& name, bool defaultValue);
int GetXmlChildInt(const QDomElement& node, const QString& name, int defaultValue);
// The default for an empty text, else whether the text is "true" (any case).
bool StrToBoolDef(const QString& text, bool defaultValue);

// 32 upper-case hexadecimal digits of the MD5 of the file's bytes; '' when unreadable.
QString GetFileMD5(const QString& file);
// Last-write time in local time as "yyyyMMddhhmmss"; '' when the file is missing.
QString GetFileTimeStamp(const QString& file);
// The installation a description file belongs to: the program folder when the file lies in
// it, else the part of its folder before "AppComs/Main/", else the program folder.
QString GetBaseAppPathOf(const QString& file);

// Whether a sub-application made for the frames of `baseAppFrameCode` (comma-separated) is left
// out on frame `frameCode` (items compared whole, without case). On "A03" the "A02" files count
// too, except a micro portal made for "A02" alone.
bool IsSkippedByFrame(const QString& frameCode, const QString& baseAppFrameCode, bool microPortal);
// Where a new code goes in the ordered code list: the base application first, any other after
// every code that is less than or equal to it (ordinal comparison, base application aside).
int SubAppInsertPosition(const QStringList& codes, const QString& baseAppCode, const QString& code);
