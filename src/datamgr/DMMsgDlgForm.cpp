/*
 * Builds and sizes the borderless message box and turns the way it was closed into an answer code.
 * The constructor creates the panels and buttons once and fills in the texts, then arrange
 * measures the message and picks icon, title and captions by kind. Buttons are placed by hand, so
 * order matters: the form's width is fixed before arrangeButtons works from the right edge, and
 * sizeToPanels adds up the height last. At run time the detail button folds its pane in or out and
 * resizes the form, while the other buttons store a code and accept the dialog for ResultCode to
 * read.
 */
#include "datamgr/DMMsgDlgForm.h"

#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_OutsideText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace DataMgr {
namespace {

constexpr int FormWidth = 300;
constexpr int WidestForm = 500;
constexpr int TitleHeight = 35;
constexpr int MessageHeight = 102;
constexpr int ButtonBarHeight = 46;
constexpr int MessageLeft = 80;
constexpr int MessageTop = 40;
constexpr int RemindHeight = 22;
constexpr int ButtonGap = 8;
constexpr int RightMargin = 16;

QWidget* panel(QWidget* parent, const QColor& colour, const char* name)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    // A plain child widget paints no background of its own by default; without this the palette
    // colour set below would not show.
    widget->setAutoFillBackground(true);
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, colour);
    widget->setPalette(colours);
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, int width)
{
    auto* widget = new QPushButton(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setFixedSize(width, 30);
    // An explicit hide keeps the button hidden when its parent is shown; arrange shows just those
    // the kind needs.
    widget->hide();
    return widget;
}

struct KindLook
{
    const char* iconName;
    QStyle::StandardPixmap icon;
};

// An unknown kind gets the information look, matching the defaults of MsgDlgTitle and of the
// button switch in arrange.
KindLook lookOf(quint8 kind)
{
    switch (kind) {
    case MsgOkCancel:
    case MsgYesNoCancel:
    case MsgYesNo:
    case MsgYesNoAlso:
        return {"imgConfirm", QStyle::SP_MessageBoxQuestion};
    case MsgError:
        return {"imgError", QStyle::SP_MessageBoxCritical};
    case MsgWarn:
        return {"imgWarn", QStyle::SP_MessageBoxWarning};
    default:
        return {"imgInfo", QStyle::SP_MessageBoxInformation};
    }
}

} // namespace

