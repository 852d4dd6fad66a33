-- The order and bill procedures: an order line sent by parameters is
-- checked (spending limit, product, waiter) and queued; a bill request is
-- checked and queued. Each answers one row with a status, a message and the
-- status line of the older handheld protocol. A procedure that answers
-- rows is a set-returning function: SELECT * FROM "sp_..."(...).

-- The order number of a pack is the largest of the pack lines plus one:
-- this index answers it without reading the queue.
CREATE INDEX IF NOT EXISTS "IX_Remoto_Pedidos_Tipo_Pedido" ON "Remoto_Pedidos" ("Tipo", "Pedido");
GO

-- The text conversions of the pack lines' numbers and identifiers, with
-- the common forms (digits alone; a GUID of 36 characters) read by a plain
-- cast, which gives what the full conversion gives for them, and every other
-- text handed to the full conversion ("fn_PALM_Int", "fn_PALM_Decimal",
-- "fn_PALM_Guid"). One expression each, so that the planner writes them into
-- the statement that calls them instead of calling a function per value.
CREATE OR REPLACE FUNCTION "fn_PALM_PedidoInt"("Texto" text)
RETURNS integer
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN $1 ~ '^[0-9]{1,9}$' THEN $1::integer
              ELSE dbo."fn_PALM_Int"($1) END
$$;
GO

CREATE OR REPLACE FUNCTION "fn_PALM_PedidoDecimal"("Texto" text)
RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN $1 ~ '^[0-9]+(\.[0-9]*)?$' THEN $1::numeric
              ELSE dbo."fn_PALM_Decimal"($1) END
$$;
GO

CREATE OR REPLACE FUNCTION "fn_PALM_PedidoGuid"("Texto" text)
RETURNS uuid
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN $1 ~ '^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$'
              THEN $1::uuid ELSE dbo."fn_PALM_Guid"($1) END
$$;
GO

