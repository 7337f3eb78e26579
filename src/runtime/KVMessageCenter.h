// The message centre: the notices and to-do messages of the operator, queried by the main
// window, its reminder pop-up and the message history, with call-backs when messages arrive
// or change state. Reached through the locator; the default keeps the messages in memory and
// is fed by AddMessages. Texts are parameter texts ("name=value;") unless named otherwise.
#pragma once

#include "platform/KVExport.h"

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

class IKVMessageCenter
{
public:
    virtual ~IKVMessageCenter() = default;

    // The text of the last failure.
    virtual QString LastError() const = 0;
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

    // Messages delivered to the operator; the new-message call-backs hear of them.
    void AddMessages(const QList<TKVMessage>& messages);
    // The login parameters kept, without the password.
    QString LoginParams() const;
    QString MainWnd() const;

    QString LastError() const override;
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

namespace Services {

// Never null; nullptr given to the setter restores the default in-memory centre.
KVRT_API IKVMessageCenter& MessageCenter();
KVRT_API void SetMessageCenter(std::shared_ptr<IKVMessageCenter> service);

} // namespace Services
} // namespace KVRuntime
