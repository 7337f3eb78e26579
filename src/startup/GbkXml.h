// XML files of the installation are GBK unless their declaration names another encoding; the
// DOM parser knows only the Unicode encodings, so GBK text is decoded before parsing.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

// The text of XML bytes: decoded as GBK when the declaration names GBK, GB2312 or GB18030
// (or names nothing and the bytes are not UTF-8), else as UTF-8.
QString DecodeXmlBytes(const QByteArray& bytes);
// Parses XML bytes into doc; false with the parser's message.
bool ParseXmlBytes(const QByteArray& bytes, QDomDocument& doc, QString& error);
// Parses an XML file; false with a message when it is missing or not XML.
bool LoadXmlFile(const QString& file, QDomDocument& doc, QString& error);
