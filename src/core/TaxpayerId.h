// The form of a taxpayer id wherever one enters the suite: typed, on a command line, through an
// export or from a file. Ids name companies, keys of the shared company list and file names.
#pragma once

#include <QString>

namespace TaxpayerId {

constexpr int MaxLength = 25;
// The characters an id may hold: digits, letters, '-', '@' and '_' (an edit field's validator).
QString Characters();
// Not empty, at most MaxLength characters, every one of Characters().
bool IsValid(const QString& id);

} // namespace TaxpayerId
