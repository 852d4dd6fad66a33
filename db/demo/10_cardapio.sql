-- Demo restaurant "Sabor da Terra": units, rooms, modalities, price lists,
-- categories, remarks and the menu with prices, options and compositions.
SET client_min_messages = warning;
SET search_path = dbo, public;

INSERT INTO "Parâmetros" ("Código", "Empresa", "CNPJ", "TaxaDeServiço")
VALUES (1, 'SABOR DA TERRA RESTAURANTE LTDA', '12.345.678/0001-90', 10);

INSERT INTO "Unidades" ("Código", "Nome") VALUES
  (1, 'SABOR DA TERRA - CENTRO'),
  (2, 'SABOR DA TERRA - SHOPPING');

INSERT INTO "Unidades_Ambientes" ("Unidade", "Ambiente", "Descrição") VALUES
  (1, 1, 'SALÃO PRINCIPAL'),
  (1, 2, 'VARANDA'),
  (1, 3, 'BAR'),
  (2, 1, 'SALÃO'),
  (2, 2, 'DECK');

INSERT INTO "Modalidades" ("Código", "Descrição") VALUES
  (16, 'VENDA DIRETA'),
  (17, 'MESA'),
  (18, 'CARTÃO CONSUMO'),
  (22, 'ENTREGA'),
  (23, 'BALCÃO');

-- Unit 1 sells from the "SALÃO" list, unit 2 (inside a mall) from the
-- dearer "SHOPPING" list.
INSERT INTO "Precos" ("PrecoID", "PrecoNome") VALUES
  (1, 'SALÃO'),
  (2, 'SHOPPING');

INSERT INTO "UnidadesModalidades" ("UnidadeID", "ModalidadeID", "PrecoID") VALUES
  (1, 17, 1), (1, 18, 1), (1, 22, 1), (1, 23, 1),
  (2, 17, 2), (2, 18, 2), (2, 23, 2);

-- Colours are RGB integers; "ADICIONAIS", "SERVIÇOS" and "INSUMOS" are not
-- shown as categories on the handheld.
INSERT INTO "Categorias" ("Código", "Descrição", "Apelido", "Cor", "Prioridade",
                          "Handheld", "Visivel") VALUES
  (1,  'PETISCOS',               'PETISCOS',   16753920, 90, true,  true),
  (2,  'SALADAS',                'SALADAS',     3329330, 80, true,  true),
  (3,  'CARNES',                 'CARNES',     11674146, 85, true,  true),
  (4,  'PEIXES E FRUTOS DO MAR', 'PEIXES',      4620980, 70, true,  true),
  (5,  'MASSAS',                 'MASSAS',     16766720, 75, true,  true),
  (6,  'PIZZAS',                 'PIZZAS',     13789470, 78, true,  true),
  (7,  'BEBIDAS',                'BEBIDAS',     4286945, 95, true,  true),
  (8,  'CERVEJAS',               'CERVEJAS',   14329120, 94, true,  true),
  (9,  'DRINKS E DOSES',         'DRINKS',     14381203, 60, true,  true),
  (10, 'SOBREMESAS',             'SOBREMESAS', 16738740, 50, true,  true),
  (11, 'CAFÉS E LICORES',        'CAFÉS',       9127187, 40, true,  true),
  (12, 'ADICIONAIS',             NULL,          8421504,  0, false, false),
  (13, 'SERVIÇOS',               NULL,          8421504,  0, false, false),
  (14, 'INSUMOS',                NULL,          8421504,  0, false, false);

INSERT INTO "Observações" ("Código", "Descrição") VALUES
  (1,  'SEM CEBOLA'),
  (2,  'SEM SAL'),
  (3,  'BEM PASSADO'),
  (4,  'AO PONTO'),
  (5,  'MAL PASSADO'),
  (6,  'SEM GELO'),
  (7,  'COM GELO E LIMÃO'),
  (8,  'CAPRICHAR'),
  (9,  'SEM PIMENTA'),
  (10, 'MOLHO À PARTE'),
  (11, 'PARA VIAGEM'),
  (12, 'SEM AÇÚCAR'),
  (13, 'SERVIR JUNTO COM A ENTRADA');

