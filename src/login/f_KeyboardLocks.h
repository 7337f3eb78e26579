// The state of the keyboard's lock keys as the display server keeps it.
#pragma once

// Caps Lock is on. False where the display server cannot be asked (no X11 display).
bool IsCapsLockOn();
