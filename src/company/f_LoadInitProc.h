// The start-up step between the login and the company selection: it makes sure there is a
// company to choose (the server list's company, the portable device's company, the new-company
// guide).
#pragma once

#include <QString>

#include <functional>

class TLoadInitProc
{
public:
    // Whether the installation holds the unit its edition needs (its first ID and main code).
    using RegisteredUnit = std::function<bool(QString& id, QString& mainCode)>;
    explicit TLoadInitProc(RegisteredUnit registeredUnit);

    // params: the caller's parameter string, changed in place where the step answers with it.
    [[nodiscard]] bool Run(QString& params);
    // The guide the operator still needs: "0" no unit yet, "2" the tax person missing.
    [[nodiscard]] bool NeedGuide(QString& type, QString& id, QString& mainCode) const;

private:
    [[nodiscard]] bool askThreeInOne(QString& params, bool& answered) const;
    [[nodiscard]] bool needMulGuideAddCompany() const;

    RegisteredUnit m_registeredUnit;
};
