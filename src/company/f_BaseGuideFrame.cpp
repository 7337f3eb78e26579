/*
 * Supplies what the guide's pages share: default steps that succeed, helpers that build edits and
 * lists, the granting of apps, and the fill-in hints. A page is constructed first and then
 * started, which builds its controls before loading data into them. The checks report through a
 * message text and a false result, while the hints all go through one shared balloon that a press
 * on the page closes.
 */
#include "f_BaseGuideFrame.h"

#include "core/f_GlobalDefine.h"
#include "f_KvAccountInterface.h"
#include "f_TaxpayerIdEdit.h"

#include "uikit/f_LongDropDown.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_OutsideText.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

// The parameters are copied, but regInfo is kept as a pointer and must stay valid for as long as
// the page uses it.
TBaseGuideFrame::TBaseGuideFrame(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
                                 const QString& caption)
    : QWidget(owner), Params(params), RegInfo(regInfo), m_caption(caption)
{
    // A child widget normally lets its parent's background through; without this the palette's
    // window colour would not be painted.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xF8, 0xF8, 0xF8));
    setPalette(p);
}

// These calls cannot move into the constructor: there the virtual calls would reach the empty base
// versions instead of the page's own.
void TBaseGuideFrame::Start()
{
    InitPage();
    LoadPage();
}

// This default and the two below clear the message, so no earlier reason lingers, and report
// success. A page overrides just the steps in which it has something to do.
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

// The result is always false, so a check can set the message, move the focus and fail in a single
// return statement.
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
    // 32767 is QLineEdit's own default limit, so length is practically unrestricted here and the
    // content is left to MakeTaxpayerIdEdit.
    QLineEdit* edit = AddEdit(name, 32767);
    QLabel* note = OutsideText::NewLabel(this);
    note->setObjectName(name + QStringLiteral("Note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#D9534F;"));
    // Hidden explicitly, since otherwise the note would appear together with the page.
    note->hide();
    MakeTaxpayerIdEdit(edit, form, note, caption);
    return {edit, note};
}

bool TBaseGuideFrame::CheckAppPassword(QString& msg, QLineEdit* edit)
{
    // isHidden() is true only for an edit hidden on purpose, so the check still applies while the
    // page itself is not on screen; isVisible() would be false then.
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
    // "00001" is always in the list. With the reminder but not the app, the text becomes
    // "00001|00003".
    QString apps = QStringLiteral("00001");
    if (app)
        apps += QStringLiteral("|00002");
    if (reminder)
        apps += QStringLiteral("|00003");
    QString grant = SetFuncParamsValue(QString(), QStringLiteral("userID"), userID);
    grant = SetFuncParamsValue(grant, QStringLiteral("qyid"), qyid);
    // The app list goes into a separate text, so that grant keeps just the user and company for
    // the password call. Both calls report success as 0.
    QString update = SetFuncParamsValue(grant, QStringLiteral("appIdList"), apps);
    bool done = GetKVAccountImp()->BatchAccountAppUpdate(update) == 0;
    if (!appPassword.isEmpty()) {
        grant = SetFuncParamsValue(grant, QStringLiteral("ZTPassword"), GetMD5Str(appPassword));
        done = GetKVAccountImp()->SetZTPassword(grant) == 0;
    }
    return done;
}

QAction* TBaseGuideFrame::AddHintButton(QLineEdit* edit, const QString& name, const QString& hint)
{
    QAction* button = edit->addAction(edit->style()->standardIcon(QStyle::SP_MessageBoxQuestion),
                                      QLineEdit::TrailingPosition);
    button->setObjectName(name);
    // The caption a screen reader gives the picture button and the mouse's hint.
    button->setText(QStringLiteral("填写说明"));
    // The hint's line breaks are taken out of a copy for the spoken description. The action
    // returned has no click handler yet; connecting one is left to the caller.
    edit->setAccessibleDescription(QString(hint).replace(QStringLiteral("\r\n"), QString()));
    return button;
}

QWidget* TBaseGuideFrame::HintButtonOf(QAction* action)
{
    // The action is associated with the edit as well as with the tool button Qt creates inside it,
    // so the cast picks out the button. Without one the result is null, which ShowFillHint
    // accepts.
    for (QObject* shown : action->associatedObjects())
        if (auto* button = qobject_cast<QToolButton*>(shown))
            return button;
    return nullptr;
}

void TBaseGuideFrame::ShowFillHint(QWidget* button, const QString& text, bool information)
{
    if (!button)
        return;
    // The balloon is shared, so the time and owner are set before each showing and nothing carries
    // over from the previous use.
    TBalloonPopup& balloon = GetBalloonPopup();
    balloon.displayTimeMs = 60000;
    balloon.owner = information ? nullptr : window();
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    // A button 20 wide and 16 high at screen position (100, 200) puts the balloon's point at (110,
    // 216).
    const QPoint at(anchor.left() + anchor.width() / 2, anchor.top() + anchor.height());
    const QString title = QStringLiteral("填写提示");
    if (information)
        balloon.ShowInfoHint(title, text, at.x(), at.y());
    else
        balloon.ShowHint(title, text, at.x(), at.y());
}

// A press that a child control accepts does not arrive here. The base call lets the press travel
// on to the parent widget.
void TBaseGuideFrame::mousePressEvent(QMouseEvent* event)
{
    GetBalloonPopup().Close();
    QWidget::mousePressEvent(event);
}

namespace {

void setGuideListTextColour(QComboBox* list, const QColor& colour)
{
    // Which of the two roles colours a combo box's text depends on the style and on whether it is
    // editable, so both are set.
    QPalette p = list->palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    list->setPalette(p);
}

} // namespace

// Installing the filter changes no colour by itself; the first focus event does.
void TBaseGuideFrame::GreyWhenUnchosen(QComboBox* list)
{
    list->installEventFilter(this);
}

QComboBox* TBaseGuideFrame::AddDivisionList(const QString& name)
{
    auto* list = new QComboBox(this);
    list->setObjectName(name);
    GreyWhenUnchosen(list);
    KVLongDropDown::Make(list);
    return list;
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
