// Lenient conversions of loosely typed values.
#ifndef QOV_FENK_TYPETOOLS_TYPETOOLS_H_
#define QOV_FENK_TYPETOOLS_TYPETOOLS_H_

#include <cstdint>
#include <string>
#include <variant>

namespace fenk::typetools {

using Value = std::variant<std::monostate, std::string, bool, std::int64_t, std::uint64_t, double>;

bool IsStringlikeType(const Value& value);
bool IsNumericType(const Value& value);

// The value as text: a text unchanged, a number or boolean in its usual spelling.
std::string EnsureString(const Value& value);
// Text: true for 1, t, T, TRUE, true, True; false for every other text. A number: non-zero.
bool EnsureBool(const Value& value);
// Text read as a decimal number; 0 when it does not parse or is out of range.
std::int64_t EnsureInt64(const Value& value);
std::uint64_t EnsureUint64(const Value& value);
double EnsureFloat64(const Value& value);

}  // namespace fenk::typetools

#endif  // QOV_FENK_TYPETOOLS_TYPETOOLS_H_
