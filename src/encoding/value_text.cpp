/*
 * Turns PostgreSQL text output into the display texts the answers use. AppendValueText dispatches
 * on ValueKind to small parsers that rewrite dates, times, decimals, floats, money and booleans
 * with decimal commas and day/month/year order. Each parser falls back to copying its input
 * unchanged when the text is not in the expected form. FloatText and DateTimeText are also public,
 * and AmountText and CurrencyText round a decimal to two places with dot thousands grouping.
 */
#include "encoding/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "encoding/ascii.h"

namespace varlo::encoding {
namespace {

// PostgreSQL type oids (pg_type.oid); fixed since the catalogue began.

// Reads `min_digits` to `max_digits` digits at s[*pos].
bool ReadNumber(std::string_view s, std::size_t* pos, std::size_t min_digits,
                std::size_t max_digits, int* value) {
  std::size_t i = *pos;
  int v = 0;
  // max_digits stops a fixed-width field such as HH from taking the following digits; *pos and
  // *value change only on success.
  while (i < s.size() && IsAsciiDigit(s[i]) && i - *pos < max_digits) {
    v = v * 10 + (s[i] - '0');
    ++i;
  }
  if (i - *pos < min_digits) return false;
  *pos = i;
  *value = v;
  return true;
}

bool Expect(std::string_view s, std::size_t* pos, char c) {
  if (*pos >= s.size() || s[*pos] != c) return false;
  ++*pos;
  return true;
}

// fraction_nonzero keeps only whether any sub-second digit was nonzero, so DateTimeText still
// prints the clock for a time such as 00:00:00.5.
struct Clock {
  int hour = 0, minute = 0, second = 0;
  bool fraction_nonzero = false;
};

// "HH:MM:SS[.ffffff]" at s[*pos]; what follows (a zone) is left unread.
bool ReadClock(std::string_view s, std::size_t* pos, Clock* clock) {
  if (!ReadNumber(s, pos, 2, 2, &clock->hour) || !Expect(s, pos, ':') ||
      !ReadNumber(s, pos, 2, 2, &clock->minute) || !Expect(s, pos, ':') ||
      !ReadNumber(s, pos, 2, 2, &clock->second)) {
    return false;
  }
  if (*pos < s.size() && s[*pos] == '.') {
    ++*pos;
    while (*pos < s.size() && IsAsciiDigit(s[*pos])) {
      // Fraction digits of any length are consumed, and their value is otherwise dropped.
      if (s[*pos] != '0') clock->fraction_nonzero = true;
      ++*pos;
    }
  }
  return true;
}

struct Day {
  int year = 0, month = 0, day = 0;
};

bool ReadDay(std::string_view s, std::size_t* pos, Day* day) {
  // The year takes four to six digits, so years past 9999 still parse.
  return ReadNumber(s, pos, 4, 6, &day->year) && Expect(s, pos, '-') &&
         ReadNumber(s, pos, 2, 2, &day->month) && Expect(s, pos, '-') &&
         ReadNumber(s, pos, 2, 2, &day->day);
}

bool EndsWithZoneOnly(std::string_view s, std::size_t pos) {
  // A zone is "+HH", "-HH:MM"...; an era ("BC") is not.
  for (; pos < s.size(); ++pos) {
    const char c = s[pos];
    // Any other byte, such as a letter of an era suffix, makes the caller keep the raw text.
    if (!IsAsciiDigit(c) && c != '+' && c != '-' && c != ':') return false;
  }
  return true;
}

void AppendTimestamp(std::string_view s, bool with_time, std::string* out) {
  std::size_t pos = 0;
  Day day;
  Clock clock;
  bool ok = ReadDay(s, &pos, &day);
  // A timestamp needs exactly one space between the day and the clock.
  if (ok && with_time) ok = Expect(s, &pos, ' ') && ReadClock(s, &pos, &clock);
  if (!ok || !EndsWithZoneOnly(s, pos)) {
    out->append(s);
    return;
  }
  if (with_time) {
    out->append(DateTimeText(day.year, day.month, day.day, clock.hour,
                             clock.minute, clock.second,
                             clock.fraction_nonzero));
  } else {
    // Midnight without a fraction makes DateTimeText print only day/month/year.
    out->append(DateTimeText(day.year, day.month, day.day, 0, 0, 0));
  }
}

void AppendTime(std::string_view s, std::string* out) {
  std::size_t pos = 0;
  Clock clock;
  if (!ReadClock(s, &pos, &clock) || !EndsWithZoneOnly(s, pos)) {
    out->append(s);
    return;
  }
  char buf[16];
  // Fraction and zone are dropped: "10:05:30.25+02" gives "10:05:30".
  const int n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", clock.hour,
                              clock.minute, clock.second);
  out->append(buf, static_cast<std::size_t>(n));
}

// Upper-cases the server's digits and adds braces; the layout between them is not checked.
void AppendUuid(std::string_view s, std::string* out) {
  out->push_back('{');
  for (char c : s) {
    out->push_back(base::UpperAsciiChar(c));
  }
  out->push_back('}');
}

// A plain decimal: optional '-', digits, optionally '.' and digits.
bool IsPlainDecimal(std::string_view s) {
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  const std::size_t digits_start = i;
  while (i < s.size() && IsAsciiDigit(s[i])) ++i;
  // Rejects "-", "5." and ".5", and accepts "-0.50".
  if (i == digits_start) return false;
  if (i == s.size()) return true;
  if (s[i] != '.') return false;
  const std::size_t fraction_start = ++i;
  while (i < s.size() && IsAsciiDigit(s[i])) ++i;
  return i == s.size() && i > fraction_start;
}

void AppendDecimal(std::string_view s, std::string* out) {
  if (!IsPlainDecimal(s)) {
    out->append(s);
    return;
  }
  const std::size_t point = s.find('.');
  if (point == std::string_view::npos) {
    out->append(s);
    return;
  }
  std::string_view fraction = s.substr(point + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  std::string_view whole = s.substr(0, point);
  // Keeps "-0.000" from printing as "-0".
  if (fraction.empty() && whole == "-0") whole = "0";
  out->append(whole);
  if (!fraction.empty()) {
    out->push_back(',');
    out->append(fraction);
  }
}

void AppendFloat(std::string_view s, std::string* out) {
  double v;
  // Also reads the server's "Infinity", "-Infinity" and "NaN".
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) {
    out->append(s);
    return;
  }
  out->append(FloatText(v));
}

// The money type's text depends on lc_monetary ("$1,234.56", "-$1,234.56",
// "R$ 1.234,56"): the last separator followed by one or two digits is the
// decimal point, every other separator groups thousands.
void AppendMoney(std::string_view s, std::string* out) {
  bool negative = false;
  std::string whole, fraction;
  std::size_t last_sep = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '.' || s[i] == ',') last_sep = i;
    // A '-' or '(' anywhere marks the value negative, which covers the "($1.00)" style.
    if (s[i] == '-' || s[i] == '(') negative = true;
  }
  std::size_t decimals = 0;
  if (last_sep != std::string_view::npos) {
    std::size_t i = last_sep + 1;
    while (i < s.size() && IsAsciiDigit(s[i])) ++i;
    decimals = i - last_sep - 1;
    // "$1,234" has three digits after its last separator, so that separator groups thousands and
    // the value reads 1234.
    if (decimals > 2) last_sep = std::string_view::npos;
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!IsAsciiDigit(s[i])) continue;
    (last_sep != std::string_view::npos && i > last_sep ? fraction : whole)
        .push_back(s[i]);
  }
  if (whole.empty() && fraction.empty()) {
    out->append(s);
    return;
  }
  std::string decimal = negative ? "-" : "";
  decimal += whole.empty() ? "0" : whole;
  if (!fraction.empty()) decimal += "." + fraction;
  // "R$ 1.234,56" and "$1,234.56" both become "1234.56", then "1234,56".
  AppendDecimal(decimal, out);
}

