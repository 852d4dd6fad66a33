// The database objects the server adds to the point-of-sale database: the
// version mark that says whether they are at the program's level, the runner
// of the carried script, the operator's maintenance files and the change
// notes.
//
// The script is carried inside the program (schema/schema_text.h). A batch is
// the run of lines up to a line that reads "GO" (upper-cased and trimmed);
// every batch can run again on a database that already holds its objects.
//
// Every function here runs on the connection it is given and must not overlap
// another user of that connection: at start-up before the HTTP server is
// active, from the operator console inside the request order.
#ifndef VARLO_DATABASE_SCHEMA_UPDATE_H_
#define VARLO_DATABASE_SCHEMA_UPDATE_H_

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "database/pg.h"

namespace varlo::db {

// The schema level this program requires, kept as the "ValorString" of the
// "Computadores_Configs" row (computer 0, key kSchemaVersionKey).
inline constexpr std::string_view kSchemaVersion = "VARLO WEBSERVER - v11";
inline constexpr std::string_view kSchemaVersionKey =
    "\\WebServerAndroid\\Versao";

// File names, written in the folder the caller names (the current folder).
inline constexpr std::string_view kErrorFileName = "erros.txt";
inline constexpr std::string_view kScriptFileName = "SCRIPTATUALIZACAO.TXT";
inline constexpr std::string_view kChangeNotesFileName = "Correcoes.txt";

// The operator's questions and messages of the schema maintenance.
inline constexpr std::string_view kAskUpdateText =
    "O banco foi checado e está desatualizado para o VarloWebServer.\r\n"
    "Se não for atualizado o sistema não funcionará corretamente.\r\n"
    "DESEJA ATUALIZAR AGORA?";
inline constexpr std::string_view kUpdateFailedText =
    "Problemas ao tentar atualizar o banco de dados.\r\n"
    "Você pode tentar atualizar manualmente.\r\n"
    "DESEJA ABRIR O SISTEMA ASSIM MESMO?";
inline constexpr std::string_view kAskMarkCurrentText =
    "Você atualizou o banco manualmente e quer informar ao sistema que este "
    "encontra-se atualizado?";
inline constexpr std::string_view kAskMarkStaleText =
    "Você acredita que o banco encontra-se desatualizado e quer forçar em uma "
    "próxima inicialização do sistema uma atualização?";
inline constexpr std::string_view kUpdateDoneText = "Concluído!";

// The check could not read the version mark (for example the database has
// no "Computadores_Configs"). what() is a message for the operator.
class SchemaCheckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A run that could not go on: the connection was lost, or the error file
// could not be written. batch_text() is the batch that was running ("" when
// the failure came after the last batch).
class SchemaRunError : public std::runtime_error {
 public:
  SchemaRunError(const std::string& message, std::string batch_text)
      : std::runtime_error(message), batch_text_(std::move(batch_text)) {}
  const std::string& batch_text() const { return batch_text_; }

