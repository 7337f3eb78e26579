// The portal program gives the main window its bulletin window, which lives with the embedded
// browser that only the program links.
#pragma once

void InstallPortalBulletins();
