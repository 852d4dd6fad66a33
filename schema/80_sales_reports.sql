-- What the waiters' and managers' reports read: a waiter's sales and
-- service charge of a day, the daily goal and how far it is reached, the
-- commission over a period, and the ABC curve of product sales.
--
-- A sale account is a "Lançamentos" row of kind ("Tipo") 16 to 64; status
-- bit value 1 marks it cancelled, 64 that it carries the service charge. A
-- sale order is a "Pedidos" row of nature -1 of the account; its waiter is
-- its "Vendedor". Daily goals ("Metas") hold one value per weekday,
-- "Valor_1" on Sunday to "Valor_7" on Saturday.

-- The sale accounts that count for the day of "Data": not cancelled, and
-- either still open or emitted on that day (the whole day, to its last
-- millisecond).
CREATE OR REPLACE FUNCTION "fn_PALM_ContasDoDia"("Data" timestamp)
RETURNS TABLE ("Lancamento" integer, "Status" integer)
LANGUAGE sql STABLE AS $$
  SELECT l."Código", COALESCE(l."Status", 0)
  FROM dbo."Lançamentos" l
  WHERE COALESCE(l."Status", 0) & 1 = 0
    AND l."Tipo" BETWEEN 16 AND 64
    AND (l."DataDeEmissão" IS NULL
         OR (l."DataDeEmissão" >= date_trunc('day', $1)
             AND l."DataDeEmissão" < date_trunc('day', $1) + interval '1 day'))
$$;
GO

-- A waiter's day: the orders holding a product that is not the service
-- charge (kind "X") count as sold, with their value; the orders holding the
-- service-charge product give the service charge, with their value. Each
-- order counts once on each side, however many orders share a value. One
-- row when the waiter sold anything that day, none otherwise.
CREATE OR REPLACE FUNCTION "fn_PALM_Garcon_CheckVendas"("Garcon" integer, "Data" timestamp)
RETURNS TABLE ("Código" integer, "Nome" varchar(100), "QDE" integer,
               "TotalVendido" numeric(15,4), "TotalComissao" numeric(15,4))
LANGUAGE sql STABLE AS $$
  WITH pedidos AS (
    SELECT t."ValorDoPedido" AS valor,
           EXISTS (SELECT 1 FROM dbo."Pedidos_Produtos" pp
                   JOIN dbo."Produtos" pr ON pr."Código" = pp."Produto"
                   WHERE pp."Pedido" = pe."Código"
                     AND COALESCE(pr."Tipo", '') <> 'X') AS vendido,
           EXISTS (SELECT 1 FROM dbo."Pedidos_Produtos" pp
                   JOIN dbo."Produtos" pr ON pr."Código" = pp."Produto"
                   WHERE pp."Pedido" = pe."Código" AND pr."Tipo" = 'X') AS taxa
    FROM dbo."fn_PALM_ContasDoDia"($2) c
    JOIN dbo."Pedidos" pe
      ON pe."Lançamento" = c."Lancamento" AND pe."Natureza" = -1 AND pe."Vendedor" = $1
    JOIN dbo."vw_PALM_PedidosTotais" t ON t."Pedido" = pe."Código"
  )
  SELECT f."Código", f."Nome"::varchar(100),
         (count(*) FILTER (WHERE p.vendido))::integer,
         COALESCE(sum(p.valor) FILTER (WHERE p.vendido), 0)::numeric(15,4),
         COALESCE(sum(p.valor) FILTER (WHERE p.taxa), 0)::numeric(15,4)
  FROM pedidos p
  JOIN dbo."Fornecedores" f ON f."Código" = $1
  WHERE p.vendido OR p.taxa
  GROUP BY f."Código", f."Nome"
  ORDER BY f."Nome"
$$;
GO

-- The older form of a waiter's day, over the point-of-sale order values:
-- the number of orders, their value, and the service charge of the orders
-- whose account carries it.
CREATE OR REPLACE FUNCTION "fn_VendasGarcon"("Garcon" integer, "Data" timestamp)
RETURNS TABLE ("Código" integer, "Nome" varchar(100), "QDE" integer,
               "TotalVendido" numeric(15,4), "TotalComissao" numeric(15,4))
