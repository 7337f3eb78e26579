// Copy-data blocks sent to the main window: any command code, any size named against any bytes.
// The window reads the text only up to its first zero and never past the size named, and a
// handler sees the parameter string as sent. The first two bytes choose the command, the third
// shortens the size named.
#include "FuzzSupport.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_MainFrameCommandTable.h"
#include "platform/MessageCodes.h"
#include "runtime/KVSession.h"

#include <vector>

using FuzzSupport::require;

namespace {

const quintptr Codes[] = {MainFrameCmd::SwitchCompanyContext,
                          MainFrameCmd::InitSubAppView,
                          MainFrameCmd::ClearCompanyContext,
                          MainFrameCmd::IsSubAppCompanyInit,
                          MainFrameCmd::ResumeCompanyContext,
                          MainFrameCmd::CurrentTaxpayerNumber,
                          MainFrameCmd::ReLogin,
                          KVMsg::PassCommandLine};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::scratch();
    static TMainFrameCommandTable commands;
    if (size < 3)
        return 0;
    const quintptr code = Codes[data[0] % std::size(Codes)];
    const bool otherCode = data[1] & 1;
    const size_t shortenBy = data[2];
    // The payload in a block of its own, so a read past the size named is caught.
    const std::vector<char> payload(data + 3, data + size);
    const size_t named = payload.size() > shortenBy ? payload.size() - shortenBy : 0;

    QString seen;
    bool called = false;
    if (code != MainFrameCmd::CurrentTaxpayerNumber)
        (void)commands.OnCopyData(code, [&](const QString& text) {
            called = true;
            seen = text;
            (void)GetFuncParamsValue(text, QStringLiteral("Nsrsbh"));
            (void)GetFuncParamsValue(text, QStringLiteral("SubAppCode"));
            return LRESULT(0);
        });
    COPYDATASTRUCT block{otherCode ? code + 0x10000 : code, quint32(named),
                         payload.empty() ? nullptr : const_cast<char*>(payload.data())};
    (void)commands.Dispatch(KVMsg::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
    if (called)
        require(seen.size() <= qsizetype(named));
    return 0;
}
