#include "database/result_value.h"

#include <stdexcept>
#include <string>

#include "base/integer_text.h"

namespace varlo::db {
namespace {

std::string Place(const Result& r, int row, int column) {
  return "coluna \"" + std::string(r.ColumnName(column)) + "\" da linha " +
         std::to_string(row + 1) + " do resultado";
}

template <typename Int, typename Parse>
std::optional<Int> OptionalNumber(const Result& r, int row, int column,
                                  Parse parse) {
  const std::optional<std::string_view> text = OptionalText(r, row, column);
  if (!text) return std::nullopt;
  const std::optional<Int> value = parse(*text);
  if (!value) {
    throw std::runtime_error(Place(r, row, column) + ": \"" +
                             std::string(*text) + "\" não é um número inteiro");
  }
  return value;
}

template <typename Int>
Int Required(const std::optional<Int>& value, const Result& r, int row,
             int column) {
  if (!value) throw std::runtime_error(Place(r, row, column) + ": sem valor");
  return *value;
}

}  // namespace

std::optional<std::string_view> OptionalText(const Result& r, int row,
                                             int column) {
  if (row < 0 || row >= r.Rows() || r.IsNull(row, column)) return std::nullopt;
  return r.Text(row, column);
}

std::optional<long long> OptionalInteger(const Result& r, int row, int column) {
  return OptionalNumber<long long>(r, row, column, base::ParseInteger);
}

std::optional<int> OptionalInt(const Result& r, int row, int column) {
  return OptionalNumber<int>(r, row, column, base::ParseInt);
}

long long IntegerValue(const Result& r, int row, int column) {
  return Required(OptionalInteger(r, row, column), r, row, column);
}

int IntValue(const Result& r, int row, int column) {
  return Required(OptionalInt(r, row, column), r, row, column);
}

}  // namespace varlo::db