LANGUAGE sql STABLE AS $$
  SELECT f."Código", f."Nome"::varchar(100), count(*)::integer,
         COALESCE(sum(v."ValorDoPedido"), 0)::numeric(15,4),
         COALESCE(sum(CASE WHEN c."Status" & 64 <> 0 THEN v."ValorDaComissão" ELSE 0 END),
                  0)::numeric(15,4)
  FROM dbo."fn_PALM_ContasDoDia"($2) c
  JOIN dbo."Pedidos" pe
    ON pe."Lançamento" = c."Lancamento" AND pe."Natureza" = -1 AND pe."Vendedor" = $1
  JOIN dbo."Fornecedores" f ON f."Código" = pe."Vendedor"
  JOIN dbo."vw_Pedidos_Valores" v ON v."Pedido" = pe."Código"
  GROUP BY f."Código", f."Nome"
  ORDER BY f."Nome"
$$;
GO

-- Every waiter's sales of today, with the server's own order values.
CREATE OR REPLACE VIEW "vw_PALM_FaturadoHoje" AS
SELECT f."Código",
       f."Nome",
       count(*)::integer AS "QDE",
       COALESCE(sum(t."ValorDoPedido"), 0)::numeric(15,4) AS "TotalVendido",
       COALESCE(sum(CASE WHEN c."Status" & 64 <> 0 THEN t."ValorDaComissão" ELSE 0 END),
                0)::numeric(15,4) AS "TotalComissão"
FROM dbo."fn_PALM_ContasDoDia"((SELECT d."NOW" FROM dbo."vw_DataHora" d)) c
JOIN dbo."Pedidos" pe ON pe."Lançamento" = c."Lancamento" AND pe."Natureza" = -1
JOIN dbo."Fornecedores" f ON f."Código" = pe."Vendedor"
JOIN dbo."vw_PALM_PedidosTotais" t ON t."Pedido" = pe."Código"
GROUP BY f."Código", f."Nome";
GO

-- The goal value of a weekday from a goal's seven values (Sunday first).
CREATE OR REPLACE FUNCTION "fn_PALM_ValorDaMetaNoDia"("Data" timestamp,
    "Valor_1" numeric, "Valor_2" numeric, "Valor_3" numeric, "Valor_4" numeric,
    "Valor_5" numeric, "Valor_6" numeric, "Valor_7" numeric)
RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT (ARRAY[$2, $3, $4, $5, $6, $7, $8])[extract(dow FROM $1)::integer + 1]
$$;
GO

-- A waiter's goal for the day of "Data": the value of that weekday in the
-- goal (of any unit) whose validity holds "Data"; 0 when there is none.
CREATE OR REPLACE FUNCTION "fn_PALM_Garcon_CheckMeta"("Garcon" integer, "Data" timestamp)
RETURNS numeric(10,2)
LANGUAGE sql STABLE AS $$
  SELECT COALESCE((
    SELECT dbo."fn_PALM_ValorDaMetaNoDia"($2, m."Valor_1", m."Valor_2", m."Valor_3",
                                          m."Valor_4", m."Valor_5", m."Valor_6", m."Valor_7")
    FROM dbo."Metas" m
    WHERE m."Fornecedor" = $1 AND m."Início" <= $2 AND $2 <= m."Conclusão"
    ORDER BY m."Código"
    LIMIT 1), 0)::numeric(10,2)
$$;
GO

-- A waiter's day with the day's goal.
CREATE OR REPLACE FUNCTION "fn_PALM_Garcon_CheckFaturamentoEmData"("Garcon" integer,
    "Data" timestamp)
RETURNS TABLE ("Código" integer, "Nome" varchar(100), "QDE" integer,
               "TotalVendido" numeric(15,4), "TotalComissao" numeric(15,4),
               "TotalMeta" numeric(15,4))
LANGUAGE sql STABLE AS $$
  SELECT v."Código", v."Nome", v."QDE", v."TotalVendido", v."TotalComissao",
         dbo."fn_PALM_Garcon_CheckMeta"($1, $2)::numeric(15,4)
  FROM dbo."fn_PALM_Garcon_CheckVendas"($1, $2) v
$$;
GO

-- How a waiter of a unit stands against the goal at "Agora": the goal of
-- that weekday (the first goal of the unit and waiter whose days, from the
-- first to the last whole day, hold "Agora"), the day's sales and service
-- charge, the share of the goal reached in percent (100 without a goal)
-- and the goal's first and last day ("N/I" without a goal). Always one row.
CREATE OR REPLACE FUNCTION "fn_PALM_CheckMeta"("Unidade" integer, "Garcon" integer,
    "Agora" timestamp)
