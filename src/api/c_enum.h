// A C caller may pass any int where the API names an enum, but a C++ enum
// without a fixed type holds only the range of its own values: such an
// argument is taken as the number it is, without being loaded as the enum,
// and checked before it is used as one.
#pragma once

#include <cstring>
#include <type_traits>

namespace tarlo::api {

template <typename Enum>
int NumberOf(const Enum& value) {
    std::underlying_type_t<Enum> number;
    std::memcpy(&number, &value, sizeof number);
    return static_cast<int>(number);
}

}  // namespace tarlo::api
