// The account service: the one way the modules library reaches the account library, which
// keeps operators' accounts, users, companies, agencies, accounting persons, organisations,
// posts, user-company links, SMS codes and log-on tokens. Requests and answers are parameter
// strings ("name=value;"), lists JSON arrays of objects. Every request carries the items
// "SyncDirection" and "token"; most changing operations start the account synchronisation
// plug-in after a success.
#pragma once

#include <QString>
#include <memory>

// The library's entries, bound by name.
enum class KvAccountEntry {
    SetServerInfo,
    CheckUser,
    SetZTPassword,
    AddUser,
    GetUserInfoEx,
    GetAccountList,
    GetUserList,
    AddAccount,
    LogOutAccount,
    DelUser,
    ClearUser,
    GetUser,
    ChangSysUserPassword,
    ChangeAccountPassword,
    ChangeAccountInfo,
    ChangeUserInfo,
    GetCompanyQYID,
    GetCompanyNum,
    AddCompany,
    AddAccountCompany,
    AddAgentCompany,
    GetCompanyList,
    GetAccountCompanyList,
    GetAgentCompanyList,
    GetCompany,
    ChangeCompany,
    DelCompany,
    ClearCompany,
    SyncCompany,
    AddAccounting,
    GetAccountingList,
    GetAccounting,
    ChangeAccounting,
    AddAgent,
    GetAgentList,
    GetAgent,
    ChangeAgent,
    AddOrganization,
    GetOrganizationlist,
    GetOrganization,
    ChangeOrganization,
    DelOrganization,
    AddPost,
    GetPostList,
    GetPost,
    ChangePost,
    DelPost,
    GetUserGXList,
    AddUserGX,
    DelUserGX,
    GetAccount,
    GetMobileYZM,
    CheckMobileYZM,
    BatchAccountAppUpdate,
    GetAccountAppList,
    InitDB,
    CloseDB,
    OpenDBAhead,
    GenerateToken,
    ClearErrMobileInfo,
    SYNCData,
    Count
};

// The exported name of an entry.
const char* KvAccountEntryName(KvAccountEntry entry);

// Result of a method whose library or entry is missing.
inline constexpr int KvAccountNoLibrary = -3;

// The service. Named methods forward to one entry in one of the calling forms: a parameter
// text (form A), a list and a parameter text (form B), a key, a list and a parameter text
// (form C). They answer the library's result (0 success) or KvAccountNoLibrary; the caller's
// texts carry the library's answer, with "ResultMsgStr" on failure.
class IKvAccountInterFace
{
public:
    virtual ~IKvAccountInterFace() = default;

    // "3" for edition "200", "2" for "100", "1" for "50", else "0".
    virtual QString GetVerTypeCode() const = 0;
    // A log-on token for the taxpayer; empty when the library gives none.
    virtual QString GetToken(const QString& nsrsbh, const QString& nickName,
                             const QString& password, const QString& position,
                             const QString& serverTime) = 0;
    // The token of the logged-in operator for the current company.
    virtual QString GetCurToken() = 0;
    // The operator's mobile number in the accounting-firm edition when he has one, else his
    // code, "@" and his main company.
    virtual QString GetNickName() const = 0;
    // Form A without the added items and without synchronisation.
    [[nodiscard]] virtual int GenerateToken(QString& params) = 0;
    [[nodiscard]] virtual int CheckUser(const QString& user, const QString& passwordDigest,
                                        QString& params) = 0;
    [[nodiscard]] virtual int InitDB(QString& params, const QString& appPath,
                                     const QString& dataPath) = 0;
    virtual void SYNCData() = 0;

