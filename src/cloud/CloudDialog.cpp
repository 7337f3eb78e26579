/*
 * Places the cloud dialogs over the application's main window and lays out their title note and
 * bottom buttons. The note label is created on first use, and both the caption setter and the note
 * setter end in the same placement routine, so the note follows the caption whichever of them is
 * called last.
 */
#include "CloudDialog.h"

#include "platform/MessageRouter.h"
#include "runtime/KVSession.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace Cloud {

QWidget* CloudDialogOwner()
{
    if (auto* mainForm =
            qobject_cast<QWidget*>(KVWin::windowOwner(KVRuntime::GetMainFrameHandle())))
        return mainForm->window();
    return QApplication::activeWindow();
}

CloudDialog::CloudDialog(QWidget* owner) : Tfrm_CustomDlgNew(owner ? owner : CloudDialogOwner()) {}

TModalSpeedButton* CloudDialog::addBottomButton(const QString& caption, const char* name,
                                                QColor colour, QColor textColour)
{
    auto* button = AddBottomButton(caption, colour);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(88, 30);
    // White needs no extra rule. Another colour is appended to the button's style sheet, because
    // replacing the sheet would drop the styling it already has.
    if (textColour != QColor(Qt::white))
        button->setStyleSheet(button->styleSheet() +
                              QStringLiteral("QPushButton{color:%1;}").arg(textColour.name()));
    return button;
}

void CloudDialog::setCaption(const QString& caption)
{
    SetTitle(caption);
    placeCaptionNote();
}

void CloudDialog::setCaptionNote(const QString& note, int gap)
{
    if (!m_captionNote) {
        m_captionNote = new QLabel(pnl_Titile);
        m_captionNote->setObjectName(QStringLiteral("lblQYMC"));
        m_captionNote->setPalette(lblSysTitle->palette());
        QFont font = lblSysTitle->font();
        font.setBold(false);
        font.setPixelSize(13);
        m_captionNote->setFont(font);
    }
    m_noteGap = gap;
    m_captionNote->setText(note);
    m_captionNote->adjustSize();
    placeCaptionNote();
}

void CloudDialog::placeCaptionNote()
{
    if (!m_captionNote)
        return;
    const QRect caption = lblSysTitle->geometry();
    // QRect's right() and bottom() name the last pixel inside, hence the +1. A caption at x 10
    // with width 100 ends at 109, so a gap of 8 puts the note at 118.
    m_captionNote->move(caption.right() + 1 + m_noteGap,
                        caption.bottom() - m_captionNote->height() + 1);
}

void CloudDialog::showEvent(QShowEvent* event)
{
    Tfrm_CustomDlgNew::showEvent(event);
    // Once the window system has placed it: in front of the main form.
    QTimer::singleShot(0, this, [this] { (void)ForceForegroundWindow(this); });
}

} // namespace Cloud
