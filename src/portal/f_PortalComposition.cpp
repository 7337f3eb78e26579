/*
 * Runs the process-wide set-up calls in sequence, keeping no result from the menu maker.
 */
#include "portal/f_PortalComposition.h"

#include "portal/f_SimpleMenuMaker.h"
#include "uikit/f_MsgDlgBox.h"
#include "uikit/f_MsgDlgHtml.h"

void JoinPortalProcess()
{
    KVMsgDlgBox::Install();
    RegisterMessageDetailDialogs();
    (void)GetSimpleMenuMaker();
}
