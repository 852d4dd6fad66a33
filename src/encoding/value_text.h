// Value text: how a database value, a number or a moment is written in an
// answer, under the process formats (decimal comma, "dd/MM/yyyy",
// "HH:mm:ss", "True"/"False", NULL as the empty text), whatever the
// machine's locale.
//
// Pure functions; thread-safe. All texts are UTF-8.
#ifndef VARLO_ENCODING_VALUE_TEXT_H_
#define VARLO_ENCODING_VALUE_TEXT_H_

#include <string>
#include <string_view>


namespace varlo::encoding {

// How the value text of a column is formed, chosen by its database type.
enum class ValueKind {
  kText,       // text, varchar, bpchar and any type not listed: unchanged
  kInteger,    // int2, int4, int8, oid: unchanged
  kDecimal,    // numeric: shortest form, decimal comma ("12,5")
  kFloat,      // float4, float8: 15 significant digits, decimal comma
  kMoney,      // money: read as numeric
  kBoolean,    // "True" / "False"
  kTimestamp,  // "dd/MM/yyyy HH:mm:ss", the date alone at exactly midnight
  kDate,       // "dd/MM/yyyy"
  kTime,       // "HH:mm:ss"
  kUuid,       // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case
};

// Appends to *out the value text of a non-NULL value whose text form, as the
// server sends it (DateStyle ISO), is `pg_text`. A text that does not have
// the form its kind expects (an infinite timestamp, a BC date, "NaN") is
// appended unchanged.
void AppendValueText(ValueKind kind, std::string_view pg_text,
                     std::string* out);

// A decimal number as written by the server ("-12.500") in its shortest form
// with a decimal comma ("-12,5"). A text that is not a plain decimal is
// returned unchanged.
std::string DecimalText(std::string_view decimal);

// A floating value with up to 15 significant digits, trailing zeros dropped,
// in fixed notation from 0.00001 up to 15 integer digits and in exponent
// notation otherwise ("1E20", "1,5E-7"); infinities and NaN as "INF", "-INF",
// "NAN". `separator` is the decimal separator (',' for value texts, '.' for
// JSON numbers).
std::string FloatText(double value, char separator = ',');

// "dd/MM/yyyy HH:mm:ss", or "dd/MM/yyyy" when the time is exactly midnight
// (hour, minute, second and `fraction_nonzero` all zero).
std::string DateTimeText(int year, int month, int day, int hour, int minute,
                         int second, bool fraction_nonzero = false);

// An amount with two decimals, thousands grouped by "." and a decimal comma:
// "12.000,50" (pattern "###,###,##0.00"); rounding half away from zero.
// `decimal` is a number as the server writes it ("12000.5", "-3", "1e+20").
// A text that is not a number is returned unchanged.
std::string AmountText(std::string_view decimal);

// "R$ " followed by AmountText ("R$ 12.000,50"); negative amounts carry the
// sign in front ("-R$ 3,00").
std::string CurrencyText(std::string_view decimal);

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_VALUE_TEXT_H_
