/*
 * Keeps one process-wide registry of sub-application records, third-party records, function
 * configurations and view entities. Registering stores a record under its code, publishing then
 * attaches functions to it and indexes them, and lookups hand out raw pointers into the registry.
 * The mutex covers the lookup itself, not later use of the pointer. It is not recursive, so the
 * helpers that receive the registry expect it to be held already, and a public function that calls
 * another public one takes no lock of its own. Clear ends the life of the pointers handed out
 * before it.
 */
#include "runtime/KVSubApps.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <algorithm>

namespace {

using Record = std::unique_ptr<TSubAppInfo>;

// Refers to a function by owner and position rather than by address. The index must be dropped
// before the owner's function list is replaced, otherwise it could point past the end or at
// another function.
struct FuncRef
{
    TSubAppInfo* app = nullptr;
    size_t index = 0;
};

struct Registry
{
    QMutex mutex;
    // Each record lives in its own allocation, so reordering the list keeps handed-out
    // pointers valid; records taken out of the list wait in `retired` until Clear.
    std::vector<Record> records;
    // Removed sub-applications and cleared third-party records both end up here, out of reach of
    // the lookups but still allocated.
    std::vector<Record> retired;
    std::vector<Record> thirdParty;
    QHash<QString, FuncRef> funcs; // by upper-cased function code
    // Shared pointers keep an entity's address fixed when the hash grows and moves its own nodes.
    QHash<QString, std::shared_ptr<TAppViewEntity>> entities;
    QString mainFrameCode;
    QString microPortalCode;
    QString defaultMicroPortalCode;
    QString baseAppCode = QStringLiteral("01");
    QString baseAppProductCode;
    int innerVersion = 1;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Either the full code or the short code matches. An empty short code is skipped so that records
// without one do not match an empty search text.
bool matches(const TSubAppInfo& info, const QString& code)
{
    return SameTextAscii(info.code, code) ||
           (!info.shortCode.isEmpty() && SameTextAscii(info.shortCode, code));
}

// The first match in list order wins, so when one record's short code equals another's full code,
// the order of the list decides.
TSubAppInfo* findIn(const std::vector<Record>& list, const QString& code)
{
    if (code.isEmpty())
        return nullptr;
    for (const Record& info : list) {
        if (matches(*info, code))
            return info.get();
    }
    return nullptr;
}

TSubAppInfo* find(Registry& r, const QString& code)
{
    return findIn(r.records, code);
}

// Fills only the missing bags, so later readers find all four non-null. A bag the caller supplied
// is kept and stays shared with whoever else holds it.
void giveBags(TSubAppInfo& info)
{
    for (std::shared_ptr<TDataVO>* bag :
         {&info.params, &info.connections, &info.configs, &info.tags}) {
        if (!*bag)
            *bag = std::make_shared<TDataVO>();
    }
}

// Walks the whole index because it is keyed by function code, not by owner. The erase call returns
// the next iterator, which keeps the loop valid while it removes entries.
void dropFuncsOf(Registry& r, const TSubAppInfo* app)
{
    for (auto it = r.funcs.begin(); it != r.funcs.end();) {
        if (it->app == app)
            it = r.funcs.erase(it);
        else
            ++it;
    }
}

// A record that already answers to the code is overwritten where it stands: its address and list
// place stay, and `position` is ignored. Its old functions leave the index first; those in the new
// contents are not found by code until PublishFuncConfigs runs.
void store(Registry& r, TSubAppInfo info, int position)
{
    giveBags(info);
    if (TSubAppInfo* existing = find(r, info.code)) {
        dropFuncsOf(r, existing);
        *existing = std::move(info);
        return;
    }
    auto record = std::make_unique<TSubAppInfo>(std::move(info));
    // With three records, position 1 makes the new one second, while -1 or 3 appends it.
    if (position < 0 || position >= static_cast<int>(r.records.size()))
        r.records.push_back(std::move(record));
    else
        r.records.insert(r.records.begin() + position, std::move(record));
}

// Publishing and lookup must share this key: " ab1 " and "AB1" both become "AB1".
QString funcKey(const QString& funcCode)
{
    return funcCode.trimmed().toUpper();
}

} // namespace

namespace SubApps {

void RegisterSubApp(TSubAppInfo info)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    store(r, std::move(info), -1);
}

void InsertSubApp(TSubAppInfo info, int position)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    store(r, std::move(info), position);
}

