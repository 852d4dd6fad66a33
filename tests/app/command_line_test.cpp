#include "app/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

namespace varlo::app {
namespace {

TEST(CommandLineTest, RestartOptionAtStartAndInTheDataModule) {
  struct Case {
    std::vector<std::string> args;
    bool marker;
    int count;        // program start
    int data_module;  // the data module's reading: value + 1
  } cases[] = {
      {{}, false, 0, 0},
      {{"/U:ADMIN", "--home", "/tmp"}, false, 0, 0},
      {{"/t:3"}, true, 3, 4},
      {{"/T:  4 "}, true, 4, 5},
      {{"/T:\t7\t"}, true, 7, 8},
      {{"/T:abc"}, true, 1000, 1001},
      {{"/T:"}, true, 1000, 1001},
      {{"/T:-1"}, true, 1000, 1001},
      {{"/T:+1"}, true, 1000, 1001},
      {{"/T:1 2"}, true, 1000, 1001},
      {{"/T:0012"}, true, 12, 13},
      {{"/T:0"}, true, 0, 1},
      {{"/T:2147483646"}, true, 2147483646, INT_MAX},
      {{"/T:2147483647"}, true, INT_MAX, INT_MAX},
      // Up to 19 digits is a number, but one above 32 bits counts as 1000.
      {{"/T:2147483648"}, true, 1000, 1001},
      {{"/T:9999999999999999999"}, true, 1000, 1001},
      {{"/T:12345678901234567890"}, true, 1000, 1001},
      // The last restart option counts.
      {{"/T:3", "x", "/t:5"}, true, 5, 6},
      {{"/TX:3"}, false, 0, 0},
      {{"T:3"}, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += "[" + a + "]";
    const RestartOption option = ReadRestartOption(c.args);
    EXPECT_EQ(option.marker, c.marker) << name;
    EXPECT_EQ(option.count, c.count) << name;
    EXPECT_EQ(DataModuleRestartCount(c.args), c.data_module) << name;
  }
}

TEST(CommandLineTest, NormalisedValues) {
  struct Case {
    const char* value;
    const char* normalised;
  } cases[] = {{"3", "3"},
               {"  4 ", "4"},
               {"abc", "1000"},
               {"", "1000"},
               {"00", "00"},
               {"1.5", "1000"},
               {"1234567890123456789", "1234567890123456789"},
               {"12345678901234567890", "1000"}};
  for (const Case& c : cases)
    EXPECT_EQ(NormaliseRestartValue(c.value), c.normalised) << c.value;
}

TEST(CommandLineTest, OptionsOfThisPort) {
  const CommandLine line = ParseCommandLine(
      {"/U:ADMIN", "--home", "/srv/varlo", "--schema-update=no", "/T:3"});
  EXPECT_EQ(line.home, std::filesystem::path("/srv/varlo"));
  EXPECT_EQ(line.schema_update, AnswerPolicy::kNo);
  EXPECT_TRUE(line.schema_update_given);
  EXPECT_EQ(line.args,
            (std::vector<std::string>{"/U:ADMIN", "--home", "/srv/varlo",
                                      "--schema-update=no", "/T:3"}));

  const CommandLine plain = ParseCommandLine({"--home=/a"});
  EXPECT_EQ(plain.home, std::filesystem::path("/a"));
  EXPECT_EQ(plain.schema_update, AnswerPolicy::kAsk);
  EXPECT_FALSE(plain.schema_update_given);
  EXPECT_EQ(ParseCommandLine({"--schema-update=yes"}).schema_update,
            AnswerPolicy::kYes);
  EXPECT_EQ(ParseCommandLine({"--password-fd=7"}).password_fd, 7);
}

TEST(CommandLineTest, MalformedOptions) {
  const std::vector<std::vector<std::string>> errors = {
      {"--home"},           {"--home="},         {"--schema-update=talvez"},
      {"--schema-update="}, {"--password-fd=x"}, {"--password-fd=-1"},
      {"--password-fd="}};
  for (const auto& args : errors)
    EXPECT_THROW(ParseCommandLine(args), UsageError) << args[0];
}

TEST(CommandLineTest, PasswordHandedOverBecomesThePOption) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string password = "s3cr:et /P:x";
  ASSERT_EQ(write(fds[1], password.data(), password.size()),
            static_cast<ssize_t>(password.size()));
  close(fds[1]);
  CommandLine line = ParseCommandLine(
      {"/U:ADMIN", "/T:3", "--password-fd=" + std::to_string(fds[0])});
  ReadPasswordHandOver(line);
  EXPECT_EQ(line.args,
            (std::vector<std::string>{"/U:ADMIN", "/T:3", "/P:" + password}));
  EXPECT_FALSE(line.password_fd.has_value());
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1) << "the pipe must be closed";
}

TEST(CommandLineTest, PasswordDescriptorMustBeAPipe) {
  const int fd = open("/dev/null", O_RDONLY);
  CommandLine line = ParseCommandLine({"--password-fd=" + std::to_string(fd)});
  EXPECT_THROW(ReadPasswordHandOver(line), std::runtime_error);
  close(fd);
  CommandLine none = ParseCommandLine({"/U:x"});
  ReadPasswordHandOver(none);
  EXPECT_EQ(none.args, std::vector<std::string>{"/U:x"});
}

}  // namespace
}  // namespace varlo::app
