// The web pages shown as a form embedded in a host (TfrmWebShow) and as a modal dialog
// (TfrmWebShowDlg); each holds one browser control, made on first use.
#pragma once

#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_CustomFormEx.h"

class TQuenzorBrowse;

class TfrmWebShow : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    explicit TfrmWebShow(QWidget* host);
    ~TfrmWebShow() override;

    // The form's browser control, made on first use.
    TQuenzorBrowse* Browse();
    bool RefreshOnActivate = false;

protected:
    bool event(QEvent* event) override;

private:
    TQuenzorBrowse* m_browse = nullptr;
};

class TfrmWebShowDlg : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit TfrmWebShowDlg(QWidget* owner = nullptr);
    ~TfrmWebShowDlg() override;

    // The dialog's browser control in pnl_client, made on first use.
    TQuenzorBrowse* Browse();
    void SetBodyColor(const QColor& color);

private:
    TQuenzorBrowse* m_browse = nullptr;
};
