// The portal's settings page of the cloud backup and the windows it opens: the agreement, the
// security settings and the password recovery, over the portal's cloud workflow.
#include "CloudAgreementDialog.h"
#include "CloudInfObj.h"
#include "CloudSetupPage.h"
#include "CloudSupport.h"
#include "CloudValidateDialog.h"
#include "FileVerMgnt.h"
#include "PortalCloudWorkflow.h"

namespace Cloud {

namespace {

// The registration number of the taxpayer's first valid, initialised entry.
QString InitialisedEntryDjxh(const QString& nsrsbh)
{
    // An entry is passed over when it has no version manager, when its manager is not active or
    // belongs to another taxpayer, and when its djxh is empty or merely repeats nsrsbh. The first
    // entry left decides, so the registry's order matters if several would qualify.
    for (IQuenzorCloudInf* intf : CloudRegistry::instance().validInterfaces()) {
        auto* object = static_cast<CloudInfObj*>(intf->GetImplObject());
        FileVerMgnt* mgnt = object ? object->verMgnt() : nullptr;
        if (mgnt && mgnt->active() && mgnt->nsrsbh() == nsrsbh && !mgnt->djxh().isEmpty() &&
            mgnt->djxh() != nsrsbh)
            return mgnt->djxh();
    }
    // Empty means that no entry could supply a number; the setup page is still built with it.
    return QString();
}

RememberedPasswordAccess RememberedAccess(const RememberedCloudPassword& store)
{
    // Both lambdas hold their own copy of the store, because they are returned to a dialog and run
    // after the reference parameter may be gone.
    return {[store](QString& account, QString& password) { return store.read(account, password); },
            [store](const QString& account, const QString& password, bool remember) {
                store.save(account, password, remember);
            }};
}

// Builds the account actions of a validation window as forwards to the shared workflow object. The
// lambdas capture that object by reference, which holds because it is a function-local static. The
// parent is captured as a bare pointer and must outlive the returned operations.
ValidateAccountOperations PortalAccountOperations(QWidget* parent)
{
    CloudDataAccess& access = PortalCloudDataAccess();
    ValidateAccountOperations operations;
    operations.requestCode = [&access](const QString& account) {
        return access.requestFindPasswordCode(account);
    };
    operations.resetPassword = [&access](const QString& account, const QString& code,
                                         const QString& password) {
        return access.resetCloudPassword(account, code, password);
    };
    operations.changePassword = [&access](const QString& account, const QString& oldPassword,
                                          const QString& newPassword) {
        return access.changeCloudPassword(account, oldPassword, newPassword);
    };
    operations.sendMobileCode = [&access](const QString& account, const QString& mobile) {
        return access.sendMobileVerifyCode(account, mobile);
    };
    operations.changeMobile = [&access](const QString& account, const QString& password,
                                        const QString& mobile, const QString& code) {
        return access.changeCloudMobile(account, password, mobile, code);
    };
    operations.registeredMobile = [&access](const QString& account) {
        return access.getCloudMobile(account);
    };
    // Opens the recovery as a second modal window over parent. Its result is dropped, so the
    // window that asked is not told whether the password was reset.
    operations.findPassword = [parent](const QString& account) {
        (void)FindCloudPassword(account, parent);
    };
    return operations;
}

// The dialog itself is handed over as the parent of its account operations, so that a recovery
// started from it opens on top of it and not beside it. The pointer stays valid since the
// operations are used while ShowModal runs.
void ShowSecuritySettings(QWidget* parent)
{
    const RememberedCloudPassword store(CloudWorkflowConfigFile(), GetCurCompanyNsrsbh());
    CloudValidateDialog dialog(GetCurCompanyNsrsbh(), GetCurCompanyName(), RememberedAccess(store),
                               parent);
    dialog.setAccountOperations(PortalAccountOperations(&dialog));
    dialog.setMode(CloudValidateDialog::SecuritySettings);
    dialog.ShowModal();
}

} // namespace

bool FindCloudPassword(const QString& account, QWidget* parent)
{
    // The workflow calls back with the mobile number, and the callback answers whether the window
    // was accepted. It captures the locals by reference, so it may be run only before
    // findCloudPassword returns.
    return PortalCloudDataAccess().findCloudPassword(account, [&](const QString& mobile) {
        // The empty access gives this window no way to read or store a remembered password, in
        // line with the remembered handling switched off below.
        CloudValidateDialog dialog(GetCurCompanyNsrsbh(), GetCurCompanyName(), {}, parent);
        dialog.setRememberedHandling(false);
        dialog.setMode(CloudValidateDialog::FindPassword);
        dialog.setAccount(account);
        dialog.setMobile(mobile);
        ValidateAccountOperations operations = PortalAccountOperations(&dialog);
        // PortalAccountOperations would let this window start another recovery from inside the
        // recovery; clearing the action prevents that nesting.
        operations.findPassword = nullptr;
        dialog.setAccountOperations(std::move(operations));
        return dialog.ShowModal() == QDialog::Accepted;
    });
}

// With a parent the page belongs to it, as is usual in Qt. Without one the page deletes itself on
// close, so a caller must not keep the returned pointer beyond that.
CloudSetupPage* ShowCloudSetupPage(QWidget* parent)
{
    auto* page = new CloudSetupPage(parent);
    if (!parent)
        page->setAttribute(Qt::WA_DeleteOnClose);
    page->setActionHandler([](int action, const QString& mobile, QString& message,
                              const QString& password, const QString& account) {
        return PortalCloudDataAccess().onCloudSetupAction(action, mobile, message, password,
                                                          account);
    });
    // Returns the time this one opening lasted, as the dialog measured it. Capturing the bare page
    // pointer is enough, as the page itself holds the handler.
    page->setAgreementWindow([page] {
        CloudAgreementDialog dialog(CloudAgreementUrl(), page);
        dialog.ShowModal();
        return dialog.openTime();
    });
    page->setSecurityWindow([page] { ShowSecuritySettings(page); });
    // The first argument is false here, whereas the enable window in PortalCloudWorkflow.cpp sends
    // true, which keeps the two origins of the event apart.
    page->setOpenEvent([](qint64 agreementTime, bool enabled) {
        SendCloudOpenEvent(false, agreementTime, enabled);
    });
    const CloudCompany company = CurrentCloudCompany();
    // A local of its own beside the one inside PortalCloudDataAccess() does no harm: the class has
    // no fields and forwards to the same registry.
    RegistryCloudEntries entries;
    // Runs after the handlers are set and before show(), so the page is filled and able to act
    // when it first appears. The number from the initialised entries travels as a separate
    // argument beside company, whose own djxh may be empty.
    InitCloudSetupPage(*page, PortalCloudDataAccess(), entries,
                       CloudRegStateStore(CloudWorkflowConfigFile()), company,
                       InitialisedEntryDjxh(company.nsrsbh));
    page->show();
    return page;
}

} // namespace Cloud
