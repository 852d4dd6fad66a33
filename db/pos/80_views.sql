-- Views of the point-of-sale system over its own tables: the names other
-- programs read ("...ID" columns for keys, names without accents).
SET client_min_messages = warning;
SET search_path = dbo, public;

CREATE VIEW "vwLancamentos" AS
  SELECT l."Código"            AS "LancamentoID",
         l."Unidade",
         l."Unidade"           AS "UnidadeID",
         l."Atendimento",
         l."Tipo",
         l."Status",
         l."Cliente"           AS "ClienteID",
         l."Vendedor"          AS "VendedorID",
         l."CHECKIN"           AS "CheckInID",
         l."DataDaInclusão"    AS "Inclusao",
         l."DataDeEdição"      AS "Edicao",
         l."DataDeEmissão"     AS "Emissao",
         l."ConexãoDaEmissão"  AS "ConexaoDaEmissao",
         l."Abatimento",
         l."Operação"          AS "OperacaoID",
         l."NF",
         l."QdeHomens",
         l."QdeMulheres",
         l."QdeCriancas",
         COALESCE(l."QdeHomens", 0) + COALESCE(l."QdeMulheres", 0)
           + COALESCE(l."QdeCriancas", 0) AS "Pessoas",
         COALESCE(lv."Bloqueado", false) AS "Bloqueado"
  FROM "Lançamentos" l
  LEFT JOIN "Lançamentos_Vendas" lv ON lv."LancamentoID" = l."Código";

CREATE VIEW "vwPedidos" AS
  SELECT p."Código"                AS "PedidoID",
         p."Lançamento"            AS "LancamentoID",
         p."Natureza",
         p."Vendedor"              AS "VendedorID",
         p."Vendedor",
         p."Comissão"              AS "Comissao",
         p."VendedorComissaoValor",
         p."Taxa",
         p."Status",
         p."DataDaInclusão"        AS "Inclusao",
         p."DataDeEdição"          AS "Edicao"
  FROM "Pedidos" p;

CREATE VIEW "vwPedidosProdutos" AS
  SELECT pp."Código"         AS "PedidoProdutoID",
         pp."Pedido"         AS "PedidoID",
         pp."Item",
         pp."Produto"        AS "ProdutoID",
         pp."SubItem",
         pp."QDE",
         pp."QDE"            AS "Qde",
         pp."Fator",
         pp."Preço"          AS "Preco",
         pp."PreçoTotal"     AS "PrecoTotal",
         pp."Status",
         pp."Taxa",
         pp."Observações"    AS "Observacoes",
         pp."DataDaInclusão" AS "Inclusao"
  FROM "Pedidos_Produtos" pp;

CREATE VIEW "vwContas" AS
  SELECT c."Código"            AS "ContaID",
         c."Lançamento"        AS "LancamentoID",
         c."Natureza",
         c."Valor",
         c."DataDeVencimento"  AS "Vencimento",
         c."DataDeRecebimento" AS "Recebimento",
         c."DataDePagamento"   AS "Pagamento",
         c."Histórico"         AS "HistoricoID",
         c."FormaDePagamento"  AS "FormaDePagamentoID",
         c."ContaCorrente"     AS "ContaCorrenteID",
         c."Memorando",
         c."Parcela",
         c."Parcelas",
         c."ValorPago",
         c."Status"
  FROM "Contas" c;

CREATE VIEW "vwAtendimentos" AS
  SELECT a."Código"      AS "AtendimentoID",
         a."Unidade",
         a."Unidade"     AS "UnidadeID",
         a."Atendimento",
         a."Descrição"   AS "Descricao",
         a."Tipo",
         a."Modalidade"  AS "ModalidadeID",
         a."Ativo",
         a."Status",
         a."CheckIn",
         a."Ambiente"    AS "AmbienteID",
         a."Vendedor"    AS "VendedorID",
         a."Lugares"
  FROM "Atendimentos" a;

