#include "f_TaxpayerIdEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include <algorithm>

namespace {

QString quotedEach(const QString& characters)
{
    QString text;
    for (const QChar c : characters)
        text += u'“' + (c.isSpace() ? QStringLiteral("空格") : QString(c)) + u'”';
    return text;
}

// True when going from `before` to `after` takes away some of `before`'s characters (a
// deletion or a replacement), false when it only inserts.
bool TakesAway(const QString& before, const QString& after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return prefix + suffix < before.size();
}

// Leaves out of an edit's text what may not stand in a taxpayer id and shows in the note what
// it left out while the person types on. Once they correct the field (delete or replace some
// of it) without anything being left out, the note goes.
class TaxpayerIdFilter : public QValidator
{
public:
    TaxpayerIdFilter(QLineEdit* edit, QLabel* note, const QString& caption, TaxpayerId::Form form)
        : QValidator(edit), m_note(note), m_caption(caption), m_form(form), m_shown(edit->text())
    {
        QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (text.isEmpty() || (!m_leftOutNow && TakesAway(m_shown, text)))
                Forget();
            m_leftOutNow = false;
            m_shown = text;
        });
    }

    // Called with the edit's new text before it is shown.
    State validate(QString& input, int& pos) const override
    {
        const TaxpayerId::Filtered filtered = TaxpayerId::Filter(input, m_form);
        if (filtered.refused.isEmpty() && filtered.cut.isEmpty())
            return Acceptable;
        // A correction that leaves something out again starts the note afresh.
        if (TakesAway(m_shown, input)) {
            m_refused.clear();
            m_cut.clear();
        }
        // The edit reports a change only when the kept text differs from what it showed.
        m_leftOutNow = filtered.kept != m_shown;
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
    QString m_shown; // the text the edit showed before the change being validated
    mutable bool m_leftOutNow = false;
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
