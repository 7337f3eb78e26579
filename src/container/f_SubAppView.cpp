// Views of the sub-applications and the calls into their module libraries.
#include "container/f_SubAppView.h"

#include "container/f_SubAppExports.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_KVPolymer.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"

#include <QByteArray>
#include <QWidget>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <new>
#include <sys/mman.h>

using KVRuntime::WriteDebugLog;

namespace {

// Used by CallInitView when a main view's entity names no init export, and compared there to spot
// the init that sibling views share.
const QString DefaultInitExport = QStringLiteral("InitSubApp");

// The module of that code: the view's own sub-application first, then any other.
const TAppModuleInfo* findModule(const QString& ownAppCode, const QString& moduleCode)
{
    if (moduleCode.isEmpty())
        return nullptr;
    const TAppModuleInfo* found = nullptr;
    for (const TSubAppInfo* info : SubApps::SubAppList()) {
        for (const TAppModuleInfo& module : info->modules) {
            if (module.moduleCode.compare(moduleCode, Qt::CaseInsensitive) != 0)
                continue;
            // The caller may hold either the short code or the full code of the sub-application,
            // so both are tried.
            if (SameTextAscii(info->shortCode, ownAppCode) || SameTextAscii(info->code, ownAppCode))
                return &module;
            if (!found)
                found = &module;
        }
    }
    return found;
}

// A zero-filled buffer handed to an export, holding a text (none when it does not fit). Its
// memory comes straight from the kernel as zero pages, so only the pages the text and the export
// write become resident: a large parameter buffer costs what it holds, not its capacity, and
// gives its pages back when it goes.
class ExportBuffer
{
public:
    explicit ExportBuffer(size_t capacity, const QString& text = QString()) : m_capacity(capacity)
    {
        void* pages =
            mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, not as null. Throwing here leaves nothing to unmap,
        // as the destructor does not run for an object whose constructor threw.
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<char*>(pages);
        // When the text is refused, the whole buffer is cleared so that the export sees an empty
        // string and not part of one.
        if (!WriteBufferText(m_data, capacity, text))
            std::memset(m_data, 0, capacity);
    }
    ~ExportBuffer() { munmap(m_data, m_capacity); }
    // The object owns its mapping; a copy would unmap the same range twice.
    ExportBuffer(const ExportBuffer&) = delete;
    ExportBuffer& operator=(const ExportBuffer&) = delete;

    char* data() { return m_data; }
    QString text() const { return ReadBufferText(m_data, m_capacity); }

private:
    char* m_data = nullptr;
    size_t m_capacity;
};

// The runtime's current sub-application, put back when the scope ends unless kept.
class CurrentSubAppScope
{
public:
    explicit CurrentSubAppScope(const QString& appCode)
        : m_app(KVRuntime::GetCurSubAppCode()), m_func(KVRuntime::GetCurFuncCode())
    {
        KVRuntime::SetCurFunc(appCode, QString());
    }
    ~CurrentSubAppScope()
    {
        if (!m_keep)
            KVRuntime::SetCurFunc(m_app, m_func);
    }
    CurrentSubAppScope(const CurrentSubAppScope&) = delete;
    CurrentSubAppScope& operator=(const CurrentSubAppScope&) = delete;
    // After this call the destructor leaves the new sub-application current.
    void keep() { m_keep = true; }

private:
    QString m_app;
    QString m_func;
    bool m_keep = false;
};

} // namespace

bool TSubAppCompanyCache::IsInitialisedFor(const QString& appCode) const
{
    // The mark joins the sub-application and the company, for example "SB|123". After a switch to
    // company 456 the lookup is for "SB|456" and fails, while the mark for 123 stays, so going
    // back to 123 needs no second initialisation.
    return m_done.contains(appCode + u'|' + taxpayerId, Qt::CaseInsensitive);
}

void TSubAppCompanyCache::MarkInitialised(const QString& appCode)
{
    if (!IsInitialisedFor(appCode))
        m_done.append(appCode + u'|' + taxpayerId);
}

void TSubAppCompanyCache::Forget(const QString& appCode)
{
    const QString mark = appCode + u'|' + taxpayerId;
    // Only the current company's mark goes; marks of the same sub-application for other companies
    // stay.
    m_done.removeIf(
        [&](const QString& entry) { return entry.compare(mark, Qt::CaseInsensitive) == 0; });
}

