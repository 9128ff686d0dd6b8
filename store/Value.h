#pragma once
// One field value of a row: empty (null), text (UTF-8, also the memo), integer, boolean, or a day number
// (date-time and time, rounded to the millisecond).
#include <cstdint>
#include <string>
#include <variant>

namespace tarvo::store {

using Value = std::variant<std::monostate, std::string, int32_t, bool, double>;

inline bool IsNullValue(const Value &v) {
    return std::holds_alternative<std::monostate>(v);
}

} // namespace tarvo::store
