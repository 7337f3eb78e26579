// Handle and message parameter types of the window-message layer.
#pragma once

#include <QtGlobal>

using HWND = quintptr; // window handle: an id from the handle table, 0 = none
using UINT = quint32;  // message code
using WPARAM = quintptr;
using LPARAM = qintptr;
using LRESULT = qintptr;

// Payload of WM_COPYDATA: LPARAM points to it.
struct COPYDATASTRUCT
{
    quintptr dwData; // command code
    quint32 cbData;  // bytes at lpData
    void* lpData;
};
