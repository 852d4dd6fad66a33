-- Demo service in progress: open tables with their orders (times relative to
-- the moment the demo is loaded), a printed bill, a blocked table, an advance
-- payment with a discount, check-ins with spending limits, a table closing
-- with desserts and coffees, an open delivery, an overdue client debt and
-- thirty days of past sales.
SET client_min_messages = warning;
SET search_path = dbo, public;

-- Check-ins; a positive credit is the table's spending limit.
INSERT INTO "CHECKINS" ("Código", "Unidade", "Atendimento", "Cliente", "Nome", "Crédito",
                        "DataDaInclusão") VALUES
  (1, 1, 19, NULL, 'CHECK-IN MESA 19', 100.00, LOCALTIMESTAMP - interval '52 minutes'),
  (2, 1, 101, NULL, 'CARTÃO 101', 0, LOCALTIMESTAMP - interval '37 minutes'),
  (3, 2, 9, 7, 'LUCIANA RODRIGUES', 150.00, LOCALTIMESTAMP - interval '57 minutes');

-- Open accounts: "minutos" since opening; status 64 = service charge, 96 =
-- service charge and bill printed.
INSERT INTO "Lançamentos" ("Código", "Tipo", "Unidade", "Atendimento", "Vendedor", "Status",
                           "DataDaInclusão", "DataDeEdição", "QdeHomens", "QdeMulheres",
                           "QdeCriancas", "CHECKIN", "Abatimento", "Cliente")
SELECT c.codigo, c.tipo, c.unidade, c.atendimento, c.vendedor, c.status,
       LOCALTIMESTAMP - make_interval(mins => c.minutos),
       LOCALTIMESTAMP - make_interval(mins => c.editado),
       c.homens, c.mulheres, c.criancas, c.checkin, c.abatimento, c.cliente
FROM (VALUES
  (1001, 17, 1, 3,    11,  70, 64,  5, 2, 2, 0, NULL, 0,     NULL),
  (1002, 17, 1, 5,    11,  45, 64,  5, 1, 1, 1, NULL, 0,     NULL),
  (1003, 17, 1, 7,    12, 125, 96, 10, 3, 1, 0, NULL, 0,     NULL),
  (1004, 17, 1, 8,    12,  30, 64,  5, 2, 0, 0, NULL, 0,     NULL),
  (1005, 17, 1, 10,   12,  95, 64,  5, 4, 2, 2, NULL, 10.00, NULL),
  (1006, 17, 1, 12,   15,  90, 64,  5, 5, 3, 0, NULL, 0,     NULL),
  (1007, 17, 1, 14,   15,  20,  0,  5, 1, 0, 0, NULL, 0,     NULL),
  (1008, 17, 1, 19,   16,  50, 64,  5, 2, 0, 0, 1,    0,     NULL),
  (1009, 18, 1, 101,  16,  35, 64,  5, 1, 0, 0, 2,    0,     NULL),
  (1010, 17, 2, 2,    13,  40, 64,  5, 2, 2, 0, NULL, 0,     NULL),
  (1011, 17, 2, 4,    13,  15, 64,  5, 1, 0, 0, NULL, 0,     NULL),
  (1012, 17, 2, 9,    14,  55, 64,  5, 2, 0, 0, 3,    0,     7),
  (1013, 22, 1, NULL, 12,  25,  0,  5, 1, 0, 0, NULL, 0,     1)
) c (codigo, tipo, unidade, atendimento, vendedor, minutos, status, editado,
     homens, mulheres, criancas, checkin, abatimento, cliente);

-- Table 8 of unit 1 is blocked at the cash desk.
INSERT INTO "Lançamentos_Vendas" ("LancamentoID", "Bloqueado")
SELECT l."Código", l."Código" = 1004 FROM "Lançamentos" l;

-- Orders of the open accounts ("minutos" ago) and their items. A sub-item
-- ("subitem" = the number of its main item) is a flavour of an assembled
-- pizza or a free side dish; paid extras are items of their own.
CREATE TEMP TABLE demo_pedidos (pedido integer, conta integer, minutos integer);
INSERT INTO demo_pedidos VALUES
  (10011, 1001, 65), (10012, 1001, 40),
  (10021, 1002, 40), (10022, 1002, 20),
  (10031, 1003, 120), (10032, 1003, 80), (10033, 1003, 30),
  (10041, 1004, 25),
  (10051, 1005, 90), (10052, 1005, 60), (10053, 1005, 30),
  (10061, 1006, 85), (10062, 1006, 15),
  (10071, 1007, 18),
  (10081, 1008, 45),
  (10091, 1009, 30),
  (10101, 1010, 35), (10102, 1010, 10),
  (10111, 1011, 12),
  (10121, 1012, 50),
  (10131, 1013, 20);