 private:
  std::string batch_text_;
};

// True when the version mark holds kSchemaVersion exactly. When the mark is
// missing, writes it with the value "-" (so that it exists from then on) and
// answers false. Throws SchemaCheckError when the mark cannot be read.
bool IsSchemaCurrent(Connection& conn);

// Writes kSchemaVersion into the version mark, creating the row when missing.
// Throws SqlError on failure.
void MarkSchemaCurrent(Connection& conn);

// Deletes the version mark, so that the next check answers false. Throws
// SqlError on failure.
void MarkSchemaStale(Connection& conn);

// Progress of a run: called before batch `batch` (1-based) of `total` runs,
// and once more with batch == total + 1 when the run is over; `failed` counts
// the batches that failed so far. Runs on the caller's thread; must not throw.
using SchemaProgress = std::function<void(int batch, int total, int failed)>;

// The carried script as lines (without line ends); the update script and
// the creation script are the same text.
const std::vector<std::string>& SchemaScriptLines();

// The batches of a list of lines, each batch's lines joined with CR LF and
// ending with CR LF; lines after the last "GO" form no batch.
std::vector<std::string> SplitBatches(const std::vector<std::string>& lines);

// Run the carried script batch by batch on conn. A failing batch is
// recorded and the run goes on. Afterwards, when some batch failed,
// `folder`/erros.txt holds the header line ("-- ERROS NA ATUALIZAÇÃO" for the
// update, "-- ERROS NA CRIAÇÃO" for the creation) and, for each failed batch,
// two empty lines, "GO", an empty line and the batch's lines; when none
// failed, an old erros.txt is deleted. The server's messages go to the
// program log only (the file is a script an operator can run by hand).
//
// Returns true when every batch succeeded. Throws SchemaRunError when the
// connection is lost (the remaining batches are not tried) or the error file
// cannot be written or deleted.
bool RunUpdateScript(Connection& conn, const std::filesystem::path& folder,
                     const SchemaProgress& progress = {});
bool RunCreationScript(Connection& conn, const std::filesystem::path& folder,
                       const SchemaProgress& progress = {});

// The update as start-up and "&Forçar Atualização" run it: the update
// script, the creation script when the update failed, and the version mark
// and the ad-hoc role's rights (database/ad_hoc_role.h; a role that cannot
// be prepared is logged) when either succeeded. Returns true when the mark
// was written. Throws as the runs do.
bool RunSchemaUpdate(Connection& conn, const std::filesystem::path& folder,
                     const SchemaProgress& progress = {});

// A progress function that writes the run's progress to the program log:
// its first batch, every tenth of the way, and the end with the number of
// failed batches.
SchemaProgress LogSchemaProgress();

// What start-up does after the schema decision.
enum class SchemaStartup {
  kGoOn,         // go on with the parameters, the server and the rest
  kStopStartup,  // the update failed and the operator opens the program
                 // anyway: the rest of start-up is skipped, the server stays
                 // inactive until the operator activates it
  kTerminate,    // the operator chose to end the program
};

struct SchemaStartupHooks {
  // Asks the operator a yes/no question; true for yes. May block.
  std::function<bool(std::string_view question)> ask;
  // Opens a file for the operator (erros.txt).
  std::function<void(const std::filesystem::path&)> open_file;
  SchemaProgress progress;
  // Runs the check and the update, each as a whole, so that other work on
  // the connection (the operator's console) never overlaps them; the
  // questions are asked outside it. Empty: they run directly.
  std::function<void(const std::function<void()>&)> run_in_turn;
};

// The start-up decision: nothing when IsSchemaCurrent; otherwise asks
// kAskUpdateText and, on yes, runs RunSchemaUpdate. When that fails, opens
// `folder`/erros.txt (when it exists) and asks kUpdateFailedText: yes gives
// kStopStartup, no kTerminate. When the run throws, asks
// SchemaRunErrorText(...): yes gives kGoOn, no kTerminate. Throws
// SchemaCheckError (or SqlError on a lost connection) when the check itself
// fails.
SchemaStartup DecideSchemaAtStartup(Connection& conn,
                                    const std::filesystem::path& folder,
                                    const SchemaStartupHooks& hooks);

// The question asked when a run raised SchemaRunError or another error:
// kUpdateFailedText, CR LF, "###ERRO:###", CR LF, the message, CR LF and the
// batch that was running.
std::string SchemaRunErrorText(std::string_view message,
                               std::string_view batch_text);

// "&Exibir Script de Atualização": writes the script's lines, each ending in
// CR LF, to `folder`/SCRIPTATUALIZACAO.TXT (replacing it) and returns the
// path. Throws std::runtime_error naming the path when it cannot be written.
std::filesystem::path WriteSchemaScriptFile(
    const std::filesystem::path& folder);

// One item of the change notes: the version name ("21/01/2016-011") and its
// text, lines starting with "+" (added or corrected), "-" (removed) or "!"
// (remark), continuation lines indented by a tab.
struct ChangeNote {
  std::string version;
  std::string text;
};

// The carried change notes, oldest first.
const std::vector<ChangeNote>& ChangeNotes();

// The text of "Correcoes.txt": the notes from the newest to the oldest, each
// as "VERSÃO: " + the version in upper case, two line breaks, the text
// trimmed, two line breaks, 80 hyphens, three line breaks (CR LF).
std::string ChangeNotesText();

// "Correções": writes ChangeNotesText() to `folder`/Correcoes.txt (replacing
// it) and returns the path. Throws std::runtime_error naming the path when it
// cannot be written.
std::filesystem::path WriteChangeNotesFile(const std::filesystem::path& folder);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_SCHEMA_UPDATE_H_