TSubAppView::TSubAppView(const QString& viewName, const TSubAppInfo* info,
                         const TAppViewEntity* entity, QWidget* hostForm,
                         TSubAppCompanyCache& companies)
    : m_name(viewName), m_info(info), m_entity(entity),
      m_appCode(info ? info->shortCode : entity->appCode), m_hostForm(hostForm),
      m_companies(companies)
{
    // The module may belong to another sub-application, so its owner's code is kept apart from
    // m_appCode. If no record is found both module codes stay empty, and the init, show and
    // company calls then return false. Codes are kept and not the record's address; Module() looks
    // the record up again each time.
    if (const TAppModuleInfo* module = findModule(m_appCode, m_entity->viewModuleCode)) {
        m_moduleCode = module->moduleCode;
        m_moduleAppCode = module->appCode;
    } else {
        WriteDebugLog(QStringLiteral("未找到主视图模块[%1],对应的配置信息，请检查注册文件的完整性")
                          .arg(m_entity->viewModuleCode));
    }
    m_menuRoot = std::make_unique<TAppMenuNode>();
    m_menuMaker = std::make_unique<TAppViewMenuModelMaker>(m_info);
    // The maker gets a plain pointer to the root. m_menuRoot is declared before m_menuMaker, so
    // the maker is destroyed first and the pointer holds for its whole life.
    m_menuMaker->SetRootNode(m_menuRoot.get());
}

// Defined here because the header only forward-declares the menu types, and deleting them through
// unique_ptr needs their full definitions.
TSubAppView::~TSubAppView() = default;

void TSubAppView::BuildMenuModel()
{
    m_menuMaker->Clear();
    if (IsMainView()) {
        m_menuMaker->BuildFromMenuPositions();
        return;
    }
    // The member keeps the menus object alive, since the maker receives only a plain pointer to
    // it. Without a menus object the tree stays empty after Clear.
    m_menusView = GetPolymer().GetMenusView(SubApps::GetSubAppPath(m_appCode), GetChildViewId());
    m_menuMaker->SetMenusView(m_menusView.get());
    if (m_menusView)
        m_menuMaker->BuildFromMenusView();
}

QString TSubAppView::GetMenuPathText(const QString& menuId) const
{
    TAppMenuNode* node = m_menuRoot->FindNode(menuId);
    if (!node)
        return QString();
    const auto step = [](TAppMenuNode* n) { return n->GetDisplayName() + u'=' + n->GetID(); };
    // A node without a parent repeats its id: name "Tax" with id "10" gives " >> Tax=10=10".
    if (!node->Parent())
        return QStringLiteral(" >> ") + step(node) + u'=' + node->GetID();
    QStringList chain;
    // Walks upwards and prepends, so the top ancestor ends up first: " >> Tax=10 >> Returns=11". A
    // node with a negative level ends the walk and is left out.
    for (TAppMenuNode* n = node; n && n->Level() >= 0; n = n->Parent())
        chain.prepend(step(n));
    return QStringLiteral(" >> ") + chain.join(QStringLiteral(" >> "));
}

const TAppModuleInfo* TSubAppView::Module() const
{
    return m_moduleCode.isEmpty() ? nullptr : findModule(m_moduleAppCode, m_moduleCode);
}

bool TSubAppView::IsMainView() const
{
    // A main view is recognised by its entity id being equal to its application code, ignoring
    // case.
    return m_entity->id.compare(m_entity->appCode, Qt::CaseInsensitive) == 0;
}

QString TSubAppView::GetChildViewId() const
{
    return IsMainView() ? QString() : m_entity->id;
}

QString TSubAppView::GetTabId() const
{
    return IsMainView() ? m_appCode : m_appCode + u'-' + m_entity->id;
}

QString TSubAppView::tabKey() const
{
    // Differs from GetTabId in the separator: child view "x" of "A" has the key "A|x" here but the
    // id "A-x" there. TabRestore is given this form.
    return IsMainView() ? m_appCode : m_appCode + u'|' + m_entity->id;
}

void* TSubAppView::loadModule()
{
    // The handle is not stored in the view; every use asks LoadAppMoudle again.
    if (m_moduleCode.isEmpty())
        return nullptr;
    WriteDebugLog(QStringLiteral("begin LoadAppMoudle AppCode:%1,MODULECODE:%2")
                      .arg(m_moduleAppCode, m_moduleCode));
    QString error;
    void* handle = KVRuntime::LoadAppMoudle(m_moduleAppCode, m_moduleCode, error);
    WriteDebugLog(QStringLiteral("End LoadAppMoudle AppCode:%1,MODULECODE:%2,Result:%3")
                      .arg(m_moduleAppCode, m_moduleCode,
                           handle ? QStringLiteral("True") : QStringLiteral("False")));
    if (!handle)
        WriteDebugLog(error);
    return handle;
}

