// The manual load: the load sets a handheld needs, written as files that the
// operator copies to a device that cannot reach the server, with a short
// instructions file. Started by the operator ("Gerar Carga Manual").
//
// Not thread-safe. REQUIRES: nothing else uses `conn` while it runs (the
// console runs it inside the request order).
#ifndef VARLO_CATALOG_MANUAL_LOAD_H_
#define VARLO_CATALOG_MANUAL_LOAD_H_

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "database/pg.h"

namespace varlo::catalog {

// The folder of the files, inside the working folder.
inline constexpr std::string_view kManualLoadFolder = "CARGA_MANUAL";
inline constexpr std::string_view kInstructionsFile = "INSTRUÇÕES.TXT";
// The two lines of the instructions file; the first is also what the
// operator is told when the files are ready.
inline constexpr std::string_view kInstructionsLine1 =
    "Copie os arquivos para a pasta \"MirtavoAndroid_Arquivos\" do "
    "equipamento Android.";
inline constexpr std::string_view kInstructionsLine2 =
    "Você deve ter executado o MirtavoAndroid pelo menos uma vez no "
    "dispositivo.";

// What the manual load did.
struct ManualLoadResult {
  // True when every file was written.
  bool ok = false;
  // For the operator: kInstructionsLine1 on success; otherwise the error
  // text (the folder that could not be created, or the failure's message).
  std::string message;
  // The folder of the files (to be opened for the operator on success).
  std::filesystem::path folder;
};

// Called after each file is written, with its full path.
using ManualLoadProgress = std::function<void(const std::filesystem::path&)>;

// Creates `working_folder`/CARGA_MANUAL when missing, deletes the files of an
// earlier run, then writes, in order, the load sets 4, 5, 6, 7, 8, 13, 14 and
// 16 as "/cg.asp" answers them ("mirtavo_produtos_cg.txt" ...), each the
// answer's bytes followed by CR LF, and "INSTRUÇÕES.TXT" (two lines in
// Windows-1252). Set 4 takes its query from the product query file of
// `working_folder`. A database error or a file that cannot be written stops
// the load there: the files not yet written stay absent. Never throws: the
// outcome is in the result. `progress` may be empty.
ManualLoadResult GenerateManualLoad(db::Connection& conn,
                                    const std::filesystem::path& working_folder,
                                    const ManualLoadProgress& progress);

}  // namespace varlo::catalog

#endif  // VARLO_CATALOG_MANUAL_LOAD_H_
