// The joins the portal program makes once per process before its start-up runs: the skinned
// message box, the message boxes' detail dialogs and the simple-menu maker of the runtime. The
// daemon beside the portals joins at the start-up's own step.
#pragma once

void JoinPortalProcess();
