#include "base/restart_option.h"

#include <gtest/gtest.h>

#include <climits>

namespace varlo::base {
namespace {

TEST(RestartOptionTest, AtStartAndInTheDataModule) {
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

TEST(RestartOptionTest, NormalisedValues) {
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

}  // namespace
}  // namespace varlo::base
