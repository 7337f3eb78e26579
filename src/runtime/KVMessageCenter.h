// The message centre: the notices and to-do messages of the operator, queried by the main
// window, its reminder pop-up and the message history, with call-backs when messages arrive
// or change state. Reached through the locator: the installation's message-centre library
// (KVMessageCenter.so beside the programs, keeping the messages in a keyed database) when it
// is there, else an in-memory centre. Texts are parameter texts ("name=value;") unless named
// otherwise.
#pragma once

#include "platform/KVExport.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace KVRuntime {

struct TKVMessage
{
    QString id;
    QString title;
    QString content;
    QString bizCode;
    QString typeName;
    // "10" notice, "20" to-do item.
    QString processType;
    QDateTime sendTime;
    // Base64 text of a function code (business code "xtbg").
    QString funcParam;
    bool read = false;
    bool needRemind = false;
};

// One page of a query.
struct TKVMessageList
{
    QList<TKVMessage> items;
    // Messages that match the query over all pages.
    int totalCount = 0;
};

using TNewMessageCallback = std::function<void(const QList<TKVMessage>& arrived)>;
using TMessageStateCallback = std::function<void(const QString& id, int state)>;

// A random token standing for this login with the message centre in the place of a password;
// it changes with every login and is never derived from the password.
KVRT_API QString NewMessageCentreSessionToken();

class IKVMessageCenter
{
public:
    virtual ~IKVMessageCenter() = default;

    // The text of the last failure.
    virtual QString LastError() const = 0;
    // Messages delivered to the operator; the new-message call-backs hear of them. A message
    // with the id of a kept one replaces it. False when they could not be kept.
    [[nodiscard]] virtual bool AddMessages(const QList<TKVMessage>& messages) = 0;
    // Login of the operator: "taxpayerNo", "user", "Password", "areaCode".
    virtual void SetLoginParams(const QString& params) = 0;
    // "mainWnd" = the main window's handle in decimal.
    virtual void SetMainWnd(const QString& params) = 0;
    // Query keys: "readState" ("0", "1" or empty for both), "needRemind" ("1"), "bizCode",
    // "processType", "searchKey", "startDate"/"endDate" ("yyyy-MM-dd", inclusive days),
    // "pageNo" (from 1) and "pageSize". 0 on success.
    virtual int QueryMessages(const QString& query, TKVMessageList& messages) = 0;
    // The number of matching messages over all pages; -1 on failure.
    virtual int QueryCount(const QString& query) = 0;
    // A JSON array of {ID, BizCode, State, StateType}; State 1 of StateType 0 marks read.
    virtual void UpdateMessageState(const QString& stateList) = 0;
    virtual void PostStates(const QString& stateList) = 0;
    // "msgID", "bizCode": the message centre opens the message. 0 on success.
    virtual int OpenMessage(const QString& params) = 0;
    // "msgID" = ids joined by ",". 0 on success.
    virtual int DeleteMessages(const QString& params) = 0;

    // Call-backs run on the main thread; the answer identifies the registration.
    virtual int RegisterNewMessageCallback(TNewMessageCallback callback) = 0;
    virtual int RegisterStateCallback(TMessageStateCallback callback) = 0;
    virtual void UnregisterCallback(int registration) = 0;
};

// The in-memory message centre of this installation.
class KVRT_API TKVMemoryMessageCenter final : public IKVMessageCenter
{
public:
    TKVMemoryMessageCenter();
    ~TKVMemoryMessageCenter() override;

    // The login parameters kept, without the password.
    QString LoginParams() const;
    QString MainWnd() const;

    QString LastError() const override;
    [[nodiscard]] bool AddMessages(const QList<TKVMessage>& messages) override;
    void SetLoginParams(const QString& params) override;
    void SetMainWnd(const QString& params) override;
    int QueryMessages(const QString& query, TKVMessageList& messages) override;
    int QueryCount(const QString& query) override;
    void UpdateMessageState(const QString& stateList) override;
    void PostStates(const QString& stateList) override;
    int OpenMessage(const QString& params) override;
    int DeleteMessages(const QString& params) override;
    int RegisterNewMessageCallback(TNewMessageCallback callback) override;
    int RegisterStateCallback(TMessageStateCallback callback) override;
    void UnregisterCallback(int registration) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// What a query text asks for (see IKVMessageCenter::QueryMessages); empty texts and invalid
// dates filter nothing.
struct KVRT_API TKVMessageQuery
{
    QString readState;
    bool needRemind = false;
    QString bizCode;
    QString processType;
    QString searchKey;
    QDate startDate;
    QDate endDate;
    int pageNo = 0;
    int pageSize = 0;

    static TKVMessageQuery Parse(const QString& query);
    // pageNo and pageSize are positive; else false with the reason in `error`.
    [[nodiscard]] bool HasPage(QString& error) const;
    bool Matches(const TKVMessage& message) const;
};

// One entry of a state list: State 1 of StateType 0 marks a message read, 0 unread.
struct TKVMessageState
{
    QString id;
    int state = 0;
    int stateType = 0;
};
// State lists come with bare member names ("[{ID:-1,BizCode:0,...}]") or as strict JSON.
KVRT_API QList<TKVMessageState> ParseMessageStates(const QString& stateList);
// The login parameters a centre may keep: every "Password" item removed.
KVRT_API QString LoginParamsWithoutPassword(const QString& params);

// The call-back registrations of a message centre; the call-backs run on the main thread.
class KVRT_API TKVMessageCallbacks
{
public:
    TKVMessageCallbacks();
    ~TKVMessageCallbacks();
    int RegisterNewMessage(TNewMessageCallback callback);
    int RegisterState(TMessageStateCallback callback);
    void Unregister(int registration);
    void NotifyArrived(const QList<TKVMessage>& arrived) const;
    void NotifyStates(const QList<std::pair<QString, int>>& changes) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The entry of the message-centre library: a new centre keeping its messages in `dataFolder`,
// or nullptr with the reason in *error.
using TNewMessageCenterFn = IKVMessageCenter* (*)(const QString& dataFolder, QString* error);
inline constexpr char NewMessageCenterEntry[] = "NewMessageCenter";
// The message-centre library of the installation in use.
KVRT_API QString MessageCenterLibraryFile();
// The folder where the library keeps its messages: "Data/" under the installation.
KVRT_API QString MessageCenterDataFolder();

namespace Services {

// Never null. Without a centre set, the installation's library centre (one per installation
// folder, loaded on first use) or, when the library is missing or fails, the in-memory one.
// nullptr given to the setter restores that default.
KVRT_API IKVMessageCenter& MessageCenter();
KVRT_API void SetMessageCenter(std::shared_ptr<IKVMessageCenter> service);

} // namespace Services
} // namespace KVRuntime
