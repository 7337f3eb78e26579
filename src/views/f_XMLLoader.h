// Reads the decrypted e-tax view files (GBK XML) into their entities, adds the outside
// programs registered with the suite to bars and menus, and orders menu items.
#pragma once

#include "views/f_PolymerEntity.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>

#include <stdexcept>

// The text is not well-formed XML or is past the bounds of outside XML (OutsideXml); the
// readers do not catch it.
class EViewXmlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A strict Boolean value held a text that is neither a number nor true or false.
class EViewConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TXMLLoader
{
public:
    // The readers add to what the entity's lists hold and overwrite the values they read; the
    // callers clear the lists they want fresh. The result is true only when the whole file
    // was read.
    [[nodiscard]] bool LoadNavigateBar(TPolymerNavigatebarEntity& entity, const QByteArray& xml);
    // Conversion errors reach the caller.
    void LoadMenuBar(TPolymerMenubarEntity& entity, const QByteArray& xml);
    [[nodiscard]] bool LoadChannels(TPolymerChannelsEntity& entity, const QByteArray& xml);
    // Clears the entity first.
    [[nodiscard]] bool LoadMenus(TPolymerMenusEntity& entity, const QByteArray& xml);
    // Adds the outside programs offered under the current frame code that belong to the list:
    // to a bar those that name no channel, to a channel's menus those that name it.
    [[nodiscard]] bool AppendThirdApps(TActionListEntity& list, const TActionEntity& templ);

    // The text of the last failure; never cleared.
    QString LastError;
};

TXMLLoader& GetXMLLoader();

// Orders the items of each parent by ascending display index; each parent's items keep the
// positions they had.
void SortMenusByDisplayIndex(TActionListEntity& menus);

namespace ViewXml {
// Reads a view text (GBK) into doc through the bounded reader of outside XML; false with the
// reason.
[[nodiscard]] bool parse(const QByteArray& xml, QDomDocument& doc, QString& error);
// The run-time's text-to-integer conversion: decimal, or hexadecimal after "$" or "0x".
bool toInt(const QString& text, int32_t& value);
// Numbers (non-zero is true) and "true"/"false" in any case.
bool toBool(const QString& text, bool& value);
} // namespace ViewXml
