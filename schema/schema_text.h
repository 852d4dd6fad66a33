// The texts the program carries inside itself, generated at build time from
// the files of this folder: the schema script, the change notes and the
// support files written next to the program at start.
//
// All texts are UTF-8 with LF line ends, as stored in the source tree, and
// live for the whole process. Thread-safe.
#ifndef VARLO_SCHEMA_SCHEMA_TEXT_H_
#define VARLO_SCHEMA_SCHEMA_TEXT_H_

#include <string_view>
#include <vector>

namespace varlo::db {

// The whole schema script: the files NN_name.sql joined in name order.
// Batches are separated by lines that read "GO".
std::string_view CarriedScriptText();

// The change notes, one item per program version that changed the database
// objects, each introduced by a line "[<version name>]".
std::string_view CarriedChangeNotesText();

struct CarriedFile {
  std::string_view name;  // file name, without folder
  std::string_view text;  // file content
};

// The support files, in name order.
const std::vector<CarriedFile>& CarriedSupportFiles();

}  // namespace varlo::db

#endif  // VARLO_SCHEMA_SCHEMA_TEXT_H_
