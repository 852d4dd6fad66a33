-- What the handhelds load: the local unit, the sale price functions and the
-- load views of products, assembled products, compositions, optional items,
-- product rooms, categories, waiters and clients.
--
-- A load joins the prices of a whole price list, computed once per
-- statement ("fn_PALM_PrecosDaLista", "fn_PALM_PrecosDaUnidade"), instead of
-- asking for one product's price per row. The one-product functions stay
-- for the queries that ask per row (an installer's own product query): they
-- name tables fully qualified instead of carrying a search path of their own
-- (which would cost a settings change per call), and their bodies name the
-- arguments by position: a bare argument name would be taken for the column
-- of the same name.

-- A query may ask for the local unit and for a unit's price list once per
-- product row. Both answers are kept for the rest of the client statement
-- that asked (in a setting local to its transaction, keyed by the
-- statement's start time), so a load of thousands of products computes each
-- of them once. A statement that changes the parameter, the services or the
-- modalities and reads the answers again within the same client statement
-- sees the answers of its first reading.

-- The answer kept as "varlo.<Nome>" for "Chave" by the running client
-- statement; NULL when it kept none. A plain expression, so that callers
-- inline it.
CREATE OR REPLACE FUNCTION "fn_PALM_Lembrado"("Nome" text, "Chave" text)
RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN starts_with(current_setting('varlo.' || $1, true),
                               statement_timestamp()::text || '|' || $2 || '|')
              THEN substr(current_setting('varlo.' || $1, true),
                          length(statement_timestamp()::text || '|' || $2 || '|') + 1) END
$$;
GO

-- Keeps "Valor" as the answer for "Chave" of the running client statement;
-- returns it.
CREATE OR REPLACE FUNCTION "fn_PALM_Lembrar"("Nome" text, "Chave" text, "Valor" text)
RETURNS text
LANGUAGE sql VOLATILE AS $$
  SELECT set_config('varlo.' || $1, statement_timestamp()::text || '|' || $2 || '|' || $3, true);
  SELECT $3
$$;
GO

-- The "Unidade" parameter as an integer, kept for the running statement; 1
-- when the parameter is missing, empty or not a number.
CREATE OR REPLACE FUNCTION "fn_PALM_UnidadeLocalLida"()
RETURNS integer
LANGUAGE plpgsql STABLE AS $$
DECLARE
  unidade integer;
BEGIN
  SELECT CASE WHEN btrim(p."Valor") ~ '^[+-]?[0-9]{1,9}$'
              THEN btrim(p."Valor")::integer END
  INTO unidade
  FROM dbo."tb_PALM_Parametro" p
  WHERE p."Nome" = 'Unidade'
  ORDER BY p."ParametroID"
  LIMIT 1;
  RETURN dbo."fn_PALM_Lembrar"('unidade_local', '', COALESCE(unidade, 1)::text)::integer;
END $$;
GO

-- The installation's own unit. A plain expression, so that a query inlines
-- it: after the statement's first call it costs a settings lookup per row.
CREATE OR REPLACE FUNCTION "GetUnidadeLocal"()
RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT COALESCE(dbo."fn_PALM_Lembrado"('unidade_local', '')::integer,
                  dbo."fn_PALM_UnidadeLocalLida"())
$$;
GO

-- The sale price of a product in a price list; list 0 or NULL means list 1.
-- NULL when the product has no price there. Integer arguments of any width
-- are accepted.
CREATE OR REPLACE FUNCTION "fn_GetPrecoDeVenda"("ProdutoID" bigint, "PrecoID" bigint)
RETURNS numeric(19,4)
LANGUAGE sql STABLE AS $$
  SELECT pv."Preco"
  FROM dbo."vwProdutosPrecosDeVenda" pv
  WHERE pv."ProdutoID" = $1
    AND pv."PrecoID" = CASE WHEN COALESCE($2, 0) = 0 THEN 1 ELSE $2 END
  LIMIT 1
$$;
GO

-- The price list a unit sells by: the list of the unit's modality that has
-- the most services of the unit (among several equally used modalities, the
-- lowest code that has a list); list 1 when there is none (or it is list
-- 0, which means list 1). Kept for the running statement.
CREATE OR REPLACE FUNCTION "fn_PALM_PrecoDaUnidadeLido"("UnidadeID" bigint)
RETURNS integer
LANGUAGE plpgsql STABLE AS $$
DECLARE
  lista integer;
BEGIN
  SELECT um."PrecoID"
  INTO lista
  FROM dbo."UnidadesModalidades" um
  JOIN (SELECT a."ModalidadeID",
               rank() OVER (ORDER BY count(*) DESC) AS posicao
        FROM dbo."vwAtendimentos" a
        WHERE a."UnidadeID" = $1
        GROUP BY a."ModalidadeID") m
    ON m."ModalidadeID" = um."ModalidadeID" AND m.posicao = 1
  WHERE um."UnidadeID" = $1 AND um."PrecoID" IS NOT NULL
  ORDER BY um."ModalidadeID"
  LIMIT 1;
  RETURN dbo."fn_PALM_Lembrar"('preco_da_unidade', COALESCE($1::text, ''),
                              (CASE WHEN COALESCE(lista, 0) = 0 THEN 1 ELSE lista END)::text)::integer;
END $$;
GO

-- The price list of a unit, inlined into the queries that ask for it.
CREATE OR REPLACE FUNCTION "fn_PALM_PrecoDaUnidade"("UnidadeID" bigint)
RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT COALESCE(dbo."fn_PALM_Lembrado"('preco_da_unidade', COALESCE($1::text, ''))::integer,
                  dbo."fn_PALM_PrecoDaUnidadeLido"($1))
$$;
GO

-- The sale price of a product in the price list of a unit; NULL when the
-- product has no price there. A plain expression, so that queries inline it.
CREATE OR REPLACE FUNCTION "fn_GetPrecoDeVenda_PorUnidade"("ProdutoID" bigint, "UnidadeID" bigint)
RETURNS numeric(19,4)
LANGUAGE sql STABLE AS $$
  SELECT dbo."fn_GetPrecoDeVenda"($1, dbo."fn_PALM_PrecoDaUnidade"($2))
$$;
GO

-- The prices of a price list, one row per product (the row
-- "fn_GetPrecoDeVenda" would pick); list 0 or NULL means list 1. A plain
-- query, so that a load inlines it and joins it as a whole.
CREATE OR REPLACE FUNCTION "fn_PALM_PrecosDaLista"("PrecoID" bigint)
RETURNS TABLE ("ProdutoID" bigint, "Preco" numeric(19,4))
LANGUAGE sql STABLE AS $$
  SELECT DISTINCT ON (pv."ProdutoID") pv."ProdutoID"::bigint, pv."Preco"::numeric(19,4)
  FROM dbo."vwProdutosPrecosDeVenda" pv
  WHERE pv."PrecoID" = CASE WHEN COALESCE($1, 0) = 0 THEN 1 ELSE $1 END
  ORDER BY pv."ProdutoID"
$$;
GO

-- The prices of the list a unit sells by, one row per product: the rows
-- "fn_GetPrecoDeVenda_PorUnidade" answers one by one. A plain query, so that
-- a load inlines it and the unit's list is worked out once per statement.
CREATE OR REPLACE FUNCTION "fn_PALM_PrecosDaUnidade"("UnidadeID" bigint)
RETURNS TABLE ("ProdutoID" bigint, "Preco" numeric(19,4))
LANGUAGE sql STABLE ROWS 5000 AS $$
  SELECT DISTINCT ON (pv."ProdutoID") pv."ProdutoID"::bigint, pv."Preco"::numeric(19,4)
  FROM dbo."vwProdutosPrecosDeVenda" pv
  WHERE pv."PrecoID" = (SELECT dbo."fn_PALM_PrecoDaUnidade"($1))
  ORDER BY pv."ProdutoID"
$$;
GO

-- The price field of the old product line: two decimals with a point, zeros
-- on the left up to 7 characters ("0012.50"). A price of 10000 or more has no
-- room for its cents: it is rounded to a whole number, zero-padded to 7
-- digits ("0012346").
CREATE OR REPLACE FUNCTION "fn_PALM_PrecoLinha"("Preco" numeric)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT dbo."fn_ZerosEsq"(
           CASE WHEN round($1, 2) < 10000
                THEN to_char(round($1, 2), 'FM9999990.00')
                ELSE to_char(round($1), 'FM999999999999990') END,
           7)
$$;
GO

-- Assembled products (a pizza of several flavours) and their parts: one row
-- per active assembly part of an active composition product that is sold,
-- in fractions, as an assembly.
CREATE OR REPLACE VIEW "vw_PALM_Cg_ProdutoTipoMontagem" AS
  SELECT c."ProdutoID",
         "PlainText"(p."ProdutoNome", true) AS "ProdutoNome",
         c."Produto2ID",
         "PlainText"(c."Produto2Nome", true) AS "Produto2Nome",
         p."QDEItens" AS "QtdItensDaComposicao",
         c."QDE" AS "QtdParaFechar"
  FROM "vwProdutosComposicoes" c
  JOIN "vwProdutos" p ON p."ProdutoID" = c."ProdutoID"
  WHERE p."Ativo" AND p."Tipo2" = 'C' AND p."Venda" AND p."Fracionado"
    AND p."Montagem"
    AND c."Ativo" AND c."Baixar" = false AND c."PrecoZero" AND c."Tipo" = 15;
GO

-- The products a handheld may sell, with the line of the old text load:
-- registered for the local unit, priced in the list named by the "PrecoNome"
-- parameter, active and available, and active in the local unit. An
-- assembled product appears once per part, and a product once per matching
-- price row.
CREATE OR REPLACE VIEW "vw_PALM_Cg_Produtos" AS
  SELECT p."Código" AS "Produto",
         p."Descrição" AS "Nome",
         COALESCE(l1."Preco", 0)::numeric(19,4) AS "Preco",
         p."Comissionado",
         p."Fracionado",
         p."Categoria",
         CASE WHEN m."ProdutoID" IS NULL THEN 0 ELSE 1 END AS "Montagem",
         '#' || "fn_ZerosEsq"(p."Código", 5)
         || '#' || rpad(COALESCE(p."Descrição", ''), 50)
         || '#' || "fn_PALM_PrecoLinha"(COALESCE(p."PreçoDeVenda", pv."Preco", 0))
         || '#' || CASE WHEN p."Comissionado" THEN '1' ELSE '0' END
         || '#' || CASE WHEN p."Fracionado" THEN '1' ELSE '0' END
         || '#' || COALESCE("fn_ZerosEsq"(p."Categoria", 5), '')
         || '#' AS "Linha"
  FROM "Produtos" p
  JOIN "ProdutosPrecosDeVenda" pv ON pv."ProdutoID" = p."Código"
  JOIN "Precos" pr ON pr."PrecoID" = pv."PrecoID"
  JOIN "Produtos_Unidades" pu ON pu."Produto" = p."Código"
  LEFT JOIN "fn_PALM_PrecosDaLista"(1) l1 ON l1."ProdutoID" = p."Código"
  LEFT JOIN "vw_PALM_Cg_ProdutoTipoMontagem" m ON m."ProdutoID" = p."Código"
  WHERE pu."Unidade" = (SELECT "GetUnidadeLocal"())
    AND upper(pr."PrecoNome") = upper((SELECT t."Valor" FROM "tb_PALM_Parametro" t
                                       WHERE t."Nome" = 'PrecoNome'
                                       ORDER BY t."ParametroID" LIMIT 1))
    AND p."Ativo" AND p."Disponível"
    AND p."Código" IN (SELECT vp."ProdutoID"
                       FROM "vwProdutos" vp
                       JOIN "vwProdutosUnidades" vu ON vu."ProdutoID" = vp."ProdutoID"
                       WHERE vp."Ativo" AND vu."Ativo"
                         AND vu."UnidadeID" = (SELECT "GetUnidadeLocal"()));
GO

-- Every product: the sellable ones (DispVenda 1) and, once each, all the
-- others with zeros (DispVenda 0). The sellable rows are worked out once and
-- the others found by an anti-join on them: a "NOT IN" over the product
-- view made the planner loop over its assembly parts for every product.
CREATE OR REPLACE VIEW "vw_PALM_Cg_Produtos_Todos" AS
  WITH v AS MATERIALIZED (
    SELECT DISTINCT v."Produto", v."Nome", v."Preco", v."Comissionado",
           v."Fracionado", v."Categoria", 1 AS "DispVenda"
    FROM "vw_PALM_Cg_Produtos" v)
  SELECT v."Produto", v."Nome", v."Preco", v."Comissionado", v."Fracionado",
         v."Categoria", v."DispVenda"
  FROM v
  UNION ALL
  SELECT p."Código", p."Descrição", 0::numeric(19,4), false, false, 0, 0
  FROM "Produtos" p
  WHERE NOT EXISTS (SELECT 1 FROM v WHERE v."Produto" = p."Código");
GO

-- Options, additions and assembly parts of products, with the option group
-- they are offered under ("OUTROS" when the group is not a category).
CREATE OR REPLACE VIEW "vw_PALM_Cg_Produtos_Composicoes" AS
  SELECT DISTINCT
         COALESCE(cat."CategoriaID", 0) AS "CategoriaID",
         COALESCE(cat."CategoriaNome", 'OUTROS') AS "CategoriaNome",
         c."ProdutoID",
         p."Descricao" AS "ProdutoNome",
         c."Produto2ID" AS "SubProdutoID",
         s."Descricao" AS "SubProdutoNome",
         l1."Preco" AS "Preco",
         COALESCE(s."Fracionado", false) AS "Fracionavel",
         COALESCE(p."QDEItens", 1) AS "Partes",
         CASE c."Tipo" WHEN 10 THEN 'A' WHEN 15 THEN 'M' ELSE 'O' END::char(1) AS "Tipo",
         COALESCE(s."Montagem", false) AS "TemMontagem",
         c."QDE" AS "SubProdutoQuantidade",
         c."PrecoZero" AS "AceitaPrecoZero",
         su."UnidadeID" AS "Unidade"
  FROM "vwProdutosComposicoes" c
  JOIN "vwProdutos" s ON s."ProdutoID" = c."Produto2ID"
  JOIN "vwProdutos" p ON p."ProdutoID" = c."ProdutoID"
  JOIN "vwProdutosUnidades" su ON su."ProdutoID" = c."Produto2ID"
  LEFT JOIN "fn_PALM_PrecosDaLista"(1) l1 ON l1."ProdutoID" = c."ProdutoID"
  LEFT JOIN LATERAL (SELECT vc."CategoriaID", vc."CategoriaNome"
                     FROM "vwCategorias" vc
                     WHERE vc."CategoriaID" = COALESCE(c."GrupoDeOpcionais", s."CategoriaID")
                     ORDER BY vc."CategoriaID"
                     LIMIT 1) cat ON true
  WHERE c."Baixar" = false
    AND c."GrupoDeOpcionais" > -1
    AND (s."Venda" OR c."Tipo" = 1)
    AND s."Ativo"
    AND c."Ativo"
    AND (c."Tipo" IS NULL OR c."Tipo" IN (5, 10, 15))
    AND su."Ativo";
GO

-- The optional items of each product.
CREATE OR REPLACE VIEW "vw_PALM_Cg_Opcionais" AS
  SELECT c."Produto",
         c."Produto2" AS "Opcional",
         upper(o."Descrição") AS "Nome",
         c."Qde",
         upper(COALESCE(o."Une", 'UN')) AS "UN"
  FROM "Produtos_Composições" c
  JOIN "Produtos" o ON o."Código" = c."Produto2"
  WHERE c."Qde" > 0 AND c."Ativo" AND c."GrupoDeOpcionais" IS NOT NULL
    AND o."Ativo" AND o."Disponível";
GO

-- The rooms in which each product is served.
CREATE OR REPLACE VIEW "vw_PALM_Cg_AmbientesProdutos" AS
  SELECT pa."Unidade" AS "UnidadeID",
         pa."Produto" AS "ProdutoID",
         pa."Ambiente" AS "AmbienteID",
         ua."Descrição" AS "AmbienteNome"
  FROM "Produtos_Ambientes" pa
  JOIN "Unidades_Ambientes" ua
    ON ua."Unidade" = pa."Unidade" AND ua."Ambiente" = pa."Ambiente";
GO

-- The visible categories that hold at least one active, available product.
CREATE OR REPLACE VIEW "vw_PALM_Categorias" AS
  SELECT c."Código" AS "Codigo",
         c."Descrição" AS "Descricao",
         COALESCE(c."Apelido", c."Descrição") AS "Apelido",
         c."Cor",
         COALESCE(c."Prioridade", 0) AS "Prioridade"
  FROM "Categorias" c
  WHERE c."Visivel"
    AND EXISTS (SELECT 1 FROM "Produtos" p
                WHERE p."Categoria" = c."Código" AND p."Ativo" AND p."Disponível");
GO

-- The people who may log in on a handheld: "ADMIN" and the active sellers,
-- with the line of the old text load (empty texts for NULLs).
CREATE OR REPLACE VIEW "vw_PALM_Cg_Garcons" AS
  SELECT f."Código",
         f."Nome",
         f."Senha",
         '#' || "fn_ZerosEsq"(f."Código", 5)
         || '#' || rpad(COALESCE(f."Nome", ''), 50)
         || '#' || rpad(COALESCE(f."Senha", ''), 50)
         || '#' AS "Linha"
  FROM "Fornecedores" f
  WHERE upper(f."Nome") = 'ADMIN'
     OR (COALESCE(f."Vendedor", false) AND f."Ativo");
GO

-- The client register as the handhelds search it.
CREATE OR REPLACE VIEW "vw_PALM_Cg_Clientes" AS
  SELECT c."Código" AS "ClienteID",
         upper(c."Nome") AS "Nome",
         right('00000000000' || COALESCE(c."CPF", 0)::varchar, 11)::char(11) AS "CPF",
         "ClearAlpha"(c."Telefones") AS "Telefone",
         left(c."Endereço" || ' ' || COALESCE(c."Número", 0)::varchar
              || ' / COMPL. ' || COALESCE(c."Complemento", '<N/I>')
              || ' / BAIRRO ' || COALESCE(c."Bairro", '<N/I>')
              || ' / PTO.REF. ' || COALESCE(c."Referência", '<N/I>'),
              255)::varchar(255) AS "Endereco",
         c."ClasseAtual" AS "Classe"
  FROM "Clientes" c;
GO
