// Version texts of three numeric parts ("5.2.0", "V05.2.000"): their normal form and their order.
#pragma once

#include <QString>

// "V" + the three numeric parts padded to the widths 2, 1 and 3 (5.2.0 gives "V05.2.000");
// empty unless the text (one leading "V" dropped) has exactly three parts of 0 to 999.
QString NormalizeVersion(const QString& version);
// Negative, 0 or positive as version a is older than, equal to or newer than b, comparing the
// parts as numbers; a text that is no version sorts before every version.
int CompareVersion(const QString& a, const QString& b);
