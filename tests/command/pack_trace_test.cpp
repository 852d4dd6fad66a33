#include "command/pack_trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/test_db.h"

namespace varlo::command {
namespace {

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WritePackTrace, HoldsTheMaskedTextInCrLfLines) {
  varlo::testing::TempDir dir;
  const auto trace = dir.path() / "json_pack.txt";
  struct Case {
    std::string_view text;
    std::string_view file;
  } cases[] = {
      {R"({"DataSetName":"P","DataSetCount":1,"DataFieldList":[{"Senha":"1234",)"
       R"("CartaoNumero":"4111","CartaoCS":"123","CartaoValidade":"12/30"}]})",
       R"({"DataSetName":"P","DataSetCount":1,"DataFieldList":[{"Senha":"***",)"
       R"("CartaoNumero":"***","CartaoCS":"***","CartaoValidade":"***"}]})"
       "\r\n"},
      // Each shorter than the one before: the file is replaced whole.
      {"{\r\n\"a\":1\n,\"b\":2\r}", "{\r\n\"a\":1\r\n,\"b\":2\r\n}\r\n"},
      {"{\n\n\"a\":1}", "{\r\n\r\n\"a\":1}\r\n"},
      {"\n{\"a\":1}", "\r\n{\"a\":1}\r\n"},
      {"{\"a\":1}\n", "{\"a\":1}\r\n"},
      {R"(pack={"Senha":"x")", "pack={\"Senha\":\"***\"\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    WritePackTrace(c.text, trace);
    EXPECT_EQ(FileText(trace), c.file) << c.text;
  }
}

TEST(WritePackTrace, AFileThatCannotBeWrittenIsNamedInTheError) {
  varlo::testing::TempDir dir;
  try {
    WritePackTrace("{}", dir.path() / "missing" / "json_pack.txt");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("missing/json_pack.txt"),
              std::string::npos)
        << e.what();
  }
}

TEST(WritePackTrace, WritesJsonPackTxtInTheCurrentFolder) {
  varlo::testing::TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  WritePackTrace(R"({"Usuario":"ana","Senha":"s"})");
  std::filesystem::current_path(previous);
  EXPECT_EQ(FileText(dir.path() / "json_pack.txt"),
            "{\"Usuario\":\"ana\",\"Senha\":\"***\"}\r\n");
}

}  // namespace
}  // namespace varlo::command
