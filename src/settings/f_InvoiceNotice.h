// Invoice-to-receive notices: once a day per taxpayer the update service is asked for them; the
// text is kept in the main-frame data and in a dated file of the user folder, and the main
// window is told that notices may be there.
#pragma once

#include "settings/f_UpdateServiceClient.h"

#include <QList>
#include <QString>

// The request entries of the notice request: every installed product, the base application's,
// the device product on the portable device, and each application's "RelatedProductList".
QList<TNoticeRequestEntry> BuildNoticeRequestEntries(const QString& taxpayer);

// Fetches when an application switches notices on ([individuation] RecvInvNoticeEnable) and
// the taxpayer's daily mark is not today; always tells the main window "ASync=1" (2321).
void FetchInvoiceNotices(const QString& taxpayer);
// FetchInvoiceNotices, then an empty 2321 message when the taxpayer's notice entry holds text.
int DoInvoiceInfoEx(const QString& taxpayer);
