#include "guests/configuracoes.h"

#include <cmath>
#include <optional>
#include <string>

#include "base/variant.h"

namespace varlo::guests {
namespace {

// One statement creates the missing settings and answers all four. The
// stored values are read from the statement's snapshot, before its own
// inserts, so a setting created now is answered with its default; a key
// kept for several computers is read from computer 0 first.
constexpr std::string_view kRelacionamentoSql = R"sql(
WITH padrao ("Ordem", "Nome", "Valor") AS (
  VALUES (1, 'Unidade', '1'),
         (2, 'ArquivoLogomarca', 'logo.jpg'),
         (3, 'SentidoCarinhasSatisfacaoInverso', 'True'),
         (4, 'SenhaDoGerenteParaQuestionario', 'True')),
chaves AS (
  SELECT p."Ordem", p."Nome", p."Valor",
         E'\\MirtavoAndroid\\' || p."Nome" AS "Chave",
         (SELECT left(COALESCE(c."ValorString", ''), 10)
          FROM dbo."Computadores_Configs" c
          WHERE lower(c."Chave") = lower(E'\\MirtavoAndroid\\' || p."Nome")
          ORDER BY c."Computador" <> 0, c."Computador"
          LIMIT 1) AS "Guardado"
  FROM padrao p),
criadas AS (
  INSERT INTO dbo."Computadores_Configs"
    ("Computador", "Chave", "ValorString", "DataDeEdição", "Status")
  SELECT 0, k."Chave", k."Valor", LOCALTIMESTAMP(3), 2
  FROM chaves k WHERE k."Guardado" IS NULL
  RETURNING 1)
SELECT '{' || string_agg('"' || k."Nome" || '":"' || COALESCE(k."Guardado", k."Valor") || '"',
                         ',' ORDER BY k."Ordem") || '}' AS "Config"
FROM chaves k
)sql";

constexpr std::string_view kContarOsClientesSql =
    "SELECT \"ValorReal\" FROM dbo.\"Computadores_Configs\" "
    "WHERE lower(\"Chave\") = lower(E'\\\\RESTAURANTE\\\\ContarOsClientes') "
    "ORDER BY \"Computador\" <> 0, \"Computador\" LIMIT 1";

// The guest-count setting as an integer: 0 when missing or NULL; nullopt
// when it is no whole number within range after rounding.
std::optional<long long> GuestCountSetting(const db::Result& r) {
  if (r.Rows() == 0 || r.IsNull(0, 0)) return 0;
  const std::optional<double> value = base::ParseDecimalText(r.Text(0, 0));
  if (!value || !std::isfinite(*value) || std::fabs(*value) > 1e9) {
    return std::nullopt;
  }
  return std::llround(std::nearbyint(*value));
}

}  // namespace

void ConfiguracoesRelacionamento(command::CommandContext& ctx,
                                 command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  answer.SetText(std::string(kRelacionamentoPadrao));
  const db::Result r = conn.Exec(kRelacionamentoSql);
  if (r.Rows() > 0) answer.SetText(std::string(r.Text(0, 0)));
}

void Configuracoes(command::CommandContext& ctx, command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  answer.SetText("");
  const std::optional<long long> setting =
      GuestCountSetting(conn.Exec(kContarOsClientesSql));
  if (setting == 0) {
    answer.SetText("{\"informarPessoas\":false,\"naoDiferenciar\":false}");
  } else if (setting == 1) {
    answer.SetText("{\"informarPessoas\":true,\"naoDiferenciar\":false}");
  } else if (setting == 3) {
    answer.SetText("{\"informarPessoas\":true,\"naoDiferenciar\":true}");
  }
}

}  // namespace varlo::guests