// Adds one unit in the last place of the digit string; "99" becomes "100".
void IncrementDigits(std::string* digits) {
  for (std::size_t i = digits->size(); i-- > 0;) {
    if ((*digits)[i] != '9') {
      ++(*digits)[i];
      return;
    }
    (*digits)[i] = '0';
  }
  // Reached only when every digit was 9 and has become 0.
  digits->insert(digits->begin(), '1');
}

}  // namespace

void AppendValueText(ValueKind kind, std::string_view pg_text,
                     std::string* out) {
  switch (kind) {
    case ValueKind::kText:
    case ValueKind::kInteger:
      out->append(pg_text);
      return;
    case ValueKind::kDecimal:
      AppendDecimal(pg_text, out);
      return;
    case ValueKind::kFloat:
      AppendFloat(pg_text, out);
      return;
    case ValueKind::kMoney:
      AppendMoney(pg_text, out);
      return;
    case ValueKind::kBoolean:
      // Any boolean text other than "t" or "f" is copied unchanged.
      if (pg_text == "t") {
        out->append("True");
      } else if (pg_text == "f") {
        out->append("False");
      } else {
        out->append(pg_text);
      }
      return;
    case ValueKind::kTimestamp:
      AppendTimestamp(pg_text, true, out);
      return;
    case ValueKind::kDate:
      AppendTimestamp(pg_text, false, out);
      return;
    case ValueKind::kTime:
      AppendTime(pg_text, out);
      return;
    case ValueKind::kUuid:
      AppendUuid(pg_text, out);
      return;
  }
}

