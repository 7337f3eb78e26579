// Login type 3: a company logs in with the CA certificate on a USB key. The key answers the
// real-name service's challenge; a listen thread watches for the key and tells the user
// interface when it comes and goes.
#pragma once

#include "login/f_CAKeyDevice.h"
#include "login/f_OnlineLoginRealName.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ICAKeyMonitor
{
public:
    using Event = std::function<void()>;
    virtual ~ICAKeyMonitor() = default;
    // The events run on the thread of the application's event loop.
    virtual void StartListen(Event onKeyIn, Event onKeyOut) = 0;
    virtual QString GetCANsrmc() = 0;
};

class TCALogin_CQ : public TOnlineLoginDSGR_CQ, public ICAKeyMonitor
{
public:
    // Setting of section "SysCofig": the PKCS #11 module of the key.
    static constexpr char ModuleKey[] = "CAPkcs11Module";
    static constexpr char DefaultModule[] = "p11-kit-proxy.so";
    // Setting of section "SysCofig": the e-tax portal that hands out the password-reset page.
    static constexpr char EtaxPortalKey[] = "EtaxPortalUrl";

    TCALogin_CQ();
    ~TCALogin_CQ() override;

    int Login(const QString& user, const QString& pwd) override;
    quint8 GetLoginType() override { return 3; }
    bool initLogin() override;
    bool OpenCAHelp() override;
    // Opens the e-tax portal's page that resets the key's password.
    bool ResetCAPassword() override;
    bool doBeforeLogin() override;

    void StartListen(Event onKeyIn, Event onKeyOut) override;
    QString GetCANsrmc() override;

    QString GetCASerialNUM();
    QString GetKJYWRBM();
    QString GetRandomInfo();
    static QString GetLocalIPs();
    bool GetServerData();
    bool GetCACompanyInfo();
    bool VerifyPin();
    bool VerifyAuth();
    bool CheckKeyPresent();
    // The key's IC number.
    QString GetICNumber();
    // The e-tax portal's password-reset page for the inserted key; empty with LastErrMsg set.
    QString DoGetChangePasswordUrl();
    // Posts `request` as a form, only over https or to this machine; false with LastErrMsg when
    // refused or when no answer came.
    bool DoHttpPost(const QString& url, const QByteArray& request, QByteArray& answer);
    void ClearKeyCache();

    // Milliseconds between two polls of the listen thread.
    void SetPollInterval(int ms) { m_pollMs = ms; }

private:
    // A certificate field, cached in `cache` until the key is pulled.
    QString CertificateField(TCAKeyDevice::Field field, QString& cache, bool lowerCase);
    void ListenLoop();
    void StopListening();

    std::mutex m_lock; // every call into the key
    std::unique_ptr<TCAKeyDevice> m_device;
    bool m_initialized = false;
    QString m_verifiedPin;
    QString m_serial;
    QString m_taxId;
    QString m_taxName;
    QString m_pinEntered;
    QString m_cryptCode;
    QString m_serverResult;
    QString m_authCode;

    std::thread m_listener;
    std::mutex m_listenMutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_listening{false};
    bool m_keyIn = false;
    bool m_keyOut = false;
    Event m_onKeyIn;
    Event m_onKeyOut;
    std::atomic<int> m_pollMs{1000};
};
