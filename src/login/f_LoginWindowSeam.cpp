#include "f_LoginWindowSeam.h"

#include "runtime/KVSeams.h"

namespace {

// The factories live in the runtime, so that the modules library and its host (a test among
// them) share one of each.
const QString kLoginWindowSlot = QStringLiteral("login/window");
const QString kModifyPwdDialogSlot = QStringLiteral("login/modifyPwdDialog");

template <typename Factory> std::shared_ptr<void> stored(Factory factory)
{
    return factory ? std::make_shared<Factory>(std::move(factory)) : nullptr;
}

template <typename Factory> auto make(const QString& slot) -> decltype(std::declval<Factory>()())
{
    const auto factory = std::static_pointer_cast<Factory>(KVRuntime::Seams::Get(slot));
    return factory ? (*factory)() : nullptr;
}

} // namespace

void SetLoginWindowFactory(TLoginWindowFactory factory)
{
    KVRuntime::Seams::Set(kLoginWindowSlot, stored(std::move(factory)));
}

void SetModifyPwdDialogFactory(TModifyPwdDialogFactory factory)
{
    KVRuntime::Seams::Set(kModifyPwdDialogSlot, stored(std::move(factory)));
}

bool SetDefaultLoginWindowFactory(TLoginWindowFactory factory)
{
    return KVRuntime::Seams::SetIfEmpty(kLoginWindowSlot, stored(std::move(factory)));
}

bool SetDefaultModifyPwdDialogFactory(TModifyPwdDialogFactory factory)
{
    return KVRuntime::Seams::SetIfEmpty(kModifyPwdDialogSlot, stored(std::move(factory)));
}

std::unique_ptr<ILoginWindow> NewLoginWindow()
{
    return make<TLoginWindowFactory>(kLoginWindowSlot);
}

std::unique_ptr<IModifyPwdDialog> NewModifyPwdDialog()
{
    return make<TModifyPwdDialogFactory>(kModifyPwdDialogSlot);
}
