// The app centre's JSON answer about a product: whatever it holds, the reader answers and the
// fields it took are texts of the answer.
#include "FuzzSupport.h"
#include "container/deploy/f_AppCenter.h"

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = FuzzSupport::bytes(data, size);
    TAppCenterResponse response(text);
    if (!response.Parse()) {
        require(response.Body.md5Code.isEmpty() && !response.Succeeded());
        return 0;
    }
    (void)response.Succeeded();
    require(response.Body.md5Code.size() <= qsizetype(size));
    return 0;
}