-- Writes the lines of one order pack into the queue ("Tipo" 0), with their
-- sub-items and one history row each, in one statement: all of it, or on
-- any error nothing. "Linhas" is a JSON array of objects whose members are
-- named by the queue's columns and hold texts (or null), each converted to
-- its column's type by the text conversions of the point-of-sale engine
-- ("fn_PALM_Int" and the others), and "Itens", an array of
-- objects with "Produto", "Qtd" and "Tipo". Rows are written in the order
-- given. The pack's number ("Pedido") is the largest of the pack lines in
-- the queue plus one (1 for the first), the same for every line; the batch
-- time is the transaction's LOCALTIMESTAMP, the same for every row. A line
-- whose identifier is already in the committed history is not written (two
-- lines of one pack with the same identifier both are). An identifier that
-- is not a GUID fails the whole pack. Answers one row: the pack's number and
-- the identifiers of the lines not written, as given, joined with "," (NULL
-- when none). A function, so that its statements are planned once per
-- session.
CALL "sp_PALM_DropObject"('fn_PALM_GravarPedidos');
CREATE FUNCTION "fn_PALM_GravarPedidos"("Linhas" json)
RETURNS TABLE ("Pedido" integer, "Recebidas" text)
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
  -- One statement: the pack's number (the first of the index on ("Tipo",
  -- "Pedido") from the top), the lines and the answer.
  RETURN QUERY
  WITH numero AS (
    SELECT COALESCE((SELECT r."Pedido" FROM dbo."Remoto_Pedidos" r
                     WHERE r."Tipo" = 0 AND r."Pedido" IS NOT NULL
                     ORDER BY r."Tipo" DESC, r."Pedido" DESC LIMIT 1) + 1, 1) AS n
  ), linhas AS MATERIALIZED (
    -- One look in the history's index per line (LIMIT keeps the planner
    -- from reading the whole history into a hash instead).
    SELECT l.*, g.guid, r.recebida IS NOT NULL AS recebida
    FROM ROWS FROM (json_to_recordset($1) AS (
      "Remoto_PedidosID" text, "Unidade" text, "Atendimento" text, "Vendedor" text,
      "Produto" text, "Qde" text, "Observacoes" text, "Localização" text,
      "Cliente" text, "Entrega_Nome" text, "Entrega_Endereco" text,
      "Entrega_Numero" text, "Entrega_Complemento" text, "Entrega_CEP" text,
      "Entrega_Bairro" text, "Entrega_Cidade" text, "Entrega_UF" text,
      "Entrega_Referencia" text, "Entrega_Telefones" text, "Dinheiro" text,
      "Cheque" text, "CartaoID" text, "CartaoNumero" text, "CartaoValidade" text,
      "CartaoCS" text, "ClienteUID" text, "ClienteNome" text, "ClienteCEP" text,
      "ClienteEndereco" text, "ClienteNumero" text, "ClienteComplemento" text,
      "ClienteBairro" text, "ClienteCidade" text, "ClienteUF" text,
      "ClienteReferencia" text, "ClienteTelefones" text, "DeviceID" text,
      "Itens" json)) WITH ORDINALITY AS l
    CROSS JOIN LATERAL (SELECT dbo."fn_PALM_PedidoGuid"(l."Remoto_PedidosID") AS guid) g
    LEFT JOIN LATERAL (SELECT true AS recebida FROM dbo."Remoto_Pedidos_Historico" h
                       WHERE h."Remoto_PedidosID" = g.guid
                       LIMIT 1) r ON true
  ), novas AS (
    SELECT * FROM linhas WHERE NOT recebida
  ), pedidos AS (
    INSERT INTO dbo."Remoto_Pedidos" (
      "Remoto_PedidosID", "DataDaInclusão", "Status", "Tipo", "Atendimento",
      "Produto", "Qde", "Vendedor", "Observacoes", "Cliente", "DataDeEdição",
      "Unidade", "Localização", "Entrega_Nome", "Entrega_Endereco",
      "Entrega_Numero", "Entrega_Complemento", "Entrega_CEP", "Entrega_Bairro",
      "Entrega_Cidade", "Entrega_UF", "Entrega_Referencia", "Entrega_Telefones",
      "Dinheiro", "Cheque", "CartaoID", "CartaoNumero", "CartaoValidade",
      "CartaoCS", "ClienteUID", "ClienteNome", "ClienteCEP", "ClienteEndereco",
      "ClienteNumero", "ClienteComplemento", "ClienteBairro", "ClienteCidade",
      "ClienteUF", "ClienteReferencia", "ClienteTelefones", "DeviceID", "Pedido")
    SELECT l.guid, LOCALTIMESTAMP, 0, 0, dbo."fn_PALM_PedidoInt"(l."Atendimento"),
           dbo."fn_PALM_PedidoInt"(l."Produto"), dbo."fn_PALM_PedidoDecimal"(l."Qde"),
           dbo."fn_PALM_PedidoInt"(l."Vendedor"), l."Observacoes", dbo."fn_PALM_PedidoInt"(l."Cliente"),
           LOCALTIMESTAMP, dbo."fn_PALM_PedidoInt"(l."Unidade"), dbo."fn_PALM_PedidoInt"(l."Localização"),
           l."Entrega_Nome", l."Entrega_Endereco", dbo."fn_PALM_SmallInt"(l."Entrega_Numero"),
           l."Entrega_Complemento", dbo."fn_PALM_PedidoInt"(l."Entrega_CEP"),
           l."Entrega_Bairro", l."Entrega_Cidade", l."Entrega_UF", l."Entrega_Referencia",
           l."Entrega_Telefones", dbo."fn_PALM_Money"(l."Dinheiro"),
           dbo."fn_PALM_Money"(l."Cheque"), dbo."fn_PALM_SmallInt"(l."CartaoID"),
           l."CartaoNumero", dbo."fn_PALM_PedidoInt"(l."CartaoValidade"),
           dbo."fn_PALM_SmallInt"(l."CartaoCS"), l."ClienteUID",
           l."ClienteNome", l."ClienteCEP", l."ClienteEndereco",
           dbo."fn_PALM_SmallInt"(l."ClienteNumero"), l."ClienteComplemento", l."ClienteBairro",
           l."ClienteCidade", l."ClienteUF", l."ClienteReferencia", l."ClienteTelefones",
           l."DeviceID", (SELECT n FROM numero)
    FROM novas l
    ORDER BY l.ordinality
    RETURNING 1
  ), itens AS (
    INSERT INTO dbo."Remoto_Pedidos_Itens" ("Remoto_PedidosID", "Produto", "Qtd", "Tipo")
    SELECT l."Remoto_PedidosID", dbo."fn_PALM_PedidoInt"(i."Produto"), dbo."fn_PALM_PedidoDecimal"(i."Qtd"),
           i."Tipo"
    FROM novas l
    CROSS JOIN LATERAL ROWS FROM (json_to_recordset(l."Itens")
      AS ("Produto" text, "Qtd" text, "Tipo" text)) WITH ORDINALITY AS i
    ORDER BY l.ordinality, i.ordinality
    RETURNING 1
  ), historico AS (
    INSERT INTO dbo."Remoto_Pedidos_Historico" ("Remoto_PedidosID", "Opcional")
    SELECT l.guid, false
    FROM novas l
    ORDER BY l.ordinality
    RETURNING 1
  )
  -- Every data-modifying part runs to its end, read or not.
  SELECT (SELECT n FROM numero),
         string_agg(l."Remoto_PedidosID", ',' ORDER BY l.ordinality)
           FILTER (WHERE l.recebida)
  FROM linhas l;
