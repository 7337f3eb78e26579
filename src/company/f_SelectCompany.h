// Choosing the company to work for at login and on a switch, making it current, and writing a
// company's edited tax data back. Every operation takes and answers the caller's parameter
// string; failures the portal shows come back as "ResultMsgStr" with their code.
#pragma once

#include <QString>

class TDataVO;
struct TCompanySelectRequest;

// The selection at login ("pamIsFirst" = "1") or on a switch, by company-source mode and login
// kind.
[[nodiscard]] bool LoadSelectCompanyForm(QString& params);
// The selection itself: directly by "pamQysbh" (only a company the operator is permitted), the
// only company, the company already current, or the selection dialog.
[[nodiscard]] bool DoSelectCompany(QString& params);
// Opens the selection (dialog or installed stand-in) and, when checks are on and a company was
// chosen, tells the portal a switch begins. Exceptions count as a cancelled dialog.
[[nodiscard]] bool OpenCompanySelectform(TCompanySelectRequest& request);
// In company-source mode 1 picks the company of the server list (asking when there are several)
// and publishes its taxpayer id in the main-frame bag; true at once in modes 0 and 2.
[[nodiscard]] bool DoDealWithSvrCompany(QString& nsrsbh, bool confirmCancel);
// The agency's switch dialog; on OK "QYID" and "QYSBH" are set.
[[nodiscard]] bool LoadAdvSwitchCompanyForm(QString& params);
// Makes "QYID" current and tells the portal the switch is over.
[[nodiscard]] bool InitGlobalCompanyInfo(QString& params);
// Reloads the current company into the company value object.
[[nodiscard]] bool ReloadCurrentCompany();

enum class TCompanyDataKind { LocalTax, StateTax, Base };
[[nodiscard]] bool CallBackToWriteCompanyData(TCompanyDataKind kind, const QString& qyid,
                                              const TDataVO* vo);

// Calls the portal's SwitchCompayEvent (an export of the running program) before or after a
// switch; nothing when the program has none.
void CallSwitchCompayEvent(bool beforeSwitch);
// The signature of that export: the flag and a text buffer the portal may write to (ignored).
using TSwitchCompayEvent = bool (*)(bool beforeSwitch, char* text, size_t capacity);
