// The decisions around the login window: when it is skipped (operator given by the caller,
// remembered automatic login), when it is shown a second time, how its result reaches the
// privilege manager and what the caller gets back.
#pragma once

#include "f_LoginModes.h"
#include "f_OperatorInfo.h"

#include <QString>
#include <QStringList>

#include <memory>

class ILoginWindow;
class TPrivilegeMgr;

// The items of LoadLoginForm's request; each flag is set only by the exact text "1".
struct TLoginRequest
{
    QString operatorCode;
    QString password;
    // "pamPwdCrypted": the password is a stored digest. Such a login is refused: a digest is
    // no password, and every start of the suite that carries an operator hands it over instead.
    bool pwdCrypted = false;
    bool ignoreLogin = false;
    bool canAutoLogin = false;

    static TLoginRequest FromParams(const QString& params);
};

// The product list of the privilege filter: one code per line, each kept once in its first
// place, the frame's product code appended when missing. An empty text gives an empty list.
QStringList NormaliseProductList(const QString& text, const QString& frameProductCode);

class TLoginFlow
{
public:
    TLoginFlow(TPrivilegeMgr& privileges, const TLoginModes& modes);
    ~TLoginFlow();

    // The whole of LoadLoginForm: reply holds "CZY_DM" and "CZY_LB" on success, else only
    // "ResultMsgStr".
    [[nodiscard]] bool LoadLoginForm(const TLoginRequest& request, QString& reply);
    // One login: the window, or the given operator checked without it; the operator is then
    // published in the user bag. A cancelled window gives false with an empty message.
    [[nodiscard]] bool DoLogin(const QString& operatorCode, const QString& password,
                               QString& message, TOperatorInfo& rec, bool allowAutoLogin,
                               bool ignoreLogin);
    // Shows the installed login window once.
    [[nodiscard]] bool ShowLoginForm(TOperatorInfo& rec, bool allowAutoLogin, QString& message);

private:
    // A hidden login window is let through only for the operator the portal handed over.
    [[nodiscard]] bool loginWithoutWindow(const QString& operatorCode, QString& message,
                                          TOperatorInfo& rec);
    // DoLogin asks the window (or, when it is hidden, the hand-over) for this operator.
    [[nodiscard]] bool asksWindow(const QString& operatorCode) const;
    // DoLogin shows the window for this operator.
    [[nodiscard]] bool showsWindow(const QString& operatorCode) const;
    // The installed window, or none when making it failed.
    static std::unique_ptr<ILoginWindow> makeWindow();

    TPrivilegeMgr& m_privileges;
    TLoginModes m_modes;
    // Made ahead by LoadLoginForm; the next window shown is this one.
    std::unique_ptr<ILoginWindow> m_window;
};
