-- Sales closed earlier today whose service charge was posted the way the
-- point-of-sale system posts it outside the fiscal edition: as an order of
-- its own holding the service-charge product (1301, kind "X") at 10% of the
-- food and drinks, while the orders carry no charge themselves. One such
-- account per waiter, so that every waiter's day, goal and commission
-- reports show a service charge.
SET client_min_messages = warning;
SET search_path = dbo, public;

-- Accounts 2901 to 2906, emitted in the minutes before now (never before
-- midnight), opened an hour before that.
INSERT INTO "Lançamentos" ("Código", "Tipo", "Unidade", "Atendimento", "Vendedor", "Status",
                           "DataDaInclusão", "DataDeEdição", "DataDeEmissão", "QdeHomens",
                           "QdeMulheres", "QdeCriancas")
SELECT c.codigo, 17, c.unidade, c.atendimento, c.vendedor, 64,
       c.emissao - interval '1 hour', c.emissao, c.emissao, c.homens, c.mulheres, 0
FROM (SELECT w.codigo, w.unidade, w.atendimento, w.vendedor, w.homens, w.mulheres,
             GREATEST(date_trunc('day', LOCALTIMESTAMP) + make_interval(secs => w.k),
                      LOCALTIMESTAMP - make_interval(mins => 4 * w.k)) AS emissao
      FROM (VALUES (2901, 1, 1, 2,  11, 2, 1), (2902, 2, 1, 9,  12, 1, 1),
                   (2903, 3, 1, 13, 15, 3, 0), (2904, 4, 1, 17, 16, 2, 2),
                   (2905, 5, 2, 1,  13, 1, 0), (2906, 6, 2, 6,  14, 2, 1))
           w (codigo, k, unidade, atendimento, vendedor, homens, mulheres)) c;

-- The food and drinks (order = account x 10 + 1) at the unit's table
-- prices, without a charge of their own.
INSERT INTO "Pedidos" ("Código", "Lançamento", "Natureza", "Vendedor", "Comissão",
                       "DataDaInclusão", "DataDeEdição")
SELECT l."Código" * 10 + 1, l."Código", -1, l."Vendedor", 0,
       l."DataDaInclusão" + interval '10 minutes', l."DataDaInclusão" + interval '10 minutes'
FROM "Lançamentos" l
WHERE l."Código" BETWEEN 2901 AND 2906;

INSERT INTO "Pedidos_Produtos" ("Pedido", "Item", "Produto", "SubItem", "QDE", "Fator",
                                "Preço", "PreçoTotal", "Status", "DataDaInclusão")
SELECT pe."Código", i.item, i.produto, 0, i.qde, 1, pv."Preco", pv."Preco" * i.qde, 0,
       pe."DataDaInclusão"
FROM "Pedidos" pe
JOIN "Lançamentos" l ON l."Código" = pe."Lançamento"
JOIN "UnidadesModalidades" um ON um."UnidadeID" = l."Unidade" AND um."ModalidadeID" = 17
CROSS JOIN (VALUES (1, 503, 2), (2, 801, 3), (3, 1001, 1)) i (item, produto, qde)
JOIN "ProdutosPrecosDeVenda" pv ON pv."ProdutoID" = i.produto AND pv."PrecoID" = um."PrecoID"
WHERE pe."Código" BETWEEN 29011 AND 29061;

-- The service charge (order = account x 10 + 2): 10% of the food and
-- drinks, cut to cents.
INSERT INTO "Pedidos" ("Código", "Lançamento", "Natureza", "Vendedor", "Comissão",
                       "DataDaInclusão", "DataDeEdição")
SELECT l."Código" * 10 + 2, l."Código", -1, l."Vendedor", 0,
       l."DataDeEmissão", l."DataDeEmissão"
FROM "Lançamentos" l
WHERE l."Código" BETWEEN 2901 AND 2906;

INSERT INTO "Pedidos_Produtos" ("Pedido", "Item", "Produto", "SubItem", "QDE", "Fator",
                                "Preço", "PreçoTotal", "Status", "DataDaInclusão")
SELECT t."Pedido" + 1, 1, 1301, 0, 1, 1, t.taxa, t.taxa, 0, l."DataDeEmissão"
FROM (SELECT pp."Pedido", trunc(sum(pp."PreçoTotal") * 0.10, 2) AS taxa
      FROM "Pedidos_Produtos" pp
      WHERE pp."Pedido" BETWEEN 29011 AND 29061
      GROUP BY pp."Pedido") t
JOIN "Lançamentos" l ON l."Código" = t."Pedido" / 10;

-- Paid on emission: the food, drinks and charge.
INSERT INTO "Contas" ("Lançamento", "Natureza", "Valor", "ValorPago", "DataDeVencimento",
                      "DataDeRecebimento", "DataDePagamento", "Histórico", "FormaDePagamento",
                      "ContaCorrente", "Status")
SELECT l."Código", 1, t.total, t.total, l."DataDeEmissão", l."DataDeEmissão",
       l."DataDeEmissão", 1, 1 + l."Código" % 6, 1, 0
FROM "Lançamentos" l
JOIN (SELECT pe."Lançamento", sum(pp."PreçoTotal") AS total
      FROM "Pedidos" pe
      JOIN "Pedidos_Produtos" pp ON pp."Pedido" = pe."Código"
      WHERE pe."Lançamento" BETWEEN 2901 AND 2906
      GROUP BY pe."Lançamento") t ON t."Lançamento" = l."Código";

INSERT INTO "Lançamentos_FormasDePagamento" ("Lançamento", "FormaDePagamento", "Valor",
                                             "DataDaInclusão")
SELECT c."Lançamento", c."FormaDePagamento", c."Valor", c."DataDePagamento"
FROM "Contas" c
WHERE c."Lançamento" BETWEEN 2901 AND 2906;
