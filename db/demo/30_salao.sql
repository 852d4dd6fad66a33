-- Demo floor and cash desk: the tables of both units (some need a check-in
-- first), the tab cards of the bar, payment methods, card integrators and a
-- few configuration values.
SET client_min_messages = warning;
SET search_path = dbo, public;

-- Unit 1: tables 1-12 in the dining room, 13-18 on the veranda, 19-20 at
-- the bar (check-in first); table 21 is being refurbished (inactive).
INSERT INTO "Atendimentos" ("Unidade", "Atendimento", "Descrição", "Tipo", "Modalidade",
                            "CheckIn", "Ambiente", "Vendedor", "Lugares")
SELECT 1, n, 'MESA ' || lpad(n::text, 2, '0'), 1, 17, n >= 19,
       CASE WHEN n <= 12 THEN 1 WHEN n <= 18 THEN 2 ELSE 3 END,
       CASE WHEN n <= 5 THEN 11 WHEN n <= 10 THEN 12 WHEN n <= 15 THEN 15 ELSE 16 END,
       CASE WHEN n IN (1, 2, 19, 20) THEN 2 WHEN n IN (11, 12) THEN 8 ELSE 4 END
FROM generate_series(1, 20) n;
INSERT INTO "Atendimentos" ("Unidade", "Atendimento", "Descrição", "Tipo", "Modalidade",
                            "Ativo", "Status", "Ambiente", "Lugares")
VALUES (1, 21, 'MESA 21 (REFORMA)', 1, 17, false, 1, 2, 4);

-- Unit 1: tab cards of the bar, always with check-in.
INSERT INTO "Atendimentos" ("Unidade", "Atendimento", "Descrição", "Tipo", "Modalidade",
                            "CheckIn", "Ambiente")
SELECT 1, n, 'CARTÃO ' || n, 5, 18, true, 3
FROM generate_series(101, 105) n;

-- Unit 2: tables 1-6 in the hall, 7-10 on the deck (9 and 10 check-in first).
INSERT INTO "Atendimentos" ("Unidade", "Atendimento", "Descrição", "Tipo", "Modalidade",
                            "CheckIn", "Ambiente", "Vendedor", "Lugares")
SELECT 2, n, 'MESA ' || lpad(n::text, 2, '0'), 1, 17, n >= 9,
       CASE WHEN n <= 6 THEN 1 ELSE 2 END,
       CASE WHEN n <= 5 THEN 13 ELSE 14 END, 4
FROM generate_series(1, 10) n;

INSERT INTO "Históricos" ("Código", "Descrição") VALUES
  (1, 'VENDA'),
  (2, 'ADIANTAMENTO DE CONSUMO'),
  (3, 'RECEBIMENTO DE CLIENTE');

INSERT INTO "ContasCorrentes" ("Código", "Descrição", "Banco", "Agência", "Conta") VALUES
  (1, 'CAIXA DO RESTAURANTE', NULL, NULL, NULL),
  (2, 'BANCO DO BRASIL', 1, '1234-5', '98765-4');

INSERT INTO "FormasDePagamento" ("Código", "Descrição", "Sigla", "Parcelas", "Ativo") VALUES
  (1, 'DINHEIRO', 'DIN', 1, true),
  (2, 'CARTÃO DE DÉBITO', 'DEB', 1, true),
  (3, 'CARTÃO DE CRÉDITO', 'CRE', 3, true),
  (4, 'CRÉDITO PARCELADO', 'CRP', 6, true),
  (5, 'VALE REFEIÇÃO', 'VR', 1, true),
  (6, 'PIX', 'PIX', 1, true),
  (7, 'CHEQUE', 'CHQ', 1, false);

-- Card terminals integrated into the handhelds; "Codigo" is the integrator's
-- own code of the payment kind.
INSERT INTO "Integracao"."Integradora" ("IntegradoraID", "IntegradoraNome", "ativo") VALUES
  (1, 'STONE', true),
  (2, 'CIELO', true),
  (3, 'GETNET', false);

INSERT INTO "Integracao"."IntegradoraItem" ("IntegradoraID", "Codigo", "Descricao",
                                            "FormaDePagamentoID", "ativo") VALUES
  (1, '1', 'DÉBITO', 2, true),
  (1, '2', 'CRÉDITO À VISTA', 3, true),
  (1, '3', 'CRÉDITO PARCELADO', 4, true),
  (1, '4', 'VOUCHER', 5, true),
  (1, '5', 'PIX', 6, true),
  (2, '10', 'DEBITO', 2, true),
  (2, '20', 'CREDITO', 3, true),
  (2, '30', 'CREDITO PARCELADO LOJA', 4, true),
  (2, '40', 'VOUCHER', 5, false),
  (3, '1', 'DEBITO', 2, true);

-- The handheld asks for the number of guests at a table.
INSERT INTO "Computadores_Configs" ("Computador", "Chave", "ValorString", "ValorReal", "Status")
VALUES (0, '\RESTAURANTE\ContarOsClientes', NULL, 1, 2);
