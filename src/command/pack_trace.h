// The trace files pack commands keep of their last input or batch, in the
// current folder: "json_pack.txt" holds the most recent pack, written before
// the pack is parsed, and the batch traces ("pedi_pack.txt",
// "pagamento_pack.txt") the statements of the last batch. Each file is
// replaced whole and never read back.
//
// Not thread-safe as a whole: each file is one per process, which the
// request order serialises.
#ifndef VARLO_COMMAND_PACK_TRACE_H_
#define VARLO_COMMAND_PACK_TRACE_H_

#include <filesystem>
#include <string_view>

namespace varlo::command {

// The trace file of the most recent pack, in the current folder.
inline constexpr std::string_view kPackTraceFile = "json_pack.txt";

// Writes `text` to `file`, replacing it, as lines: the text is split at CR,
// LF or CR LF and each line is written followed by CR LF (a text without line
// breaks becomes one line plus CR LF; the empty text an empty file). Throws
// std::runtime_error naming the file and the system's reason when it cannot
// be written.
void WriteTraceLines(const std::filesystem::path& file, std::string_view text);

// WriteTraceLines of `text` with the string values of the pack's secrets
// ("Senha" and the card members) written as "***", to `file`: by default the
// pack trace "json_pack.txt" of the current folder, which a pack command
// writes before it parses its pack.
void WritePackTrace(std::string_view text,
                    const std::filesystem::path& file = kPackTraceFile);

}  // namespace varlo::command

#endif  // VARLO_COMMAND_PACK_TRACE_H_