-- The menu. Remark sets: grill ('3','4','5'), dishes ('1','2','10'), drinks
-- ('6','7'), desserts and coffees ('12').
INSERT INTO "Produtos" ("Código", "Categoria", "Descrição", "PreçoDeVenda", "UNE",
                        "Comissionado", "Fracionado") VALUES
  (101, 1, 'PORÇÃO DE BATATA FRITA', 32.90, 'UN', true, false),
  (102, 1, 'PORÇÃO DE MANDIOCA FRITA', 29.90, 'UN', true, false),
  (103, 1, 'CALABRESA ACEBOLADA', 39.90, 'UN', true, false),
  (104, 1, 'BOLINHO DE BACALHAU (6 UN)', 42.00, 'UN', true, false),
  (105, 1, 'PASTEL DE CARNE (6 UN)', 34.90, 'UN', true, false),
  (106, 1, 'PASTEL DE QUEIJO (6 UN)', 32.90, 'UN', true, false),
  (107, 1, 'COXINHA DE FRANGO (6 UN)', 29.90, 'UN', true, false),
  (108, 1, 'ISCAS DE FRANGO', 44.90, 'UN', true, false),
  (109, 1, 'TORRESMO', 36.90, 'UN', true, false),
  (110, 1, 'CAMARÃO ALHO E ÓLEO', 79.90, 'UN', true, false),
  (111, 1, 'CARNE DE SOL COM MANDIOCA', 69.90, 'UN', true, false),
  (112, 1, 'DADINHO DE TAPIOCA', 34.90, 'UN', true, false),
  (201, 2, 'SALADA VERDE', 24.90, 'UN', true, false),
  (202, 2, 'SALADA CAESAR', 36.90, 'UN', true, false),
  (203, 2, 'SALADA CAPRESE', 38.90, 'UN', true, false),
  (204, 2, 'SALADA TROPICAL', 34.90, 'UN', true, false),
  (205, 2, 'SALADA DE PALMITO', 39.90, 'UN', true, false),
  (206, 2, 'VINAGRETE', 9.90, 'UN', true, false),
  (301, 3, 'PICANHA NA CHAPA (2 PESSOAS)', 139.90, 'UN', true, false),
  (302, 3, 'FILÉ MIGNON AO MOLHO MADEIRA', 89.90, 'UN', true, false),
  (303, 3, 'FILÉ À PARMEGIANA', 84.90, 'UN', true, false),
  (304, 3, 'FRALDINHA GRELHADA', 74.90, 'UN', true, false),
  (305, 3, 'COSTELA NO BAFO', 79.90, 'UN', true, false),
  (306, 3, 'FEIJOADA COMPLETA', 69.90, 'UN', true, false),
  (307, 3, 'FRANGO À PASSARINHO', 54.90, 'UN', true, false),
  (308, 3, 'PEITO DE FRANGO GRELHADO', 49.90, 'UN', true, false),
  (309, 3, 'PICADINHO CARIOCA', 59.90, 'UN', true, false),
  (310, 3, 'BIFE ACEBOLADO', 52.90, 'UN', true, false),
  (311, 3, 'HAMBÚRGUER ARTESANAL', 39.90, 'UN', true, false),
  (312, 3, 'BUFFET POR QUILO', 79.90, 'KG', true, true),
  (401, 4, 'MOQUECA DE PEIXE', 129.90, 'UN', true, false),
  (402, 4, 'MOQUECA DE CAMARÃO', 149.90, 'UN', true, false),
  (403, 4, 'TILÁPIA GRELHADA', 64.90, 'UN', true, false),
  (404, 4, 'SALMÃO GRELHADO', 94.90, 'UN', true, false),
  (405, 4, 'BACALHAU À GOMES DE SÁ', 139.90, 'UN', true, false),
  (406, 4, 'RISOTO DE CAMARÃO', 89.90, 'UN', true, false),
  (407, 4, 'LULA À DORÊ', 69.90, 'UN', true, false),
  (408, 4, 'CASQUINHA DE SIRI', 29.90, 'UN', true, false),
  (501, 5, 'ESPAGUETE À BOLONHESA', 54.90, 'UN', true, false),
  (502, 5, 'ESPAGUETE AO ALHO E ÓLEO', 44.90, 'UN', true, false),
  (503, 5, 'LASANHA À BOLONHESA', 59.90, 'UN', true, false),
  (504, 5, 'NHOQUE AO SUGO', 49.90, 'UN', true, false),
  (505, 5, 'FETTUCCINE ALFREDO', 56.90, 'UN', true, false),
  (506, 5, 'RAVIÓLI DE QUEIJO', 58.90, 'UN', true, false),
  (507, 5, 'CANELONE DE PRESUNTO E QUEIJO', 55.90, 'UN', true, false),
  (508, 5, 'RISOTO DE COGUMELOS', 64.90, 'UN', true, false),
  (601, 6, 'PIZZA MUSSARELA', 59.90, 'UN', true, true),
  (602, 6, 'PIZZA CALABRESA', 62.90, 'UN', true, true),
  (603, 6, 'PIZZA MARGUERITA', 64.90, 'UN', true, true),
  (604, 6, 'PIZZA PORTUGUESA', 69.90, 'UN', true, true),
  (605, 6, 'PIZZA FRANGO COM CATUPIRY', 69.90, 'UN', true, true),
  (606, 6, 'PIZZA QUATRO QUEIJOS', 72.90, 'UN', true, true),
  (607, 6, 'PIZZA NAPOLITANA', 66.90, 'UN', true, true),
  (608, 6, 'PIZZA PEPPERONI', 74.90, 'UN', true, true),
  (609, 6, 'PIZZA ATUM', 68.90, 'UN', true, true),
  (610, 6, 'PIZZA CHOCOLATE', 59.90, 'UN', true, true),
  (611, 6, 'PIZZA ROMEU E JULIETA', 59.90, 'UN', true, true),
  (612, 6, 'PIZZA MEIO A MEIO (2 SABORES)', 69.90, 'UN', true, true),
  (613, 6, 'PIZZA GIGANTE (3 SABORES)', 89.90, 'UN', true, true),
  (614, 6, 'PIZZA BROTO MUSSARELA', 34.90, 'UN', true, false),
  (701, 7, 'ÁGUA MINERAL SEM GÁS', 5.00, 'UN', true, false),
  (702, 7, 'ÁGUA MINERAL COM GÁS', 5.50, 'UN', true, false),
  (703, 7, 'REFRIGERANTE LATA', 7.00, 'UN', true, false),
  (704, 7, 'GUARANÁ LATA', 7.00, 'UN', true, false),
  (705, 7, 'REFRIGERANTE 600ML', 10.00, 'UN', true, false),
  (706, 7, 'SUCO DE LARANJA', 12.90, 'UN', true, false),
  (707, 7, 'SUCO DE ABACAXI COM HORTELÃ', 13.90, 'UN', true, false),
  (708, 7, 'SUCO DE MARACUJÁ', 12.90, 'UN', true, false),
  (709, 7, 'LIMONADA SUÍÇA', 14.90, 'UN', true, false),
  (710, 7, 'ÁGUA DE COCO', 9.90, 'UN', true, false),
  (711, 7, 'CHÁ GELADO', 8.90, 'UN', true, false),
  (712, 7, 'REFRIGERANTE 2 LITROS', 16.00, 'UN', true, false),
  (713, 7, 'SODA LIMONADA', 7.50, 'UN', true, false),
  (714, 7, 'ENERGÉTICO', 15.00, 'UN', true, false),
  (801, 8, 'CHOPP PILSEN 300ML', 11.90, 'UN', true, false),
  (802, 8, 'CHOPP ESCURO 300ML', 13.90, 'UN', true, false),
  (803, 8, 'CERVEJA PILSEN 600ML', 16.90, 'UN', true, false),
  (804, 8, 'CERVEJA LAGER 600ML', 14.90, 'UN', true, false),
  (805, 8, 'CERVEJA PURO MALTE LONG NECK', 12.90, 'UN', true, false),
  (806, 8, 'CERVEJA PREMIUM LONG NECK', 13.90, 'UN', true, false),
  (807, 8, 'CERVEJA SEM ÁLCOOL', 10.90, 'UN', true, false),
  (808, 8, 'CERVEJA ARTESANAL IPA', 29.90, 'UN', true, false),
  (809, 8, 'CHOPP PILSEN 1 LITRO', 36.90, 'LT', true, false),
  (810, 8, 'TORRE DE CHOPP 3 LITROS', 99.90, 'UN', true, false),
  (901, 9, 'CAIPIRINHA DE LIMÃO', 19.90, 'UN', true, false),
  (902, 9, 'CAIPIROSKA DE MORANGO', 24.90, 'UN', true, false),
  (903, 9, 'CAIPIRINHA DE MARACUJÁ', 21.90, 'UN', true, false),
  (904, 9, 'MOJITO', 26.90, 'UN', true, false),
  (905, 9, 'GIN TÔNICA', 32.90, 'UN', true, false),
  (906, 9, 'APEROL SPRITZ', 34.90, 'UN', true, false),
  (907, 9, 'DOSE DE CACHAÇA ARTESANAL', 12.90, 'DS', true, false),
  (908, 9, 'DOSE DE WHISKY 12 ANOS', 29.90, 'DS', true, false),
  (909, 9, 'BATIDA DE COCO', 18.90, 'UN', true, false),
  (910, 9, 'CAIPIRINHA SEM ÁLCOOL', 16.90, 'UN', true, false),
  (911, 9, 'VINHO TINTO (TAÇA)', 24.90, 'UN', true, false),
  (912, 9, 'VINHO BRANCO (TAÇA)', 24.90, 'UN', true, false),
  (1001, 10, 'PUDIM DE LEITE', 16.90, 'UN', true, false),
  (1002, 10, 'PETIT GÂTEAU', 29.90, 'UN', true, false),
  (1003, 10, 'MOUSSE DE MARACUJÁ', 14.90, 'UN', true, false),
  (1004, 10, 'BRIGADEIRO DE COLHER', 12.90, 'UN', true, false),
  (1005, 10, 'SORVETE (2 BOLAS)', 15.90, 'UN', true, false),
  (1006, 10, 'TORTA DE LIMÃO', 18.90, 'UN', true, false),
  (1007, 10, 'ROMEU E JULIETA', 16.90, 'UN', true, false),
  (1008, 10, 'CHURROS COM DOCE DE LEITE', 19.90, 'UN', true, false),
  (1009, 10, 'SALADA DE FRUTAS', 14.90, 'UN', true, false),
  (1010, 10, 'CHEESECAKE DE FRUTAS VERMELHAS', 22.90, 'UN', true, false),
  (1101, 11, 'CAFÉ EXPRESSO', 6.50, 'UN', true, false),
  (1102, 11, 'CAFÉ EXPRESSO DUPLO', 9.50, 'UN', true, false),
  (1103, 11, 'CAPUCCINO', 11.90, 'UN', true, false),
  (1104, 11, 'CAFÉ COM LEITE', 8.50, 'UN', true, false),
  (1105, 11, 'CHÁ QUENTE', 7.00, 'UN', true, false),
  (1106, 11, 'LICOR 43 (DOSE)', 24.90, 'DS', true, false),
  (1107, 11, 'LICOR DE AMARULA (DOSE)', 22.90, 'DS', true, false),
  (1201, 12, 'BACON EXTRA', 6.00, 'UN', true, false),
  (1202, 12, 'QUEIJO EXTRA', 5.00, 'UN', true, false),
  (1203, 12, 'OVO FRITO', 3.50, 'UN', true, false),
  (1204, 12, 'CATUPIRY EXTRA', 6.00, 'UN', true, false),
  (1205, 12, 'BORDA RECHEADA', 12.00, 'UN', true, false),
  (1206, 12, 'CALDA DE CHOCOLATE', 4.00, 'UN', true, false),
  (1207, 12, 'CHANTILLY', 3.00, 'UN', true, false),
  (1208, 12, 'ARROZ BRANCO', 0.00, 'UN', false, false),
  (1209, 12, 'FAROFA DA CASA', 0.00, 'UN', false, false),
  (1210, 12, 'FEIJÃO TROPEIRO', 12.00, 'UN', true, false),
  (1301, 13, 'TAXA DE SERVIÇO', 0.00, 'UN', false, false),
  (1302, 13, 'COUVERT ARTÍSTICO', 12.00, 'UN', false, false),
  (1303, 13, 'TAXA DE ENTREGA', 8.00, 'UN', false, false),
  (1401, 14, 'CACHAÇA (INSUMO)', 35.00, 'LT', false, true),
  (1402, 14, 'LIMÃO TAHITI (INSUMO)', 6.00, 'KG', false, true),
  (1403, 14, 'AÇÚCAR (INSUMO)', 5.00, 'KG', false, true),
  (1404, 14, 'VODKA (INSUMO)', 45.00, 'LT', false, true),
  (1405, 14, 'MORANGO (INSUMO)', 18.00, 'KG', false, true);

