#include "catalog/manual_load.h"

#include <array>
#include <system_error>

#include "catalog/load_sets.h"
#include "base/files.h"
#include "encoding/cp1252.h"
#include "command/answer.h"

namespace varlo::catalog {
namespace {

struct LoadFile {
  std::string_view name;
  int set;
};

constexpr std::array<LoadFile, 8> kLoadFiles = {{
    {"mirtavo_produtos_cg.txt", 4},
    {"mirtavo_atendimentos_cg.txt", 5},
    {"mirtavo_garcons_cg.txt", 6},
    {"mirtavo_categorias_cg.txt", 7},
    {"mirtavo_opcionais_cg.txt", 8},
    {"mirtavo_produtosmontagem_cg.txt", 13},
    {"mirtavo_produtosmontagemitens_cg.txt", 14},
    {"mirtavo_produtoscomposicoes_cg.txt", 16},
}};

void RemoveEarlierFiles(const std::filesystem::path& folder) {
  auto remove = [&](std::string_view name) {
    std::error_code ec;
    std::filesystem::remove(folder / name, ec);
    if (ec)
      throw std::filesystem::filesystem_error("cannot delete", folder / name,
                                              ec);
  };
  for (const LoadFile& file : kLoadFiles) remove(file.name);
  remove(kInstructionsFile);
}

// The bytes the set's answer goes out with.
std::string AnswerBytes(const command::Answer& answer) {
  return answer.is_bytes() ? answer.text()
                           : encoding::Utf8ToWindows1252(answer.text());
}

void WriteFiles(db::Connection& conn,
                const std::filesystem::path& working_folder,
                const std::filesystem::path& folder,
                const ManualLoadProgress& progress) {
  RemoveEarlierFiles(folder);
  for (const LoadFile& file : kLoadFiles) {
    command::Answer answer;
    LoadSetIn(&conn, working_folder, file.set, /*query_text=*/false, answer);
    const std::filesystem::path path = folder / file.name;
    base::SaveTextToFile(AnswerBytes(answer), path);
    if (progress) progress(path);
  }
  const std::filesystem::path path = folder / kInstructionsFile;
  base::SaveTextToFile(
      encoding::Utf8ToWindows1252(std::string(kInstructionsLine1) + "\n" +
                                  std::string(kInstructionsLine2)),
      path);
  if (progress) progress(path);
}

}  // namespace

ManualLoadResult GenerateManualLoad(db::Connection& conn,
                                    const std::filesystem::path& working_folder,
                                    const ManualLoadProgress& progress) {
  ManualLoadResult result;
  result.folder = working_folder / kManualLoadFolder;
  if (!base::ForceFolder(result.folder)) {
    result.message = "Crie o diretório \"" + (result.folder / "").string() +
                     "\" para geração dos arquivos.";
    return result;
  }
  // The operator sees what stopped the load, as the console shows any
  // failed command; the files written so far stay.
  try {
    WriteFiles(conn, working_folder, result.folder, progress);
  } catch (const std::exception& e) {
    result.message = e.what();
    return result;
  }
  result.ok = true;
  result.message = std::string(kInstructionsLine1);
  return result;
}

}  // namespace varlo::catalog
