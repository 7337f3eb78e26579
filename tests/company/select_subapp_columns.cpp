// A sub-application's library that fills extra company-list columns: each value it may write
// tells which library wrote it, the column range it was handed and the company's taxpayer id.
#include "company/f_CompanyListColumns.h"

#include <cstdio>

extern "C" __attribute__((visibility("default"))) void
FillLoginInfo(int firstColumn, int columnCount, TLoginOtherInfoRecord* entries, int entryCount,
              char* buffer, size_t bufferSize)
{
    if (bufferSize == 0 || buffer[0] != 0)
        return;
    for (int i = 0; i < entryCount; ++i)
        for (int k = firstColumn; k < firstColumn + columnCount; ++k)
            std::snprintf(entries[i].values[k], LoginOtherInfoTextSize, "%d/%d:%s", firstColumn,
                          columnCount, entries[i].nsrsbh);
}