-- Kinds and flags that differ from the defaults.
UPDATE "Produtos" SET "Tipo" = 'X', "Disponível" = false WHERE "Código" = 1301;
UPDATE "Produtos" SET "Venda" = false, "Disponível" = false WHERE "Categoria" = 14;
UPDATE "Produtos" SET "Tipo2" = 'C', "Montagem" = true, "QDEItens" = 2 WHERE "Código" = 612;
UPDATE "Produtos" SET "Tipo2" = 'C', "Montagem" = true, "QDEItens" = 3 WHERE "Código" = 613;
UPDATE "Produtos" SET "Tipo2" = 'C' WHERE "Código" IN (311, 901, 902, 1005);
UPDATE "Produtos" SET "ProdutoEncerrandoAtendimento" = true WHERE "Categoria" IN (10, 11);
-- Out of stock today: listed, but not offered.
UPDATE "Produtos" SET "Disponível" = false WHERE "Código" IN (405, 808);
-- Taken off the menu.
UPDATE "Produtos" SET "Ativo" = false WHERE "Código" = 614;
UPDATE "Produtos" SET "CódigoDeBarras" = '789' || lpad("Código"::text, 10, '0')
  WHERE "Categoria" IN (7, 8);

-- Remarks offered with the products.
UPDATE "Produtos" SET "Observação1" = 3, "Observação2" = 4, "Observação3" = 5,
                      "Observação4" = 2, "Observação5" = 10
  WHERE "Código" IN (301, 302, 303, 304, 305, 310, 311);
