// The queue and support tables of the schema script, the columns it adds to
// point-of-sale tables and its first data statements, run by the program's
// own runner on databases prepared in the state each case needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "database/pg.h"
#include "database/query_helpers.h"
#include "database/schema_update.h"
#include "schema/sql_value.h"
#include "support/schema_db.h"
#include "support/test_db.h"

namespace varlo::db {
namespace {

using varlo::testing::AdminConninfo;
using varlo::testing::AdminExec;
using varlo::testing::CreateTestDatabase;
using varlo::testing::SqlValue;
using varlo::testing::TempDir;

// Runs the script on conn; a failure shows the error file.
void RunScript(Connection& conn) {
  TempDir dir;
  EXPECT_TRUE(RunUpdateScript(conn, dir.path()))
      << base::LoadTextFile(dir.path() / kErrorFileName);
}

std::string ColumnType(Connection& conn, const char* table,
                       const char* column) {
  return SqlValue(
      conn,
      "SELECT format_type(atttypid, atttypmod) || "
      "CASE WHEN attnotnull THEN ' not null' ELSE '' END "
      "FROM pg_attribute WHERE attrelid = to_regclass(quote_ident($1)) "
      "AND attname = $2 AND NOT attisdropped",
      {P(table), P(column)});
}

std::string LastColumn(Connection& conn, const char* table) {
  return SqlValue(
      conn,
      "SELECT attname FROM pg_attribute WHERE attrelid = "
      "to_regclass(quote_ident($1)) AND attnum > 0 AND NOT attisdropped "
      "ORDER BY attnum DESC LIMIT 1",
      {P(table)});
}

std::string PrimaryKey(Connection& conn, const char* table) {
  return SqlValue(conn,
                  "SELECT conname FROM pg_constraint WHERE conrelid = "
                  "to_regclass(quote_ident($1)) AND contype = 'p'",
                  {P(table)});
}

TEST(QueueTablesTest, AddedColumnsAndTablesHaveTheirTypes) {
  Connection conn(
      varlo::testing::CreateSchemaTestDatabase("t_schema_queue_types"));
  struct Case {
    const char* table;
    const char* column;
    const char* type;
  } cases[] = {
      {"Pedidos", "VendedorComissaoValor", "numeric(19,4) not null"},
      {"Regras", "MobilePermissao001", "boolean not null"},
      {"Regras", "MobilePermissao014", "boolean not null"},
      {"Categorias", "Status", "smallint not null"},
      {"Categorias", "Apelido", "character varying(20)"},
      {"Categorias", "Visivel", "boolean not null"},
      {"Categorias", "CFOP", "character varying(4)"},
      {"Clientes", "ClasseAtual", "character varying(20) not null"},
      {"Produtos", "ProdutoEncerrandoAtendimento", "boolean not null"},
      {"Remoto_Pedidos", "Código", "integer not null"},
      {"Remoto_Pedidos", "Tipo", "smallint not null"},
      {"Remoto_Pedidos", "Remoto_PedidosID", "uuid"},
      {"Remoto_Pedidos", "Dinheiro", "numeric(19,4)"},
      {"Remoto_Pedidos", "ClienteTelefones", "character varying(120)"},
      {"Remoto_Pedidos", "ImprimirTransferencia", "boolean"},
      {"Remoto_Pedidos", "DeviceID", "character varying(20)"},
      {"Remoto_Pedidos_Itens", "Remoto_PedidosID", "character varying(100)"},
      {"Remoto_Pedidos_Itens", "Qtd", "numeric(10,3)"},
      {"Remoto_Pedidos_Historico", "Remoto_PedidosID", "uuid not null"},
      {"Remoto_Pedidos_Historico", "DataHora",
       "timestamp(3) without time zone not null"},
      {"Remoto_Pagamentos", "NSU", "character varying(6)"},
      {"RemotoAcompanhamentoProducao", "DeviceID", "character varying(20)"},
      {"tb_PALM_Parametro", "Valor", "character varying(8000) not null"},
      {"tb_PALM_Dado", "Valores", "character varying(4000)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColumnType(conn, c.table, c.column), c.type)
        << c.table << "." << c.column;
  EXPECT_EQ(LastColumn(conn, "Remoto_Pedidos"), "DeviceID");
  EXPECT_EQ(PrimaryKey(conn, "Remoto_Pedidos"), "PK_Remoto_Pedidos");
  EXPECT_EQ(PrimaryKey(conn, "Remoto_Pedidos_Historico"),
            "PK_Remoto_Pedidos_Historico");
  EXPECT_EQ(
      SqlValue(conn,
               "SELECT obj_description('\"Remoto_Pagamentos\"'::regclass)"),
      "Tabela de pagamentos efetuados pelas integradoras via dispositivos e "
      "chamadas remotas");
  // Defaults the queue writers rely on.
  conn.Exec(
      "INSERT INTO \"Remoto_Pedidos_Historico\" (\"Remoto_PedidosID\") "
      "VALUES (gen_random_uuid())");
  EXPECT_EQ(
      SqlValue(
          conn,
          "SELECT \"Opcional\"::text || ',' || "
          "(\"DataHora\" IS NOT NULL)::text FROM \"Remoto_Pedidos_Historico\""),
      "false,true");
}

// Orders the point-of-sale system has not taken yet, and the history that
// recognises a pack sent twice, survive an update.
TEST(QueueTablesTest, RunKeepsQueuedRowsAndHistory) {
  Connection conn(
      varlo::testing::CreateSchemaTestDatabase("t_schema_queue_kept"));
  conn.ExecScript(R"SQL(
INSERT INTO "Remoto_Pedidos" ("DataDaInclusão", "Status", "Tipo", "Atendimento", "Produto",
                              "Qde", "Unidade", "Remoto_PedidosID", "DeviceID")
VALUES ('2018-12-25 19:05', 0, 0, 12, 1001, 2, 1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 'tab-7'),
       ('2018-12-25 19:06', 0, 9, 12, 0, 0, 1, NULL, NULL);
INSERT INTO "Remoto_Pedidos_Itens" ("Remoto_PedidosID", "Produto", "Qtd", "Tipo")
VALUES ('a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 2002, 1, 'O');
INSERT INTO "Remoto_Pedidos_Historico" ("Remoto_PedidosID")
VALUES ('a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'))SQL");
  const std::string queue =
      "SELECT string_agg(concat_ws('|', \"Código\", \"Tipo\", \"Atendimento\", "
      "\"Produto\", \"Remoto_PedidosID\", \"DeviceID\"), ';' ORDER BY "
      "\"Código\") "
      "FROM \"Remoto_Pedidos\"";
  const std::string items =
      "SELECT string_agg(concat_ws('|', \"Remoto_PedidosID\", \"Produto\", "
      "\"Qtd\"), ';') "
      "FROM \"Remoto_Pedidos_Itens\"";
  const std::string history =
      "SELECT string_agg(\"Id\" || '|' || \"Remoto_PedidosID\", ';') "
      "FROM \"Remoto_Pedidos_Historico\"";
  const std::string queue_before = SqlValue(conn, queue);
  const std::string items_before = SqlValue(conn, items);
  const std::string history_before = SqlValue(conn, history);

  RunScript(conn);

  EXPECT_EQ(SqlValue(conn, queue), queue_before);
  EXPECT_EQ(SqlValue(conn, items), items_before);
  EXPECT_EQ(SqlValue(conn, history), history_before);
  EXPECT_EQ(LastColumn(conn, "Remoto_Pedidos"), "DeviceID");
  EXPECT_EQ(PrimaryKey(conn, "Remoto_Pedidos"), "PK_Remoto_Pedidos");
  // New requests continue the numbering.
  EXPECT_EQ(
      SqlValue(
          conn,
          "INSERT INTO \"Remoto_Pedidos\" (\"DataDaInclusão\", \"Status\", "
          "\"Tipo\", "
          "\"Atendimento\", \"Unidade\") VALUES (LOCALTIMESTAMP, 0, 1, 3, 1) "
          "RETURNING \"Código\""),
      "3");
}

// A queue left by an older program version, without the later columns and
// the key, is brought to the current structure with its rows.
TEST(QueueTablesTest, OlderQueueTableIsBroughtUpToDateInPlace) {
  Connection conn(CreateTestDatabase("t_schema_queue_old"));
  conn.ExecScript(R"SQL(
CREATE TABLE "Remoto_Pedidos" (
  "Código" integer GENERATED BY DEFAULT AS IDENTITY NOT NULL,
  "DataDaInclusão" timestamp(3) NOT NULL, "Status" integer NOT NULL,
  "Tipo" smallint NOT NULL, "Atendimento" integer NOT NULL, "Produto" integer,
  "Qde" numeric(10,4), "Vendedor" integer, "Observacoes" varchar(255),
  "Unidade" integer NOT NULL);
INSERT INTO "Remoto_Pedidos" ("DataDaInclusão", "Status", "Tipo", "Atendimento",
                              "Produto", "Observacoes", "Unidade")
VALUES ('2018-12-25 19:05', 0, 1, 7, 1001, 'sem cebola', 1),
       ('2018-12-25 19:06', 0, 1, 7, 1002, NULL, 1);
CREATE TABLE "Remoto_Pedidos_Historico" (
  "Id" integer GENERATED BY DEFAULT AS IDENTITY NOT NULL,
  "Remoto_PedidosID" uuid NOT NULL, "Opcional" boolean NOT NULL DEFAULT false,
  "DataHora" timestamp(3) NOT NULL DEFAULT LOCALTIMESTAMP,
  CONSTRAINT "PK_Remoto_Pedidos_Historico" PRIMARY KEY ("Id"));
INSERT INTO "Remoto_Pedidos_Historico" ("Remoto_PedidosID") VALUES (gen_random_uuid()))SQL");

  RunScript(conn);

  EXPECT_EQ(
      SqlValue(conn,
               "SELECT string_agg(\"Código\" || ':' || \"Produto\" || ':' || "
               "COALESCE(\"Observacoes\", '-'), ',' ORDER BY \"Código\") "
               "FROM \"Remoto_Pedidos\""),
      "1:1001:sem cebola,2:1002:-");
  EXPECT_EQ(SqlValue(conn, "SELECT count(*) FROM \"Remoto_Pedidos_Historico\""),
            "1");
  EXPECT_EQ(ColumnType(conn, "Remoto_Pedidos", "Observacoes"),
            "character varying(2000)");
  EXPECT_EQ(ColumnType(conn, "Remoto_Pedidos", "Pedido"), "integer");
  EXPECT_EQ(LastColumn(conn, "Remoto_Pedidos"), "DeviceID");
  EXPECT_EQ(PrimaryKey(conn, "Remoto_Pedidos"), "PK_Remoto_Pedidos");
}

TEST(SupportTablesTest, NarrowParameterValuesAreWidenedAndKept) {
  Connection conn(CreateTestDatabase("t_schema_queue_param_width"));
  conn.ExecScript(R"SQL(
CREATE TABLE "tb_PALM_Parametro" ("ParametroID" integer GENERATED BY DEFAULT AS IDENTITY,
                                  "Nome" varchar(255) NOT NULL, "Valor" varchar(255) NOT NULL);
INSERT INTO "tb_PALM_Parametro" ("Nome", "Valor") VALUES ('Unidade', '3'), ('PrecoNome', 'SALAO'))SQL");
  RunScript(conn);
  EXPECT_EQ(ColumnType(conn, "tb_PALM_Parametro", "Valor"),
            "character varying(8000)");
  EXPECT_EQ(SqlValue(conn,
                     "SELECT string_agg(\"Nome\" || '=' || \"Valor\", ',' "
                     "ORDER BY \"ParametroID\") FROM \"tb_PALM_Parametro\""),
            "Unidade=3,PrecoNome=SALAO");
}

TEST(SupportTablesTest, FirstParametersComeFromTheCatalogue) {
  struct Case {
    const char* name;
    const char* data;
    const char* parameters;
  } cases[] = {
      // Without products or prices no row is made and the run succeeds.
      {"empty", "", ""},
      {"filled",
       "INSERT INTO \"Produtos_Unidades\" (\"Produto\", \"Unidade\") VALUES "
       "(1, 2), (2, 2), (3, 2), (1, 5), (2, 5), (1, 1);"
       "INSERT INTO \"Precos\" (\"PrecoID\", \"PrecoNome\") VALUES (1, "
       "'BALCAO'), (2, 'SALAO');"
       "INSERT INTO \"ProdutosPrecosDeVenda\" (\"ProdutoID\", \"PrecoID\", "
       "\"Preco\") VALUES "
       "(1, 1, 5), (1, 2, 6), (2, 2, 7)",
       "Unidade=2,PrecoNome=SALAO"},
      {"tie",
       "INSERT INTO \"Produtos_Unidades\" (\"Produto\", \"Unidade\") VALUES "
       "(1, 4), (1, 3);"
       "INSERT INTO \"Precos\" (\"PrecoID\", \"PrecoNome\") VALUES (8, 'B'), "
       "(7, 'A');"
       "INSERT INTO \"ProdutosPrecosDeVenda\" (\"ProdutoID\", \"PrecoID\") "
       "VALUES (1, 8), (1, 7)",
       "Unidade=3,PrecoNome=A"},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("t_schema_queue_first_") + c.name;
    Connection conn(CreateTestDatabase(name));
    // The point of sale's rows, written by its owner.
    if (*c.data) AdminExec(name, c.data);
    RunScript(conn);
    const std::string params = SqlValue(
        conn,
        "SELECT COALESCE(string_agg(\"Nome\" || '=' || \"Valor\", ',' ORDER BY "
        "\"ParametroID\"), '') FROM \"tb_PALM_Parametro\"");
    EXPECT_EQ(params, c.parameters) << c.name;
    // Values already there are left alone by later runs.
    AdminExec(name,
              "DELETE FROM \"Produtos_Unidades\";"
              "INSERT INTO \"Produtos_Unidades\" (\"Produto\", \"Unidade\") "
              "VALUES (9, 9)");
    if (*c.parameters) {
      RunScript(conn);
      EXPECT_EQ(
          SqlValue(
              conn,
              "SELECT COALESCE(string_agg(\"Nome\" || '=' || \"Valor\", "
              "',' ORDER BY \"ParametroID\"), '') FROM \"tb_PALM_Parametro\""),
          c.parameters)
          << c.name;
    }
  }
}

TEST(SupportTablesTest, CategoryVisibilityIsSetOnlyWhenNoneIsVisible) {
  Connection conn(CreateTestDatabase("t_schema_queue_visible"));
  // The point of sale's rows, written by its owner.
  AdminExec("t_schema_queue_visible",
            "INSERT INTO \"Categorias\" (\"Código\", \"Descrição\") VALUES "
            "(1, 'BEBIDAS'), (2, 'PRATOS'), (3, 'SOBREMESAS')");
  RunScript(conn);
  const std::string flags =
      "SELECT string_agg(\"Código\" || ':' || \"Visivel\"::text || ':' || "
      "COALESCE(\"Handheld\"::text, '-') || ':' || COALESCE(\"Cor\"::text, "
      "'-'), ',' "
      "ORDER BY \"Código\") FROM \"Categorias\"";
  // New categories are visible by the column's default; nothing else is set.
  EXPECT_EQ(SqlValue(conn, flags), "1:true:-:-,2:true:-:-,3:true:-:-");
  // Some visible: the operator's choice stays.
  conn.Exec(
      "UPDATE \"Categorias\" SET \"Visivel\" = false WHERE \"Código\" <> 2");
  RunScript(conn);
  EXPECT_EQ(SqlValue(conn, flags), "1:false:-:-,2:true:-:-,3:false:-:-");
  // None visible: all become visible and shown on the handheld.
  conn.Exec("UPDATE \"Categorias\" SET \"Visivel\" = false, \"Cor\" = 5");
  RunScript(conn);
  EXPECT_EQ(SqlValue(conn, flags), "1:true:true:0,2:true:true:0,3:true:true:0");
}

// Switching the point of sale's triggers off and on is for the owner of
// "Produtos" only: the script runs as the point of sale's owner here.
TEST(SupportTablesTest, ClosingProductsAreFlaggedOnceWithTriggersKept) {
  CreateTestDatabase("t_schema_queue_closing");
  Connection conn(AdminConninfo("t_schema_queue_closing"));
  conn.ExecScript(R"SQL(
INSERT INTO "Categorias" ("Código", "Descrição") VALUES
  (1, 'Sobremesas'), (2, 'CAFÉS'), (3, 'café'), (4, 'Licores'), (5, 'Bebidas'), (6, 'CAFES');
INSERT INTO "Produtos" ("Código", "Descrição", "Categoria") VALUES
  (10, 'Pudim', 1), (20, 'Expresso', 2), (30, 'Coado', 3), (40, 'Amarula', 4),
  (50, 'Suco', 5), (60, 'Capuccino', 6);
CREATE TABLE "Auditoria" ("Produto" integer);
CREATE FUNCTION "fn_Auditoria"() RETURNS trigger LANGUAGE plpgsql AS
  $$ BEGIN INSERT INTO "Auditoria" VALUES (NEW."Código"); RETURN NEW; END $$;
CREATE TRIGGER "tg_Auditoria" AFTER UPDATE ON "Produtos"
  FOR EACH ROW EXECUTE FUNCTION "fn_Auditoria"();
CREATE TRIGGER "tg_Desligado" AFTER UPDATE ON "Produtos"
  FOR EACH ROW EXECUTE FUNCTION "fn_Auditoria"();
ALTER TABLE "Produtos" DISABLE TRIGGER "tg_Desligado")SQL");
  RunScript(conn);
  const std::string flagged =
      "SELECT string_agg(\"Código\"::text, ',' ORDER BY \"Código\") FROM "
      "\"Produtos\" "
      "WHERE \"ProdutoEncerrandoAtendimento\"";
  EXPECT_EQ(SqlValue(conn, flagged), "10,20,30,40,60");
  // The flagging did not fire the point-of-sale triggers, which are as they
  // were afterwards.
  EXPECT_EQ(SqlValue(conn, "SELECT count(*) FROM \"Auditoria\""), "0");
  EXPECT_EQ(
      SqlValue(
          conn,
          "SELECT string_agg(tgname || ':' || tgenabled::text, ',' ORDER BY "
          "tgname) FROM pg_trigger WHERE tgrelid = '\"Produtos\"'::regclass "
          "AND NOT tgisinternal"),
      "tg_Auditoria:O,tg_Desligado:D");
  // The operator's own choice survives later runs.
  conn.Exec(
      "UPDATE \"Produtos\" SET \"ProdutoEncerrandoAtendimento\" = (\"Código\" "
      "= 50)");
  RunScript(conn);
  EXPECT_EQ(SqlValue(conn, flagged), "50");
}

}  // namespace
}  // namespace varlo::db