void SetMainFrameInfo(TSubAppInfo info)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // The code is copied before the record is moved from on the next line.
    r.mainFrameCode = info.code;
    store(r, std::move(info), -1);
}

void SetMainFrameCode(const QString& code)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const TSubAppInfo* info = find(r, code);
    // Stores the record's full code even when a short code was given, because GetALLSubAppCodeList
    // compares it exactly. An unknown code leaves no main frame set.
    r.mainFrameCode = info ? info->code : QString();
}

void SetMicroPortalCode(const QString& shortCode)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // Kept as given and resolved at each lookup, so it may be set before the sub-application is
    // registered.
    r.microPortalCode = shortCode;
}

void SetDefaultMicroPortalCode(const QString& shortCode)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.defaultMicroPortalCode = shortCode;
}

void Clear()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // The index goes before the records its entries point to.
    r.funcs.clear();
    r.entities.clear();
    r.records.clear();
    r.retired.clear();
    r.thirdParty.clear();
    r.mainFrameCode.clear();
    r.microPortalCode.clear();
    r.defaultMicroPortalCode.clear();
    r.baseAppCode = QStringLiteral("01");
    r.baseAppProductCode.clear();
    r.innerVersion = 1;
}

bool SetSubAppName(const QString& code, const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    TSubAppInfo* info = find(r, code);
    if (!info)
        return false;
    info->name = name;
    return true;
}

bool RemoveSubApp(const QString& code)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = std::find_if(r.records.begin(), r.records.end(),
                                 [&](const Record& info) { return matches(*info, code); });
    if (it == r.records.end())
        return false;
    dropFuncsOf(r, it->get());
    // The record moves to `retired` before its emptied slot is erased, so its address survives the
    // removal.
    r.retired.push_back(std::move(*it));
    r.records.erase(it);
    return true;
}

// Named records come first in the given order and the rest follow in their former order: A, B, C
// with codes C, A becomes C, A, B. Unknown codes are skipped.
void SetSubAppOrder(const QStringList& codes)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    std::vector<Record> ordered;
    ordered.reserve(r.records.size());
    for (const QString& code : codes) {
        const auto it = std::find_if(r.records.begin(), r.records.end(), [&](const Record& info) {
            // Slots already moved out are null, so they must be tested before matching; this also
            // lets a repeated code pass without harm.
            return info && matches(*info, code);
        });
        if (it != r.records.end())
            ordered.push_back(std::move(*it));
    }
    for (Record& rest : r.records) {
        if (rest)
            ordered.push_back(std::move(rest));
    }
    r.records = std::move(ordered);
}

// Records are never freed while the process runs except by Clear, so the pointers handed
// out stay valid for the start-up code that reads them on the main thread.
const TSubAppInfo* GetpSubAppInfo(const QString& code)
{
    // No lock here, since EditSubAppInfo takes it and a second lock on the same thread would
    // deadlock.
    return EditSubAppInfo(code);
}

TSubAppInfo* EditSubAppInfo(const QString& code)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return find(r, code);
}

const TSubAppInfo* GetpSubAppInfoByPdt(const QString& productCode)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (productCode.isEmpty())
        return nullptr;
    for (const Record& info : r.records) {
        // Compares the full code only, so unlike the other lookups a short code does not match
        // here.
        if (SameTextAscii(info->code, productCode))
            return info.get();
    }
    return nullptr;
}

const TSubAppInfo* GetMainFrameInfo()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return find(r, r.mainFrameCode);
}

const TSubAppInfo* GetMicroPortalInfo()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return find(r, r.microPortalCode);
}

const TSubAppInfo* GetDefaultMicroPortalInfo()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return find(r, r.defaultMicroPortalCode);
}

QList<const TSubAppInfo*> SubAppList()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    QList<const TSubAppInfo*> list;
    for (const Record& info : r.records)
        list << info.get();
    return list;
}

QStringList GetALLSubAppCodeList()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    QStringList codes;
    for (const Record& info : r.records) {
        if (info->code != r.mainFrameCode)
            codes << info->code;
    }
    return codes;
}

