// The main window's start after each login and its function tabs joined to the start-up, the
// container and the function runner: the steps the window's own parts do not fill.
#pragma once

struct TPostLoginHooks;
struct TFuncTabHooks;

// Both fill only the steps still empty.
void JoinPostLoginSteps(TPostLoginHooks& hooks);
void JoinFuncTabSteps(TFuncTabHooks& hooks);
