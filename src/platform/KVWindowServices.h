// What the window-free services need of windows: showing a message box and handing an address to
// the desktop. The window library (libkvdesktop.so) installs its services when it loads; a
// process without it (a windowless tool run) keeps the default, which shows nothing.
#pragma once

#include "platform/KVExport.h"
#include "platform/KVMessageBoxRequest.h"

#include <memory>

class QUrl;

namespace KVRuntime {

class IKVWindowServices
{
public:
    virtual ~IKVWindowServices() = default;
    // Whether a box shown now is seen by someone.
    virtual bool CanShowBoxes() const = 0;
    // Shows the box modally on the window thread (blocking the calling thread) and answers.
    virtual KVMessageBox::Result ShowBox(const KVMessageBox::Request& request) = 0;
    // Opens the address with the desktop's program for it; false when that failed.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// Never null: without window services boxes are not seen and no address is opened.
KVRT_API IKVWindowServices& WindowServices();
// nullptr restores the default.
KVRT_API void SetWindowServices(std::shared_ptr<IKVWindowServices> services);

} // namespace KVRuntime