UPDATE "Produtos" SET "Observação1" = 1, "Observação2" = 2, "Observação3" = 9,
                      "Observação4" = 10, "Observação5" = 11, "Observação6" = 13
  WHERE "Categoria" IN (1, 2, 4, 5) OR "Código" IN (306, 307, 308, 309);
UPDATE "Produtos" SET "Observação1" = 1, "Observação2" = 9, "Observação3" = 11
  WHERE "Categoria" = 6;
UPDATE "Produtos" SET "Observação1" = 6, "Observação2" = 7, "Observação3" = 12
  WHERE "Categoria" IN (7, 9);
UPDATE "Produtos" SET "Observação1" = 12, "Observação2" = 11
  WHERE "Categoria" IN (10, 11);

-- Unit 1 sells everything; unit 2 has no buffet, no feijoada and no
-- artisanal cachaça, and lists the grilled tilapia without selling it.
INSERT INTO "Produtos_Unidades" ("Produto", "Unidade", "Ativo")
SELECT p."Código", 1, true FROM "Produtos" p;
INSERT INTO "Produtos_Unidades" ("Produto", "Unidade", "Ativo")
SELECT p."Código", 2, p."Código" <> 403 FROM "Produtos" p
WHERE p."Código" NOT IN (306, 312, 907);