END $$;
GO

-- Remarks sent as codes: the pieces of the text between "|" are remark
-- codes (digits only: the description of that remark, nothing when there is
-- none) or free texts; the non-empty results are joined with ", " (at most
-- 255 characters).
CREATE OR REPLACE FUNCTION "fn_PALM_ObservacoesPre"("Obs" varchar)
RETURNS varchar
LANGUAGE sql STABLE AS $$
  SELECT COALESCE(substr(string_agg(', ' || r.texto, '' ORDER BY r.ordem), 3, 255), '')
  FROM (SELECT t."ordem"::integer AS ordem,
               CASE WHEN t."valor" ~ '^[0-9]+$'
                    THEN (SELECT o."Descrição" FROM dbo."Observações" o
                          WHERE o."Código"::text = t."valor"
                          ORDER BY o."Código" LIMIT 1)
                    ELSE t."valor" END AS texto
        FROM dbo."fn_TxtToTable"($1, '|') t
        WHERE t."valor" <> '') r
  WHERE COALESCE(r.texto, '') <> ''
$$;
GO

-- One order line sent by parameters: the remarks are translated; when the
-- table has a spending limit (a positive credit), the bill so far plus the
-- line (the product's price times the quantity, plus a tenth when the
-- product carries the service charge) must stay within it; the product and
-- the waiter must exist. Status 0 queues the line ("Tipo" 1); 1 (limit) and
-- 2 (product or waiter unknown) queue nothing. Answers one row: "Status",
-- "Msg" and the status line. "Opcionais" and "Cliente" are written as
-- given (NULL for the forms without them).
CREATE OR REPLACE FUNCTION "fn_PALM_Pedido_Incluir"("Unidade" integer, "Atendimento" integer,
    "Garcon" integer, "Produto" integer, "Qtd" numeric, "Obs" varchar, "Local" integer,
    "Opcionais" varchar, "Cliente" integer)
RETURNS TABLE ("Status" integer, "Msg" varchar(100), "Linha" varchar(100))
LANGUAGE plpgsql VOLATILE
SET search_path = dbo, public
AS $$
DECLARE
  observacoes varchar := "fn_PALM_ObservacoesPre"($6);
  credito numeric := "fn_PALM_Atendimento_Credito"($1, $2);
  conta numeric := 0;
  valor numeric := 0;
  situacao integer;
  mensagem varchar;
