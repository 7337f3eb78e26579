// The CA check: whether a taxpayer must use a CA certificate (asked once per taxpayer from the
// tax bureau through the task library), the login check that opens the taxpayer's key with its
// PIN and compares the certificate's taxpayer number, and signing with the key. The key is
// reached through PKCS #11.
#pragma once

#include <QString>

#include <list>
#include <memory>
#include <optional>

class TCAKeyDevice;

class ICACommonCheck
{
public:
    virtual ~ICACommonCheck() = default;
    virtual bool CheckTaxpayerCAStatus(const QString& nsrsbh) = 0;
    // 0 passed (or no CA needed), 1 refused ("ResultMsgStr" in params), -1 cancelled.
    virtual int CAValidateLogin(const QString& nsrsbh, QString& params) = 0;
    // 0 signed (params "isSignData" "1") or no CA needed ("0"), -1 failed or cancelled.
    virtual int CASignData(const QString& nsrsbh, QString& data, QString& signature,
                           QString& certificate, QString& params) = 0;
};

// What the check asks of the user; the default shows the suite's dialogs.
class ICAPrompts
{
public:
    enum Notice { CADeclaration = 6, OrdinaryDeclaration = 7, Closed = 2 };

    virtual ~ICAPrompts() = default;
    // The PIN, masked, at least four characters; false when cancelled.
    virtual bool AskPin(const QString& caption, const QString& prompt, QString& pin) = 0;
    virtual int ShowCANotice() = 0;
    // The help for a missing driver or key; true when the user took one of its two ways.
    virtual bool ShowDriverHelp() = 0;
    // The bureau could not tell whether the taxpayer needs CA: true to go on with CA, false to
    // go on without.
    virtual bool UseCAWhenStatusUnknown(const QString& nsrsbh, const QString& reason) = 0;
    // The key still has its factory PIN: the new PIN, typed twice alike; false when the user
    // declines the change.
    virtual bool AskNewPin(QString& newPin) = 0;
};

std::unique_ptr<ICAPrompts> NewDialogPrompts();

struct TNsrCACheckInfo
{
    QString Nsrsbh;
    QString PinCode; // in memory only; cleared by every failed check or signature
    bool StatusQueried = false;
    bool NeedCA = true;
    bool NoticeAnswered = false;
    bool StatusNeedCA = false;
};

class TCACheck_XJ : public ICACommonCheck
{
public:
    // Setting of section "SysCofig": the PKCS #11 module of the key (shared with the CA login).
    static constexpr char ModuleKey[] = "CAPkcs11Module";
    static constexpr char DefaultModule[] = "p11-kit-proxy.so";
    // Setting of section "SysCofig": the PIN keys come with from the factory, which a login
    // replaces once.
    static constexpr char FactoryPinKey[] = "CAFactoryPin";
    static constexpr char DefaultFactoryPin[] = "47205913";

    explicit TCACheck_XJ(std::unique_ptr<ICAPrompts> prompts = NewDialogPrompts());
    ~TCACheck_XJ() override;

    bool CheckTaxpayerCAStatus(const QString& nsrsbh) override;
    int CAValidateLogin(const QString& nsrsbh, QString& params) override;
    int CASignData(const QString& nsrsbh, QString& data, QString& signature, QString& certificate,
                   QString& params) override;

    bool CAEnabled() const { return m_caEnabled; }
    const TNsrCACheckInfo* Info(const QString& nsrsbh) const;

    // Opens the key with the PIN and compares its certificate's taxpayer number: 0 passed, -1
    // failed, -2 no driver or no key; message tells why. A key that still has its factory PIN
    // has it changed first (once per check object): the change fails the check with
    // "修改密码成功！", so that the user logs in again with the new PIN; declining it passes.
    int CheckDZ_ZJCa(const QString& nsrsbh, const QString& pin, QString& message);

private:
    TNsrCACheckInfo& InfoFor(const QString& nsrsbh);
    // The bureau's answer: true CA required, false not; nothing when it could not be learnt.
    std::optional<bool> QueryStatus(const QString& nsrsbh, QString& reason);
    QString ModulePath() const;
    // The factory PIN was met: its change, or the user's refusal; 0 passed, -1 failed.
    int ChangeFactoryPin(TCAKeyDevice& device, const QString& pin, QString& message);

    std::unique_ptr<ICAPrompts> m_prompts;
    std::list<TNsrCACheckInfo> m_nsrList; // references stay valid as it grows
    TNsrCACheckInfo* m_curInfo = nullptr;
    bool m_caEnabled = false;
    bool m_noticeForce = false;
    bool m_pinChanged = false; // the factory PIN's change was offered in this object
};

// The taxpayer numbers match: equal after trimming, letters compared without case. A number
// that merely lies inside the other is another taxpayer's.
bool SameTaxpayerNumber(const QString& certificateNumber, const QString& loginNumber);

namespace CACheck {

// The process-wide check, kept in the main-frame data as "_CACommonCheck".
ICACommonCheck* Common();
// Detaches it: the next Common makes a new one with empty caches.
void FreeCommon();
// The company side of the login check: CAValidateLogin of the process-wide check.
int ValidateCACompany(const QString& nsrsbh, QString& params);

} // namespace CACheck
