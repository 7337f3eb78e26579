// The guide page that registers the agency of a tax-agent installation: agency code, name and
// division. An agency the account store already holds is updated in place and keeps its id, so
// the companies registered under it stay with it.
#pragma once

#include "f_BaseGuideFrame.h"

class QComboBox;
class QFormLayout;

// The first agency of the account store into info (id, code, name, division); false when none.
bool GetFirstAgentUnitInfo(TUnitInfo& info);

class TAgentInfo : public TBaseGuideFrame
{
    Q_OBJECT
public:
    TAgentInfo(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
               const QString& caption);

    void InitPage() override;
    void LoadPage() override;
    [[nodiscard]] bool ValidatePage(QString& msg) override;
    [[nodiscard]] bool CommitPage(QString& msg) override;
    bool UndoPage(QString& msg) override;
    QString GetCantonCode() const;

    QLineEdit* EdtNsrsbh;
    QLineEdit* EdtNsrmc;
    QComboBox* cbxCantonCode;
    // The hint beside the agency code: where the code comes from, in the shared balloon.
    QAction* btnNsrsbhHint;
    void btnNsrsbhHintClick();

private:
    // Adds the agency, or changes the one with the id; the agency's id, empty on failure.
    QString SaveAgency(const QString& existingId);

    QFormLayout* m_form;
    // The agency found in the account store when the page was filled.
    QString m_storedAgencyId;
    // The last commit added a new agency (which Back takes away again).
    bool m_created = false;
};
