// What the portal reads from the cloud store's answers itself: the file entries of a folder's
// listing and the account's state in its extra information.
#pragma once

#include <QString>

#include <vector>

namespace Cloud {

enum class UserStatus : quint8 { Unknown = 0, Closed = 1, Disabled = 2, Enabled = 3 };

struct CloudFileDigest
{
    qint64 fileSize = 0;
    QString fileUrl, id, modifyTime, name, type, customFileId, customFileDir, md5;
    int version = 0;
    QString bz;
};

// The file entries of a listing answer of the store (a JSON array; folders are left out);
// false when the answer is no array. `itemsJson` receives the kept entries as compact JSON.
[[nodiscard]] bool ReadCloudListing(const QString& body, std::vector<CloudFileDigest>& digests,
                                    QString* itemsJson = nullptr);
// The account state in an account's extra information (a JSON object; closed when there is none)
// and its registration number, which fills `djxh` only when that is empty.
void ReadCloudUserExtInfo(const QString& extInfo, UserStatus& status, QString& djxh);

} // namespace Cloud
