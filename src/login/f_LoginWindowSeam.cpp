#include "f_LoginWindowSeam.h"

namespace {

TLoginWindowFactory& loginWindowFactory()
{
    static TLoginWindowFactory factory;
    return factory;
}

TModifyPwdDialogFactory& modifyPwdDialogFactory()
{
    static TModifyPwdDialogFactory factory;
    return factory;
}

} // namespace

void SetLoginWindowFactory(TLoginWindowFactory factory)
{
    loginWindowFactory() = std::move(factory);
}

void SetModifyPwdDialogFactory(TModifyPwdDialogFactory factory)
{
    modifyPwdDialogFactory() = std::move(factory);
}

std::unique_ptr<ILoginWindow> NewLoginWindow()
{
    const TLoginWindowFactory& factory = loginWindowFactory();
    return factory ? factory() : nullptr;
}

std::unique_ptr<IModifyPwdDialog> NewModifyPwdDialog()
{
    const TModifyPwdDialogFactory& factory = modifyPwdDialogFactory();
    return factory ? factory() : nullptr;
}
