// The small part of RTF the cloud windows' texts use, as HTML for Qt's rich-text widgets:
// groups, the font table (skipped), the colour table with \cfN, \fsN (half-points), \b, \i and
// their "0" forms, \par, \'hh (GBK bytes) and \uN. Unknown control words are dropped; text is
// HTML-escaped.
#pragma once

#include <QString>

namespace Cloud {

QString RtfToHtml(const QString& rtf);
// Plain text for a place in an RTF text: backslashes and braces escaped, so that outside text
// (a company's name) shows as it stands and never acts as control words or groups.
QString RtfText(const QString& plain);

} // namespace Cloud
