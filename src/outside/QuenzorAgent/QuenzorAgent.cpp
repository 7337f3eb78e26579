// Stand-in for the desktop assistant's library. It shows no window: it keeps the fixed help
// options per group and the callbacks it was given, answers the queries from them, and notes
// each call with its arguments as one line of "calls.log" beside itself.
#include "../OwnFolder.h"
#include "container/deploy/QuenzorAgentAbi.h"
#include "platform/KVExport.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstring>

namespace {

// Built on first use and kept until the library goes. Callers get a reference, so they read and
// change the one shared map, whose keys are the group names.
QMap<QString, QString>& fixedOptions()
{
    static QMap<QString, QString> options;
    return options;
}

// Starts with every member null, so a query made before InitMonitor can test a callback before
// calling it.
QzCallbacks& callbacks()
{
    static QzCallbacks stored{};
    return stored;
}

QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Reads up to the first zero byte and does not consult capacity, so the caller's buffer must be
// terminated. A null struct or null data gives an empty string.
QString text(const KvOutsideText* value)
{
    return value && value->data ? QString::fromUtf8(value->data) : QString();
}

void note(const QString& entry, const QStringList& arguments)
{
    // The file is opened and closed again for each entry. When it cannot be opened the entry is
    // dropped and the exported call carries on.
    QFile log(OwnLibraryFolder() + QStringLiteral("calls.log"));
    if (log.open(QIODevice::Append))
        log.write((entry + u'|' + arguments.join(u'|') + u'\n').toUtf8());
}

// Writes the answer in place when it fits (with its terminating zero).
void answer(KvOutsideText* target, const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    // The strict comparison keeps one byte for the zero: with capacity 8, seven UTF-8 bytes fit,
    // while eight leave the target untouched. Nothing is cut short, and the caller is not told.
    if (target && target->data && bytes.size() < qsizetype(target->capacity)) {
        std::memcpy(target->data, bytes.constData(), size_t(bytes.size()));
        target->data[bytes.size()] = '\0';
    }
}

// Also widens the uint8_t flags, so that they are logged as digits and not as characters.
QString number(int32_t value)
{
    return QString::number(value);
}

} // namespace

KV_EXPORT_C void StartAppMonitor(int32_t a, int32_t b)
{
    note(QStringLiteral("StartAppMonitor"), {number(a), number(b)});
}

KV_EXPORT_C void StopAppMonitor()
{
    // Without arguments the line still ends in the separator: "StopAppMonitor|".
    note(QStringLiteral("StopAppMonitor"), {});
}

KV_EXPORT_C void HideQuenzorAgent()
{
    note(QStringLiteral("HideQuenzorAgent"), {});
}

KV_EXPORT_C void GetAppRegListInfo(int32_t kind, KvOutsideText* list, KvOutsideText* params)
{
    note(QStringLiteral("GetAppRegListInfo"), {number(kind), text(params)});
    // The values come in the order of their group names, not of their adding: "b" with "2" and
    // then "a" with "1" gives "1,2". The kind does not change the answer.
    answer(list, QStringList(fixedOptions().values()).join(u','));
}

// Unlike ExecAppRegFuncByCode, this does not call the portal.
KV_EXPORT_C int32_t ExecAppRegFunc(int32_t a, int32_t b, const char* id, KvOutsideText* params)
{
    note(QStringLiteral("ExecAppRegFunc"), {number(a), number(b), text(id), text(params)});
    return 0;
}

KV_EXPORT_C int32_t ExecAppRegFuncByCode(int32_t a, int32_t b, const char* id,
                                         KvOutsideText* params)
{
    note(QStringLiteral("ExecAppRegFuncByCode"), {number(a), number(b), text(id), text(params)});
    // Runs the function through the portal, as a click in the assistant would.
    const QzCallbacks& portal = callbacks();
    // The numbers a and b are only logged; the portal gets 0 in their place. Without a callback
    // the result is 0 as well.
    return portal.exec ? portal.exec(portal.execObject, 0, id, params) : 0;
}

KV_EXPORT_C void GetAppRegProductList(KvOutsideText* params)
{
    note(QStringLiteral("GetAppRegProductList"), {text(params)});
}

KV_EXPORT_C uint8_t CheckFuncDisplay(const char* code, KvOutsideText* params)
{
    note(QStringLiteral("CheckFuncDisplay"), {text(code), text(params)});
    return 1;
}

KV_EXPORT_C void ExecFuncode(int32_t kind, const char* code, KvOutsideText* params)
{
    note(QStringLiteral("ExecFuncode"), {number(kind), text(code), text(params)});
}

