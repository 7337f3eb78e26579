// Signing the operator on to an external system with the account mapped to him: a desktop
// program is started (or found running) and logged in by its plug-in or by the login-step
// automation; a web system is opened logged in, in the default browser or in the portal.
// Passwords never travel in a command line or a logged text.
#pragma once

#include "external/f_3rdPartAppInfo.h"

#include <QString>

#include <functional>

namespace SignOn {

// Where a web sign-on opens its address; the desktop's browser unless a test sets another.
using UrlOpener = std::function<bool(const QString& url)>;
void SetUrlOpener(UrlOpener opener);
bool OpenUrl(const QString& url);

// The signature of a login plug-in's export: the parameter string in a buffer of `capacity`
// bytes whose pointer's address is handed over.
using TPluginLogin = bool (*)(quintptr appHandle, quintptr parent, char** buffer);
inline constexpr int PluginBufferSize = 500;

// Whether a program is another instance of the portal (which takes the operator's account).
bool IsPortalProgram(const QString& programPath);
// The text handed to a started portal on its standard input.
QString PortalCredentials(const TThirdAccount& account);

// Replaces name (any case) in text by value, everywhere.
QString ReplaceMacro(const QString& text, const QString& name, const QString& value);
// A value placed inside a script's quoted string.
QString ScriptEncode(const QString& text);
// An HTML page that posts the fields to url as soon as a browser opens it.
QString AutoPostPage(const QString& url, const QList<QPair<QString, QString>>& fields);

} // namespace SignOn

class TThirdLogin
{
public:
    explicit TThirdLogin(const QString& appCode);
    virtual ~TThirdLogin() = default;
    TThirdLogin(const TThirdLogin&) = delete;
    TThirdLogin& operator=(const TThirdLogin&) = delete;

    // Runs the sign-on; message receives the reason of a failure that was not shown yet.
    virtual bool Login(QString& message);

    // 0 no row, 1 a default row, 2 rows without a default, -1 the query failed.
    int LoadUserMapping();
    [[nodiscard]] bool SaveUserMapping();
    // Asks the operator for a new account and stores it; false when cancelled or not stored.
    bool AskAndSaveAccount(const QString& presetCode = QString());
    // The company's key of the system's CA type, asked of the crypt-manage library with the
    // sub-application's crypt configuration: true when the library names a key password or an
    // encryption certificate file; keyPass receives the key password.
    bool GetCAKeyPass(QString& keyPass);
    // Loads the plug-in (only a file inside the installation) and calls its export.
    bool PluginLogin(const QString& dllPath, const QString& params, const QString& exportName,
                     QString& message);

    const TThirdAccount& account() const { return m_account; }
    const T3rdPartConfig& config() const { return m_config; }
    bool continueFlag() const { return m_continue; }
    // The process started or found by the last desktop sign-on; 0 when none.
    qint64 processId() const { return m_processId; }

protected:
    bool LoadConfig(QString& message);
    // Loads the operator's account, asking for one when none is stored and the system needs it.
    bool EnsureAccount(const QString& presetCode = QString());

    QString m_appCode;
    QString m_taxpayer;
    TThirdAccount m_account;
    bool m_continue = false;
    T3rdPartConfig m_ownConfig;
    T3rdPartConfig& m_config;
    qint64 m_processId = 0;

    TThirdLogin(const QString& appCode, T3rdPartConfig& borrowed);
};

class TThirdAppLogin : public TThirdLogin
{
public:
    using TThirdLogin::TThirdLogin;
    bool Login(QString& message) override;

private:
    bool StartProgram(const QString& program, const QString& workFolder, bool portal,
                      QString& message);
};

class TWebThirdAppLogin : public TThirdLogin
{
public:
    using TThirdLogin::TThirdLogin;
    bool Login(QString& message) override;
    bool OpenWebLogin(const QString& user, const QString& password, QString& message);
    [[nodiscard]] bool WriteSubAppLogin(const QString& user, const QString& password, bool useCa);
};

class TKVWebThirdAppLogin : public TThirdLogin
{
public:
    // The configuration is the caller's and must outlive the object.
    TKVWebThirdAppLogin(const QString& appCode, T3rdPartConfig& config);
    // message receives the answer: "webmode", "appcaption", "url", "script".
    bool Login(QString& message) override;
};
