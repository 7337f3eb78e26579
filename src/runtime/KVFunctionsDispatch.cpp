// The dispatcher over the sub-applications' function records and the loading of their module
// libraries.
#include "core/f_GlobalDefine.h"
#include "platform/KVPaths.h"
#include "platform/KVWindowServices.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <dlfcn.h>

namespace KVRuntime {
namespace {

// Runs one configured portal function: ExecuteFuncA looks up its record, and the record's type
// sends it to a web page, a detached program or an export of a module library. The last route
// loads the library once through LoadAppMoudle, finds the export, decides its call form and calls
// it with the parameter text in a fixed-size buffer. Refusals on these routes go through fail,
// which logs the reason and puts it into params. The state kept here is the replaceable desktop
// opener, guarded by its mutex; library handles live in the sub-application records.
QMutex g_openerMutex;
// Empty until SetDesktopOpener sets one; while it is empty, addresses go to the window services.
DesktopOpener g_opener;

bool openInDesktop(const QUrl& url)
{
    DesktopOpener opener;
    {
        // The lock covers only the copy. The opener runs after it is released, so an opener that
        // itself calls SetDesktopOpener does not deadlock on this non-recursive mutex.
        QMutexLocker lock(&g_openerMutex);
        opener = g_opener;
    }
    return opener ? opener(url) : WindowServices().OpenUrl(url);
}

// Always answers false, so a caller can log, report and leave in one return statement.
bool fail(QString& params, const QString& message)
{
    Log(LogLevel::Error, QStringLiteral("ExecuteFuncA"), message);
    params = SetFuncParamsValue(params, QStringLiteral("ExecuteMsg"), message);
    return false;
}

bool runWebPage(const TFuncConfig& func, QString& url, QString& params)
{
    const QUrl address(func.funcName.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return fail(params, QStringLiteral("功能[%1]的网页地址[%2]不是http或https地址")
                                .arg(func.funcCode, func.funcName));
    // On this branch url stays empty, as ExecuteFuncA cleared it, so the caller has nothing to
    // show. The comparison is exact, so any other open type hands the address back.
    if (func.ptype == u"BROWSER") {
        if (!openInDesktop(address))
            return fail(params, QStringLiteral("功能[%1]的网页地址无法打开").arg(func.funcCode));
        return true;
    }
    url = address.toString(QUrl::FullyEncoded);
    return true;
}

bool runProgram(const TFuncConfig& func, QString& params)
{
    const QString folder = SubApps::GetSubAppPath(func.appCode);
    const QString program =
        KVPaths::fromConfig(KVPaths::programFileName(func.funcName.trimmed()), folder);
    if (func.funcName.trimmed().isEmpty() || !KVPaths::isInside(program, GetAppPath()))
        return fail(params, QStringLiteral("功能[%1]的程序[%2]不在安装目录内，不予启动")
                                .arg(func.funcCode, func.funcName));
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
        return fail(params, QStringLiteral("功能[%1]的程序[%2]不存在").arg(func.funcCode, program));
    // Quotes group words: /a "b c" becomes the two arguments /a and b c. Since no shell reads
    // them, characters such as | or ; reach the program as plain text.
    const QStringList arguments =
        QProcess::splitCommand(GetFuncParamsValue(params, QStringLiteral("CmdLine")));
    // True means only that the process started; its exit code is not awaited, and params keeps the
    // request text.
    if (!QProcess::startDetached(info.canonicalFilePath(), arguments, info.absolutePath()))
        return fail(params,
                    QStringLiteral("功能[%1]的程序[%2]启动失败").arg(func.funcCode, program));
    return true;
}

// The cast checks nothing at run time, so Form must be the one formOf gave for this symbol.
// NotAFunction has void as its signature type, so asking for it does not compile.
template <ExportForm Form> auto exportAs(void* symbol)
{
    return reinterpret_cast<typename ExportSignature<Form>::type>(symbol);
}

// Calls a page provider with the parameter text as its options: the address comes back in url,
// the options it set in params.
template <ExportForm Form> bool providePage(void* symbol, QString& url, QString& params)
{
    QByteArray address(static_cast<qsizetype>(FuncParamsCapacity), '\0');
    QByteArray post(static_cast<qsizetype>(FuncParamsCapacity), '\0');
    QByteArray options(static_cast<qsizetype>(FuncParamsCapacity), '\0');
    (void)WriteBufferText(options.data(), FuncParamsCapacity, params);
    bool ok = true;
    const auto provide = exportAs<Form>(symbol);
    // The choice is made at compile time because the void form has no result to compare; for it ok
    // stays true.
    if constexpr (Form == ExportForm::PageProvider)
        ok = provide(GetAppHandle(), address.data(), FuncParamsCapacity, post.data(),
                     FuncParamsCapacity, options.data(), FuncParamsCapacity) == 1;
    else
        provide(GetAppHandle(), address.data(), FuncParamsCapacity, post.data(), FuncParamsCapacity,
                options.data(), FuncParamsCapacity);
    url = ReadBufferText(address.constData(), FuncParamsCapacity);
    params = ReadBufferText(options.constData(), FuncParamsCapacity);
    return ok;
}

// Calls the export by the signature of its form. The parameter text, which fits, travels in a
// buffer of FuncParamsCapacity bytes; forms that may rewrite it give the rewritten text back in
// params.
bool callExport(ExportForm form, void* symbol, void* parent, QString& url, QString& params)
{
    if (form == ExportForm::PageProvider)
        return providePage<ExportForm::PageProvider>(symbol, url, params);
    if (form == ExportForm::PageProviderVoid)
        return providePage<ExportForm::PageProviderVoid>(symbol, url, params);
    QByteArray buffer(static_cast<qsizetype>(FuncParamsCapacity), '\0');
    (void)WriteBufferText(buffer.data(), FuncParamsCapacity, params);
    const HWND app = GetAppHandle();
    auto* page = static_cast<QWidget*>(parent);
    char* text = buffer.data();
    bool ok = true;
    // Set for the forms that may change the text. For the others params still holds the request
    // after the call.
    bool rewritten = false;
    switch (form) {
    case ExportForm::ModuleForm:
        ok = exportAs<ExportForm::ModuleForm>(symbol)(app, parent, text, FuncParamsCapacity);
        rewritten = true;
        break;
    case ExportForm::EmbedChecked:
        ok = exportAs<ExportForm::EmbedChecked>(symbol)(app, parent);
        break;
    case ExportForm::PageVar:
        exportAs<ExportForm::PageVar>(symbol)(app, page, &text);
        rewritten = true;
        break;
    case ExportForm::PageConst:
        exportAs<ExportForm::PageConst>(symbol)(app, page, &text);
        break;
    case ExportForm::PageText:
        exportAs<ExportForm::PageText>(symbol)(app, page, text);
        break;
    case ExportForm::PageBuffer:
        exportAs<ExportForm::PageBuffer>(symbol)(app, page, text, FuncParamsCapacity);
        rewritten = true;
        break;
    case ExportForm::PageEmbed:
        exportAs<ExportForm::PageEmbed>(symbol)(app, page);
        break;
    case ExportForm::PageEmbedNine:
        exportAs<ExportForm::PageEmbedNine>(symbol)(app, page, 0, 0, 0, 0, 0, 0, &text);
        rewritten = true;
        break;
    case ExportForm::MessageCall:
        // Here 0 means success, the reverse of the bool forms. The parent window is passed as 0,
        // so parent is not used.
        ok = exportAs<ExportForm::MessageCall>(symbol)(app, 0, &text) == 0;
        break;
    case ExportForm::ModalDialog:
        exportAs<ExportForm::ModalDialog>(symbol)(app, 0, 0);
        break;
    // The two providers returned before the switch, and runModuleForm turns NotAFunction away
    // before calling.
    case ExportForm::NotAFunction:
    case ExportForm::PageProvider:
    case ExportForm::PageProviderVoid:
        return false;
    }
    // The text is read from the buffer handed over, wherever the export left its pointer.
    if (rewritten)
        params = ReadBufferText(buffer.constData(), FuncParamsCapacity);
    return ok;
}

// Exports of the modules library run by the form the table gives them; other module libraries
// export their functions in the module form.
ExportForm formOf(void* symbol, const QByteArray& exportName)
{
    // The symbol's own address is asked for its library, because dlsym also searches the
    // dependencies of the loaded module: a name looked up in another module may resolve to the
    // modules library, whose exports need the table's form.
    Dl_info info{};
    const bool ofModulesLibrary = dladdr(symbol, &info) != 0 && info.dli_fname &&
                                  QFileInfo(QFile::decodeName(info.dli_fname)).fileName() ==
                                      KVPaths::libraryFileName(QStringLiteral("KVModules.dll"));
    if (!ofModulesLibrary)
        return ExportForm::ModuleForm;
    // A name missing from the table is refused just like one listed as NotAFunction.
    return ModulesExportForm(std::string_view(exportName.constData(), size_t(exportName.size())))
        .value_or(ExportForm::NotAFunction);
}

bool runModuleForm(void* parent, const TFuncConfig& func, QString& url, QString& params)
{
    QString error;
    void* module = LoadAppMoudle(func.appCode, func.moduleCode, error);
    if (!module)
        return fail(params, QStringLiteral("功能[%1]：%2").arg(func.funcCode, error));
    const QByteArray exportName = func.funcName.trimmed().toUtf8();
    void* symbol = exportName.isEmpty() ? nullptr : dlsym(module, exportName.constData());
    if (!symbol)
        return fail(params, QStringLiteral("功能[%1]的模块[%2]没有导出函数[%3]")
                                .arg(func.funcCode, func.moduleCode, func.funcName));
    const ExportForm form = formOf(symbol, exportName);
    if (form == ExportForm::NotAFunction)
        return fail(params, QStringLiteral("功能[%1]的导出函数[%2]不是功能，不能运行")
                                .arg(func.funcCode, func.funcName));
    // Counted in UTF-8 bytes, with one left for the terminating zero: 524287 bytes pass, 524288
    // are refused. With three-byte Chinese characters, 174762 fit and 174763 do not.
    if (size_t(params.toUtf8().size()) >= FuncParamsCapacity)
        return fail(params, QStringLiteral("功能[%1]的参数过长").arg(func.funcCode));
    return callExport(form, symbol, parent, url, params);
}

} // namespace

// Spaces and case do not matter, so " exe " is a program; an empty or unknown type falls to the
// module form.
FuncKind FuncKindOf(const QString& stype)
{
    const QString type = stype.trimmed().toUpper();
    if (type == u"WEB")
        return FuncKind::WebPage;
    if (type == u"EXE")
        return FuncKind::Program;
    return FuncKind::ModuleForm;
}

void SetDesktopOpener(DesktopOpener opener)
{
    QMutexLocker lock(&g_openerMutex);
    g_opener = std::move(opener);
}

void* LoadAppMoudle(const QString& appCode, const QString& moduleCode, QString& error)
{
    // Loading happens on the main thread; the record keeps the handle until the program ends.
    TSubAppInfo* app = SubApps::EditSubAppInfo(appCode);
    if (!app) {
        error = QStringLiteral("子系统[%1]不存在").arg(appCode);
        return nullptr;
    }
    for (TAppModuleInfo& module : app->modules) {
        if (module.moduleCode.compare(moduleCode, Qt::CaseInsensitive) != 0)
            continue;
        // A module already loaded skips the path checks. A failed load leaves this flag unset, so
        // the next call tries again.
        if (module.loaded)
            return module.handle;
        if (module.dllPath.isEmpty() || !KVPaths::isInside(module.dllPath, GetAppPath())) {
            error = QStringLiteral("模块[%1]的文件[%2]不在安装目录内，不予加载")
                        .arg(moduleCode, module.dllPath);
            return nullptr;
        }
        // Resolves links and gives an empty string when the file does not exist, which then counts
        // as a failed load.
        const QString file = QFileInfo(module.dllPath).canonicalFilePath();
        // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later call;
        // RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded
        // afterwards.
        void* handle = file.isEmpty()
                           ? nullptr
                           : dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = QStringLiteral("模块[%1]的文件[%2]加载失败").arg(moduleCode, module.dllPath);
            return nullptr;
        }
        module.handle = handle;
        module.loaded = true;
        return handle;
    }
    error = QStringLiteral("子系统[%1]没有模块[%2]").arg(appCode, moduleCode);
    return nullptr;
}

bool ExecuteFuncA(void* parent, const QString& funcCode, QString& url, QString& plugIns,
                  QString& params)
{
    // Cleared before anything can fail, so an address from an earlier run is never taken for this
    // one's.
    url.clear();
    plugIns.clear();
    const TFuncConfig* found = SubApps::GetFuncConfigHash(funcCode);
    // A code without a record has no type to dispatch on and goes to the call by code, where url
    // and plugIns stay empty.
    if (!found)
        return ExecuteFuncWithBuffer(parent, funcCode, params);
    // Copied so that the run does not depend on the table's entry staying in place while a library
    // loads or an export executes.
    const TFuncConfig func = *found;
    if (!func.enabled)
        return fail(params, QStringLiteral("功能[%1]未启用").arg(funcCode));
    switch (FuncKindOf(func.stype)) {
    case FuncKind::WebPage:
        return runWebPage(func, url, params);
    case FuncKind::Program:
        return runProgram(func, params);
    case FuncKind::ModuleForm:
        break;
    }
    return runModuleForm(parent, func, url, params);
}

} // namespace KVRuntime