Tfrm_MsgDlg::Tfrm_MsgDlg(quint8 kind, const QString& message, const QString& details,
                         const QString& remindText, bool remindChecked)
    : m_kind(kind)
{
    setObjectName(QStringLiteral("frm_MsgDlg"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(12);
    setFont(font);
    SetFrameColour(FromTColor(FrameColour));
    QFont titleFont = TitleLabel()->font();
    titleFont.setPixelSize(15);
    titleFont.setBold(false);
    TitleLabel()->setFont(titleFont);

    auto* body = new QVBoxLayout(Body());
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_messagePane = panel(Body(), Qt::white, "pnlMsg");
    m_icon = new QLabel(m_messagePane);
    // Centred for the minimum pane height, (102 - 48) / 2 = 27 pixels from the top; the icon stays
    // there when a long message makes the pane taller.
    m_icon->setGeometry(20, (MessageHeight - 48) / 2, 48, 48);
    m_message = new QLabel(m_messagePane);
    m_message->setObjectName(QStringLiteral("lblMsg"));
    OutsideText::MakePlain(m_message);
    QFont messageFont(QStringLiteral("微软雅黑"));
    messageFont.setPixelSize(15);
    m_message->setFont(messageFont);
    // The two trailing spaces are part of the width arrange measures.
    m_message->setText(message + QStringLiteral("  "));
    m_remindPane = new QWidget(m_messagePane);
    m_remindPane->setObjectName(QStringLiteral("pnlRemind"));
    auto* remindRow = new QHBoxLayout(m_remindPane);
    remindRow->setContentsMargins(0, 0, 0, 0);
    m_remind = new QCheckBox(m_remindPane);
    m_remind->setObjectName(QStringLiteral("cbxRemind"));
    auto* remindLabel = new QLabel(m_remindPane);
    remindLabel->setObjectName(QStringLiteral("lblRemind"));
    remindLabel->setBuddy(m_remind);
    remindRow->addWidget(m_remind);
    remindRow->addWidget(remindLabel, 1);
    m_remindPane->hide();
    body->addWidget(m_messagePane);

    m_buttonPane = panel(Body(), FromTColor(ButtonBarColour), "pnlButton");
    m_buttonPane->setFixedHeight(ButtonBarHeight);
    m_left = button(m_buttonPane, "sBtnLeft", 67);
    m_centre = button(m_buttonPane, "sBtnCenter", 67);
    m_right = button(m_buttonPane, "sBtnRight", 67);
    m_detailButton = button(m_buttonPane, "sBtnDetail", 80);
    m_detailButton->setText(QStringLiteral("显示详细信息"));
    // The check box is read at the click, so the code reflects what the user left there, not the
    // initial state.
    connect(m_left, &QPushButton::clicked, this,
            [this] { pressed(m_remind->isChecked() ? 10 : 1); });
    connect(m_centre, &QPushButton::clicked, this, [this] { pressed(2); });
    connect(m_right, &QPushButton::clicked, this,
            [this] { pressed(m_remind->isChecked() ? 30 : 3); });
    connect(m_detailButton, &QPushButton::clicked, this, &Tfrm_MsgDlg::toggleDetail);
    body->addWidget(m_buttonPane);

    m_detailPane = panel(Body(), Qt::white, "pnlDetail");
    m_detailPane->setFixedHeight(DetailHeight);
    auto* detailColumn = new QVBoxLayout(m_detailPane);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    detailColumn->addWidget(new QLabel(QStringLiteral(" 详细信息"), m_detailPane));
    m_details = new QTextEdit(m_detailPane);
    m_details->setObjectName(QStringLiteral("moInfo"));
    m_details->setAccessibleName(QStringLiteral("详细信息"));
    m_details->setReadOnly(true);
    m_details->setAcceptRichText(false);
    m_details->setLineWrapMode(QTextEdit::NoWrap);
    detailColumn->addWidget(m_details, 1);
    m_detailPane->hide();
    body->addWidget(m_detailPane);
    // Takes up spare height, so the panes keep their places at the top.
    body->addStretch();

    if (!details.trimmed().isEmpty()) {
        m_hasDetails = true;
        m_details->setPlainText(details);
    }
    // Without a reminder text the box stays hidden and unchecked whatever remindChecked says, so
    // the buttons then give 1 and 3, not 10 and 30.
    if (!remindText.trimmed().isEmpty()) {
        m_remindPane->show();
        m_remind->setChecked(remindChecked);
        remindLabel->setText(remindText);
        // The box draws no text of its own: the label beside it names it.
        m_remind->setAccessibleName(remindText);
    }
    // Must come last: it reads the message text and font and m_hasDetails, all set above.
    arrange();
}

void Tfrm_MsgDlg::arrange()
{
    // Width and height follow the message: one line up to 480 pixels, wrapped beyond.
    int width = FormWidth;
    // Measured without wrapping first, so the width is that of the longest line as written.
    m_message->setWordWrap(false);
    m_message->adjustSize();
    const int textWidth = m_message->width();
    int messageHeight = m_message->height();
    // With MessageLeft at 80 the limits are 400 and 200 pixels of text. A text of 200 keeps the
    // form at 300, one of 300 gives 300 + 80 + 20 = 400, and one of 401 wraps in a form of 500.
    if (textWidth > 480 - MessageLeft) {
        width = WidestForm;
        const int wrapWidth = 480 - MessageLeft;
        const int lines = int(std::ceil(double(textWidth) / wrapWidth));
        m_message->setWordWrap(true);
        // The line count comes from the width alone, for example 900 / 400 gives 3 lines; breaks
        // at word ends or line feeds in the text can need more, so the larger height wins.
        messageHeight = std::max(m_message->fontMetrics().height() * lines,
                                 m_message->heightForWidth(wrapWidth));
        m_message->resize(wrapWidth, messageHeight);
    } else if (textWidth > 280 - MessageLeft) {
        width = textWidth + MessageLeft + 20;
    }
    m_message->move(MessageLeft, MessageTop);
    // The pane grows once the message is higher than 30 pixels, keeping 10 pixels between it and
    // the reminder row. A height of 60 gives 102 + (40 + 60 + 10 - 80) = 132, so the message ends
    // at 100 and the row starts at 110.
    const int paneHeight = MessageHeight + std::max(0, MessageTop + messageHeight + 10 -
                                                           (MessageHeight - RemindHeight));
    m_messagePane->setFixedHeight(paneHeight);
    m_remindPane->setGeometry(MessageLeft, paneHeight - RemindHeight, width - MessageLeft - 20,
                              RemindHeight);

    const KindLook look = lookOf(m_kind);
    SetTitle(MsgDlgTitle(m_kind));
    setWindowTitle(MsgDlgTitle(m_kind));
    m_icon->setObjectName(QLatin1String(look.iconName));
    m_icon->setPixmap(style()->standardIcon(look.icon).pixmap(48, 48));
    switch (m_kind) {
    case MsgOkCancel:
        m_left->setText(QStringLiteral("确定(&O)"));
        m_right->setText(QStringLiteral("取消"));
        m_right->show();
        break;
    case MsgYesNoCancel:
        m_left->setText(QStringLiteral("是(&Y)"));
        m_centre->setText(QStringLiteral("否(&N)"));
        m_right->setText(QStringLiteral("取消"));
        m_centre->show();
        m_right->show();
        break;
    case MsgYesNo:
    case MsgYesNoAlso:
        m_left->setText(QStringLiteral("是(&Y)"));
        m_right->setText(QStringLiteral("否(&N)"));
        m_right->show();
        break;
    default:
        m_left->setText(QStringLiteral("确定(&O)"));
        break;
    }
    m_left->show();
    m_left->setDefault(true);
    m_detailButton->setVisible(m_hasDetails);
    // The width has to be set before arrangeButtons, which places everything from width().
    setFixedWidth(width);
    arrangeButtons();
    sizeToPanels();
}

void Tfrm_MsgDlg::arrangeButtons()
{
    // Right-aligned from 16 pixels before the right edge, 8 pixels apart.
    const int top = (ButtonBarHeight - 30) / 2;
    // In the button bar, which lies one pixel inside the frame.
    int right = width() - 1 - RightMargin;
    for (QPushButton* each : {m_right, m_centre, m_left}) {
        // isHidden tells whether the button itself was hidden; isVisible would be false for all of
        // them here, as the form is not on screen yet during construction.
        if (each->isHidden())
            continue;
        each->move(right - each->width(), top);
        right -= each->width() + ButtonGap;
    }
    if (!m_hasDetails)
        return;
    // The detail button left of the buttons; a box too narrow for it grows.
    const int detailLeft = m_left->x() - ButtonGap - m_detailButton->width();
    // Three buttons in a form of 300 put the left one at x = 66, so the detail button would start
    // at 66 - 8 - 80 = -22. The form grows to 300 + 8 + 22 = 330, and the second pass puts it at
    // exactly 8, which ends the recursion.
    if (detailLeft < ButtonGap) {
        setFixedWidth(width() + ButtonGap - detailLeft);
        arrangeButtons();
        return;
    }
    m_detailButton->move(detailLeft, top);
}

void Tfrm_MsgDlg::sizeToPanels()
{
    const int detail = m_detailPane->isHidden() ? 0 : DetailHeight;
    // The 2 is the one-pixel frame above and below. The smallest box is 2 + 35 + 102 + 46 = 185
    // high, or 335 with the details open.
    setFixedHeight(2 + TitleHeight + m_messagePane->height() + ButtonBarHeight + detail);
}

void Tfrm_MsgDlg::toggleDetail()
{
    // Read before the pane changes: hidden now means this click opens it, and the caption then
    // offers the opposite action.
    const bool open = m_detailPane->isHidden();
    m_detailPane->setVisible(open);
    m_detailButton->setText(open ? QStringLiteral("隐藏详细信息") : QStringLiteral("显示详细信息"));
    sizeToPanels();
}

// The code is stored before accept ends the dialog, so it is in place when the caller asks for
// ResultCode.
void Tfrm_MsgDlg::pressed(int code)
{
    m_code = code;
    accept();
}

// Anything but an accepted close gives 3, for the single-button kinds too. Those kinds otherwise
// give 1 even if a checked reminder stored 10.
int Tfrm_MsgDlg::ResultCode() const
{
    if (result() != QDialog::Accepted)
        return 3;
    return m_kind >= MsgOkCancel && m_kind <= MsgYesNoAlso ? m_code : 1;
}

} // namespace DataMgr
