#include "runtime/KVSubApps.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"

#include <QMutex>
#include <deque>

namespace {

struct Registry
{
    QMutex mutex;
    std::deque<TSubAppInfo> records; // a deque keeps handed-out pointers valid
    QString mainFrameCode;
    QString microPortalCode;
    int innerVersion = 1;
};

Registry& registry()
{
    static Registry r;
    return r;
}

TSubAppInfo* find(Registry& r, const QString& code)
{
    if (code.isEmpty())
        return nullptr;
    for (TSubAppInfo& info : r.records) {
        if (SameTextAscii(info.code, code) ||
            (!info.shortCode.isEmpty() && SameTextAscii(info.shortCode, code)))
            return &info;
    }
    return nullptr;
}

void store(Registry& r, TSubAppInfo info)
{
    if (!info.params)
        info.params = std::make_shared<TDataVO>();
    if (TSubAppInfo* existing = find(r, info.code))
        *existing = std::move(info);
    else
        r.records.push_back(std::move(info));
}

} // namespace

namespace SubApps {

void RegisterSubApp(TSubAppInfo info)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    store(r, std::move(info));
}

void SetMainFrameInfo(TSubAppInfo info)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.mainFrameCode = info.code;
    store(r, std::move(info));
}

void SetMicroPortalCode(const QString& shortCode)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.microPortalCode = shortCode;
}

void Clear()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.records.clear();
    r.mainFrameCode.clear();
    r.microPortalCode.clear();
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

// Records are never removed while the process runs except by Clear, so the pointers handed
// out stay valid for the start-up code that reads them on the main thread.
const TSubAppInfo* GetpSubAppInfo(const QString& code)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return find(r, code);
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

QStringList GetALLSubAppCodeList()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    QStringList codes;
    for (const TSubAppInfo& info : r.records) {
        if (info.code != r.mainFrameCode)
            codes << info.code;
    }
    return codes;
}

QString GetSubAppPath(const QString& code)
{
    const TSubAppInfo* info = GetpSubAppInfo(code);
    return info && !info->path.isEmpty() ? info->path : KVRuntime::GetAppPath();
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