KV_EXPORT_C void GetItemIDByCode(const char* code, KvOutsideText* id)
{
    note(QStringLiteral("GetItemIDByCode"), {text(code)});
    // The code serves as its own id, so "A12" needs a capacity of at least 4.
    answer(id, text(code));
}

KV_EXPORT_C void InitMonitor(void* window, const QzCallbacks* given, KvOutsideText* params)
{
    // The struct is copied, so it need not outlive the call, but what its pointers refer to must.
    // Passing null drops the earlier callbacks.
    callbacks() = given ? *given : QzCallbacks{};
    // The last field reads "callbacks" only when all three are set; with one absent it stays
    // empty.
    note(QStringLiteral("InitMonitor"),
         {QString::number(quintptr(window)), text(params),
          callbacks().notify && callbacks().exec && callbacks().context
              ? QStringLiteral("callbacks")
              : QString()});
}

KV_EXPORT_C int32_t SetApplicationHandle(int32_t a, int32_t b)
{
    note(QStringLiteral("SetApplicationHandle"), {number(a), number(b)});
    return 0;
}

KV_EXPORT_C void ClearFixedOptions(const char* group)
{
    const QString id = text(group);
    // A null or empty group empties the whole map. Removing an unknown group changes nothing.
    if (id.isEmpty())
        fixedOptions().clear();
    else
        fixedOptions().remove(id);
    note(QStringLiteral("ClearFixedOptions"), {id});
}

KV_EXPORT_C void AddFixedOptions(const char* group, const char* options)
{
    // Adding a group again replaces its earlier options.
    fixedOptions()[text(group)] = text(options);
    note(QStringLiteral("AddFixedOptions"), {text(group), text(options)});
}

KV_EXPORT_C void ShowQuenzorAgentDialog(const char* a, const char* b, const char* c)
{
    note(QStringLiteral("ShowQuenzorAgentDialog"), {text(a), text(b), text(c)});
}

KV_EXPORT_C void ShowQuenzorAgentDialogEx(uint8_t flag, const char* title, const char* const* texts,
                                          int32_t highIndex)
{
    QStringList arguments{number(flag), text(title)};
    // highIndex is the last valid index, not a count: 2 reads three texts and -1 none. A null
    // array is skipped, and a null entry is logged as an empty field.
    for (int32_t i = 0; texts && i <= highIndex; ++i)
        arguments << text(texts[i]);
    note(QStringLiteral("ShowQuenzorAgentDialogEx"), arguments);
}

KV_EXPORT_C void ShowQuenzorAgent(int32_t mode)
{
    note(QStringLiteral("ShowQuenzorAgent"), {number(mode)});
}

KV_EXPORT_C void RefreshQuenzorAgent()
{
    note(QStringLiteral("RefreshQuenzorAgent"), {});
}

// The stored callbacks and fixed options survive this call.
KV_EXPORT_C void CloseQuenzorAgent()
{
    note(QStringLiteral("CloseQuenzorAgent"), {});
}

KV_EXPORT_C void MoveQuenzorAgent(int32_t x, int32_t y, uint8_t flag)
{
    note(QStringLiteral("MoveQuenzorAgent"), {number(x), number(y), number(flag)});
}

KV_EXPORT_C void SetCustomQuenzorAgent(int32_t kind, const char* name, const char* params)
{
    note(QStringLiteral("SetCustomQuenzorAgent"), {number(kind), text(name), text(params)});
}

KV_EXPORT_C void ShowQuenzorAgentCG(int32_t mode)
{
    note(QStringLiteral("ShowQuenzorAgentCG"), {number(mode)});
}

KV_EXPORT_C int32_t SetApplicationHandleEx(void* application, void* mainForm, KvOutsideText* params)
{
    // The capacity is logged too, with 0 for null params. Both handles appear as decimal
    // addresses.
    note(QStringLiteral("SetApplicationHandleEx"),
         {QString::number(quintptr(application)), QString::number(quintptr(mainForm)), text(params),
          QString::number(params ? params->capacity : 0)});
    return 0;
}

KV_EXPORT_C void NotifyAppRegItemClickInfo(int32_t a, int32_t b)
{
    note(QStringLiteral("NotifyAppRegItemClickInfo"), {number(a), number(b)});
}

KV_EXPORT_C void ChangeQuenzorAgentStyle(const char* topic, const char* params)
{
    // Null arguments keep their places as empty fields: "ChangeQuenzorAgentStyle||".
    note(QStringLiteral("ChangeQuenzorAgentStyle"), {text(topic), text(params)});
}
