// The new-company guide: a modal window that walks through one to three pages (company, tax
// person, user login, agency) chosen by the edition and the kind of run, commits each page's
// step on "next" and takes it back on "back" or cancel.
#pragma once

#include "f_BaseGuideFrame.h"
#include "f_GuideSettings.h"
#include "uikit/f_CustomDlgNew.h"

#include <QVector>

class QLabel;
class QPushButton;
class QStackedLayout;

class Tfrm_UnitMain : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_UnitMain(const TConrtolParams& params, QWidget* owner = nullptr);
    ~Tfrm_UnitMain() override;

    // Chooses, creates and links the pages; their number.
    int BuildPages();
    void GoNext();
    void GoBack();
    // Cancel, also the close buttons.
    void Cancel();
    [[nodiscard]] bool FinishGuide();
    bool AllPagesDone() const;

    const TRegInfo& RegInfo() const { return m_regInfo; }
    int CurrentIndex() const { return m_current; }
    TBaseGuideFrame* CurrentPage() const;
    int PageCount() const { return int(m_pages.size()); }

    // The header: the skin's picture under the page caption, and the close button.
    QWidget* pnl_guide;
    QLabel* img1;
    QLabel* lbl_caption;
    QPushButton* btn_cancle;
    QPushButton* btn_Back;
    QPushButton* btnNext;
    QPushButton* btn_close;

    // The dialog's skin, then the header picture the skin names.
    void ApplySkin() override;

public slots:
    void reject() override;

protected:
    // The header drags the window with any mouse button but the right one.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPage(int index);
    void focusFirstField(QWidget* page);
    // Where the portal runs from the portable device, its removal ends the program.
    void WatchDeviceUnplug();

    TConrtolParams m_params;
    TRegInfo m_regInfo;
    QVector<TBaseGuideFrame*> m_pages;
    QVector<GuidePage> m_kinds;
    int m_current = 0;
    bool BackAllowed = true;
    bool DeviceWatchSet = false;
    QStackedLayout* m_stack;
};

// Runs the guide for the parameter string and adds "newqyid" (the company on its page at the end)
// and "newqyids" (every company the run added, comma-separated) to it. True when the guide
// finished with OK, showed no page, or was not needed (a tax-person run for a taxpayer the
// account store already knows).
bool ShowNewCompanyGuide(QString& params);

// The guide for a caller's zero-terminated UTF-8 parameter buffer of the given capacity; the
// updated text is written back only when it fits.
bool RunNewCompanyGuide(char* params, size_t capacity);

// Opens the user login page for the current user; on OK the buffer receives the parameter
// string with "guideType" = "3" and "Modifyed" = "1", otherwise it stays as it was.
int EditUserInfoEx(char* params, size_t capacity);
