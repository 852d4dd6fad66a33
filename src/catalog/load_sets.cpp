#include "catalog/load_sets.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/files.h"
#include "base/process_flags.h"
#include "command/list_answer.h"
#include "encoding/answer_shapes.h"
#include "encoding/cp1252.h"
#include "encoding/utf8.h"

namespace varlo::catalog {
namespace {

enum class Form { kText, kList };

struct SetDefinition {
  std::string_view name;
  // Empty for set 4, whose query comes from the product query file.
  std::string_view sql;
  Form form;
};

constexpr std::string_view kObservationSql =
    "SELECT DISTINCT x.\"ObservacaoID\", x.\"Texto\", x.\"ProdutoID\" FROM ("
    "SELECT o.\"Código\" AS \"ObservacaoID\", o.\"Descrição\" AS \"Texto\", "
    "p.\"Código\" AS \"ProdutoID\" "
    "FROM dbo.\"Produtos\" p "
    "CROSS JOIN LATERAL (VALUES (p.\"Observação1\"), (p.\"Observação2\"), "
    "(p.\"Observação3\"), (p.\"Observação4\"), (p.\"Observação5\"), "
    "(p.\"Observação6\"), (p.\"Observação7\"), (p.\"Observação8\")) "
    "AS po(\"Código\") "
    "JOIN dbo.\"Observações\" o ON o.\"Código\" = po.\"Código\" "
    "UNION "
    "SELECT o.\"Código\", upper(trim(o.\"Descrição\")), 0 "
    "FROM dbo.\"Observações\" o WHERE upper(trim(o.\"Descrição\")) <> ''"
    ") x ORDER BY x.\"ProdutoID\", x.\"Texto\"";

constexpr std::array<SetDefinition, kLoadSetCount> kSets = {{
    {"Produtos_DataSet", "SELECT \"Linha\" FROM dbo.\"vw_PALM_Cg_Produtos\"",
     Form::kText},
    {"Atendimentos_DataSet",
     "SELECT \"LINHA\" FROM dbo.\"vw_PALM_Cg_Atendimentos\"", Form::kText},
    {"Garcons_DataSet", "SELECT \"Linha\" FROM dbo.\"vw_PALM_Cg_Garcons\"",
     Form::kText},
    {"Produtos_DataSet", "", Form::kList},
    {"Atendimentos_DataSet",
     "SELECT \"Unidade\", \"Atendimento\", \"CheckIN\" AS \"CheckIn\", "
     "\"Ambiente\", \"Vendedor\" FROM dbo.\"vw_PALM_Cg_Atendimentos\" "
     "ORDER BY \"Unidade\", \"Atendimento\"",
     Form::kList},
    {"Garcons_DataSet",
     "SELECT \"Código\" AS \"Id\", \"Nome\", \"Senha\" "
     "FROM dbo.\"vw_PALM_Cg_Garcons\" ORDER BY \"Nome\"",
     Form::kList},
    {"Categorias_DataSet",
     "SELECT ct.\"Codigo\" AS \"Id\", ct.\"Descricao\" AS \"Nome\", "
     "ct.\"Apelido\" AS \"Apelido\", ct.\"Cor\" AS \"Cor\", "
     "ct.\"Prioridade\" AS \"Prioridade\" FROM dbo.\"vw_PALM_Categorias\" ct "
     "ORDER BY ct.\"Prioridade\" DESC, ct.\"Descricao\"",
     Form::kList},
    {"Opcionais_DataSet",
     "SELECT * FROM dbo.\"vw_PALM_Cg_Opcionais\" "
     "ORDER BY \"Produto\", \"Nome\", \"Opcional\"",
     Form::kList},
    {"Unidades_DataSet",
     "SELECT \"Código\" AS \"UnidadeID\", \"Nome\" FROM dbo.\"Unidades\" "
     "ORDER BY \"Código\"",
     Form::kList},
    {"BalancosAbertos_DataSet",
     "SELECT * FROM dbo.\"vw_PALM_Cg_BalancosAbertos\";", Form::kList},
    {"BalancosProdutos_DataSet",
     "SELECT * FROM dbo.\"vw_PALM_Cg_BalancosProdutos\";", Form::kList},
    {"BalancosLancamentos_DataSet",
     "SELECT * FROM dbo.\"vw_PALM_Cg_BalancosLancamentos\";", Form::kList},
    {"ProdutoMontagens_DataSet",
     "SELECT DISTINCT \"ProdutoID\", \"ProdutoNome\", "
     "\"QtdItensDaComposicao\", \"QtdParaFechar\" "
     "FROM dbo.\"vw_PALM_Cg_ProdutoTipoMontagem\" ORDER BY \"ProdutoNome\";",
     Form::kList},
    {"ProdutoMontagensItens_DataSet",
     "SELECT DISTINCT \"ProdutoID\", \"Produto2ID\", \"Produto2Nome\" "
     "FROM dbo.\"vw_PALM_Cg_ProdutoTipoMontagem\" "
     "ORDER BY \"ProdutoID\", \"Produto2Nome\";",
     Form::kList},
    {"ProdutoAmbiente_DataSet",
     "SELECT * FROM dbo.\"vw_PALM_Cg_AmbientesProdutos\"", Form::kList},
    {"ProdutoComposicao_DataSet",
     "SELECT * FROM dbo.\"vw_PALM_Cg_Produtos_Composicoes\" c "
     "WHERE c.\"Unidade\" = (SELECT dbo.\"GetUnidadeLocal\"())",
     Form::kList},
    {"ProdutoTodos_DataSet",
     "SELECT \"Produto\", \"Nome\" FROM dbo.\"vw_PALM_Cg_Produtos_Todos\" "
     "ORDER BY \"Nome\"",
     Form::kList},
    {"Observacoes_DataSet", kObservationSql, Form::kList},
}};

constexpr int kProductSet = 4;
constexpr int kWaiterLines = 3;
constexpr int kWaiterList = 6;

// The waiter sets without the stored passwords: the line keeps its width
// (the last field, 50 characters before the closing "#", becomes blanks)
// and the list's "Senha" is empty.
constexpr std::string_view kWaiterLinesWithoutPasswords =
    "SELECT left(\"Linha\", -51) || repeat(' ', 50) || '#' AS \"Linha\" "
    "FROM dbo.\"vw_PALM_Cg_Garcons\"";
constexpr std::string_view kWaiterListWithoutPasswords =
    "SELECT \"Código\" AS \"Id\", \"Nome\", ''::varchar(50) AS \"Senha\" "
    "FROM dbo.\"vw_PALM_Cg_Garcons\" ORDER BY \"Nome\"";

// The local unit, computed once per statement rather than once per row.
constexpr std::string_view kLocalUnit = "(SELECT dbo.\"GetUnidadeLocal\"())";

// The fixed queries of the sets, prepared once per connection (set 4's
// entry is not used).
const db::Statement& SetStatement(int c) {
  static const std::vector<db::Statement> statements = [] {
    std::vector<db::Statement> all;
    for (const SetDefinition& set : kSets) all.emplace_back(std::string(set.sql));
    return all;
  }();
  return statements[static_cast<std::size_t>(c - 1)];
}

// The statement of set `c` (not the product set) without stored passwords:
// the set's own for every set but the waiters'.
const db::Statement& SetStatementWithoutPasswords(int c) {
  static const db::Statement lines{std::string(kWaiterLinesWithoutPasswords)};
  static const db::Statement list{std::string(kWaiterListWithoutPasswords)};
  if (c == kWaiterLines) return lines;
  if (c == kWaiterList) return list;
  return SetStatement(c);
}

// The product query as last read: the installer may edit it, and each new
// text is prepared anew (the connection lets the old one go).
db::Statement ProductStatement(const std::string& sql) {
  static std::mutex mutex;
  static std::optional<db::Statement> current;
  std::scoped_lock lock(mutex);
  if (!current || current->sql() != sql) current.emplace(sql);
  return *current;
}

// Creates `file` with `text` (as base::SaveTextToFile writes it) unless
// something stands at its name by then. The text is written under a name of
// its own and linked into place, so that a load running at the same time
// finds either no file or the whole of it. Throws std::runtime_error naming
// the file when it cannot be written.
void CreateWholeFile(const std::filesystem::path& file, std::string_view text) {
  const std::filesystem::path part =
      file.parent_path() /
      ("." + file.filename().string() + "." + std::to_string(getpid()) + "." +
       std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
  base::SaveTextToFile(text, part);
  const int error = link(part.c_str(), file.c_str()) == 0 ? 0 : errno;
  std::error_code ignored;
  std::filesystem::remove(part, ignored);
  // Another load created it first: the same text.
  if (error == EEXIST && std::filesystem::exists(file)) return;
  if (error != 0) {
    throw std::runtime_error("Arquivo " + file.string() + ": não pôde ser gravado: " +
                             std::strerror(error));
  }
}

void AnswerTextLines(db::Connection& conn, std::string_view name,
                     const db::Statement& statement, command::Answer& answer) {
  const db::Result rows = conn.Exec(statement);
  std::string text = encoding::EmptyListEnvelope(name);
  for (int r = 0; r < rows.Rows(); ++r) {
    text += rows.Text(r, 0);
    text += '\n';
  }
  answer.SetText(std::move(text));
}

}  // namespace

std::string_view LoadSetName(int c) {
  if (c < 1 || c > kLoadSetCount) return {};
  return kSets[static_cast<std::size_t>(c - 1)].name;
}

std::string ProductColumns(bool price_function_available) {
  return std::string("p.\"Código\" AS \"Produto\",\n"
                     "       p.\"Descrição\" AS \"Nome\",\n"
                     "       COALESCE(") +
         (price_function_available ? "pr.\"Preco\"" : "p.\"PreçoDeVenda\"") +
         ", 0) AS \"Preco\",\n"
         "       COALESCE(p.\"Comissionado\", false) AS \"Comissionado\",\n"
         "       COALESCE(p.\"Fracionado\", false) AS \"Fracionado\",\n"
         "       p.\"Categoria\"";
}

std::string ProductPriceJoin(bool price_function_available) {
  if (!price_function_available) return {};
  // Inlined by the planner: the unit's price list is worked out once per
  // statement and its prices joined, instead of a function call per row.
  return "LEFT JOIN dbo.\"fn_PALM_PrecosDaUnidade\"(dbo.\"GetUnidadeLocal\"()) pr "
         "ON pr.\"ProdutoID\" = p.\"Código\"\n";
}

std::string BuiltInProductQuery(bool price_function_available) {
  return "SELECT DISTINCT " + ProductColumns(price_function_available) +
         ",\n"
         "       CASE WHEN m.\"ProdutoID\" IS NULL THEN 0 ELSE 1 END "
         "AS \"Montagem\"\n"
         "FROM dbo.\"Produtos\" p\n" +
         ProductPriceJoin(price_function_available) +
         "LEFT JOIN dbo.\"vw_PALM_Cg_ProdutoTipoMontagem\" m "
         "ON m.\"ProdutoID\" = p.\"Código\"\n"
         "WHERE p.\"Disponível\" AND p.\"Ativo\"\n"
         "  AND p.\"Código\" IN (SELECT vp.\"ProdutoID\"\n"
         "                     FROM dbo.\"vwProdutos\" vp\n"
         "                     JOIN dbo.\"vwProdutosUnidades\" vu "
         "ON vu.\"ProdutoID\" = vp.\"ProdutoID\"\n"
         "                     WHERE vp.\"Ativo\" AND vu.\"UnidadeID\" = " +
         std::string(kLocalUnit) +
         ")\n"
         "ORDER BY \"Produto\"\n";
}

std::string ProductLoadQuery(const std::filesystem::path& working_folder,
                             bool price_function_available) {
  const std::filesystem::path file =
      base::FileInFolderNoCase(working_folder, kProductQueryFile);
  if (std::filesystem::exists(file)) {
    std::optional<std::string> text = base::ReadFileBytes(file);
    if (!text) throw std::runtime_error("Arquivo " + file.string() + ": não pôde ser lido");
    if (!encoding::IsValidUtf8(*text)) return encoding::Windows1252ToUtf8(*text);
    return std::move(*text);
  }
  std::string query = BuiltInProductQuery(price_function_available);
  CreateWholeFile(file, std::string(kProductQueryComment) + "\n" + query);
  return query;
}

std::string_view ObservationQuery() { return kObservationSql; }

void LoadSetIn(db::Connection* conn,
               const std::filesystem::path& working_folder, int c,
               bool query_text, command::Answer& answer,
               StoredPasswords passwords) {
  if (c < 1 || c > kLoadSetCount) {
    answer.SetText(std::string(kOutOfIndex));
    return;
  }
  const SetDefinition& set = kSets[static_cast<std::size_t>(c - 1)];
  answer.SetText(encoding::EmptyListEnvelope(set.name));
  // The product query file is looked at (and written when missing) for
  // every set, so that the installer finds it after any first load.
  std::string product_query =
      ProductLoadQuery(working_folder, base::PriceFunctionAvailable());
  if (c == kProductSet) {
    if (query_text) {
      answer.SetText(std::move(product_query));
      return;
    }
    if (conn == nullptr) throw std::runtime_error("no database connection");
    command::AnswerList(*conn, set.name, ProductStatement(product_query), {},
                        answer);
    return;
  }
  const db::Statement& statement = passwords == StoredPasswords::kBlank
                                       ? SetStatementWithoutPasswords(c)
                                       : SetStatement(c);
  if (query_text) {
    answer.SetText(statement.sql());
    return;
  }
  if (conn == nullptr) throw std::runtime_error("no database connection");
  if (set.form == Form::kText) {
    AnswerTextLines(*conn, set.name, statement, answer);
  } else {
    command::AnswerList(*conn, set.name, statement, {}, answer);
  }
}

void LoadSet(command::CommandContext& ctx, int c, bool query_text,
             command::Answer& answer) {
  LoadSetIn(ctx.conn, std::filesystem::current_path(), c, query_text, answer,
            ctx.stored_password_login ? StoredPasswords::kSent
                                      : StoredPasswords::kBlank);
}

}  // namespace varlo::catalog