const TAppModuleInfo* GetSubAppMoudleByPath(const QString& moduleFile)
{
    // The canonical path resolves links and relative parts, so different spellings of one file
    // compare equal. It is empty for a file that does not exist, which ends the search at once.
    const QString wanted = QFileInfo(moduleFile).canonicalFilePath();
    if (wanted.isEmpty())
        return nullptr;
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    for (const Record& info : r.records) {
        for (const TAppModuleInfo& module : info->modules) {
            if (!module.dllPath.isEmpty() &&
                QFileInfo(module.dllPath).canonicalFilePath() == wanted)
                return &module;
        }
    }
    return nullptr;
}

// Falls back to the application's own path when the code is unknown or its record has no path.
QString GetSubAppPath(const QString& code)
{
    const TSubAppInfo* info = GetpSubAppInfo(code);
    return info && !info->path.isEmpty() ? info->path : KVRuntime::GetAppPath();
}

void Add3rdApp(TSubAppInfo info)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    giveBags(info);
    // Appended without a duplicate check; for equal codes Getp3rdAppInfo returns the earliest one
    // added.
    r.thirdParty.push_back(std::make_unique<TSubAppInfo>(std::move(info)));
}

void Clear3rdApps()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // Handed-out pointers must stay valid: the records retire instead of being freed.
    for (Record& info : r.thirdParty)
        r.retired.push_back(std::move(info));
    r.thirdParty.clear();
}

const TSubAppInfo* Getp3rdAppInfo(const QString& code)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return findIn(r.thirdParty, code);
}

QStringList Get3rdAppCodeList()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    QStringList codes;
    for (const Record& info : r.thirdParty)
        codes << info->shortCode;
    return codes;
}

// Replaces the whole function list of a registered sub-application. Pointers from
// GetFuncConfigHash into the old list end here, although the record's own address stays.
bool PublishFuncConfigs(const QString& appCode, std::vector<TFuncConfig> funcs)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    TSubAppInfo* app = find(r, appCode);
    if (!app)
        return false;
    dropFuncsOf(r, app);
    app->funcs = std::move(funcs);
    for (size_t i = 0; i < app->funcs.size(); ++i)
        r.funcs.insert(funcKey(app->funcs[i].funcCode), FuncRef{app, i});
    return true;
}

const TFuncNode* GetFuncConfigHash(const QString& funcCode)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.funcs.constFind(funcKey(funcCode));
    return it == r.funcs.constEnd() ? nullptr : &it->app->funcs[it->index];
}

// Changes only the current state; the configured values stay untouched so that ResetFuncStates can
// restore them.
bool SetFuncState(const QString& funcCode, bool enabled, bool visible)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.funcs.constFind(funcKey(funcCode));
    if (it == r.funcs.constEnd())
        return false;
    TFuncConfig& func = it->app->funcs[it->index];
    func.enabled = enabled;
    func.visible = visible;
    return true;
}

void ResetFuncStates()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    for (const Record& app : r.records) {
        for (TFuncConfig& func : app->funcs) {
            func.enabled = func.configuredEnabled;
            func.visible = func.configuredVisible;
        }
    }
}

void SetViewEntity(const QString& key, const TAppViewEntity& entity)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // The iterator is const, but the entity it points to is not, so the contents can be
    // overwritten in place.
    if (const auto it = r.entities.constFind(key); it != r.entities.constEnd())
        **it = entity; // keeps pointers handed out before
    else
        r.entities.insert(key, std::make_shared<TAppViewEntity>(entity));
}

const TAppViewEntity* GetAppViewCfgHash(const QString& key)
{
    return EditViewEntity(key);
}

// The pointer stays valid through later SetViewEntity calls for the same key, which change the
// contents behind it.
TAppViewEntity* EditViewEntity(const QString& key)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.entities.constFind(key);
    return it == r.entities.constEnd() ? nullptr : it->get();
}

QStringList ViewEntityKeys()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.entities.keys();
}

QString BaseAppCode()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.baseAppCode;
}

QString BaseAppProductCode()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.baseAppProductCode;
}

void SetBaseApp(const QString& code, const QString& productCode)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.baseAppCode = code;
    r.baseAppProductCode = productCode;
}

int FrameInnerVersion()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.innerVersion;
}

void SetFrameInnerVersion(int version)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.innerVersion = version;
}

} // namespace SubApps
