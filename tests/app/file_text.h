// The whole content of a file as the tests of the program read it back.
#ifndef VARLO_TESTS_APP_FILE_TEXT_H_
#define VARLO_TESTS_APP_FILE_TEXT_H_

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace varlo::testing {

// The file's bytes; "" when it cannot be read.
inline std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace varlo::testing

#endif  // VARLO_TESTS_APP_FILE_TEXT_H_
