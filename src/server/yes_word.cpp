/*
 * Tells whether a switch sent as a word means yes, by trimming and upper-casing the text and
 * comparing it with a fixed list.
 */
#include "server/yes_word.h"

#include <array>
#include <string>

#include "server/text.h"

namespace varlo::server {

bool IsYesWord(std::string_view text) {
  static constexpr std::array<std::string_view, 24> kYesWords = {
      "S",
      "SIM",
      "Y",
      "YES",
      "1",
      "T",
      "TRUE",
      "V",
      "VERDADE",
      "VERDADEIRO",
      "OK",
      "AFIRMATIVO",
      "LIGADO",
      "ACESO",
      "CORRETO",
      "CONFIRMADO",
      "CERTO",
      "COM CERTEZA",
      "CERTAMENTE",
      "ACEITO",
      "PERMITIDO",
      "TEM PERMISSÃO",
      "LOGIN ACEITO",
      "PERMISSÃO CONCEDIDA"};
  // Only a to z are upper-cased, so a lower-case accented letter stays as sent and "tem permissão"
  // never matches.
  const std::string upper = UpperAscii(TrimBlanks(text));
  for (std::string_view word : kYesWords) {
    if (upper == word) return true;
  }
  return false;
}

}  // namespace varlo::server
