-- Helpers of the demo data, kept in their own schema "demo" (not on the
-- search path): the password scramble the point-of-sale system uses, a
-- generator of past sales, and the re-alignment of key sequences after rows
-- were inserted with explicit keys. The large benchmark catalogue
-- (db/large) uses them too.
SET client_min_messages = warning;
SET search_path = dbo, public;

CREATE SCHEMA IF NOT EXISTS demo;

-- One scramble pass: each character XOR the value of a key character (the
-- second key character for the first text character, and so on round the
-- key); digits count 0 to 9, letters 10 to 35, anything else 0. A character
-- that would become code 0 is left out.
CREATE FUNCTION demo.embaralhar(texto text, chave text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
  saida text := '';
  c text;
  v integer;
  o integer;
BEGIN
  FOR i IN 1 .. length(texto) LOOP
    c := upper(substr(chave, (i % length(chave)) + 1, 1));
    v := CASE WHEN c BETWEEN '0' AND '9' THEN ascii(c) - 48
              WHEN c BETWEEN 'A' AND 'Z' THEN ascii(c) - 55
              ELSE 0 END;
    o := ascii(substr(texto, i, 1)) # v;
    IF o <> 0 THEN saida := saida || chr(o); END IF;
  END LOOP;
  RETURN saida;
END $$;

-- The stored form of a password ("Fornecedores"."Senha"): scrambled with the
-- default key, reversed, scrambled again. The default key is the default
-- value of the program's scramble-key setting.
CREATE FUNCTION demo.cripto(senha text, chave text DEFAULT '73926184052') RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT demo.embaralhar(reverse(demo.embaralhar(senha, chave)), chave)
$$;

-- Sets every identity sequence of the point-of-sale schemas past the
-- largest key present, so that rows inserted later without a key get a
-- fresh one.
CREATE FUNCTION demo.ajustar_sequencias() RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  r record;
BEGIN
  FOR r IN
    SELECT n.nspname AS esquema, c.relname AS tabela, a.attname AS coluna
    FROM pg_attribute a
    JOIN pg_class c ON c.oid = a.attrelid
    JOIN pg_namespace n ON n.oid = c.relnamespace
    WHERE a.attidentity <> '' AND n.nspname IN ('dbo', 'Integracao')
  LOOP
    EXECUTE format(
      'SELECT setval(pg_get_serial_sequence(%L, %L), GREATEST((SELECT max(%I) FROM %I.%I), 0) + 1, false)',
      quote_ident(r.esquema) || '.' || quote_ident(r.tabela), r.coluna,
      r.coluna, r.esquema, r.tabela);
  END LOOP;
END $$;

-- The service charge of the orders of the accounts with codes
-- "conta_inicial" to "conta_final": 10% of their items that carry it (bit
-- 64), cut to cents.
CREATE FUNCTION demo.aplicar_comissao(conta_inicial integer, conta_final integer)
RETURNS void
LANGUAGE sql
SET search_path = dbo, public
AS $$
  UPDATE "Pedidos" p
  SET "VendedorComissaoValor" = v.comissao
  FROM (SELECT pp."Pedido",
               trunc(SUM(pp."PreçoTotal") FILTER (WHERE pp."Status" & 64 <> 0) * 0.10, 2) AS comissao
        FROM "Pedidos_Produtos" pp
        JOIN "Pedidos" p2 ON p2."Código" = pp."Pedido"
        WHERE p2."Lançamento" BETWEEN conta_inicial AND conta_final
        GROUP BY pp."Pedido") v
  WHERE p."Código" = v."Pedido" AND v.comissao IS NOT NULL
$$;

-- Orders of the accounts with codes "conta_inicial" to "conta_final" that
-- have none yet: 1 to 3 sale orders (code account x 10 + n) of the
-- account's waiter, ten minutes apart from the opening (never after now),
-- each of 1 to 4 items picked among the products the account's unit sells
-- at a price of its table price list; items carry the 10% service charge
-- when the account does and the product is commissioned. The same accounts
-- always get the same orders. Answers the number of items written.
CREATE FUNCTION demo.gerar_pedidos(conta_inicial integer, conta_final integer)
RETURNS bigint
LANGUAGE plpgsql
SET search_path = dbo, public
AS $$
DECLARE
  itens bigint;
BEGIN
  CREATE TEMP TABLE demo_produtos ON COMMIT DROP AS
    SELECT pu."Unidade" AS unidade, p."Código" AS produto, pv."Preco" AS preco,
           p."Comissionado" AS comissionado,
           row_number() OVER (PARTITION BY pu."Unidade" ORDER BY p."Código") AS n
    FROM "Produtos" p
    JOIN "Produtos_Unidades" pu ON pu."Produto" = p."Código" AND pu."Ativo"
    JOIN "UnidadesModalidades" um ON um."UnidadeID" = pu."Unidade" AND um."ModalidadeID" = 17
    JOIN "ProdutosPrecosDeVenda" pv ON pv."ProdutoID" = p."Código" AND pv."PrecoID" = um."PrecoID"
    WHERE p."Venda" AND p."Ativo" AND p."Disponível" AND NOT p."Montagem"
      AND p."UNE" <> 'KG' AND p."Tipo" <> 'X' AND pv."Preco" > 0;
  CREATE INDEX ON demo_produtos (unidade, n);
  CREATE TEMP TABLE demo_totais ON COMMIT DROP AS
    SELECT unidade, count(*) AS total FROM demo_produtos GROUP BY unidade;
  ANALYZE demo_produtos;
  ANALYZE demo_totais;

  INSERT INTO "Pedidos" ("Código", "Lançamento", "Natureza", "Vendedor", "Comissão",
                         "DataDaInclusão", "DataDeEdição")
  SELECT l."Código" * 10 + o, l."Código", -1, l."Vendedor",
         CASE WHEN l."Status" & 64 <> 0 THEN 10 ELSE 0 END,
         LEAST(l."DataDaInclusão" + make_interval(mins => 10 * o), LOCALTIMESTAMP),
         LEAST(l."DataDaInclusão" + make_interval(mins => 10 * o), LOCALTIMESTAMP)
  FROM "Lançamentos" l, generate_series(1, 3) o
  WHERE l."Código" BETWEEN conta_inicial AND conta_final
    AND o <= 1 + l."Código" % 3
    AND NOT EXISTS (SELECT 1 FROM "Pedidos" p WHERE p."Lançamento" = l."Código");
  -- Fresh statistics keep the planner off nested loops over tables it
  -- believes empty.
  ANALYZE "Pedidos";

  INSERT INTO "Pedidos_Produtos" ("Pedido", "Item", "Produto", "SubItem", "QDE", "Fator",
                                  "Preço", "PreçoTotal", "Status", "DataDaInclusão")
  SELECT p."Código", i, dp.produto, 0, 1 + (p."Código" + i) % 2, 1,
         dp.preco, dp.preco * (1 + (p."Código" + i) % 2),
         CASE WHEN l."Status" & 64 <> 0 AND dp.comissionado THEN 64 ELSE 0 END,
         p."DataDaInclusão"
  FROM "Pedidos" p
  JOIN "Lançamentos" l ON l."Código" = p."Lançamento"
  JOIN demo_totais t ON t.unidade = l."Unidade"
  CROSS JOIN generate_series(1, 4) i
  JOIN demo_produtos dp
    ON dp.unidade = l."Unidade"
   AND dp.n = 1 + (p."Código" * 31 + i * 17) % t.total
  WHERE p."Lançamento" BETWEEN conta_inicial AND conta_final
    AND i <= 1 + p."Código" % 4
    AND NOT EXISTS (SELECT 1 FROM "Pedidos_Produtos" pp WHERE pp."Pedido" = p."Código");
  GET DIAGNOSTICS itens = ROW_COUNT;
  ANALYZE "Pedidos_Produtos";

  PERFORM demo.aplicar_comissao(conta_inicial, conta_final);

  DROP TABLE demo_produtos;
  DROP TABLE demo_totais;
  RETURN itens;
END $$;

-- Closed sales of past days: "contas_por_dia" accounts on each of "dias"
-- days, the first "dia_inicial" days ago (0 = today, emitted before now),
-- with account codes from "conta_inicial" on. Each account is served at one
-- active table of a unit by the table's waiter (or, for a table without one,
-- a waiter of the database), holds the orders of demo.gerar_pedidos,
-- carries the 10% service charge unless it is a counter sale or one of
-- every five, and is paid on emission. One account in 17 is cancelled. The
-- same arguments always give the same rows. Answers the number of order
-- items written.
CREATE FUNCTION demo.gerar_historico(conta_inicial integer, dia_inicial integer,
                                     dias integer, contas_por_dia integer)