-- List "SALÃO": the menu price. List "SHOPPING": ten per cent more, rounded
-- up to ten cents, for what unit 2 sells. Raw materials have no sale price.
INSERT INTO "ProdutosPrecosDeVenda" ("ProdutoID", "PrecoID", "Preco")
SELECT p."Código", 1, p."PreçoDeVenda" FROM "Produtos" p WHERE p."Venda";
INSERT INTO "ProdutosPrecosDeVenda" ("ProdutoID", "PrecoID", "Preco")
SELECT p."Código", 2, ceil(p."PreçoDeVenda" * 1.1 * 10) / 10
FROM "Produtos" p
JOIN "Produtos_Unidades" pu ON pu."Produto" = p."Código" AND pu."Unidade" = 2
WHERE p."Venda";

-- Rooms where the products are served: food and drinks in the dining rooms,
-- drinks and snacks at the bar.
INSERT INTO "Produtos_Ambientes" ("Produto", "Unidade", "Ambiente")
SELECT pu."Produto", pu."Unidade", ua."Ambiente"
FROM "Produtos_Unidades" pu
JOIN "Produtos" p ON p."Código" = pu."Produto"
JOIN "Unidades_Ambientes" ua ON ua."Unidade" = pu."Unidade"
WHERE p."Venda" AND p."Categoria" <= 13
  AND (ua."Descrição" <> 'BAR' OR p."Categoria" IN (1, 7, 8, 9, 11));

