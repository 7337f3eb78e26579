// Value bags of the company tests: filling one from literals, the company record's sub-bags.
#pragma once

#include "core/f_DataVO.h"
#include "runtime/KVSession.h"

#include <initializer_list>
#include <utility>

namespace CompanyTest {

inline void fill(TDataVO& vo, std::initializer_list<std::pair<const char*, const char*>> entries)
{
    for (const auto& [key, value] : entries)
        vo.setStringParameter(QLatin1String(key), QString::fromUtf8(value));
}

inline const TDataVO* subObject(const char* name)
{
    return static_cast<const TDataVO*>(
        KVRuntime::GetCompanyInfoVO()->getObjectParameter(QLatin1String(name)));
}

} // namespace CompanyTest
