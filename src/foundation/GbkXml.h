// The one reader of XML that comes from outside (menus, manifests, views, product lists, server
// answers, package files): GBK text is decoded before parsing, since the DOM parser knows only
// the Unicode encodings, and a text past the size, nesting, node or attribute bound, or one
// holding a DOCTYPE, is refused at once by name instead of costing the parser minutes and
// gigabytes.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

namespace OutsideXml {
// The most bytes an outside XML text may hold, how deep its elements may nest, and how many
// nodes (elements, attributes, texts, comments, instructions) it may hold. They stand far
// above any file the suite ships or reads (the largest default menu holds a few hundred
// nodes). Attributes count because they are what a wide file costs: the most a text within
// the bounds makes the reader and parser take stays near 150 MB (bench/outside_xml_bench).
constexpr qsizetype MaxBytes = 8 << 20;
constexpr int MaxDepth = 64;
constexpr qsizetype MaxNodes = 100000;
// The most attributes one element may carry. Both readers compare each attribute of an element
// with every one before it, so one wide element costs the square of its width; the widest
// element the suite ships has eight.
constexpr int MaxAttributes = 256;

// Whether the text stays within the bounds, found in one pass that reads it as the document
// parser does and stops at the first bound passed; false with a sentence that begins with
// source (the file, or whose answer it is) and says which bound. A text the pass cannot read
// to its end is refused with the reader's reason and position, since what lies past that
// point was never counted. No text may hold a DOCTYPE (nor any other declaration): its entities
// would let a small text expand to gigabytes, and none of the suite's files needs one.
[[nodiscard]] bool CheckLimits(const QString& text, const QString& source, QString& error);
// Whether a text of that many bytes may be read; false with the sentence CheckLimits gives.
[[nodiscard]] bool CheckSize(qsizetype bytes, const QString& source, QString& error);
} // namespace OutsideXml

// The text of XML bytes: decoded as GBK when the declaration names GBK, GB2312 or GB18030
// (or names nothing and the bytes are not UTF-8), else as UTF-8.
QString DecodeXmlBytes(const QByteArray& bytes);
// Parses decoded XML text from source into doc after the bounds check; false with the reason.
[[nodiscard]] bool ParseXmlText(const QString& text, QDomDocument& doc, QString& error,
                                const QString& source);
// Parses XML bytes into doc; false with the parser's message or the bound passed. source
// names the text in that message ("XML文本" when empty).
bool ParseXmlBytes(const QByteArray& bytes, QDomDocument& doc, QString& error,
                   const QString& source = {});
// The text of an XML file for a streaming reader, decoded as DecodeXmlBytes does; false with
// the reason when it cannot be read or is past a bound.
[[nodiscard]] bool ReadXmlFileText(const QString& file, QString& text, QString& error);
// Parses an XML file; false with a message when it is missing, past a bound or not XML.
bool LoadXmlFile(const QString& file, QDomDocument& doc, QString& error);
