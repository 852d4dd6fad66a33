-- MODIFIQUE ESTE ARQUIVO PARA ALTERAR A FORMA COMO É REALIZADA A CARGA DE PRODUTOS --
SELECT DISTINCT
  p."ProdutoID" AS "Produto",
  p."Descricao" AS "Nome",
  COALESCE("fn_GetPrecoDeVenda_PorUnidade"(p."ProdutoID", "GetUnidadeLocal"()), 0) AS "Preco",
  COALESCE(p."Comissionado", false) AS "Comissionado",
  COALESCE(p."Fracionado", false) AS "Fracionado",
  p."CategoriaID" AS "Categoria",
  CASE WHEN EXISTS (SELECT 1 FROM "vw_PALM_Cg_ProdutoTipoMontagem" m
                    WHERE m."ProdutoID" = p."ProdutoID")
       THEN 1 ELSE 0 END AS "Montagem"
FROM "vwProdutos" p
JOIN "vwProdutosUnidades" pu ON pu."ProdutoID" = p."ProdutoID"
WHERE p."Disponivel" AND p."Ativo"
  AND pu."Ativo" AND pu."UnidadeID" = "GetUnidadeLocal"()
ORDER BY p."ProdutoID"
