#include "f_BaseGuideFrame.h"

#include "core/f_GlobalDefine.h"
#include "f_KvAccountInterface.h"

#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_OutsideText.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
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

TBaseGuideFrame::TBaseGuideFrame(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
                                 const QString& caption)
    : QWidget(owner), Params(params), RegInfo(regInfo), m_caption(caption)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xF8, 0xF8, 0xF8));
    setPalette(p);
}

void TBaseGuideFrame::Start()
{
    InitPage();
    LoadPage();
}

bool TBaseGuideFrame::ValidatePage(QString& msg)
{
    msg.clear();
    return true;
}

bool TBaseGuideFrame::CommitPage(QString& msg)
{
    msg.clear();
    return true;
}

bool TBaseGuideFrame::UndoPage(QString& msg)
{
    msg.clear();
    return true;
}

bool TBaseGuideFrame::Refuse(QString& msg, const QString& text, QWidget* focus)
{
    msg = text;
    if (focus)
        focus->setFocus();
    return false;
}

QLineEdit* TBaseGuideFrame::AddEdit(const QString& name, int maxLength)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    return edit;
}

TBaseGuideFrame::TaxpayerIdField TBaseGuideFrame::AddTaxpayerIdEdit(const QString& name,
                                                                    const QString& caption,
                                                                    TaxpayerId::Form form)
{
    // Longer input reaches the filter, which cuts it at the id's length and says so.
    QLineEdit* edit = AddEdit(name, 32767);
    QLabel* note = OutsideText::NewLabel(this);
    note->setObjectName(name + QStringLiteral("Note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#D9534F;"));
    note->hide();
    edit->setValidator(new TaxpayerIdFilter(edit, note, caption, form));
    return {edit, note};
}

bool TBaseGuideFrame::CheckAppPassword(QString& msg, QLineEdit* edit)
{
    if (edit->isHidden())
        return true;
    if (edit->text().isEmpty())
        return Refuse(msg, QStringLiteral("请输入APP初始密码！"), edit);
    if (edit->text().size() != 6)
        return Refuse(msg, QStringLiteral("APP初始密码必须为6位数字！"), edit);
    return true;
}

bool TBaseGuideFrame::GrantApps(const QString& userID, const QString& qyid, bool app, bool reminder,
                                const QString& appPassword)
{
    QString apps = QStringLiteral("00001");
    if (app)
        apps += QStringLiteral("|00002");
    if (reminder)
        apps += QStringLiteral("|00003");
    QString grant = SetFuncParamsValue(QString(), QStringLiteral("userID"), userID);
    grant = SetFuncParamsValue(grant, QStringLiteral("qyid"), qyid);
    QString update = SetFuncParamsValue(grant, QStringLiteral("appIdList"), apps);
    bool done = GetKVAccountImp()->BatchAccountAppUpdate(update) == 0;
    if (!appPassword.isEmpty()) {
        grant = SetFuncParamsValue(grant, QStringLiteral("ZTPassword"), GetMD5Str(appPassword));
        done = GetKVAccountImp()->SetZTPassword(grant) == 0;
    }
    return done;
}

QAction* TBaseGuideFrame::AddHintButton(QLineEdit* edit, const QString& name)
{
    QAction* hint = edit->addAction(edit->style()->standardIcon(QStyle::SP_MessageBoxQuestion),
                                    QLineEdit::TrailingPosition);
    hint->setObjectName(name);
    // The caption a screen reader gives the picture button and the mouse's hint.
    hint->setText(QStringLiteral("填写说明"));
    return hint;
}

QWidget* TBaseGuideFrame::HintButtonOf(QAction* action)
{
    for (QObject* shown : action->associatedObjects())
        if (auto* button = qobject_cast<QToolButton*>(shown))
            return button;
    return nullptr;
}

void TBaseGuideFrame::ShowFillHint(QWidget* button, const QString& text, bool information)
{
    if (!button)
        return;
    TBalloonPopup& balloon = GetBalloonPopup();
    balloon.displayTimeMs = 60000;
    balloon.owner = information ? nullptr : window();
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QPoint at(anchor.left() + anchor.width() / 2, anchor.top() + anchor.height());
    const QString title = QStringLiteral("填写提示");
    if (information)
        balloon.ShowInfoHint(title, text, at.x(), at.y());
    else
        balloon.ShowHint(title, text, at.x(), at.y());
}

void TBaseGuideFrame::mousePressEvent(QMouseEvent* event)
{
    GetBalloonPopup().Close();
    QWidget::mousePressEvent(event);
}

namespace {

void setGuideListTextColour(QComboBox* list, const QColor& colour)
{
    QPalette p = list->palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    list->setPalette(p);
}

} // namespace

void TBaseGuideFrame::GreyWhenUnchosen(QComboBox* list)
{
    list->installEventFilter(this);
}

bool TBaseGuideFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* list = qobject_cast<QComboBox*>(watched)) {
        if (event->type() == QEvent::FocusIn)
            setGuideListTextColour(list, palette().color(QPalette::Text));
        else if (event->type() == QEvent::FocusOut && list->currentIndex() <= 0)
            setGuideListTextColour(list, Qt::gray);
    }
    return QWidget::eventFilter(watched, event);
}