void* TSubAppView::exportOf(const QString& name)
{
    void* handle = loadModule();
    const QByteArray symbol = name.trimmed().toUtf8();
    // Returns nullptr alike for a missing library, a blank name or an unknown symbol, so callers
    // need one check. The caller's cast must match the signature in f_SubAppExports.h, as nothing
    // verifies it at run time.
    return handle && !symbol.isEmpty() ? dlsym(handle, symbol.constData()) : nullptr;
}

bool TSubAppView::Activate(QString& params)
{
    // The module's sub-application is current while its exports run; a base-application view
    // never changes it.
    const bool switchCurrent =
        !m_moduleCode.isEmpty() && !SameTextAscii(m_appCode, SubApps::BaseAppCode());
    std::unique_ptr<CurrentSubAppScope> current;
    if (switchCurrent)
        current = std::make_unique<CurrentSubAppScope>(m_moduleAppCode);
    if (!m_entity->exportShow.isEmpty() && m_hostForm)
        m_hostForm->show();
    bool result = NeedInit ? CallInitView() : true;
    // Company marks go by the module's owner, not by the view, so views whose modules share an
    // owner initialise it once per company.
    if (result && !m_companies.taxpayerId.isEmpty() && !m_moduleCode.isEmpty() &&
        !m_entity->exportInitCompany.isEmpty() && !m_companies.IsInitialisedFor(m_moduleAppCode)) {
        // A failure here does not change the result: the view is still shown, and as no mark is
        // set the next Activate tries again.
        if (CallInitCompany(m_companies.companyParams))
            m_companies.MarkInitialised(m_moduleAppCode);
        else
            WriteDebugLog(QStringLiteral("执行DoCallInitCompany  方法失败，请检查……"));
    }
    if (result &&
        (GetFuncParamsValue(params, QStringLiteral("ForceCallShow")) == u"1" || NeedDisplay))
        result = CallDisplayView(params);
    // When init fails, keep is not called and the scope puts back the previous sub-application and
    // function on return.
    if (result && current)
        current->keep();
    return result;
}

bool TSubAppView::CallInitView()
{
    // Repeated calls are answered without running the export again until FreeView resets the flag.
    if (m_initialized)
        return true;
    if (m_moduleCode.isEmpty())
        return false;
    QString exportName = m_entity->exportInit;
    // A child view gets no default: with an empty exportInit the lookup below finds nothing and
    // init returns false.
    if (IsMainView() && exportName.isEmpty())
        exportName = DefaultInitExport;
    // One library's "InitSubApp" runs once, for whichever of its views comes first.
    if (exportName == DefaultInitExport && SiblingInitialised && SiblingInitialised(*this)) {
        m_initialized = true;
        return true;
    }
    if (!loadModule())
        return false;
    WriteDebugLog(QStringLiteral("kvdebug begin  CallInitView  AppCode:%1; TabID:%2")
                      .arg(m_moduleAppCode, GetTabId()));
    const auto init = reinterpret_cast<TSubAppViewExport>(exportOf(exportName));
    ExportBuffer message(SubAppTextCapacity);
    if (!init || !init(message.data(), SubAppTextCapacity)) {
        // The names and the library's message go in through a single arg call, so a "%1" inside
        // the message is not taken for a placeholder.
        WriteDebugLog(QStringLiteral("Call Init View err  MODULEHANDLE :%1,InitExportName:%2,"
                                     "subAppcode:%3,Msg:%4")
                          .arg(quintptr(Module() ? Module()->handle : nullptr))
                          .arg(exportName, m_moduleAppCode, message.text()));
        return false;
    }
    m_initialized = true;
    WriteDebugLog(QStringLiteral("kvdebug End  CallInitView  AppCode:%1; TabID:%2")
                      .arg(m_moduleAppCode, GetTabId()));
    return true;
}

