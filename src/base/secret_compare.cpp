#include "base/secret_compare.h"

#include <cstddef>

namespace varlo::base {
namespace {

// Upper-cases a to z without a branch on the byte.
unsigned char FoldCase(unsigned char c) {
  const unsigned lower = static_cast<unsigned>(c - 'a') <= 'z' - 'a' ? 1u : 0u;
  return static_cast<unsigned char>(c ^ (lower << 5));
}

template <class Fold>
bool Compare(std::string_view a, std::string_view b, Fold fold) {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  // Bytes past the shorter text are compared with 0, and the lengths are
  // compared too, so that every call reads the same number of bytes.
  unsigned diff = a.size() != b.size() ? 1u : 0u;
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    diff |= static_cast<unsigned>(fold(x) ^ fold(y));
  }
  return diff == 0;
}

}  // namespace

bool SameSecret(std::string_view a, std::string_view b) {
  return Compare(a, b, [](unsigned char c) { return c; });
}

bool SameSecretNoCase(std::string_view a, std::string_view b) {
  return Compare(a, b, FoldCase);
}

}  // namespace varlo::base