RETURNS bigint
LANGUAGE plpgsql
SET search_path = dbo, public
AS $$
DECLARE
  itens bigint;
  conta_final integer := conta_inicial + dias * contas_por_dia - 1;
BEGIN
  CREATE TEMP TABLE demo_mesas ON COMMIT DROP AS
    SELECT a."Unidade" AS unidade, a."Atendimento" AS atendimento,
           COALESCE(a."Vendedor",
                    (SELECT min(f."Código") FROM "Fornecedores" f
                     WHERE f."Vendedor" AND f."Ativo")) AS vendedor,
           row_number() OVER (ORDER BY a."Unidade", a."Atendimento") AS n
    FROM "Atendimentos" a
    WHERE a."Tipo" = 1 AND a."Ativo" AND a."Unidade" IS NOT NULL;
  ANALYZE demo_mesas;

  -- Accounts: emitted late in the afternoon or evening of their day (today:
  -- in the minutes before now, never before midnight), opened 35 to 125
  -- minutes earlier.
  INSERT INTO "Lançamentos" ("Código", "Tipo", "Unidade", "Atendimento", "Vendedor",
                             "Status", "DataDaInclusão", "DataDeEdição", "DataDeEmissão",
                             "QdeHomens", "QdeMulheres", "QdeCriancas", "Cliente")
  SELECT c.codigo,
         CASE WHEN c.codigo % 9 = 0 THEN 23 ELSE 17 END,
         m.unidade, m.atendimento, m.vendedor,
         CASE WHEN c.codigo % 17 = 0 THEN 65
              WHEN c.codigo % 9 = 0 OR c.codigo % 5 = 0 THEN 0
              ELSE 64 END,
         c.emissao - make_interval(mins => 35 + (c.codigo * 13) % 90),
         c.emissao, c.emissao,
         1 + c.codigo % 3, c.codigo % 2, (c.codigo % 4 = 0)::integer,
         CASE WHEN c.codigo % 11 = 0
              THEN (SELECT min(cl."Código") + (c.codigo / 11) % GREATEST(count(*), 1)
                    FROM "Clientes" cl) END
  FROM (
    SELECT conta_inicial + (d - dia_inicial) * contas_por_dia + (k - 1) AS codigo,
           CASE WHEN d = 0
                THEN GREATEST(date_trunc('day', LOCALTIMESTAMP) + make_interval(secs => k),
                              LOCALTIMESTAMP - make_interval(mins => 5 + k * 9))
                ELSE date_trunc('day', LOCALTIMESTAMP) - make_interval(days => d)
                     + interval '11 hours 30 minutes' + make_interval(mins => (k * 53 + d * 7) % 660)
           END AS emissao,
           d, k
    FROM generate_series(dia_inicial, dia_inicial + dias - 1) d,
         generate_series(1, contas_por_dia) k
  ) c
  JOIN demo_mesas m
    ON m.n = 1 + (c.k * 7 + c.d * 3) % (SELECT count(*) FROM demo_mesas);
  DROP TABLE demo_mesas;
  ANALYZE "Lançamentos";

  itens := demo.gerar_pedidos(conta_inicial, conta_final);

  -- Paid on emission, by a payment method chosen by the account code.
  INSERT INTO "Contas" ("Lançamento", "Natureza", "Valor", "ValorPago", "DataDeVencimento",
                        "DataDeRecebimento", "DataDePagamento", "Histórico", "FormaDePagamento",
                        "ContaCorrente", "Status")
  SELECT l."Código", 1, t.total, t.total, l."DataDeEmissão", l."DataDeEmissão",
         l."DataDeEmissão", 1, 1 + l."Código" % 6, 1, 0
  FROM "Lançamentos" l
  JOIN (SELECT p."Lançamento", SUM(p."VendedorComissaoValor" + i.valor) AS total
        FROM "Pedidos" p
        JOIN (SELECT pp."Pedido", SUM(pp."PreçoTotal") AS valor
              FROM "Pedidos_Produtos" pp
              WHERE pp."Pedido" BETWEEN conta_inicial * 10 AND conta_final * 10 + 9
              GROUP BY pp."Pedido") i ON i."Pedido" = p."Código"
        WHERE p."Lançamento" BETWEEN conta_inicial AND conta_final
        GROUP BY p."Lançamento") t ON t."Lançamento" = l."Código"
  WHERE l."Código" BETWEEN conta_inicial AND conta_final AND l."Status" & 1 = 0;

  INSERT INTO "Lançamentos_FormasDePagamento" ("Lançamento", "FormaDePagamento", "Valor",
                                               "DataDaInclusão")
  SELECT c."Lançamento", c."FormaDePagamento", c."Valor", c."DataDePagamento"
  FROM "Contas" c
  WHERE c."Lançamento" BETWEEN conta_inicial AND conta_final;

  RETURN itens;
END $$;