CREATE VIEW "vwProdutos" AS
  SELECT p."Código"         AS "ProdutoID",
         p."Descrição"      AS "Descricao",
         p."Descrição"      AS "ProdutoNome",
         p."Categoria"      AS "CategoriaID",
         p."PreçoDeVenda"   AS "PrecoDeVenda",
         p."Comissionado",
         p."Fracionado",
         p."Disponível"     AS "Disponivel",
         p."Ativo",
         p."Venda",
         p."Tipo",
         p."Tipo2",
         p."Montagem",
         p."QDEItens",
         p."UNE",
         p."CódigoDeBarras" AS "CodigoDeBarras"
  FROM "Produtos" p;

CREATE VIEW "vwProdutosUnidades" AS
  SELECT pu."Produto" AS "ProdutoID",
         pu."Unidade" AS "UnidadeID",
         pu."Ativo"
  FROM "Produtos_Unidades" pu;

CREATE VIEW "vwProdutosComposicoes" AS
  SELECT c."Código"           AS "ProdutoComposicaoID",
         c."Produto"          AS "ProdutoID",
         c."Produto2"         AS "Produto2ID",
         c."QDE",
         c."QDE"              AS "Qde",
         c."Tipo",
         c."GrupoDeOpcionais",
         c."Baixar",
         c."PrecoZero",
         c."Ativo",
         p."Descrição"        AS "ProdutoNome",
         p2."Descrição"       AS "Produto2Nome"
  FROM "Produtos_Composições" c
  LEFT JOIN "Produtos" p ON p."Código" = c."Produto"
  LEFT JOIN "Produtos" p2 ON p2."Código" = c."Produto2";

CREATE VIEW "vwProdutosPrecosDeVenda" AS
  SELECT pv."ProdutoID",
         pv."PrecoID",
         pr."PrecoNome",
         pv."Preco"
  FROM "ProdutosPrecosDeVenda" pv
  LEFT JOIN "Precos" pr ON pr."PrecoID" = pv."PrecoID";

CREATE VIEW "vwCategorias" AS
  SELECT c."Código"    AS "CategoriaID",
         c."Descrição" AS "Descricao",
         c."Descrição" AS "CategoriaNome",
         c."Ativo"
  FROM "Categorias" c;

CREATE VIEW "vwPessoas" AS
  SELECT f."Código"   AS "PessoaID",
         f."Nome"     AS "PessoaNome",
         f."Apelido",
         f."Senha"    AS "senha",
         f."Ativo",
         f."Usuário"  AS "Usuario",
         f."Vendedor",
         f."Garçon"   AS "Garcon",
         f."CPF",
         f."Status"
  FROM "Fornecedores" f;

CREATE VIEW "vwUsuariosRegras" AS
  SELECT fr."Fornecedor" AS "UsuarioID",
         fr."Regra"      AS "RegraID",
         fr."Status"
  FROM "Fornecedores_Regras" fr;

CREATE VIEW "vwPessoasRegras" AS
  SELECT fr."Fornecedor" AS "PessoaID",
         fr."Regra"      AS "RegraID",
         fr."Status"
  FROM "Fornecedores_Regras" fr;

CREATE VIEW "vwRegras" AS
  SELECT r."Código"    AS "RegraID",
         r."Descrição" AS "Descricao",
         r."Status"
  FROM "Regras" r;

CREATE VIEW "vwRegrasDireitos" AS
  SELECT d."Regra" AS "RegraID",
         d."Direito",
         d."Status"
  FROM "Regras_Direitos" d;

CREATE VIEW "vwFormasDePagamento" AS
  SELECT f."Código"    AS "FormaDePagamentoID",
         f."Descrição" AS "Descricao",
         f."Sigla",
         f."Parcelas",
         f."Ativo"     AS "ativo"
  FROM "FormasDePagamento" f;

