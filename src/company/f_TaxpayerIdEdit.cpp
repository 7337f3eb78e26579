#include "f_TaxpayerIdEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

namespace {

QString quotedEach(const QString& characters)
{
    QString text;
    for (const QChar c : characters)
        text += u'“' + (c.isSpace() ? QStringLiteral("空格") : QString(c)) + u'”';
    return text;
}

// Leaves out of an edit's text what may not stand in a taxpayer id and shows in the note what
// it left out since the field was last empty.
class TaxpayerIdFilter : public QValidator
{
public:
    TaxpayerIdFilter(QLineEdit* edit, QLabel* note, const QString& caption, TaxpayerId::Form form)
        : QValidator(edit), m_note(note), m_caption(caption), m_form(form)
    {
        QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (text.isEmpty())
                Forget();
        });
    }

    State validate(QString& input, int& pos) const override
    {
        const TaxpayerId::Filtered filtered = TaxpayerId::Filter(input, m_form);
        if (filtered.refused.isEmpty() && filtered.cut.isEmpty())
            return Acceptable;
        pos = int(TaxpayerId::Filter(input.left(pos), m_form).kept.size());
        input = filtered.kept;
        for (const QChar c : filtered.refused)
            if (!m_refused.contains(c))
                m_refused += c;
        if (!filtered.cut.isEmpty())
            m_cut = filtered.cut;
        ShowNote();
        return Acceptable;
    }

private:
    void ShowNote() const
    {
        if (!m_note)
            return;
        QStringList lines;
        if (!m_refused.isEmpty())
            lines << QStringLiteral("%1只能由数字、字母和%2组成，已去掉%3。")
                         .arg(m_caption,
                              quotedEach(m_form == TaxpayerId::Form::Company
                                             ? QStringLiteral("-@_")
                                             : QStringLiteral("-@")),
                              quotedEach(m_refused));
        if (!m_cut.isEmpty())
            lines << QStringLiteral("%1最多%2位，多出的“%3”未填入。")
                         .arg(m_caption)
                         .arg(TaxpayerId::MaxLength)
                         .arg(m_cut);
        m_note->setText(lines.join(u'\n'));
        m_note->show();
    }

    void Forget()
    {
        m_refused.clear();
        m_cut.clear();
        if (m_note) {
            m_note->clear();
            m_note->hide();
        }
    }

    QPointer<QLabel> m_note;
    QString m_caption;
    TaxpayerId::Form m_form;
    mutable QString m_refused;
    mutable QString m_cut;
};

} // namespace

void MakeTaxpayerIdEdit(QLineEdit* edit, TaxpayerId::Form form, QLabel* note,
                        const QString& caption)
{
    // Longer input reaches the filter, which cuts it at the id's length and says so.
    edit->setMaxLength(32767);
    edit->setValidator(new TaxpayerIdFilter(edit, note, caption, form));
}