bool TSubAppView::CallDisplayView(QString& params)
{
    if (m_moduleCode.isEmpty() || !loadModule())
        return false;
    WriteDebugLog(QStringLiteral(" begin  CallDisplayView  AppCode:%1; TabID:%2")
                      .arg(m_moduleAppCode, GetTabId()));
    // An already displayed view calls no export and leaves params untouched; only its tab is
    // brought back, by FormHandle when that is set and otherwise by the host form's address.
    // ResetDisplayed makes the next call run the export again.
    if (m_displayed) {
        if (TabRestore)
            TabRestore(tabKey(), FormHandle ? FormHandle : quintptr(m_hostForm));
        return true;
    }
    const QByteArray appCode = m_appCode.toUtf8();
    const QByteArray childView = GetChildViewId().toUtf8();
    ExportBuffer paramBuffer(SubAppParamsCapacity, params);
    bool shown = false;
    // Any display type other than Form takes the web branch, whose export has a different
    // signature.
    if (m_entity->displayType == TAppViewEntity::Form) {
        if (const auto show =
                reinterpret_cast<TSubAppShowFormExport>(exportOf(m_entity->exportShow)))
            shown = show(appCode.constData(), m_hostForm, paramBuffer.data(), SubAppParamsCapacity,
                         childView.constData());
    } else if (const auto browse =
                   reinterpret_cast<TSubAppBrowseWebExport>(exportOf(m_entity->exportShow))) {
        ExportBuffer url(SubAppTextCapacity);
        ExportBuffer plugIns(SubAppTextCapacity);
        shown = browse(appCode.constData(), url.data(), SubAppTextCapacity, plugIns.data(),
                       SubAppTextCapacity, paramBuffer.data(), SubAppParamsCapacity,
                       childView.constData());
        if (shown && WebShow)
            WebShow(m_hostForm, url.text(), plugIns.text(), Module() ? Module()->handle : nullptr,
                    paramBuffer.text());
    }
    if (shown) {
        // params is rewritten only after a successful show. Otherwise the caller's string stays as
        // it was and m_displayed stays false, so a later call runs the show export again.
        params = paramBuffer.text();
        m_displayed = true;
        // The host form now shows the view: the main window keeps it under a function tab.
        if (TabRestore && m_hostForm)
            TabRestore(tabKey(), quintptr(m_hostForm));
    }
    WriteDebugLog(QStringLiteral("End  CallDisplayView AppCode:%1; TabID:%2")
                      .arg(m_moduleAppCode, GetTabId()));
    // A show export answering false still leaves the view current.
    return true;
}

bool TSubAppView::CallInitCompany(const QString& companyParams)
{
    if (m_moduleCode.isEmpty() || !loadModule())
        return false;
    // The scope is never kept, so a direct call leaves the caller's current sub-application
    // unchanged.
    CurrentSubAppScope current(m_moduleAppCode);
    // The parameters are logged only in redacted form.
    WriteDebugLog(QStringLiteral("begin CallInitCompany  AppCode: %1 initCompany: %2")
                      .arg(m_moduleAppCode, KVRuntime::RedactParams(companyParams)));
    const auto init =
        reinterpret_cast<TSubAppInitCompanyExport>(exportOf(m_entity->exportInitCompany));
    // The export works on a copy: what it writes into the buffer is dropped, and the cached
    // company parameters stay the same for the next sub-application.
    ExportBuffer buffer(SubAppParamsCapacity, companyParams);
    if (!init || !init(buffer.data(), SubAppParamsCapacity)) {
        WriteDebugLog(QStringLiteral("调用企业初始化方法失败，请检查。"));
        return false;
    }
    WriteDebugLog(QStringLiteral("end CallInitCompany  End.."));
    return true;
}

bool TSubAppView::CallFreeView()
{
    // The loaded flag is tested first because exportOf would otherwise load the library merely to
    // free it. A module that is not loaded, or has no such export, gives false.
    const auto free = reinterpret_cast<TSubAppViewExport>(
        Module() && Module()->loaded ? exportOf(m_entity->exportFree) : nullptr);
    ExportBuffer message(SubAppTextCapacity);
    return free && free(message.data(), SubAppTextCapacity);
}

// The mark in the company cache is not touched here; until Forget or Clear removes it, Activate
// will not initialise this company again.
bool TSubAppView::CallFreeCompany()
{
    const auto free = reinterpret_cast<TSubAppViewExport>(
        Module() && Module()->loaded ? exportOf(m_entity->exportFreeCompany) : nullptr);
    ExportBuffer message(SubAppTextCapacity);
    return free && free(message.data(), SubAppTextCapacity);
}

bool TSubAppView::FreeView()
{
    if (!m_initialized)
        return true;
    const bool freed = CallFreeView();
    // The flag is cleared even when the free export fails, so the next CallInitView starts afresh;
    // the displayed state is left alone.
    m_initialized = false;
    return freed;
}
