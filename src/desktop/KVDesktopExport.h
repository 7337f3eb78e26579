// Marks the API of the window library (libkvdesktop.so).
#pragma once

#define KVDESK_API __attribute__((visibility("default")))
