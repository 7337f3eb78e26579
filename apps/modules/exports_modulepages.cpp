// Exports of the module pages and help: the feedback and online-help page providers, the
// learning client, the About box, the help and tutorial files, and the welcome page's
// sub-application protocol. Texts are zero-terminated UTF-8; every buffer a provider fills
// travels with its capacity and an answer that does not fit is not written. Nothing thrown
// inside crosses the library boundary.
#include "ExportGuard.h"
#include "core/f_GlobalDefine.h"
#include "modulepages/f_FrameView.h"
#include "modulepages/f_HelpFiles.h"
#include "modulepages/f_HelpOnline.h"
#include "modulepages/f_KVAbout.h"
#include "platform/KVExport.h"
#include "platform/WinTypes.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QWidget>

#include <cstddef>

namespace {

using ModuleExports::guarded;

struct TPageBuffers
{
    char* url;
    size_t urlCapacity;
    char* post;
    size_t postCapacity;
    char* options;
    size_t optionsCapacity;

    HelpOnline::TPageRequest read() const
    {
        return {url ? ReadBufferText(url, urlCapacity) : QString(),
                post ? ReadBufferText(post, postCapacity) : QString(),
                options ? ReadBufferText(options, optionsCapacity) : QString()};
    }
    // All three or none: a request cut short would open the wrong page.
    bool write(const HelpOnline::TPageRequest& request) const
    {
        const auto fits = [](const QString& text, size_t capacity) {
            return size_t(text.toUtf8().size()) < capacity;
        };
        if (!url || !post || !options || !fits(request.url, urlCapacity) ||
            !fits(request.post, postCapacity) || !fits(request.options, optionsCapacity))
            return false;
        return WriteBufferText(url, urlCapacity, request.url) &&
               WriteBufferText(post, postCapacity, request.post) &&
               WriteBufferText(options, optionsCapacity, request.options);
    }
};

} // namespace

// The feedback page: 1 when the three buffers were filled, 0 otherwise.
KV_EXPORT_C int32_t BrowseTuCaoWebProc(HWND, char* url, size_t urlCapacity, char* post,
                                       size_t postCapacity, char* options, size_t optionsCapacity)
{
    return guarded("BrowseTuCaoWebProc", int32_t(0), [&] {
        const TPageBuffers buffers{url, urlCapacity, post, postCapacity, options, optionsCapacity};
        HelpOnline::TPageRequest request = buffers.read();
        if (!HelpOnline::BrowseTuCaoWeb(request))
            return int32_t(0);
        if (!buffers.write(request)) {
            KVRuntime::WriteDebugLog(
                QStringLiteral("BrowseTuCaoWebProc: 缓冲区不足，页面地址未写入"));
            return int32_t(0);
        }
        return int32_t(1);
    });
}
KV_FUNCTION_EXPORT(BrowseTuCaoWebProc);

// The online help by configuration: the buffers filled for the portal's browser, or the
// learning client started (buffers unchanged).
KV_EXPORT_C void BrowseHelpOnlineProc(HWND appHandle, char* url, size_t urlCapacity, char* post,
                                      size_t postCapacity, char* options, size_t optionsCapacity)
{
    guarded("BrowseHelpOnlineProc", [&] {
        KVRuntime::SetAppHandle(appHandle);
        const TPageBuffers buffers{url, urlCapacity, post, postCapacity, options, optionsCapacity};
        const HelpOnline::TPageRequest before = buffers.read();
        HelpOnline::TPageRequest request = before;
        HelpOnline::BrowseHelpOnline(request);
        if ((request.url != before.url || request.post != before.post ||
             request.options != before.options) &&
            !buffers.write(request))
            KVRuntime::WriteDebugLog(
                QStringLiteral("BrowseHelpOnlineProc: 缓冲区不足，页面地址未写入"));
    });
}
KV_FUNCTION_EXPORT(BrowseHelpOnlineProc);

KV_EXPORT_C void OpenHelpManualServiceProc(HWND, QWidget*, char**)
{
    guarded("OpenHelpManualServiceProc", [] {
        KVRuntime::WriteLog(QStringLiteral("由于目前将弈澜与门户的关系解耦，所以此功能作废。"));
    });
}
KV_FUNCTION_EXPORT(OpenHelpManualServiceProc);

// Three arguments, none read.
KV_EXPORT_C void OpenLearnVideo(HWND, QWidget*, char**)
{
    guarded("OpenLearnVideo", [] { HelpOnline::OpenLearnVideo(); });
}
KV_FUNCTION_EXPORT(OpenLearnVideo);

// The learning client with the caller's parameter text (behind *params) as its one argument.
KV_EXPORT_C void OpenMulProcBrowser(HWND, QWidget*, char** params)
{
    guarded("OpenMulProcBrowser", [&] {
        (void)HelpOnline::StartLearningClient(params && *params ? QString::fromUtf8(*params)
                                                                : QString());
    });
}
KV_FUNCTION_EXPORT(OpenMulProcBrowser);

KV_EXPORT_C void OpenAbout(HWND appHandle, QWidget*, const char*)
{
    ModuleExports::guardedWindow("OpenAbout", [&] {
        KVRuntime::SetAppHandle(appHandle);
        auto* box = Tfrm_CustomDlgNew::Create<TfrmKVAbout>(AboutBox::CompanyUpgradeService(),
                                                           static_cast<QWidget*>(nullptr));
        if (!box)
            return;
        box->ShowModal();
        Tfrm_CustomDlgNew::Free(box);
    });
}
KV_FUNCTION_EXPORT(OpenAbout);

KV_EXPORT_C void OpenHelpFile(HWND appHandle, QWidget*, const char*)
{
    guarded("OpenHelpFile", [&] {
        KVRuntime::SetAppHandle(appHandle);
        HelpFiles::OpenHelpFile();
    });
}
KV_FUNCTION_EXPORT(OpenHelpFile);

KV_EXPORT_C void OpenMovieFile(HWND appHandle, QWidget*, const char*)
{
    guarded("OpenMovieFile", [&] {
        KVRuntime::SetAppHandle(appHandle);
        HelpFiles::OpenMovieFile();
    });
}
KV_FUNCTION_EXPORT(OpenMovieFile);

// The welcome page as a sub-application module: initialising and freeing need nothing (the
// page lives until the library goes), showing embeds the one page in the host form.
KV_EXPORT_C bool InitSubApp(char*, size_t)
{
    return true;
}

KV_EXPORT_C bool ShowFrmView(const char*, void* hostForm, char*, size_t, const char*)
{
    return ModuleExports::guardedWindow("ShowFrmView", true, [&] {
        WelcomePage::ShowWelcomePage(static_cast<QWidget*>(hostForm));
        return true;
    });
}

KV_EXPORT_C bool FreeDLLProc(char*, size_t)
{
    return true;
}
