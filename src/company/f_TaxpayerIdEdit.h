// The input filter of every box a person types a taxpayer id into.
#pragma once

#include "core/TaxpayerId.h"

#include <QString>

class QLabel;
class QLineEdit;

// Makes `edit` a taxpayer-id box: what may not stand in an id of that form is left out as it is
// typed or pasted, and input beyond the id's length is cut. A `note`, when given, says, naming
// the field by `caption`, what was left out and why, until the field is emptied or corrected (a
// deletion or replacement that leaves nothing out).
void MakeTaxpayerIdEdit(QLineEdit* edit, TaxpayerId::Form form, QLabel* note = nullptr,
                        const QString& caption = QString());
