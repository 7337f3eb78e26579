#include "f_LoginWindowSeam.h"

#include "runtime/KVSeams.h"

namespace {

// The factories live in the runtime, so that the modules library and its host (a test among
// them) share one of each. The names are made on each use: the library's own windows are
// installed while its statics are still being set up.
QString loginWindowSlot()
{
    return QStringLiteral("login/window");
}

QString modifyPwdDialogSlot()
{
    return QStringLiteral("login/modifyPwdDialog");
}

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
    KVRuntime::Seams::Set(loginWindowSlot(), stored(std::move(factory)));
}

void SetModifyPwdDialogFactory(TModifyPwdDialogFactory factory)
{
    KVRuntime::Seams::Set(modifyPwdDialogSlot(), stored(std::move(factory)));
}

TDefaultLoginWindows::TDefaultLoginWindows(TLoginWindowFactory window,
                                           TModifyPwdDialogFactory dialog)
    : m_window(stored(std::move(window))), m_dialog(stored(std::move(dialog)))
{
    if (!KVRuntime::Seams::SetIfEmpty(loginWindowSlot(), m_window))
        m_window.reset();
    if (!KVRuntime::Seams::SetIfEmpty(modifyPwdDialogSlot(), m_dialog))
        m_dialog.reset();
}

TDefaultLoginWindows::~TDefaultLoginWindows()
{
    if (m_window)
        KVRuntime::Seams::RemoveIf(loginWindowSlot(), m_window.get());
    if (m_dialog)
        KVRuntime::Seams::RemoveIf(modifyPwdDialogSlot(), m_dialog.get());
}

std::unique_ptr<ILoginWindow> NewLoginWindow()
{
    return make<TLoginWindowFactory>(loginWindowSlot());
}

std::unique_ptr<IModifyPwdDialog> NewModifyPwdDialog()
{
    return make<TModifyPwdDialogFactory>(modifyPwdDialogSlot());
}
