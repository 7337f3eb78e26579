// The JSON answers of the cloud store the portal reads itself: the listing of a folder and the
// account's extra information. The kept entries, written back as JSON, read as the same listing.
#include "FuzzSupport.h"
#include "cloud/CloudAnswers.h"

using FuzzSupport::require;
using namespace Cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    std::vector<CloudFileDigest> digests;
    QString kept;
    if (ReadCloudListing(body, digests, &kept)) {
        std::vector<CloudFileDigest> again;
        require(ReadCloudListing(kept, again) && again.size() == digests.size());
        for (size_t i = 0; i < digests.size(); ++i)
            require(again[i].id == digests[i].id && again[i].fileSize == digests[i].fileSize &&
                    again[i].customFileDir == digests[i].customFileDir);
    }

    UserStatus status = UserStatus::Unknown;
    QString djxh;
    ReadCloudUserExtInfo(body, status, djxh);
    require(status != UserStatus::Unknown);
    return 0;
}