-- Assembled pizzas: any salty pizza (2 flavours) or any pizza (3 flavours)
-- may be a part; the parts close one pizza when their count reaches the
-- number of flavours.
INSERT INTO "Produtos_Composições" ("Produto", "Produto2", "QDE", "Tipo",
                                    "GrupoDeOpcionais", "Baixar", "PrecoZero")
SELECT 612, p."Código", 2, 15, 6, false, true
FROM "Produtos" p WHERE p."Código" BETWEEN 601 AND 609;
INSERT INTO "Produtos_Composições" ("Produto", "Produto2", "QDE", "Tipo",
                                    "GrupoDeOpcionais", "Baixar", "PrecoZero")
SELECT 613, p."Código", 3, 15, 6, false, true
FROM "Produtos" p WHERE p."Código" BETWEEN 601 AND 611;

-- Options (paid extras) and additions (side dishes, some free).
INSERT INTO "Produtos_Composições" ("Produto", "Produto2", "QDE", "Tipo",
                                    "GrupoDeOpcionais", "Baixar", "PrecoZero") VALUES
  (311, 1201, 1, 5, 12, false, false),
  (311, 1202, 1, 5, 12, false, false),
  (311, 1203, 1, 5, 12, false, false),
  (1005, 1206, 1, 5, 12, false, false),
  (1005, 1207, 1, 5, 12, false, false),
  (301, 1208, 1, 10, 12, false, true),
  (301, 1209, 1, 10, 12, false, true),
  (301, 206, 1, 10, 12, false, true),
  (301, 1210, 1, 10, 12, false, false),
  (302, 1208, 1, 10, 12, false, true),
  (302, 1209, 1, 10, 12, false, true),
  (304, 1208, 1, 10, 12, false, true),
  (304, 1210, 1, 10, 12, false, false);
INSERT INTO "Produtos_Composições" ("Produto", "Produto2", "QDE", "Tipo",
                                    "GrupoDeOpcionais", "Baixar", "PrecoZero")
SELECT p."Código", x.opcional, 1, 5, 12, false, false
FROM "Produtos" p, (VALUES (1204), (1205)) x (opcional)
WHERE p."Código" BETWEEN 601 AND 609;

-- Fixed ingredients, taken from stock with the drink.
INSERT INTO "Produtos_Composições" ("Produto", "Produto2", "QDE", "Tipo",
                                    "GrupoDeOpcionais", "Baixar", "PrecoZero") VALUES
  (901, 1401, 0.05, 1, NULL, true, false),
  (901, 1402, 0.10, 1, NULL, true, false),
  (901, 1403, 0.02, 1, NULL, true, false),
  (902, 1404, 0.05, 1, NULL, true, false),
  (902, 1405, 0.08, 1, NULL, true, false),
  (902, 1403, 0.02, 1, NULL, true, false);
