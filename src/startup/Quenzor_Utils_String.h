// Small string routines of the portal's low-level units.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>

// Copies count bytes; the ranges may overlap.
void MoveBytes(const void* source, void* target, size_t count);
// The text without leading and trailing characters below code 33.
QString TrimCtl(const QString& text);
// At most count characters from the 1-based index (below 1 counts as 1); '' for a count below 1
// or an index past the end.
QString CopyStr(const QString& text, int index, int count);
// The non-empty parts between characters of the set.
QStringList SplitByCharSet(const QString& text, const QString& charSet);
