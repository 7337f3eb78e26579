// What the company windows share: the industry list of the installation (AppComs/Dmzd/hy.txt,
// GBK, one "code|name" a line), the checks of the contact data and the place of a page's body.
#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QWidget;

// The non-empty lines of the list, trimmed; empty when the file is missing.
QStringList IndustryLines();
// The code of a line: its text before the first "|" (the whole line without one).
QString IndustryCodeOf(const QString& line);
// Selects the line whose code is `code`. A code the list does not know is offered first, as it
// is stored, so that saving other changes keeps it.
void SelectIndustryCode(QComboBox* box, const QString& code, const QString& name);

// The contact edits of a company window; a null or disabled edit is not checked.
struct TCompanyContactEdits
{
    QLineEdit* taxpayerId = nullptr;
    QLineEdit* phone = nullptr;
    QLineEdit* fax = nullptr;
    QLineEdit* email = nullptr;
    QLineEdit* postCode = nullptr;
};
// Checks taxpayer id, phone, fax, e-mail and postal code in this order. The first failure is
// shown, its edit cleared (but the taxpayer id) and focused: false then.
bool CheckCompanyContactEdits(const TCompanyContactEdits& edits);

// Puts the body of a module page right below its tool bar, taking all the room below it.
void PlaceCompanyPageBody(QWidget* page, QWidget* body);

// An amount as the company windows show it: two decimals.
QString CompanyMoneyText(double value);
// The message `code` of the message table with its parameter, as information.
void ShowCompanyInfoMessage(const char* code, const QString& param = QString());