CREATE TEMP TABLE demo_itens (pedido integer, item integer, produto integer, qde numeric,
                              fator numeric, subitem integer, obs varchar(255));
INSERT INTO demo_itens VALUES
  (10011, 1, 801, 2, 1, 0, NULL),
  (10011, 2, 706, 1, 1, 0, 'SEM AÇÚCAR'),
  (10011, 3, 101, 1, 1, 0, NULL),
  (10012, 1, 302, 1, 1, 0, 'AO PONTO'),
  (10012, 2, 303, 1, 1, 0, NULL),
  (10012, 3, 801, 2, 1, 0, NULL),
  (10021, 1, 612, 1, 1, 0, NULL),
  (10021, 2, 602, 1, 0.5, 1, NULL),
  (10021, 3, 605, 1, 0.5, 1, NULL),
  (10021, 4, 705, 2, 1, 0, NULL),
  (10022, 1, 803, 1, 1, 0, NULL),
  (10031, 1, 104, 1, 1, 0, NULL),
  (10031, 2, 110, 1, 1, 0, NULL),
  (10031, 3, 803, 3, 1, 0, NULL),
  (10032, 1, 401, 1, 1, 0, 'SEM PIMENTA'),
  (10032, 2, 912, 2, 1, 0, NULL),
  (10033, 1, 1002, 2, 1, 0, NULL),
  (10033, 2, 1101, 2, 1, 0, NULL),
  (10041, 1, 901, 2, 1, 0, NULL),
  (10041, 2, 112, 1, 1, 0, NULL),
  (10051, 1, 101, 1, 1, 0, NULL),
  (10051, 2, 103, 1, 1, 0, NULL),
  (10051, 3, 712, 1, 1, 0, NULL),
  (10051, 4, 809, 2, 1, 0, NULL),
  (10052, 1, 301, 2, 1, 0, 'MAL PASSADO'),
  (10052, 2, 1208, 2, 1, 1, NULL),
  (10052, 3, 1209, 2, 1, 1, NULL),
  (10052, 4, 206, 1, 1, 0, NULL),
  (10053, 1, 702, 3, 1, 0, NULL),
  (10061, 1, 503, 1, 1, 0, NULL),
  (10061, 2, 505, 1, 1, 0, NULL),
  (10061, 3, 708, 2, 1, 0, NULL),
  (10061, 4, 709, 1, 1, 0, NULL),
  (10062, 1, 1001, 2, 1, 0, NULL),
  (10062, 2, 1101, 2, 1, 0, NULL),
  (10062, 3, 1106, 1, 1, 0, NULL),
  (10071, 1, 311, 1, 1, 0, 'BEM PASSADO'),
  (10071, 2, 1201, 1, 1, 0, NULL),
  (10071, 3, 704, 1, 1, 0, NULL),
  (10081, 1, 801, 2, 1, 0, NULL),
  (10081, 2, 112, 1, 1, 0, NULL),
  (10091, 1, 805, 2, 1, 0, NULL),
  (10091, 2, 907, 1, 1, 0, NULL),
  (10101, 1, 601, 1, 1, 0, NULL),
  (10101, 2, 707, 2, 1, 0, NULL),
  (10102, 1, 1005, 2, 1, 0, NULL),
  (10111, 1, 202, 1, 1, 0, NULL),
  (10111, 2, 710, 1, 1, 0, NULL),
  (10121, 1, 404, 1, 1, 0, NULL),
  (10121, 2, 911, 2, 1, 0, NULL),
  (10131, 1, 503, 2, 1, 0, 'PARA VIAGEM'),
  (10131, 2, 712, 1, 1, 0, NULL);

INSERT INTO "Pedidos" ("Código", "Lançamento", "Natureza", "Vendedor", "Comissão",
                       "DataDaInclusão", "DataDeEdição", "Taxa")
SELECT dp.pedido, dp.conta, -1, l."Vendedor",
       CASE WHEN l."Status" & 64 <> 0 THEN 10 ELSE 0 END,
       LOCALTIMESTAMP - make_interval(mins => dp.minutos),
       LOCALTIMESTAMP - make_interval(mins => dp.minutos),
       CASE WHEN l."Tipo" = 22 THEN 8.00 END
FROM demo_pedidos dp JOIN "Lançamentos" l ON l."Código" = dp.conta;

