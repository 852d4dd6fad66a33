-- Large catalogue for benchmarks, applied after db/pos and db/demo
-- (scripts/pg.sh load PORT DB large): 20 more categories, 5,000 more
-- products with prices in both lists, options and assembled products, 24
-- more waiters, 270 more tables (300 in all), about 100 open tables with
-- orders, and a year of past sales (about 200,000 order items). The rows
-- are generated, the same on every load.
SET client_min_messages = warning;
SET search_path = dbo, public;

INSERT INTO "Categorias" ("Código", "Descrição", "Apelido", "Cor", "Prioridade", "Handheld", "Visivel")
SELECT 100 + n,
       (ARRAY['ENTRADAS','GRELHADOS','FRUTOS DO MAR','MASSAS FRESCAS','PIZZAS ESPECIAIS',
              'LANCHES','PRATOS DO DIA','COMIDA MINEIRA','COMIDA BAIANA','CHURRASCO',
              'VEGETARIANOS','INFANTIL','SUCOS NATURAIS','VINHOS','DESTILADOS',
              'CERVEJAS ESPECIAIS','DRINKS AUTORAIS','DOCES DA CASA','SORVETES','CAFÉS ESPECIAIS'])[n],
       'GRUPO ' || n, (n * 1234567) % 16777216, 20 + n, true, true
FROM generate_series(1, 20) n;

INSERT INTO "Produtos" ("Código", "Categoria", "Descrição", "PreçoDeVenda", "UNE", "Comissionado",
                        "Fracionado", "Disponível", "Ativo", "Observação1", "Observação2",
                        "Observação3", "CódigoDeBarras", "ProdutoEncerrandoAtendimento")
SELECT 100000 + n,
       101 + n % 20,
       (ARRAY['FILÉ','FRANGO','PEIXE','CAMARÃO','RISOTO','ESPAGUETE','SALADA','PIZZA','TORTA',
              'SUCO','ESCONDIDINHO','PASTEL','BOLINHO','MOQUECA','CALDO','SANDUÍCHE','CREPE',
              'OMELETE','PANQUECA','WRAP'])[1 + n % 20]
       || ' ' ||
       (ARRAY['À PARMEGIANA','GRELHADO','AO MOLHO BRANCO','DA CASA','ESPECIAL','TROPICAL',
              'À ITALIANA','À MINEIRA','À BAIANA','À GAÚCHA','COM ERVAS','AO ALHO',
              'COM QUEIJO','DO CHEF','LIGHT','APIMENTADO','DEFUMADO','CROCANTE',
              'AO FORNO','NA BRASA','COM LEGUMES','RECHEADO','AO PESTO','CASEIRO',
              'PREMIUM'])[1 + (n / 20) % 25]
       || ' Nº ' || n,
       8 + (n * 37 % 1500) / 10.0,
       CASE WHEN n % 97 = 0 THEN 'KG' ELSE 'UN' END,
       n % 50 <> 0, n % 10 = 0, n % 83 <> 0, n % 89 <> 0,
       CASE WHEN n % 3 = 0 THEN 1 + n % 13 END,
       CASE WHEN n % 3 = 0 THEN 1 + (n + 5) % 13 END,
       CASE WHEN n % 6 = 0 THEN 1 + (n + 9) % 13 END,
       '790' || lpad(n::text, 10, '0'),
       (101 + n % 20) IN (118, 119, 120)
FROM generate_series(1, 5000) n;

INSERT INTO "Produtos_Unidades" ("Produto", "Unidade", "Ativo")
SELECT 100000 + n, 1, true FROM generate_series(1, 5000) n;
INSERT INTO "Produtos_Unidades" ("Produto", "Unidade", "Ativo")
SELECT 100000 + n, 2, n % 13 <> 0 FROM generate_series(1, 5000) n WHERE n % 7 <> 0;

INSERT INTO "ProdutosPrecosDeVenda" ("ProdutoID", "PrecoID", "Preco")
SELECT p."Código", 1, p."PreçoDeVenda" FROM "Produtos" p WHERE p."Código" > 100000;
INSERT INTO "ProdutosPrecosDeVenda" ("ProdutoID", "PrecoID", "Preco")
SELECT p."Código", 2, ceil(p."PreçoDeVenda" * 1.1 * 10) / 10
FROM "Produtos" p
JOIN "Produtos_Unidades" pu ON pu."Produto" = p."Código" AND pu."Unidade" = 2
WHERE p."Código" > 100000;

