/*
 * Asks the update service for a taxpayer's notices and passes the outcome on through the
 * main-frame data, under keys made of the taxpayer number plus a suffix. A date mark in the user
 * configuration limits this to one successful request a day. The main window gets a message in
 * either case and DoInvoiceInfoEx adds a second one if text is present, so the data must be stored
 * before the messages go out.
 */
#include "settings/f_InvoiceNotice.h"

#include "core/f_DataVO.h"
#include "foundation/tools_vund.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_UpdateServiceClient.h"
#include "settings/f_UpgradeCheck.h"
#include "startup/f_PortableDevice.h"
#include "uikit/f_MainFrameMsg.h"

namespace {

constexpr quintptr InvoiceNoticeMessage = 2321;
const QString MarkSection = QStringLiteral("SvrNbglReq6001");

QStringList allAppCodes()
{
    return SubApps::GetALLSubAppCodeList() << SubApps::BaseAppCode();
}

bool noticesSwitchedOn()
{
    const QStringList apps = allAppCodes();
    // One application with the value "1" is enough to switch the request on for all of them.
    return std::any_of(apps.cbegin(), apps.cend(), [](const QString& app) {
        return SubApps::GetSubAppSysConfigParam(app, QStringLiteral("individuation"),
                                                QStringLiteral("RecvInvNoticeEnable")) == u"1";
    });
}

} // namespace

QList<TNoticeRequestEntry> BuildNoticeRequestEntries(const QString& taxpayer)
{
    QList<TNoticeRequestEntry> entries;
    // Empty codes are dropped here, but duplicates are not: a product that is installed and also
    // listed as related is entered twice.
    auto add = [&](const QString& product) {
        if (!product.isEmpty())
            entries.append({QString(), taxpayer, product});
    };
    for (const TSubAppInfo* app : SubApps::SubAppList())
        add(app->code);
    add(SubApps::BaseAppProductCode());
    if (IsRunningFromDevice())
        add(QStringLiteral("07040100050000"));
    for (const QString& app : allAppCodes()) {
        const QString related =
            SubApps::GetSubAppIndividuationParam(app, QStringLiteral("RelatedProductList"));
        for (const QString& product : related.split(u',', Qt::SkipEmptyParts))
            add(product);
    }
    return entries;
}

void FetchInvoiceNotices(const QString& taxpayer)
{
    if (!taxpayer.isEmpty()) {
        TDataVO* frameData = KVRuntime::GetMainFrameDataVO();
        const QString successKey = taxpayer + QStringLiteral("zxts");
        const QString noticeKey = taxpayer + QStringLiteral("tsxx");
        // The flag is reset before the checks, so it also reads false when the request is skipped.
        // The notice text is left alone in that case, and text fetched earlier the same day stays
        // available.
        frameData->setBoolParameter(successKey, false);
        const QString today = KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMMdd"));
        if (noticesSwitchedOn() && KVRuntime::GetUserConfigParam(MarkSection, taxpayer) != today) {
            QString notice;
            const bool succeeded = UpdateService::Client().RequestInvoiceNotices(
                taxpayer, BuildNoticeRequestEntries(taxpayer), notice);
            frameData->setBoolParameter(successKey, succeeded);
            // The mark is written after a success alone, so a failed request is tried again on the
            // next call.
            if (succeeded && !KVRuntime::SetUserConfigParam(MarkSection, taxpayer, today))
                KVRuntime::WriteLog(
                    QStringLiteral("invoice notices: the daily mark was not saved"));
            // Clears the text of an earlier request first, so an answer without notices does not
            // leave old ones behind.
            frameData->setStringParameter(noticeKey, QString());
            if (!notice.isEmpty()) {
                frameData->setStringParameter(noticeKey, notice);
                // The name holds taxpayer, day and frame application code. A failed write is just
                // logged; the text in the main-frame data remains usable.
                const QString file = SubApps::GetSubAppUserPath(QString()) +
                                     QStringLiteral("tsxx/") +
                                     QStringLiteral("%1_%2_%3.dat")
                                         .arg(taxpayer, today, KVRuntime::gsFrameAppCode());
                if (!SaveStrToFile(file, notice.toUtf8()))
                    KVRuntime::WriteLog(QStringLiteral("invoice notices: cannot write ") + file);
            }
        }
    }
    KVRuntime::WriteLog(QStringLiteral("send CONST_WM_USER_INVOICE_MSG Msg ..."));
    SendCopyDataToMainFrame(InvoiceNoticeMessage, QStringLiteral("ASync=1"));
}

int DoInvoiceInfoEx(const QString& taxpayer)
{
    FetchInvoiceNotices(taxpayer);
    // Tests the stored text, not the success flag, so text kept from an earlier call today
    // triggers the message too.
    if (!KVRuntime::GetMainFrameDataVO()
             ->getStringParameter(taxpayer + QStringLiteral("tsxx"))
             .isEmpty())
        SendCopyDataToMainFrame(InvoiceNoticeMessage, QString());
    return 0;
}
