// Comparisons of secrets (passwords, form tokens) that take the same time
// wherever the texts differ, so that the time of a refusal does not tell
// how much of a guess was right. Plain functions, thread-safe.
#ifndef VARLO_BASE_SECRET_COMPARE_H_
#define VARLO_BASE_SECRET_COMPARE_H_

#include <string_view>

namespace varlo::base {

// True when `a` and `b` are equal. The time depends only on the longer
// length.
bool SameSecret(std::string_view a, std::string_view b);

// The same with the letters a to z compared without regard to case (as
// SameTextNoCase of base/text.h).
bool SameSecretNoCase(std::string_view a, std::string_view b);

}  // namespace varlo::base

#endif  // VARLO_BASE_SECRET_COMPARE_H_
