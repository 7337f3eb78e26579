#include "portal/f_PortalComposition.h"

#include "portal/f_SimpleMenuMaker.h"
#include "uikit/f_MsgDlgHtml.h"

void JoinPortalProcess()
{
    RegisterMessageDetailDialogs();
    (void)GetSimpleMenuMaker();
}
