// The account store of an installation ("KvAccount.db"), written by the account library: the
// key it is opened with.
#pragma once

#include <QByteArray>
#include <QString>

namespace DataMgr {

// The key the account library keys its store with; empty, with the reason, when the
// installation's secret cannot be had.
QByteArray AccountStoreKey(QString* error = nullptr);

} // namespace DataMgr