INSERT INTO "Produtos_Ambientes" ("Produto", "Unidade", "Ambiente")
SELECT pu."Produto", pu."Unidade", ua."Ambiente"
FROM "Produtos_Unidades" pu
JOIN "Unidades_Ambientes" ua ON ua."Unidade" = pu."Unidade"
WHERE pu."Produto" > 100000 AND (ua."Ambiente" <> 3 OR pu."Produto" % 4 = 0);

-- Every tenth product offers three paid extras; every 250th is assembled
-- from eight products of its category (its flavours), two closing one unit.
INSERT INTO "Produtos_Composições" ("Produto", "Produto2", "QDE", "Tipo", "GrupoDeOpcionais",
                                    "Baixar", "PrecoZero")
SELECT 100000 + n, 1201 + (n + k) % 7, 1, 5, 12, false, false
FROM generate_series(10, 5000, 10) n, generate_series(0, 2) k;
UPDATE "Produtos" SET "Tipo2" = 'C', "Montagem" = true, "Fracionado" = true, "QDEItens" = 2
WHERE "Código" > 100000 AND ("Código" - 100000) % 250 = 0;
INSERT INTO "Produtos_Composições" ("Produto", "Produto2", "QDE", "Tipo", "GrupoDeOpcionais",
                                    "Baixar", "PrecoZero")
SELECT 100000 + n, 100000 + n - 20 * k, 2, 15, 101 + n % 20, false, true
FROM generate_series(250, 5000, 250) n, generate_series(1, 8) k;

-- 24 more waiters (login GARCOM101 .. GARCOM124, password "g" + code).
INSERT INTO "Fornecedores" ("Código", "Nome", "Apelido", "Senha", "Ativo", "Usuário", "Vendedor",
                            "Garçon", "Comissão")
SELECT 100 + n, 'GARCOM' || (100 + n), 'Garçom ' || (100 + n), demo.cripto('g' || (100 + n)),
       true, false, true, true, 10
FROM generate_series(1, 24) n;
INSERT INTO "Fornecedores_Regras" ("Fornecedor", "Regra", "Status")
SELECT 100 + n, 2, 0 FROM generate_series(1, 24) n;
INSERT INTO "Metas" ("Fornecedor", "Unidade", "Descrição", "Início", "Conclusão",
                     "Valor_1", "Valor_2", "Valor_3", "Valor_4", "Valor_5", "Valor_6", "Valor_7")
SELECT 100 + n, 1 + n % 2, 'META DIÁRIA',
       date_trunc('month', LOCALTIMESTAMP) - interval '1 month',
       date_trunc('month', LOCALTIMESTAMP) + interval '2 months' - interval '1 day',
       1500, 800, 800, 900, 1000, 1500, 1800
FROM generate_series(1, 24) n;

-- Tables 201 to 335 in both units (300 tables in all with the demo's).
INSERT INTO "Atendimentos" ("Unidade", "Atendimento", "Descrição", "Tipo", "Modalidade",
                            "CheckIn", "Ambiente", "Vendedor", "Lugares")
SELECT u, n, 'MESA ' || n, 1, 17, n % 15 = 0, 1 + n % 2, 101 + (n + u) % 24, 2 + 2 * (n % 3)
FROM generate_series(1, 2) u, generate_series(201, 335) n;

-- Open tables: about one in three of the new ones, opened in the last
-- three hours; some with the bill printed, a few blocked.
INSERT INTO "Lançamentos" ("Código", "Tipo", "Unidade", "Atendimento", "Vendedor", "Status",
                           "DataDaInclusão", "DataDeEdição", "QdeHomens", "QdeMulheres", "QdeCriancas")
SELECT 900000 + a."Unidade" * 1000 + a."Atendimento", 17, a."Unidade", a."Atendimento", a."Vendedor",
       CASE WHEN a."Atendimento" % 25 = 0 THEN 96 ELSE 64 END,
       LOCALTIMESTAMP - make_interval(mins => 10 + (a."Atendimento" * 7) % 170),
       LOCALTIMESTAMP - make_interval(mins => (a."Atendimento" * 3) % 10),
       1 + a."Atendimento" % 3, a."Atendimento" % 2, 0
FROM "Atendimentos" a
WHERE a."Atendimento" BETWEEN 201 AND 335 AND a."Atendimento" % 3 = 0;
INSERT INTO "Lançamentos_Vendas" ("LancamentoID", "Bloqueado")
SELECT l."Código", l."Atendimento" % 40 = 0
FROM "Lançamentos" l WHERE l."Código" BETWEEN 901000 AND 902999;

DO $$
BEGIN
  PERFORM demo.gerar_pedidos(901000, 902999);
  -- A year of sales before the demo's thirty days.
  PERFORM demo.gerar_historico(100001, 31, 365, 103);
  PERFORM demo.ajustar_sequencias();
END $$;

ANALYZE;