-- One row per alternative of a question of a questionnaire; a question
-- without alternatives (free text) gives one row with null alternative.
CREATE VIEW "vwQuestionarios" AS
  SELECT q."Código"        AS "QuestionarioID",
         q."Descrição"     AS "QuestionarioNome",
         CASE WHEN q."Ativo" THEN 'Sim' ELSE 'Não' END AS "QuestionarioAtivo",
         COALESCE(q."Unidade", 0) AS "QuestionarioUnidadeID",
         q."DataDeCriacao" AS "QuestionarioDataDeCriacao",
         qq."Código"       AS "QuestionarioQuestaoID",
         qq."Ordem"        AS "QuestionarioQuestaoOrdem",
         qq."Texto"        AS "QuestionarioQuestaoTexto",
         qq."Tipo"         AS "QuestionarioQuestaoTipo",
         qa."Código"       AS "QuestionarioQuestaoAlternativaID",
         qa."Ordem"        AS "QuestionarioQuestaoAlternativaOrdem",
         qa."Texto"        AS "QuestionarioQuestaoAlternativaTexto",
         qa."Valor"        AS "QuestionarioQuestaoAlternativaValor"
  FROM "Questionarios" q
  JOIN "QuestionariosQuestoes" qq ON qq."Questionario" = q."Código"
  LEFT JOIN "QuestionariosAlternativas" qa ON qa."Questao" = qq."Código";

-- Value of each order and the service charge it carries: the main items
-- that are not cancelled; the charge is the rate applied to the items that
-- carry it (bit 64), cut to cents.
CREATE VIEW "vw_Pedidos_Valores" AS
  SELECT p."Código" AS "Pedido",
         p."Código" AS "PedidoID",
         COALESCE(p."Comissão", 0) AS "Comissão",
         COALESCE(SUM(pp."PreçoTotal"), 0)::numeric(19,4) AS "ValorDoPedido",
         trunc(COALESCE(SUM(pp."PreçoTotal") FILTER (WHERE pp."Status" & 64 <> 0), 0)
               * COALESCE(p."Comissão", 0) / 100, 2)::numeric(19,4) AS "ValorDaComissão"
  FROM "Pedidos" p
  JOIN "Pedidos_Produtos" pp ON pp."Pedido" = p."Código"
  WHERE p."Natureza" <> 0 AND pp."SubItem" = 0 AND pp."Fator" > 0
  GROUP BY p."Código", p."Comissão";

-- Stock counts still open.
CREATE VIEW "vw_PALM_Cg_BalancosAbertos" AS
  SELECT b."Código"         AS "BalancoID",
         b."Unidade"        AS "UnidadeID",
         b."Descrição"      AS "Descricao",
         b."DataDaInclusão" AS "Abertura"
  FROM "Balanços" b
  WHERE b."DataDeEncerramento" IS NULL;

-- The products each open count covers: the active products of its unit.
CREATE VIEW "vw_PALM_Cg_BalancosProdutos" AS
  SELECT b."Código"         AS "BalancoID",
         p."Código"         AS "ProdutoID",
         p."Descrição"      AS "Nome",
         COALESCE(p."UNE", 'UN') AS "UN",
         p."CódigoDeBarras" AS "CodigoDeBarras",
         p."Categoria"      AS "CategoriaID"
  FROM "Balanços" b
  JOIN "Produtos_Unidades" pu ON pu."Unidade" = b."Unidade" AND pu."Ativo"
  JOIN "Produtos" p ON p."Código" = pu."Produto" AND p."Ativo"
  WHERE b."DataDeEncerramento" IS NULL;

-- Entries already recorded for the open counts.
CREATE VIEW "vw_PALM_Cg_BalancosLancamentos" AS
  SELECT bl."Código"      AS "LancamentoID",
         bl."Balanço"     AS "BalancoID",
         bl."Produto"     AS "ProdutoID",
         bl."Quantidade",
         bl."Usuário"     AS "UsuarioID",
         bl."Dispositivo",
         bl."DataHora"
  FROM "Balanços_Lançamentos" bl
  JOIN "Balanços" b ON b."Código" = bl."Balanço"
  WHERE b."DataDeEncerramento" IS NULL;