    [[nodiscard]] int SetServerInfo(QString& p) { return callA(KvAccountEntry::SetServerInfo, p); }
    [[nodiscard]] int SetZTPassword(QString& p) { return callA(KvAccountEntry::SetZTPassword, p); }
    [[nodiscard]] int AddUser(QString& p) { return synced(callA(KvAccountEntry::AddUser, p)); }
    [[nodiscard]] int GetUserInfoEx(QString& p) { return callA(KvAccountEntry::GetUserInfoEx, p); }
    [[nodiscard]] int GetAccountList(QString& list, QString& p)
    {
        return callB(KvAccountEntry::GetAccountList, list, p);
    }
    [[nodiscard]] int GetUserList(const QString& mainID, QString& list, QString& p)
    {
        return callC(KvAccountEntry::GetUserList, mainID, list, p);
    }
    [[nodiscard]] int AddAccount(QString& p) { return callA(KvAccountEntry::AddAccount, p); }
    [[nodiscard]] int LogOutAccount(QString& p) { return callA(KvAccountEntry::LogOutAccount, p); }
    [[nodiscard]] int DelUser(QString& p) { return synced(callA(KvAccountEntry::DelUser, p)); }
    [[nodiscard]] int ClearUser(QString& p) { return callA(KvAccountEntry::ClearUser, p); }
    [[nodiscard]] int GetUser(QString& p) { return callA(KvAccountEntry::GetUser, p); }
    [[nodiscard]] int ChangSysUserPassword(QString& p)
    {
        return callA(KvAccountEntry::ChangSysUserPassword, p);
    }
    [[nodiscard]] int ChangeAccountPassword(QString& p)
    {
        return synced(callA(KvAccountEntry::ChangeAccountPassword, p));
    }
    [[nodiscard]] int ChangeAccountInfo(QString& p)
    {
        return callA(KvAccountEntry::ChangeAccountInfo, p);
    }
    [[nodiscard]] int ChangeUserInfo(QString& p)
    {
        return synced(callA(KvAccountEntry::ChangeUserInfo, p));
    }
    [[nodiscard]] int GetCompanyQYID(const QString& key, QString& list, QString& p)
    {
        return callC(KvAccountEntry::GetCompanyQYID, key, list, p);
    }
    [[nodiscard]] int GetCompanyNum(QString& p) { return callA(KvAccountEntry::GetCompanyNum, p); }
    [[nodiscard]] int AddCompany(QString& p) { return callA(KvAccountEntry::AddCompany, p); }
    [[nodiscard]] int AddAccountCompany(QString& p)
    {
        return synced(callA(KvAccountEntry::AddAccountCompany, p));
    }
    [[nodiscard]] int AddAgentCompany(QString& p)
    {
        return synced(callA(KvAccountEntry::AddAgentCompany, p));
    }
    [[nodiscard]] int GetCompanyList(QString& list, QString& p)
    {
        return callB(KvAccountEntry::GetCompanyList, list, p);
    }
    [[nodiscard]] int GetAccountCompanyList(const QString& mainID, QString& list, QString& p)
    {
        return callC(KvAccountEntry::GetAccountCompanyList, mainID, list, p);
    }
    [[nodiscard]] int GetAgentCompanyList(const QString& mainID, QString& list, QString& p)
    {
        return callC(KvAccountEntry::GetAgentCompanyList, mainID, list, p);
    }
    [[nodiscard]] int GetCompany(QString& p) { return callA(KvAccountEntry::GetCompany, p); }
    [[nodiscard]] int ChangeCompany(QString& p) { return callA(KvAccountEntry::ChangeCompany, p); }
    [[nodiscard]] int DelCompany(QString& p)
    {
        return synced(callA(KvAccountEntry::DelCompany, p));
    }
    [[nodiscard]] int ClearCompany(QString& p) { return callA(KvAccountEntry::ClearCompany, p); }
    [[nodiscard]] int SyncCompany(QString& p) { return callA(KvAccountEntry::SyncCompany, p); }
    [[nodiscard]] int AddAccounting(QString& p)
    {
        return synced(callA(KvAccountEntry::AddAccounting, p));
    }
    [[nodiscard]] int GetAccountingList(QString& list, QString& p)
    {
        return callB(KvAccountEntry::GetAccountingList, list, p);
    }
    [[nodiscard]] int GetAccounting(QString& p) { return callA(KvAccountEntry::GetAccounting, p); }
    [[nodiscard]] int ChangeAccounting(QString& p)
    {
        return synced(callA(KvAccountEntry::ChangeAccounting, p));
    }
    [[nodiscard]] int AddAgent(QString& p) { return synced(callA(KvAccountEntry::AddAgent, p)); }
    [[nodiscard]] int GetAgentList(QString& list, QString& p)
    {
        return callB(KvAccountEntry::GetAgentList, list, p);
    }
    [[nodiscard]] int GetAgent(QString& p) { return callA(KvAccountEntry::GetAgent, p); }
    [[nodiscard]] int ChangeAgent(QString& p)
    {
        return synced(callA(KvAccountEntry::ChangeAgent, p));
    }
    [[nodiscard]] int AddOrganization(QString& p)
    {
        return callA(KvAccountEntry::AddOrganization, p);
    }
    [[nodiscard]] int GetOrganizationlist(const QString& mainID, QString& list, QString& p)
    {
        return callC(KvAccountEntry::GetOrganizationlist, mainID, list, p);
    }
    [[nodiscard]] int GetOrganization(QString& p)
    {
        return callA(KvAccountEntry::GetOrganization, p);
    }
    [[nodiscard]] int ChangeOrganization(QString& p)
    {
        return callA(KvAccountEntry::ChangeOrganization, p);
    }
    [[nodiscard]] int DelOrganization(QString& p)
    {
        return callA(KvAccountEntry::DelOrganization, p);
    }
    [[nodiscard]] int AddPost(QString& p) { return callA(KvAccountEntry::AddPost, p); }
    [[nodiscard]] int GetPostList(const QString& ownerID, QString& list, QString& p)
    {
        return callC(KvAccountEntry::GetPostList, ownerID, list, p);
    }
    [[nodiscard]] int GetPost(QString& p) { return callA(KvAccountEntry::GetPost, p); }
    [[nodiscard]] int ChangePost(QString& p)
    {
        return synced(callA(KvAccountEntry::ChangePost, p));
    }
    [[nodiscard]] int DelPost(QString& p) { return callA(KvAccountEntry::DelPost, p); }
    [[nodiscard]] int GetUserGXList(QString& list, QString& p)
    {
        return callB(KvAccountEntry::GetUserGXList, list, p);
    }
    [[nodiscard]] int AddUserGX(QString& p) { return synced(callA(KvAccountEntry::AddUserGX, p)); }
    [[nodiscard]] int DelUserGX(QString& p) { return synced(callA(KvAccountEntry::DelUserGX, p)); }
    [[nodiscard]] int GetAccount(QString& p) { return callA(KvAccountEntry::GetAccount, p); }
    [[nodiscard]] int GetMobileYZM(QString& p) { return callA(KvAccountEntry::GetMobileYZM, p); }
    [[nodiscard]] int CheckMobileYZM(QString& p)
    {
        return callA(KvAccountEntry::CheckMobileYZM, p);
    }
    [[nodiscard]] int BatchAccountAppUpdate(QString& p)
    {
        return synced(callA(KvAccountEntry::BatchAccountAppUpdate, p));
    }
    [[nodiscard]] int GetAccountAppList(QString& list, QString& p)
    {
        return callB(KvAccountEntry::GetAccountAppList, list, p);
    }
    [[nodiscard]] int CloseDB(QString& p) { return callA(KvAccountEntry::CloseDB, p); }
    [[nodiscard]] int ClearErrMobileInfo(QString& p)
    {
        return callA(KvAccountEntry::ClearErrMobileInfo, p);
    }

protected:
    virtual int callA(KvAccountEntry entry, QString& params) = 0;
    virtual int callB(KvAccountEntry entry, QString& list, QString& params) = 0;
    virtual int callC(KvAccountEntry entry, const QString& key, QString& list, QString& params) = 0;
    // Starts the account synchronisation plug-in.
    virtual void startSync() = 0;

private:
    int synced(int result)
    {
        if (result == 0)
            startSync();
        return result;
    }
};

// The process-wide service: created on first use, when it loads the account library from the
// installation and opens the account store (InitDB) in GetAccountDBDir.
std::shared_ptr<IKvAccountInterFace> GetKVAccountImp();
// Creates the process-wide service and has the account library start opening its store on a
// thread of its own, so that the store's key derivation runs while the caller goes on: the
// store's opening on first use (InitDB, any caller's) waits for it and takes it. Nothing more
// when the service exists or the store does not exist yet.
void OpenKVAccountStoreAhead();
// Drops the process-wide reference; the library is freed once no caller holds the service.
void ReleaseKVAccountImp();

// The folder of the account store: the cooperative drive when the user data lives there, else
// the user folder of the sub-application being run.
QString GetAccountDBDir();
// The account library's file: the one the installation record of its product names when that
// lies inside the installation, else KvAccount in the installation folder. A record pointing
// elsewhere is refused and logged.
QString GetKvAccountLibraryFile();

// Starts the account synchronisation plug-in through the environment plug-in host when the
// plug-in is installed; the result is not examined.
void RunKvAccountTask();

// MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits: the form in which
// passwords travel to the account library. Never log its value.
QString GetMD5Str(const QString& text);
