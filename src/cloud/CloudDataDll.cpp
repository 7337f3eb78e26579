// Calls into the sub-application's own data library: the months that hold data, preparing the
// data of months before an export, and events of the cloud backup.
#include "CloudDataDllAbi.h"
#include "CloudDataMgnt.h"

#include "foundation/f_BaseDll.h"
#include "platform/KVPaths.h"

#include <QFileInfo>

namespace Cloud {

// Binds the data library named in the configuration and calls its functions through typed
// pointers. dataDll() loads the library on demand and keeps it in m_dataDll; dataFunction() looks
// a function up by its configured name and raises when it is absent. The two month calls return
// false at once while the backup is disabled, whereas doDealEvent() does not consult that switch.
// The configuration has to be loaded first, since the library path and the function names come
// from it.
class SubAppDataDll final : public TBaseDll
{
public:
    explicit SubAppDataDll(const QString& path) : TBaseDll(path) { LoadDll(); }

    template <typename Fn> Fn function(const QString& name) const
    {
        return Loaded() ? Proc<Fn>(Handle(), name.toUtf8().constData()) : nullptr;
    }
};

namespace {

constexpr size_t kMonthsCapacity = 10240;

} // namespace

// Here, where the library binding is a complete type.
CloudDataMgnt::CloudDataMgnt() = default;

CloudDataMgnt::~CloudDataMgnt()
{
    clearConfig();
}

QString CloudDataMgnt::dataDllPath() const
{
    return KVPaths::libraryFileName(m_baseFolder + m_makeDataDll);
}

SubAppDataDll& CloudDataMgnt::dataDll()
{
    const QString path = dataDllPath();
    if (m_makeDataDll.isEmpty() || !QFileInfo(path).isFile())
        Raise(QStringLiteral("MakeDataDll未配置或找不到此DLL!"));
    // The path is built anew on each call, so a new base folder or library name replaces the
    // binding here, while an unchanged path reuses the loaded one.
    if (!m_dataDll || m_dataDll->FileName() != path)
        m_dataDll = std::make_unique<SubAppDataDll>(path);
    // Must be asked before any lookup: function() returns null for an unloaded library, which
    // would then be reported as a missing function.
    if (!m_dataDll->Loaded())
        Raise(QStringLiteral("无法加载DLL：") + path + u' ' + m_dataDll->LoadError());
    return *m_dataDll;
}

template <typename Fn> Fn CloudDataMgnt::dataFunction(const QString& name)
{
    Fn fn = dataDll().function<Fn>(name);
    if (!fn)
        Raise(QStringLiteral("DLL：") + dataDllPath() + QStringLiteral(" 中未找到函数：") + name);
    return fn;
}

bool CloudDataMgnt::getDataBusinessMonths(int monthAmount, QStringList& months)
{
    months.clear();
    if (!m_backupEnabled)
        return false;
    const auto fn = dataFunction<KVCloudGetMonthsFn>(m_getDataInfoFun);
    QByteArray buffer(kMonthsCapacity, '\0');
    // The toUtf8() temporaries live until the whole call expression ends, so the library may read
    // them during the call but must not keep them.
    const bool ok = fn(m_djxh.toUtf8().constData(), m_nsrsbh.toUtf8().constData(),
                       monthAmount < 1 ? m_monthAmount : monthAmount, buffer.data(),
                       static_cast<size_t>(buffer.size()));
    if (ok) {
        buffer.back() = '\0'; // a library that filled the whole buffer is still cut off
        // Empty pieces are dropped: "202401, 202402," gives two months, and an empty text gives
        // none.
        for (const QString& month : QString::fromUtf8(buffer.constData()).split(u','))
            if (!month.trimmed().isEmpty())
                months << month.trimmed();
    }
    return ok;
}

bool CloudDataMgnt::makeDataByBusinessMonth(const QStringList& months)
{
    if (!m_backupEnabled)
        return false;
    const auto fn = dataFunction<KVCloudMakeDataFn>(m_makeDataFun);
    bool allDone = true;
    for (int i = 0; i < months.size(); ++i) {
        // After the first failure no further month is prepared, yet progress still runs to the
        // end: three months report 33, 66 and 100.
        if (allDone) {
            const QByteArray month = months[i].toUtf8();
            allDone = fn(m_djxh.toUtf8().constData(), m_nsrsbh.toUtf8().constData(),
                         month.constData(), month.constData());
        }
        if (m_progress)
            m_progress(months[i] == QStringLiteral("full")
                           ? QStringLiteral("当前数据[基础]")
                           : QStringLiteral("当前数据[") + months[i] + u']',
                       100, static_cast<int>((i + 1) * 100 / months.size()));
    }
    return allDone;
}

bool CloudDataMgnt::doDealEvent(int eventCode, const QStringList& items, const QString& text)
{
    const QString function =
        m_onDealEvent.isEmpty() ? QStringLiteral("OnDealEvent") : m_onDealEvent;
    KVCloudDealEventFn fn = nullptr;
    try {
        // A missing library or function is logged and answered with false instead of raised, so a
        // sub-application can do without an event handler.
        fn = dataFunction<KVCloudDealEventFn>(function);
    } catch (const CloudError& error) {
        WriteCloudLog(m_subSysCode + u' ' + error.text());
        return false;
    }
    // Owns the bytes the pointer array refers to, so it has to live until fn() returns.
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
    for (const QString& item : items)
        texts.push_back(item.toUtf8());
    for (const QByteArray& bytes : texts)
        pointers.push_back(bytes.constData());
    WriteCloudLog(QStringLiteral("DLL：%1 中找到函数：%2 开始执行").arg(dataDllPath(), function));
    fn(eventCode, pointers.data(), pointers.size(), text.toUtf8().constData());
    WriteCloudLog(QStringLiteral("DLL：%1 中找到函数：%2 执行结束").arg(dataDllPath(), function));
    return true;
}

} // namespace Cloud
