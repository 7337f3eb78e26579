#include "uikit/f_MsgDlgBox.h"

#include "desktop/KVMessageBoxWindow.h"
#include "uikit/f_VundImageButton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

using KVMessageBox::Result;

constexpr int MinMessageWidth = 220;
constexpr int MaxMessageWidth = 440;
constexpr int ClientMargin = 24;
constexpr int IconSpacing = 14;
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 30;
// The buttons besides the one Enter answers are grey, so that one stands out.
constexpr QRgb OtherButtonColour = 0x8a96a3;

// The buttons in the order the suite shows them, with the standard box's button of each.
constexpr struct
{
    Result answer;
    QMessageBox::StandardButton standard;
} ButtonOrder[] = {{KVMessageBox::Ok, QMessageBox::Ok},
                   {KVMessageBox::Yes, QMessageBox::Yes},
                   {KVMessageBox::No, QMessageBox::No},
                   {KVMessageBox::Cancel, QMessageBox::Cancel}};

// A message box is an alert for assistive tools, as the standard box is.
QAccessibleInterface* AlertFactory(const QString&, QObject* object)
{
    if (auto* box = qobject_cast<Tfrm_MsgDlg*>(object))
        return new QAccessibleWidget(box, QAccessible::AlertMessage);
    return nullptr;
}

// The box over the window the person works in; the window services run it on the main thread.
Result ShowSkinned(const KVMessageBox::Request& request)
{
    Tfrm_MsgDlg box(request);
    if (QWidget* owner = Tfrm_CustomDlgNew::WorkingWindow())
        box.SetOwnerWindow(owner);
    KVMessageBox::frontWhenUnseen(box);
    (void)box.ShowModal();
    return box.Answer();
}

} // namespace

Tfrm_MsgDlg::Tfrm_MsgDlg(const KVMessageBox::Request& request, QWidget* owner)
    : Tfrm_CustomDlgNew(owner)
{
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(AlertFactory); });
    setObjectName(QStringLiteral("frm_MsgDlg"));

    // The standard box the service shows where this one is not installed: caption, icon and
    // button captions come from it, so both boxes say the same.
    QMessageBox standard;
    KVMessageBox::PrepareBox(standard, request);
    SetTitle(standard.windowTitle());

    lblIcon = new QLabel(pnl_client);
    lblIcon->setObjectName(QStringLiteral("lblIcon"));
    lblIcon->setPixmap(standard.iconPixmap());
    lblIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    lblMsg = new QLabel(pnl_client);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setTextFormat(standard.textFormat());
    lblMsg->setText(request.text);
    lblMsg->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* client = new QHBoxLayout(pnl_client);
    client->setContentsMargins(ClientMargin, ClientMargin - 4, ClientMargin, ClientMargin - 4);
    client->setSpacing(IconSpacing);
    client->addWidget(lblIcon, 0, Qt::AlignTop);
    client->addWidget(lblMsg, 1);

    for (const auto& [answer, standardButton] : ButtonOrder) {
        const QAbstractButton* shown = standard.button(standardButton);
        if (!shown)
            continue;
        TModalSpeedButton* button = AddBottomButton(
            shown->text(), m_buttons.isEmpty() ? DefaultButtonColour() : QColor(OtherButtonColour));
        button->setMinimumSize(ButtonWidth, ButtonHeight);
        connect(button, &QPushButton::clicked, this, [this, answer = answer] {
            m_answer = answer;
            accept();
        });
        m_buttons.append({answer, button});
    }
    // Enter answers the first button, as the standard box's default; Esc and the close button
    // answer as its escape button: Cancel, else No, else Ok.
    QPushButton* first = m_buttons.first().second;
    first->setDefault(true);
    first->setFocus();
    for (const Result escape : {KVMessageBox::Cancel, KVMessageBox::No, KVMessageBox::Ok})
        if (Button(escape)) {
            m_escapeAnswer = escape;
            break;
        }
    m_answer = m_escapeAnswer;
    SizeToMessage();
}

QPushButton* Tfrm_MsgDlg::Button(KVMessageBox::Result answer) const
{
    for (const auto& [given, button] : m_buttons)
        if (given == answer)
            return button;
    return nullptr;
}

void Tfrm_MsgDlg::SizeToMessage()
{
    lblMsg->setWordWrap(false);
    const int natural = lblMsg->sizeHint().width();
    lblMsg->setWordWrap(true);
    const int messageWidth = std::clamp(natural, MinMessageWidth, MaxMessageWidth);
    const int messageHeight = lblMsg->heightForWidth(messageWidth);
    lblMsg->setMinimumSize(messageWidth, messageHeight);

    const QSize icon = lblIcon->sizeHint();
    const int contentWidth = 2 * ClientMargin + icon.width() + IconSpacing + messageWidth;
    const int titleWidth =
        lblSysTitle->x() + lblSysTitle->sizeHint().width() + 2 * ClientMargin + sbtn_Close->width();
    const int buttonsWidth = int(m_buttons.size()) * (ButtonWidth + 10) + 2 * 12;
    const int height = 2 * (ClientMargin - 4) + std::max(icon.height(), messageHeight);
    SetClientSize(std::max({contentWidth, titleWidth, buttonsWidth}), height);
}

void Tfrm_MsgDlg::reject()
{
    m_answer = m_escapeAnswer;
    Tfrm_CustomDlgNew::reject();
}

void Tfrm_MsgDlg::keyPressEvent(QKeyEvent* event)
{
    // The letter of a button's caption answers with it, with Alt or alone, as in the standard
    // box: "否(&N)" takes N.
    if (!(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) &&
        !event->isAutoRepeat()) {
        for (const auto& [answer, button] : std::as_const(m_buttons)) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
            if (!mnemonic.isEmpty() && mnemonic[0].key() == event->key()) {
                button->click(); // last: the answer closes the box
                return;
            }
        }
    }
    Tfrm_CustomDlgNew::keyPressEvent(event);
}

void Tfrm_MsgDlg::showEvent(QShowEvent* event)
{
    Tfrm_CustomDlgNew::showEvent(event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

namespace KVMsgDlgBox {

void Install()
{
    KVMessageBox::setBoxWindow(&ShowSkinned);
}

} // namespace KVMsgDlgBox
