// Small shared file, path, ini, XML-text, date and Base64 routines.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

class QDomNode;

// ---- Files and folders ----

// The whole file; empty when it is missing or cannot be read. Others may go on writing it.
QByteArray LoadFileToStr(const QString& fileName);
// Creates the file's folder with its parents and replaces the file with data through a
// temporary file and a rename, so a failed write leaves the old file whole. False on failure.
[[nodiscard]] bool SaveStrToFile(const QString& fileName, const QByteArray& data);
// The trimmed path ending with a separator (the backslash when the path uses backslashes,
// else '/'); '' stays ''.
QString PutPathEnd(const QString& path);
bool DirectoryExistsAttr(const QString& path);
// Creates the folder and its missing parents; a drive ("C:") or an existing folder is left
// alone. False when the folder does not exist afterwards.
bool ForceDirs(const QString& folder);
// Deletes the folder with everything in it; links inside are removed, never followed.
// False when something could not be deleted.
bool DeleteDirTree(const QString& folder);
// File of the module this code runs in: the shared library when loaded as one, else the program.
QString GetModuleName();
// Folder of GetModuleName, with a trailing '/'.
QString GetModuleDir();

QString ReadIniString(const QString& iniFile, const QString& section, const QString& key,
                      const QString& defaultValue);
[[nodiscard]] bool WriteIniString(const QString& iniFile, const QString& section,
                                  const QString& key, const QString& value);
// True when the file exists and its section has the key (compared ignoring case).
bool IniSectionHasKey(const QString& iniFile, const QString& section, const QString& key);

// ---- XML text ----

// The node's text, trimmed; '' for a null node.
QString GetXmlNodeText(const QDomNode& node);
QString XmlOpenTag(const QString& name);
QString XmlCloseTag(const QString& name);
// Open tag, value (not escaped), close tag.
QString XmlElement(const QString& name, const QString& value);

// ---- Dates and characters ----

// year * 10000 + month * 100 + day.
int DateToYmdInt(const QDate& date);
bool IsDigitChar(QChar c);

// ---- Base64 (standard alphabet, "=" padding) ----

qint64 CalcEncodedSize(qint64 byteCount);
QByteArray Base64EncodeStr(const QByteArray& data);
// Empty for a text whose length is 0 or not a multiple of 4.
QByteArray Base64DecodeStr(const QByteArray& text);
