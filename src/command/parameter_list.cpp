#include "command/parameter_list.h"

#include <charconv>
#include <ctime>
#include <optional>

#include "base/integer_text.h"
#include "base/text.h"

namespace varlo::command {
namespace {

using base::IsAsciiDigit;
using base::TrimBlanks;

[[noreturn]] void Unreadable(std::string_view what, std::string_view text) {
  throw ParameterError("'" + std::string(text) + "' não é " +
                       std::string(what));
}

// Reads 1 to `max_digits` decimal digits at `pos`, advancing it.
std::optional<int> ReadDigits(std::string_view text, std::size_t& pos,
                              std::size_t max_digits) {
  std::size_t start = pos;
  int value = 0;
  while (pos < text.size() && IsAsciiDigit(text[pos]) &&
         pos - start < max_digits) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start || (pos < text.size() && IsAsciiDigit(text[pos])))
    return std::nullopt;
  return value;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Two-digit years fall in the hundred years that start fifty years ago.
int FullYear(int year, std::size_t digits) {
  if (digits > 2) return year;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  int start = tm.tm_year + 1900 - 50;
  int full = start / 100 * 100 + year;
  if (full < start) full += 100;
  return full;
}

}  // namespace

ParameterList ParameterList::Parse(std::string_view encoded) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start < encoded.size()) {
    std::size_t end = encoded.find('&', start);
    if (end == std::string_view::npos) end = encoded.size();
    items.push_back(base::PercentDecode(encoded.substr(start, end - start), true));
    start = end + 1;
  }
  return ParameterList(std::move(items));
}

const std::string& ParameterList::Item(std::size_t k) const {
  if (k < 1 || k > items_.size()) {
    throw ParameterError("parâmetro " + std::to_string(k) + " ausente (" +
                         std::to_string(items_.size()) + " recebido(s))");
  }
  return items_[k - 1];
}

std::string_view ParameterList::Value(std::size_t k) const {
  std::string_view item = Item(k);
  std::size_t eq = item.find('=');
  if (eq != std::string_view::npos) return item.substr(eq + 1);
  return item.empty() ? item : item.substr(1);
}

int ParameterList::Integer(std::size_t k) const {
  return ParseInteger(Value(k));
}

int ParameterList::IntegerOfItem(std::size_t k) const {
  return ParseInteger(Item(k));
}

double ParameterList::Real(std::size_t k, const ReadingFormats& formats) const {
  return ParseReal(Value(k), formats.decimal_separator);
}

DateTime ParameterList::DateTimeAt(std::size_t k) const {
  return ParseDateTime(Value(k));
}

bool ParameterList::Flag(std::size_t k) const { return IsFlagText(Value(k)); }

bool ParameterList::YesWord(std::size_t k) const { return base::IsYesWord(Value(k)); }

int ParseInteger(std::string_view text) {
  // Leading blanks are accepted, trailing ones are not, as the process's
  // integer conversion does.
  // A '+' may stand where a '-' may.
  std::string_view number = text;
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  if (number.size() > 1 && number[0] == '+' && number[1] != '-')
    number.remove_prefix(1);
  const std::optional<int> value = base::ParseInt(number);
  if (!value) Unreadable("um número inteiro válido", text);
  return *value;
}

double ParseReal(std::string_view text, char decimal_separator) {
  std::string_view trimmed = base::TrimBlanks(text);
  std::string plain;
  plain.reserve(trimmed.size());
  bool has_digit = false;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    char c = trimmed[i];
    if (c == decimal_separator) {
      plain.push_back('.');
    } else if (IsAsciiDigit(c)) {
      has_digit = true;
      plain.push_back(c);
    } else if (c == 'e' || c == 'E' || c == '-' || (c == '+' && i == 0) ||
               (c == '+' && (trimmed[i - 1] == 'e' || trimmed[i - 1] == 'E'))) {
      plain.push_back(c);
    } else {
      // Any other character, the other separator included, is refused.
      Unreadable("um número válido", text);
    }
  }
  if (!has_digit) Unreadable("um número válido", text);
  std::string_view body = plain;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  double value = 0;
  auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || end != body.data() + body.size())
    Unreadable("um número válido", text);
  return value;
}

DateTime ParseDateTime(std::string_view text) {
  using namespace std::chrono;
  std::string_view s = base::TrimBlanks(text);
  std::size_t pos = 0;
  auto day = ReadDigits(s, pos, 2);
  if (!day || !Expect(s, pos, '/')) Unreadable("uma data válida", text);
  auto month = ReadDigits(s, pos, 2);
  if (!month || !Expect(s, pos, '/')) Unreadable("uma data válida", text);
  std::size_t year_start = pos;
  auto year = ReadDigits(s, pos, 4);
  std::size_t year_digits = pos - year_start;
  if (!year || (year_digits != 2 && year_digits != 4))
    Unreadable("uma data válida", text);
  year_month_day date{std::chrono::year{FullYear(*year, year_digits)},
                      std::chrono::month{static_cast<unsigned>(*month)},
                      std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok()) Unreadable("uma data válida", text);

  int hour = 0, minute = 0, second = 0, milli = 0;
  if (pos < s.size()) {
    if (!Expect(s, pos, ' ')) Unreadable("uma data válida", text);
    while (pos < s.size() && s[pos] == ' ') ++pos;
    auto h = ReadDigits(s, pos, 2);
    if (!h || !Expect(s, pos, ':')) Unreadable("uma hora válida", text);
    auto m = ReadDigits(s, pos, 2);
    if (!m) Unreadable("uma hora válida", text);
    hour = *h;
    minute = *m;
    if (Expect(s, pos, ':')) {
      auto sec = ReadDigits(s, pos, 2);
      if (!sec) Unreadable("uma hora válida", text);
      second = *sec;
      if (Expect(s, pos, '.')) {
        auto ms = ReadDigits(s, pos, 3);
        if (!ms) Unreadable("uma hora válida", text);
        milli = *ms;
      }
    }
    if (pos != s.size() || hour > 23 || minute > 59 || second > 59)
      Unreadable("uma hora válida", text);
  }
  return local_days{date} + hours{hour} + minutes{minute} + seconds{second} +
         milliseconds{milli};
}

bool IsFlagText(std::string_view text) {
  std::string_view trimmed = base::TrimBlanks(text);
  if (trimmed.empty()) return false;
  char c = trimmed.front();
  return c == '1' || c == 'S' || c == 's' || c == 'Y' || c == 'y';
}

}  // namespace varlo::command