BEGIN
  IF credito > 0 THEN
    SELECT li."Total" INTO conta
    FROM "fn_PALM_Pedido_Listar"($1, $2, true, true) li
    WHERE li."Tipo" = 'T';
    SELECT p."PreçoDeVenda" * $5
           + CASE WHEN p."Comissionado" THEN p."PreçoDeVenda" * $5 / 10 ELSE 0 END
    INTO valor
    FROM "Produtos" p
    WHERE p."Código" = $4;
  END IF;
  IF credito > 0 AND COALESCE(valor, 0) + COALESCE(conta, 0) > credito THEN
    situacao := 1;
    mensagem := 'O pedido ultrapassa o limite da mesa.';
  ELSIF NOT EXISTS (SELECT 1 FROM "Produtos" p WHERE p."Código" = $4)
        OR NOT EXISTS (SELECT 1 FROM "Fornecedores" f WHERE f."Código" = $3) THEN
    situacao := 2;
    mensagem := 'Erro: Pedido inválido.';
  ELSE
    situacao := 0;
    mensagem := 'Pedido adicionado!';
    INSERT INTO "Remoto_Pedidos" ("DataDaInclusão", "Status", "Tipo", "Unidade",
                                  "Atendimento", "Produto", "Qde", "Vendedor",
                                  "Observacoes", "DataDeEdição", "Localização",
                                  "Opcionais", "Cliente")
    VALUES (LOCALTIMESTAMP, 0, 1, $1, $2, $4, $5, $3, observacoes, LOCALTIMESTAMP, $7, $8, $9);
  END IF;
  RETURN QUERY SELECT situacao, mensagem::varchar(100),
                      "fn_PALM_LinhaDeStatus"(situacao, mensagem)::varchar(100);
END $$;
GO

CREATE OR REPLACE FUNCTION "sp_PALM_Pedido_Incluir"("Unidade" integer, "Atendimento" integer,
    "Garcon" integer, "Produto" integer, "Qtd" numeric, "Obs" varchar, "Local" integer)
RETURNS TABLE ("Status" integer, "Msg" varchar(100), "Linha" varchar(100))
LANGUAGE sql VOLATILE AS $$
  SELECT * FROM dbo."fn_PALM_Pedido_Incluir"($1, $2, $3, $4, $5, $6, $7, NULL, NULL)
$$;
GO

-- With the chosen options of the product.
CREATE OR REPLACE FUNCTION "sp_PALM_Pedido_Incluir2"("Unidade" integer, "Atendimento" integer,
    "Garcon" integer, "Produto" integer, "Qtd" numeric, "Obs" varchar, "Local" integer,
    "Opcionais" varchar)
RETURNS TABLE ("Status" integer, "Msg" varchar(100), "Linha" varchar(100))
LANGUAGE sql VOLATILE AS $$
  SELECT * FROM dbo."fn_PALM_Pedido_Incluir"($1, $2, $3, $4, $5, $6, $7, $8, NULL)
$$;
GO

-- With the chosen options and the client.
CREATE OR REPLACE FUNCTION "sp_PALM_Pedido_Incluir3"("Unidade" integer, "Atendimento" integer,
    "Garcon" integer, "Produto" integer, "Qtd" numeric, "Obs" varchar, "Local" integer,
    "Opcionais" varchar, "Cliente" integer)
RETURNS TABLE ("Status" integer, "Msg" varchar(100), "Linha" varchar(100))
LANGUAGE sql VOLATILE AS $$
  SELECT * FROM dbo."fn_PALM_Pedido_Incluir"($1, $2, $3, $4, $5, $6, $7, $8, $9)
$$;
GO

CREATE OR REPLACE FUNCTION "sp_PALM_Pedido_Listar"("Unidade" integer, "Atendimento" integer,
    "VerTotal" boolean, "VerComissao" boolean)
RETURNS TABLE ("Tipo" varchar(20), "Pedido" integer, "PedidoProdutoID" integer, "Item" integer,
               "Codigo" integer, "Descricao" varchar(100), "Qde" numeric(10,2),
               "UN" varchar(10), "Total" numeric(10,2))
