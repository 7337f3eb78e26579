// What the login flow needs of the login window and of the forced password-change dialog, and
// where the modules library installs the real ones.
//
// Contract. The modules library installs one factory of each kind once, when it is loaded (a
// static initializer in an export source of apps/modules calling SetDefault...Factory); tests
// install scripted ones with Set...Factory. The flow creates a fresh window for every showing,
// hands it the accounts with SetAccounts when it has just read them, calls SetAutoLoginAllowed,
// then ExecLogin, and destroys it right after, whatever happened.
// ExecLogin shows the window modally and runs the whole login inside it: the window checks the
// operator itself (TPrivilegeMgr::CheckLogin for a local login, the online providers otherwise), so
// the strength outcome of a typed password is published by that check and the plain password never
// leaves the window. It answers true only when an operator logged in (modal result OK) and then
// fills rec with that operator's record; the window never publishes the operator in the user bag:
// the flow does. Cancel, close and the third wrong password answer false and leave rec as it was. A
// factory may answer nullptr when no window can be made; the flow then fails the login with a
// message. The password-change dialog follows the same rules: ExecModifyPwd shows it modally for
// the logged-in operator of the user bag and answers true only when the password was changed (its
// save step uses SavePasswordChange of f_PasswordChange.h).
#pragma once

#include "f_OperatorInfo.h"

#include <QList>

#include <functional>
#include <memory>

class ILoginWindow
{
public:
    virtual ~ILoginWindow() = default;
    // Whether the window may log in by itself with the remembered credentials.
    virtual void SetAutoLoginAllowed(bool allowed) = 0;
    // The account service's accounts as the flow read them just before the showing; a window
    // given none reads them itself as it shows.
    virtual void SetAccounts(const QList<TOperatorBaseInfo>& accounts) { (void)accounts; }
    // Shows the window modally; true (with rec filled) when an operator logged in.
    virtual bool ExecLogin(TOperatorInfo& rec) = 0;
};

class IModifyPwdDialog
{
public:
    virtual ~IModifyPwdDialog() = default;
    // Shows the dialog modally; true when the password was changed.
    virtual bool ExecModifyPwd() = 0;
};

using TLoginWindowFactory = std::function<std::unique_ptr<ILoginWindow>()>;
using TModifyPwdDialogFactory = std::function<std::unique_ptr<IModifyPwdDialog>()>;

// Install a factory; an empty one removes it. The factories are kept by the runtime, one per
// process, whichever module installs them.
void SetLoginWindowFactory(TLoginWindowFactory factory);
void SetModifyPwdDialogFactory(TModifyPwdDialogFactory factory);
// The modules library's own windows for as long as it is loaded: installed only where no
// factory is installed yet, so that one a test installed before loading the library stays, and
// taken back when the library unloads, since the factories' code goes with it.
class TDefaultLoginWindows
{
public:
    TDefaultLoginWindows(TLoginWindowFactory window, TModifyPwdDialogFactory dialog);
    ~TDefaultLoginWindows();
    TDefaultLoginWindows(const TDefaultLoginWindows&) = delete;
    TDefaultLoginWindows& operator=(const TDefaultLoginWindows&) = delete;

private:
    std::shared_ptr<void> m_window;
    std::shared_ptr<void> m_dialog;
};

// A new window or dialog from the installed factory; nullptr when none is installed.
std::unique_ptr<ILoginWindow> NewLoginWindow();
std::unique_ptr<IModifyPwdDialog> NewModifyPwdDialog();
