/*
 * Reads the industry list, selects an industry in a combo box by its code, checks contact edits,
 * lays out a page body and formats amounts. Nothing is cached, so the list is read from disk on
 * each call. SelectIndustryCode searches only what the box already holds, so fill the box first.
 */
#include "f_CompanyInfoShared.h"

#include "f_CommonUnit.h"

#include "core/Gbk.h"
#include "runtime/KVConfig.h"
#include "runtime/KVMessages.h"
#include "uikit/f_MainFrameMsg.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QVBoxLayout>

QStringList IndustryLines()
{
    QStringList lines;
    QFile file(KVRuntime::GetAppPath() + QStringLiteral("AppComs/Dmzd/hy.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // Splitting at the line feed leaves a carriage return on CRLF lines; trimming removes it.
    for (const QString& line : Gbk::decode(file.readAll()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

QString IndustryCodeOf(const QString& line)
{
    // "05|Farming" gives "05"; a line without a bar counts as a code by itself.
    const qsizetype bar = line.indexOf(u'|');
    return bar < 0 ? line : line.left(bar);
}

void SelectIndustryCode(QComboBox* box, const QString& code, const QString& name)
{
    if (code.isEmpty())
        return;
    for (int i = 0; i < box->count(); ++i) {
        if (IndustryCodeOf(box->itemText(i)) == code) {
            box->setCurrentIndex(i);
            return;
        }
    }
    // An unlisted code becomes the top entry, in the form IndustryCodeOf can split again.
    box->insertItem(0, name.isEmpty() ? code : code + u'|' + name);
    box->setCurrentIndex(0);
}

bool CheckCompanyContactEdits(const TCompanyContactEdits& edits)
{
    // A null or disabled edit skips its check.
    auto checked = [](QLineEdit* edit) { return edit && edit->isEnabled(); };
    // Returns false so the caller can return it directly; the first failure ends the checks.
    auto fail = [](QLineEdit* edit, const char* code, bool clear) {
        ModuleInforMsg(QLatin1String(code), QString(), KVRuntime::MB_ICONINFORMATION);
        if (clear)
            edit->clear();
        edit->setFocus();
        return false;
    };
    if (checked(edits.taxpayerId) && edits.taxpayerId->text().trimmed().isEmpty())
        return fail(edits.taxpayerId, "106021", false);
    if (checked(edits.phone) && !CheckPhoneChars(edits.phone->text()))
        return fail(edits.phone, "106022", true);
    if (checked(edits.fax) && !CheckPhoneChars(edits.fax->text()))
        return fail(edits.fax, "106023", true);
    if (checked(edits.email) && !CheckEmail(edits.email->text()))
        return fail(edits.email, "106024", true);
    if (checked(edits.postCode) && !CheckPostCode(edits.postCode->text())) {
        KVRuntime::InfoMsgBox(QStringLiteral("请输入的正确的邮政编码。"));
        edits.postCode->clear();
        edits.postCode->setFocus();
        return false;
    }
    return true;
}

void PlaceCompanyPageBody(QWidget* page, QWidget* body)
{
    // The cast is unchecked: the page's layout must be a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    // The base page ends with a stretch; after the tool bar the body takes its room.
    column->insertWidget(2, body, 1);
    // A spacer that kept its stretch would share the spare height with the body.
    for (int i = 0; i < column->count(); ++i)
        if (column->itemAt(i)->spacerItem())
            column->setStretch(i, 0);
}

QString CompanyMoneyText(double value)
{
    // Fixed notation without grouping: 1234.5 gives "1234.50".
    return QString::number(value, 'f', 2);
}

void ShowCompanyInfoMessage(const char* code, const QString& param)
{
    ModuleInforMsg(QLatin1String(code), param, KVRuntime::MB_ICONINFORMATION);
}