LANGUAGE sql STABLE AS $$
  SELECT * FROM dbo."fn_PALM_Pedido_Listar"($1, $2, $3, $4)
$$;
GO

-- A bill request: when the service's status check answers 0, the request
-- is queued ("Tipo" 9) for the waiter (the "ADMIN" person when none is
-- given) with the guests, and the row tells "Aviso" padded to 39
-- characters in a status line; otherwise the check's own row is the answer
-- and nothing is queued.
CREATE OR REPLACE FUNCTION "fn_PALM_Conta_Solicitar"("Unidade" integer, "Atendimento" integer,
    "Garcon" integer, "QdeHomens" integer, "QdeMulheres" integer, "QdeCriancas" integer,
    "Aviso" varchar)
RETURNS TABLE ("Linha" varchar(100), "Status" integer, "Mensagem" varchar(250))
LANGUAGE plpgsql VOLATILE
SET search_path = dbo, public
AS $$
DECLARE
  garcon integer := $3;
  checagem record;
  texto varchar := rpad($7, 39);
BEGIN
  IF garcon IS NULL THEN
    SELECT f."Código" INTO garcon FROM "Fornecedores" f
    WHERE upper(f."Nome") = 'ADMIN'
    ORDER BY f."Código" LIMIT 1;
  END IF;
  SELECT c."Status", c."Mensagem", c."Linha" INTO checagem
  FROM "fn_PALM_Atendimento_CheckStatus"($1, $2) c;
  IF checagem."Status" = 0 THEN
    INSERT INTO "Remoto_Pedidos" ("DataDaInclusão", "Status", "Tipo", "Unidade", "Atendimento",
                                  "Produto", "Qde", "Vendedor", "QdeHomens", "QdeMulheres",
                                  "QdeCriancas")
    VALUES (LOCALTIMESTAMP, 0, 9, $1, $2, 0, 0, garcon, $4, $5, $6);
    RETURN QUERY SELECT ('0#' || texto || '#' || repeat(' ', 57) || '$')::varchar(100), 0,
                        texto::varchar(250);
  ELSE
    RETURN QUERY SELECT checagem."Linha"::varchar(100), checagem."Status",
                        checagem."Mensagem"::varchar(250);
  END IF;
END $$;
GO

CREATE OR REPLACE FUNCTION "sp_PALM_Conta_Imprimir"("Unidade" integer, "Atendimento" integer,
    "Garcon" integer DEFAULT NULL)
RETURNS TABLE ("Linha" varchar(100), "Status" integer, "Mensagem" varchar(250))
LANGUAGE sql VOLATILE AS $$
  SELECT * FROM dbo."fn_PALM_Conta_Solicitar"($1, $2, $3, NULL, NULL, NULL, 'Conta impressa!')
$$;
GO

-- With the number of guests; no guest at all counts as one man.
CREATE OR REPLACE FUNCTION "sp_PALM_Conta_Imprimir2"("Unidade" integer, "Atendimento" integer,
    "Garcon" integer, "QdeHomens" integer, "QdeMulheres" integer, "QdeCriancas" integer)
RETURNS TABLE ("Linha" varchar(100), "Status" integer, "Mensagem" varchar(250))
LANGUAGE sql VOLATILE AS $$
  SELECT s.*
  FROM (SELECT COALESCE($4, 0) AS h, COALESCE($5, 0) AS m, COALESCE($6, 0) AS c) g
  CROSS JOIN LATERAL dbo."fn_PALM_Conta_Solicitar"(
      $1, $2, $3,
      CASE WHEN g.h + g.m + g.c > 0 THEN g.h ELSE 1 END,
      CASE WHEN g.h + g.m + g.c > 0 THEN g.m ELSE 0 END,
      CASE WHEN g.h + g.m + g.c > 0 THEN g.c ELSE 0 END,
      'Solicitacao de emissao de conta enviada') s
$$;
GO
