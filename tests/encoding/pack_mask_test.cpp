#include "encoding/pack_mask.h"

#include <gtest/gtest.h>

namespace varlo::encoding {
namespace {

using std::literals::string_view_literals::operator""sv;

TEST(MaskPackSecrets, MasksTheValuesOfSecretMembers) {
  struct Case {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {R"({"Senha":"1234"})", R"({"Senha":"***"})"},
      {R"({"Usuario":"ana","Senha":"x\"y"})",
       R"({"Usuario":"ana","Senha":"***"})"},
      {R"({"DataFieldList":[{"CartaoNumero":"4111 1111","CartaoValidade":"12/30",)"
       R"("CartaoCS":"123","Valor":10.5}]})",
       R"({"DataFieldList":[{"CartaoNumero":"***","CartaoValidade":"***",)"
       R"("CartaoCS":"***","Valor":10.5}]})"},
      // Blanks and line breaks around the colon are kept.
      {"{\r\n  \"Senha\" :\r\n \"s\"\r\n}",
       "{\r\n  \"Senha\" :\r\n \"***\"\r\n}"},
      // Non-string values are hidden as a whole.
      {R"({"CartaoNumero":4111111111111111,"x":1})",
       R"({"CartaoNumero":"***","x":1})"},
      {R"({"Senha":["a","]"],"x":1})", R"({"Senha":"***","x":1})"},
      {R"({"Senha":{"a":"}"}})", R"({"Senha":"***"})"},
      // A name written with escapes is the same member for the reader.
      {R"({"Sen\u0068a":"s"})", R"({"Sen\u0068a":"***"})"},
      // Names are exact: other spellings and values equal to a name stay.
      {R"({"senha":"s","SenhaNova":"t","Nome":"Senha"})",
       R"({"senha":"s","SenhaNova":"t","Nome":"Senha"})"},
      {R"(["Senha","s"])", R"(["Senha","s"])"},
      // An escaped quote does not end a value early.
      {R"({"Obs":"a \"Senha\":\"b\"","Senha":"c"})",
       R"({"Obs":"a \"Senha\":\"b\"","Senha":"***"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskPackSecrets(c.in), c.want) << c.in;
  }
}

TEST(MaskPackSecrets, BrokenTextIsMaskedAsFarAsItCanBeRead) {
  struct Case {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"", ""},
      {"no json at all", "no json at all"},
      {R"(pack={"Senha":"1234"})", R"(pack={"Senha":"***"})"},
      {R"({"Senha":"12)", R"({"Senha":"***")"},
      {R"({"Senha":)", R"({"Senha":)"},
      {R"({"Senha")", R"({"Senha")"},
      {R"({"Senha":})", R"({"Senha":})"},
      {R"({"Sen)", R"({"Sen)"},
      {R"({"Senha":"a\q","x":"\)", R"({"Senha":"***","x":"\)"},
      {"{\"Senha\":\"a\0b\"}"sv, "{\"Senha\":\"***\"}"},
      {R"({"Senha":[[["x")", R"({"Senha":"***")"},
      {"\"\\", "\"\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskPackSecrets(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace varlo::encoding
