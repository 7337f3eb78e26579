// The form of a taxpayer id wherever one enters the suite: typed, on a command line, through an
// export or from a file. Ids name companies, keys of the shared company list, file names and
// arguments of outside tools, so none may hold a blank, a quote, a separator or a path part.
#pragma once

#include <QString>

namespace TaxpayerId {

constexpr int MaxLength = 25;

// Companies' ids take digits, letters, '-', '@' and '_'; a tax agency's code the same but '_'.
enum class Form { Company, Agency };

bool IsCharacter(QChar c, Form form = Form::Company);
// Not empty, at most MaxLength characters, every one an id's character.
bool IsValid(const QString& id);

// What an input filter keeps of typed or pasted text and what it leaves out.
struct Filtered
{
    // The id's characters in their order, at most MaxLength of them.
    QString kept;
    // Each character that may not stand in an id, once, in the order met.
    QString refused;
    // The id's characters beyond MaxLength.
    QString cut;
};
Filtered Filter(const QString& text, Form form = Form::Company);

} // namespace TaxpayerId
