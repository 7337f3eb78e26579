// The base of the cloud backup's dialogs: the suite's skinned dialog (its title bar names the
// window, its bottom bar holds the buttons), owned by the application's main form and brought to
// the front once it shows.
#pragma once

#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_VundImageButton.h"

class QLabel;

namespace Cloud {

// The application's main form when the process has one, else the active window.
QWidget* CloudDialogOwner();

class CloudDialog : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    // Without an owner the application's main form owns the dialog.
    explicit CloudDialog(QWidget* owner = nullptr);

    // A flat button at the right of the bottom bar, after those added before.
    TModalSpeedButton* addBottomButton(const QString& caption, const char* name,
                                       QColor colour = DefaultButtonColour(),
                                       QColor textColour = QColor(Qt::white));
    // The title bar's caption, with the note (the company's name) `gap` pixels right of it.
    void setCaption(const QString& caption);
    void setCaptionNote(const QString& note, int gap);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placeCaptionNote();

    QLabel* m_captionNote = nullptr;
    int m_noteGap = 0;
};

} // namespace Cloud
