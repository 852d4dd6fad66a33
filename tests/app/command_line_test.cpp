#include "app/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace varlo::app {
namespace {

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
  EXPECT_TRUE(ParseCommandLine({"--commands"}).print_commands);
  EXPECT_FALSE(plain.print_commands);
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
