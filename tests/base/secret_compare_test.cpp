#include "base/secret_compare.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace varlo::base {
namespace {

TEST(SecretCompareTest, SameAndNoCase) {
  struct Case {
    std::string_view a, b;
    bool same, same_no_case;
  } cases[] = {
      {"abc", "abc", true, true},
      {"abc", "ABC", false, true},
      {"abc", "abd", false, false},
      {"abc", "ab", false, false},
      {"ab", "abc", false, false},
      {"", "", true, true},
      {"", "a", false, false},
      // A zero byte past the shorter text is still a difference.
      {std::string_view("ab\0", 3), "ab", false, false},
      // Only a to z fold: "[" is not "{" and accented letters stay apart.
      {"[", "{", false, false},
      {"ç", "Ç", false, false},
      {"@", "`", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameSecret(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameSecretNoCase(c.a, c.b), c.same_no_case) << c.a << " / " << c.b;
    EXPECT_EQ(SameSecretNoCase(c.a, c.b), SameTextNoCase(c.a, c.b))
        << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace varlo::base