RETURNS TABLE ("Meta" numeric(19,4), "Vendido" numeric(19,4), "Comissao" numeric(19,4),
               "Percentual" numeric(10,2), "Inicio" varchar(20), "Conclusao" varchar(20))
LANGUAGE sql STABLE AS $$
  WITH meta AS (
    SELECT COALESCE(dbo."fn_PALM_ValorDaMetaNoDia"($3, m."Valor_1", m."Valor_2", m."Valor_3",
                                                   m."Valor_4", m."Valor_5", m."Valor_6",
                                                   m."Valor_7"), 0) AS valor,
           m."Início" AS inicio, m."Conclusão" AS conclusao
    FROM dbo."Metas" m
    WHERE m."Unidade" = $1 AND m."Fornecedor" = $2
      AND $3 >= date_trunc('day', m."Início")
      AND $3 < date_trunc('day', m."Conclusão") + interval '1 day'
    ORDER BY m."Código"
    LIMIT 1
  ), vendas AS (
    SELECT v."TotalVendido" AS vendido, v."TotalComissao" AS comissao
    FROM dbo."fn_PALM_Garcon_CheckVendas"($2, $3) v
    LIMIT 1
  ), r AS (
    SELECT COALESCE(meta.valor, 0) AS meta, COALESCE(vendas.vendido, 0) AS vendido,
           COALESCE(vendas.comissao, 0) AS comissao, meta.inicio, meta.conclusao
    FROM (SELECT 1) um
    LEFT JOIN meta ON true
    LEFT JOIN vendas ON true
  )
  SELECT r.meta::numeric(19,4), r.vendido::numeric(19,4), r.comissao::numeric(19,4),
         (CASE WHEN r.meta > 0 THEN r.vendido / r.meta * 100 ELSE 100 END)::numeric(10,2),
         COALESCE(to_char(r.inicio, 'DD/MM/YYYY'), 'N/I')::varchar(20),
         COALESCE(to_char(r.conclusao, 'DD/MM/YYYY'), 'N/I')::varchar(20)
  FROM r
$$;
GO

-- For each goal in force now, two rows per waiter: today's goal ("Meta do
-- Dia") and today's sales ("Total Vendido"), 0 when missing.
CREATE OR REPLACE VIEW "vw_PALM_Metas" AS
WITH metas AS (
  SELECT m."Fornecedor" AS vendedor,
         dbo."fn_PALM_ValorDaMetaNoDia"(d."NOW", m."Valor_1", m."Valor_2", m."Valor_3",
                                        m."Valor_4", m."Valor_5", m."Valor_6",
                                        m."Valor_7") AS valor
  FROM dbo."Metas" m
  CROSS JOIN dbo."vw_DataHora" d
  WHERE m."Início" <= d."NOW" AND d."NOW" <= m."Conclusão"
)
SELECT m.vendedor AS "Vendedor", 'Meta do Dia'::varchar(20) AS "Descrição",
       COALESCE(m.valor, 0)::numeric(19,4) AS "Total"
FROM metas m
UNION
SELECT m.vendedor, 'Total Vendido'::varchar(20),
       COALESCE((SELECT h."TotalVendido" FROM dbo."vw_PALM_FaturadoHoje" h
                 WHERE h."Código" = m.vendedor), 0)::numeric(19,4)
FROM metas m;
GO

-- A waiter's commission over the sale accounts emitted from "DtIni" to
-- "DtFim" (both included), cancelled ones left out (a cancelled sale earns
-- nothing): one row ("Posicao" 1) per emission day, and before them one row
-- ("Posicao" 0, "Dia" 01/01/1900) with the sums of the period; no row when
-- the waiter sold nothing in the period. Per day: the accounts
-- with the waiter's sale orders ("Atendimentos") and those orders
-- ("Pedidos"); the largest party among those accounts ("Pessoas", at least
-- 1); the value of the main items without a fee of the accounts whose items
-- sum above zero ("ValorVendido") and the service charge the orders of
-- those accounts carry where the account carries it, cut to cents
-- ("ValorDaComissao"); the quantity of the main items with a price, rounded
-- up ("Qde"). Every row carries the waiter's name and commission rates.
CREATE OR REPLACE FUNCTION "fn_ANDROID_VendedorComissao"("VendedorID" integer,
    "DtIni" timestamp, "DtFim" timestamp)