-- Main items at the price of the unit's table list; sub-items at no price.
INSERT INTO "Pedidos_Produtos" ("Pedido", "Item", "Produto", "SubItem", "QDE", "Fator",
                                "Preço", "PreçoTotal", "Status", "Observações", "DataDaInclusão")
SELECT di.pedido, di.item, di.produto, di.subitem, di.qde, di.fator,
       CASE WHEN di.subitem = 0 THEN pv."Preco" * di.fator ELSE 0 END,
       CASE WHEN di.subitem = 0 THEN pv."Preco" * di.fator * di.qde ELSE 0 END,
       CASE WHEN l."Status" & 64 <> 0 AND p."Comissionado" AND di.subitem = 0 THEN 64 ELSE 0 END,
       di.obs, pe."DataDaInclusão"
FROM demo_itens di
JOIN "Pedidos" pe ON pe."Código" = di.pedido
JOIN "Lançamentos" l ON l."Código" = pe."Lançamento"
JOIN "Produtos" p ON p."Código" = di.produto
JOIN "UnidadesModalidades" um ON um."UnidadeID" = l."Unidade" AND um."ModalidadeID" = 17
JOIN "ProdutosPrecosDeVenda" pv ON pv."ProdutoID" = di.produto AND pv."PrecoID" = um."PrecoID";

-- The delivery carries its fee as an item of its own.
INSERT INTO "Pedidos_Produtos" ("Pedido", "Item", "Produto", "SubItem", "QDE", "Fator",
                                "Preço", "PreçoTotal", "Status", "Taxa", "DataDaInclusão")
SELECT 10131, 3, 1303, 0, 1, 1, 8.00, 8.00, 0, 8.00, LOCALTIMESTAMP - interval '20 minutes';

DO $$
BEGIN
  PERFORM demo.aplicar_comissao(1001, 1013);
END $$;

DROP TABLE demo_itens;
DROP TABLE demo_pedidos;

-- Advance payment of table 10 of unit 1 (paid by PIX when the guests sat).
INSERT INTO "Contas" ("Lançamento", "Natureza", "Valor", "ValorPago", "DataDeVencimento",
                      "DataDeRecebimento", "DataDePagamento", "Histórico", "FormaDePagamento",
                      "ContaCorrente", "Memorando")
VALUES (1005, 1, 50.00, 50.00, LOCALTIMESTAMP - interval '80 minutes',
        LOCALTIMESTAMP - interval '80 minutes', LOCALTIMESTAMP - interval '80 minutes',
        2, 6, 1, 'ADIANTAMENTO MESA 10');

-- A delivery forty days ago, sold on credit to José Carlos Pereira and not
-- paid yet (due thirty days ago).
INSERT INTO "Lançamentos" ("Código", "Tipo", "Unidade", "Atendimento", "Vendedor", "Status",
                           "DataDaInclusão", "DataDeEdição", "DataDeEmissão", "Cliente", "NF")
VALUES (1901, 22, 1, NULL, 12, 0,
        date_trunc('day', LOCALTIMESTAMP) - interval '40 days' + interval '19 hours',
        date_trunc('day', LOCALTIMESTAMP) - interval '40 days' + interval '20 hours',
        date_trunc('day', LOCALTIMESTAMP) - interval '40 days' + interval '20 hours', 3, 4512);
INSERT INTO "Pedidos" ("Código", "Lançamento", "Natureza", "Vendedor", "Comissão", "Taxa",
                       "DataDaInclusão")
VALUES (19011, 1901, -1, 12, 0, 8.00,
        date_trunc('day', LOCALTIMESTAMP) - interval '40 days' + interval '19 hours');
INSERT INTO "Pedidos_Produtos" ("Pedido", "Item", "Produto", "SubItem", "QDE", "Fator",
                                "Preço", "PreçoTotal", "Status", "Taxa") VALUES
  (19011, 1, 503, 0, 2, 1, 59.90, 119.80, 0, NULL),
  (19011, 2, 1303, 0, 1, 1, 8.00, 8.00, 0, 8.00);
INSERT INTO "Contas" ("Lançamento", "Natureza", "Valor", "DataDeVencimento", "Histórico",
                      "FormaDePagamento", "Memorando", "Documento_Numero", "Multa", "JurosAoMês")
VALUES (1901, 1, 127.80, date_trunc('day', LOCALTIMESTAMP) - interval '30 days', 3, 1,
        'ENTREGA A PRAZO', 'NF 4512', 2, 1);

-- Past sales: eight accounts closed earlier today, eighteen a day over the
-- thirty days before.
DO $$
BEGIN
  PERFORM demo.gerar_historico(2001, 0, 1, 8);
  PERFORM demo.gerar_historico(3001, 1, 30, 18);
END $$;