std::string DecimalText(std::string_view decimal) {
  std::string out;
  AppendDecimal(decimal, &out);
  return out;
}

std::string FloatText(double value, char separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // 15 significant digits: one before the point and 14 after it.
  char buf[40];
  // Scientific form with 14 digits after the point gives 15 significant digits, as in
  // 1.23450000000000e+03.
  const auto result = std::to_chars(buf, buf + sizeof buf, value,
                                    std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
  const std::size_t e_pos = sci.find('e');
  const bool negative = sci[0] == '-';
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (IsAsciiDigit(c)) digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  // from_chars does not accept a leading '+', so it is stepped over.
  std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1),
                  sci.data() + sci.size(), exponent);

  std::string out = negative ? "-" : "";
  // 1e20 gives "1E20" and 1e-6 gives "1E-6", while 0.00001 (exponent -5) stays positional.
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += separator;
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent >= 0) {
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    // 1e14 gives digit "1" and whole 15, so fourteen zeros are appended.
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole);
      out += separator;
      out.append(digits, whole);
    }
  } else {
    out += '0';
    out += separator;
    // 0.00012 gives digits "12" at exponent -4: "0", the separator, three zeros, then "12".
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string DateTimeText(int year, int month, int day, int hour, int minute,
                         int second, bool fraction_nonzero) {
  char buf[48];
  int n;
  // A nonzero fraction forces the clock even at midnight.
  if (hour == 0 && minute == 0 && second == 0 && !fraction_nonzero) {
    n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, month, year);
  } else {
    n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", day,
                      month, year, hour, minute, second);
  }
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string AmountText(std::string_view decimal) {
  std::string plain(decimal);
  // Text such as "1e3" is reread as a double and rewritten in fixed form as "1000"; text that does
  // not parse or is not finite is returned unchanged.
  if (!IsPlainDecimal(plain)) {
    double v;
    const auto [end, ec] =
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), v);
    if (ec != std::errc() || end != decimal.data() + decimal.size() ||
        !std::isfinite(v)) {
      return std::string(decimal);
    }
    char buf[400];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    plain.assign(buf, r.ptr);
  }
  const bool negative = plain[0] == '-';
  if (negative) plain.erase(0, 1);
  const std::size_t point = plain.find('.');
  std::string whole = plain.substr(0, point);
  std::string fraction =
      point == std::string::npos ? std::string() : plain.substr(point + 1);
  // Pads to at least three decimals so fraction[2] exists for the rounding test.
  fraction.resize(std::max<std::size_t>(fraction.size(), 3), '0');
  // Half away from zero, as amounts are rounded for display.
  std::string cents = whole + fraction.substr(0, 2);
  // "1234.565" gives cents "123456", and the third decimal '5' rounds it up to "123457"; "999.995"
  // carries to "100000".
  if (fraction[2] >= '5') IncrementDigits(&cents);
  const std::string rounded_whole = cents.substr(0, cents.size() - 2);
  std::string grouped;
  std::size_t leading = rounded_whole.find_first_not_of('0');
  std::string_view digits =
      leading == std::string::npos
          ? std::string_view("0")
          : std::string_view(rounded_whole).substr(leading);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes before each group of three counted from the right: "1234567" gives "1.234.567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
    grouped += digits[i];
  }
  // A value that rounds to zero loses its sign: "-0.004" gives "0,00".
  const bool zero = cents.find_first_not_of('0') == std::string::npos;
  return (negative && !zero ? "-" : "") + grouped + "," +
         cents.substr(cents.size() - 2);
}

std::string CurrencyText(std::string_view decimal) {
  std::string amount = AmountText(decimal);
  // "-1.234,57" becomes "-R$ 1.234,57", with the sign placed before the currency symbol.
  if (!amount.empty() && amount[0] == '-') return "-R$ " + amount.substr(1);
  return "R$ " + amount;
}

}  // namespace varlo::encoding