RETURNS TABLE ("Posicao" integer, "Vendedor" integer, "Nome" varchar(255), "Dia" timestamp(3),
               "Comissao" numeric(19,4), "Comissao1" numeric(19,4), "Comissao2" numeric(19,4),
               "Comissao3" numeric(19,4), "Comissao4" numeric(19,4), "Comissao5" numeric(19,4),
               "Pedidos" integer, "ValorVendido" numeric(19,4), "ValorDaComissao" numeric(19,4),
               "Atendimentos" integer, "Pessoas" integer, "Qde" integer)
LANGUAGE sql STABLE AS $$
  WITH pedidos AS (
    SELECT l."LancamentoID" AS conta, date_trunc('day', l."Emissao") AS dia,
           COALESCE(l."Status", 0) AS status, l."Pessoas" AS pessoas,
           pe."PedidoID" AS pedido, pe."VendedorComissaoValor" AS comissao
    FROM dbo."vwLancamentos" l
    JOIN dbo."vwPedidos" pe
      ON pe."LancamentoID" = l."LancamentoID" AND pe."Natureza" = -1 AND pe."Vendedor" = $1
    WHERE l."Emissao" BETWEEN $2 AND $3
      AND l."Tipo" BETWEEN 16 AND 64
      AND COALESCE(l."Status", 0) & 1 = 0
  ), vendidas AS (
    SELECT p.conta, sum(pp."PrecoTotal") AS valor
    FROM pedidos p
    JOIN dbo."vwPedidosProdutos" pp
      ON pp."PedidoID" = p.pedido AND pp."SubItem" = 0
     AND pp."Qde" <> 0 AND pp."Fator" <> 0 AND COALESCE(pp."Taxa", 0) = 0
    GROUP BY p.conta
    HAVING sum(pp."PrecoTotal") > 0
  ), contas AS (
    SELECT p.dia, p.conta, max(v.valor) AS valor,
           CASE WHEN max(p.status) & 64 <> 0 THEN sum(p.comissao) ELSE 0 END AS comissao
    FROM pedidos p
    JOIN vendidas v ON v.conta = p.conta
    GROUP BY p.dia, p.conta
  ), quantidades AS (
    SELECT p.dia, ceil(sum(pp."Qde")) AS qde
    FROM pedidos p
    JOIN dbo."vwPedidosProdutos" pp
      ON pp."PedidoID" = p.pedido AND pp."SubItem" = 0 AND pp."Preco" > 0
    GROUP BY p.dia
  ), dias AS (
    SELECT p.dia,
           count(DISTINCT p.pedido) AS pedidos,
           count(DISTINCT p.conta) AS atendimentos,
           CASE WHEN COALESCE(max(p.pessoas), 0) = 0 THEN 1 ELSE max(p.pessoas) END AS pessoas,
           COALESCE((SELECT sum(c.valor) FROM contas c WHERE c.dia = p.dia), 0) AS valor,
           COALESCE(trunc((SELECT sum(c.comissao) FROM contas c WHERE c.dia = p.dia), 2), 0)
             AS comissao,
           COALESCE((SELECT q.qde FROM quantidades q WHERE q.dia = p.dia), 0) AS qde
    FROM pedidos p
    GROUP BY p.dia
  ), linhas AS (
    SELECT 1 AS posicao, d.dia, d.pedidos, d.valor, d.comissao, d.atendimentos,
           d.pessoas, d.qde
    FROM dias d
    UNION ALL
    SELECT 0, '1900-01-01'::timestamp, sum(d.pedidos), sum(d.valor), sum(d.comissao),
           sum(d.atendimentos), sum(d.pessoas), sum(d.qde)
    FROM dias d
    HAVING count(*) > 0
  )
  SELECT r.posicao, $1, f."Nome"::varchar(255), r.dia::timestamp(3),
         f."Comissão"::numeric(19,4), f."Comissão1"::numeric(19,4),
         f."Comissão2"::numeric(19,4), f."Comissão3"::numeric(19,4),
         f."Comissão4"::numeric(19,4), f."Comissão5"::numeric(19,4),
         r.pedidos::integer, r.valor::numeric(19,4), r.comissao::numeric(19,4),
         r.atendimentos::integer, r.pessoas::integer, r.qde::integer
  FROM linhas r
  LEFT JOIN dbo."Fornecedores" f ON f."Código" = $1
  ORDER BY r.posicao, f."Nome", r.dia
$$;
GO

-- The ABC curve of the products sold in the accounts emitted from "DtIni"
-- to "DtFim" (both included), not cancelled, of the unit (of every unit
-- when "Unidade" is 0): per product, the unit prices (price over factor:
-- average, smallest, largest), the quantity sold and its value; ranked by
-- value, with each product's share of the whole in percent and the running
-- share, which reads 100 once it passes 99.9. A product whose quantities
-- cancel out has no average price sold (NULL) instead of failing the
-- curve, and so has every share when the whole value is zero.
CREATE OR REPLACE FUNCTION "fn_PALM_VendasCurvaABC"("DtIni" timestamp, "DtFim" timestamp,
    "Unidade" integer)
RETURNS TABLE ("Row" integer, "ProdutoID" bigint, "Nome" varchar(255), "UN" varchar(20),
               "PrecoDeVenda" numeric(19,4), "Qde" numeric(10,2), "TotalVendido" numeric(10,3),
               "PrecoMinimo" numeric(19,4), "PrecoMedio" numeric(19,4),
               "PrecoMaximo" numeric(19,4), "Percentual" numeric(10,3),
               "Acumulado" numeric(10,3), "FaturamentoTotal" numeric(10,3),
               "PrecoMedioVendido" numeric(10,3))
LANGUAGE sql STABLE AS $$
  WITH vendas AS (
    SELECT pp."Produto" AS produto,
           avg(pp."Preço" / pp."Fator") AS medio,
           min(pp."Preço" / pp."Fator") AS minimo,
           max(pp."Preço" / pp."Fator") AS maximo,
           sum(pp."QDE" * pp."Fator") AS qde,
           sum(pp."PreçoTotal") AS total
    FROM dbo."Lançamentos" l
    JOIN dbo."Pedidos" pe ON pe."Lançamento" = l."Código" AND pe."Natureza" <> 0
    JOIN dbo."Pedidos_Produtos" pp
      ON pp."Pedido" = pe."Código" AND pp."SubItem" = 0 AND pp."Fator" <> 0
     AND pp."Preço" > 0
    JOIN dbo."Fornecedores" g ON g."Código" = 0
    WHERE l."DataDeEmissão" BETWEEN $1 AND $2
      AND COALESCE(l."Status", 0) & 1 = 0
      AND l."Tipo" BETWEEN 16 AND 64
      AND ($3 = 0 OR l."Unidade" = $3)
    GROUP BY pp."Produto"
  ), linhas AS (
    SELECT row_number() OVER (ORDER BY v.total DESC, v.produto) AS linha,
           v.*, pr."Descrição" AS nome, pr."UNE" AS un,
           sum(v.total) OVER () AS faturamento
    FROM vendas v
    JOIN dbo."Produtos" pr ON pr."Código" = v.produto
  ), partes AS (
    SELECT l.*, round(l.total / NULLIF(l.faturamento, 0) * 100, 2) AS percentual
    FROM linhas l
  ), acumuladas AS (
    SELECT p.*, sum(p.percentual) OVER (ORDER BY p.linha) AS acumulado
    FROM partes p
  )
  SELECT a.linha::integer, a.produto::bigint, a.nome::varchar(255), a.un::varchar(20),
         a.medio::numeric(19,4), a.qde::numeric(10,2), a.total::numeric(10,3),
         a.minimo::numeric(19,4), a.medio::numeric(19,4), a.maximo::numeric(19,4),
         a.percentual::numeric(10,3),
         (CASE WHEN a.acumulado > 99.9 THEN 100 ELSE a.acumulado END)::numeric(10,3),
         a.faturamento::numeric(10,3),
         (a.total / NULLIF(a.qde, 0))::numeric(10,3)
  FROM acumuladas a
  ORDER BY a.linha
$$;
GO

-- A waiter's day with the day's goal (kept for the operators' own tools;
-- the program does not call it).
CREATE OR REPLACE FUNCTION "sp_FaturadoDia"("Garcon" integer, "Data" timestamp)
RETURNS TABLE ("Código" integer, "Nome" varchar(100), "QDE" integer,
               "TotalVendido" numeric(15,4), "TotalComissao" numeric(15,4),
               "Meta" numeric(10,2))
LANGUAGE sql STABLE AS $$
  SELECT v."Código", v."Nome", v."QDE", v."TotalVendido", v."TotalComissao",
         dbo."fn_PALM_Garcon_CheckMeta"($1, $2)
  FROM dbo."fn_VendasGarcon"($1, $2) v
$$;
GO
