-- The demo's point of sale: a stand-in that applies the server's queue the
-- way a point-of-sale system would. The demo runs demo.aplicar_fila() every
-- second (db/demo/ponto-de-venda.sh); tests call it directly. Every queued
-- row it takes ("Status" 0) leaves with a status of its own:
--
--   1  applied;
--   2  refused: the point of sale could not apply it (the service or the
--      product does not exist, the account is blocked, there is no open
--      account to print, pay, move or unlock, nothing matched). The reason
--      is raised as a NOTICE (the demo loop's log).
--
-- Requests are applied in queue order ("Código"), then the payments. Each
-- request is applied whole or not at all. Functions live in the schema
-- "demo", off the search path; they read the queue tables the server's
-- schema update creates, so they run once the server has started.
SET client_min_messages = warning;
SET search_path = dbo, public;
-- The queue tables come later, with the server's schema update: the bodies
-- below are checked when they first run.
SET check_function_bodies = false;

-- Queue row states set by the stand-in.
CREATE FUNCTION demo.aplicado() RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT 1';
CREATE FUNCTION demo.recusado() RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT 2';

-- The open account of a service (the first by code), NULL when none.
CREATE FUNCTION demo.conta_aberta(unidade integer, atendimento integer)
RETURNS integer
LANGUAGE sql STABLE
SET search_path = dbo, public
AS $$
  SELECT l."Código" FROM "Lançamentos" l
  WHERE l."DataDeEmissão" IS NULL AND COALESCE(l."Status", 0) & 1 = 0
    AND l."Unidade" = $1 AND l."Atendimento" = $2
  ORDER BY l."Código" LIMIT 1
$$;

-- Opens an account on a service that has none, for waiter "vendedor": of
-- the service's modality, with the 10% service charge (status 64), the
-- table's latest check-in, and its sale data (not blocked). NULL when the
-- service does not exist or is off the floor.
CREATE FUNCTION demo.abrir_conta(unidade integer, atendimento integer, vendedor integer,
                                 cliente integer)
RETURNS integer
LANGUAGE plpgsql
SET search_path = dbo, public
AS $$
DECLARE
  modalidade integer;
  conta integer;
BEGIN
  SELECT COALESCE(a."Modalidade", 17) INTO modalidade
  FROM "Atendimentos" a
  WHERE a."Unidade" = $1 AND a."Atendimento" = $2
    AND COALESCE(a."Ativo", true) AND COALESCE(a."Status", 0) & 1 = 0;
  IF NOT FOUND THEN
    RETURN NULL;
  END IF;
  INSERT INTO "Lançamentos" ("Tipo", "Unidade", "Atendimento", "Vendedor", "Cliente",
                             "CHECKIN", "Status", "DataDaInclusão", "DataDeEdição")
  VALUES (modalidade, $1, $2, $3, NULLIF($4, 0),
          (SELECT c."Código" FROM "CHECKINS" c
           WHERE c."Unidade" = $1 AND c."Atendimento" = $2
           ORDER BY c."Código" DESC LIMIT 1),
          64, LOCALTIMESTAMP, LOCALTIMESTAMP)
  RETURNING "Código" INTO conta;
  INSERT INTO "Lançamentos_Vendas" ("LancamentoID", "Bloqueado") VALUES (conta, false);
  RETURN conta;
END $$;

-- Whether the account is blocked at the cash desk.
CREATE FUNCTION demo.bloqueada(conta integer)
RETURNS boolean
LANGUAGE sql STABLE
SET search_path = dbo, public
AS $$
  SELECT COALESCE((SELECT v."Bloqueado" FROM "Lançamentos_Vendas" v
                   WHERE v."LancamentoID" = $1), false)
$$;

-- The sale price of a product on a service: the price list of the unit for
-- the service's modality (of table service, 17, when it has none); 0 when
-- the product has no price there.
CREATE FUNCTION demo.preco(produto integer, unidade integer, atendimento integer)
RETURNS numeric
LANGUAGE sql STABLE
SET search_path = dbo, public
AS $$
  SELECT COALESCE((
    SELECT pv."Preco"
    FROM "UnidadesModalidades" um
    JOIN "ProdutosPrecosDeVenda" pv ON pv."PrecoID" = um."PrecoID" AND pv."ProdutoID" = $1
    WHERE um."UnidadeID" = $2
      AND um."ModalidadeID" IN (17, (SELECT a."Modalidade" FROM "Atendimentos" a
                                     WHERE a."Unidade" = $2 AND a."Atendimento" = $3))
    ORDER BY um."ModalidadeID" = 17
    LIMIT 1), 0)
$$;

-- A new sale order of an account, noted with "nota" (how the point of sale
-- finds it again), carrying the 10% charge when the account does.
CREATE FUNCTION demo.novo_pedido(conta integer, vendedor integer, nota varchar)
RETURNS integer
LANGUAGE sql
SET search_path = dbo, public
AS $$
  INSERT INTO "Pedidos" ("Lançamento", "Natureza", "Vendedor", "Comissão", "Observações",
                         "DataDaInclusão", "DataDeEdição")
  SELECT $1, -1, $2, CASE WHEN COALESCE(l."Status", 0) & 64 <> 0 THEN 10 ELSE 0 END, $3,
         LOCALTIMESTAMP, LOCALTIMESTAMP
  FROM "Lançamentos" l WHERE l."Código" = $1
  RETURNING "Código"
$$;

-- The next item number of an order.
CREATE FUNCTION demo.proximo_item(pedido integer)
RETURNS integer
LANGUAGE sql STABLE
SET search_path = dbo, public
AS $$
  SELECT COALESCE(max(pp."Item"), 0) + 1 FROM "Pedidos_Produtos" pp WHERE pp."Pedido" = $1
$$;

-- The service charge an order carries: its rate of the valid main items
-- that carry the charge (status bit 64), cut to cents.
CREATE FUNCTION demo.recalcular_comissao(pedidos integer[])
RETURNS void
LANGUAGE sql
SET search_path = dbo, public
AS $$
  UPDATE "Pedidos" p
  SET "VendedorComissaoValor" = COALESCE((
        SELECT trunc(sum(pp."PreçoTotal") * p."Comissão" / 100, 2)
        FROM "Pedidos_Produtos" pp
        WHERE pp."Pedido" = p."Código" AND pp."SubItem" = 0 AND pp."Fator" > 0
          AND pp."Status" & 64 <> 0), 0),
      "DataDeEdição" = LOCALTIMESTAMP
  WHERE p."Código" = ANY ($1)
$$;

-- The sub-item rows of a queued request, whose key is the request's
-- identifier as the handheld wrote it (letter case and braces as sent).
CREATE FUNCTION demo.chaves(id uuid)
RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
  SELECT ARRAY[$1::text, upper($1::text), '{' || $1::text || '}', '{' || upper($1::text) || '}']
$$;

-- An order line ("Tipo" 0 from a pack, 1 from the order procedures): an
-- item on the service's open account, which is opened when there is none;
-- the lines of one pack form one sale order. A printed bill no longer holds
-- (status bit 32 is cleared). Sub-items of a pack line: an option with a
-- price of its own (a composition of the product that is not free) is an
-- item of its own; the others (flavours, free sides) are sub-items at no
-- price, their quantity the part of the item ("Fator").
CREATE FUNCTION demo.aplicar_pedido(codigo integer)
RETURNS integer
LANGUAGE plpgsql
SET search_path = dbo, public
AS $$
DECLARE
  r "Remoto_Pedidos"%ROWTYPE;
  conta integer;
  pedido integer;
  nota varchar;
  item integer;
  comissionado boolean;
  preco numeric;
  s record;
BEGIN
  SELECT * INTO r FROM "Remoto_Pedidos" q WHERE q."Código" = codigo;
  IF NOT EXISTS (SELECT 1 FROM "Produtos" p WHERE p."Código" = r."Produto") THEN
    RAISE NOTICE 'fila %: produto % inexistente', r."Código", r."Produto";
    RETURN demo.recusado();
  END IF;
  conta := demo.conta_aberta(r."Unidade", r."Atendimento");
  IF conta IS NULL THEN
    conta := demo.abrir_conta(r."Unidade", r."Atendimento", r."Vendedor", r."Cliente");
    IF conta IS NULL THEN
      RAISE NOTICE 'fila %: atendimento %/% inexistente', r."Código", r."Unidade", r."Atendimento";
      RETURN demo.recusado();
    END IF;
  ELSIF demo.bloqueada(conta) THEN
    RAISE NOTICE 'fila %: atendimento %/% bloqueado', r."Código", r."Unidade", r."Atendimento";
    RETURN demo.recusado();
  END IF;
  UPDATE "Lançamentos" SET "Status" = "Status" & ~32, "DataDeEdição" = LOCALTIMESTAMP
  WHERE "Código" = conta AND "Status" & 32 <> 0;

  nota := 'APARELHO ' || CASE WHEN r."Tipo" = 0 AND r."Pedido" IS NOT NULL
                              THEN 'PEDIDO ' || r."Pedido" ELSE 'LINHA ' || r."Código" END;
  SELECT p."Código" INTO pedido FROM "Pedidos" p
  WHERE p."Lançamento" = conta AND p."Observações" = nota;
  IF pedido IS NULL THEN
    pedido := demo.novo_pedido(conta, r."Vendedor", nota);
  END IF;

  SELECT COALESCE(p."Comissionado", false) INTO comissionado
  FROM "Produtos" p WHERE p."Código" = r."Produto";
  preco := demo.preco(r."Produto", r."Unidade", r."Atendimento");
  item := demo.proximo_item(pedido);
  INSERT INTO "Pedidos_Produtos" ("Pedido", "Item", "Produto", "SubItem", "QDE", "Fator",
                                  "Preço", "PreçoTotal", "Status", "Observações")
  SELECT pedido, item, r."Produto", 0, r."Qde", 1, preco, round(preco * r."Qde", 4),
         CASE WHEN l."Status" & 64 <> 0 AND comissionado THEN 64 ELSE 0 END,
         left(NULLIF(concat_ws(', ', NULLIF(r."Observacoes", ''), NULLIF(r."Opcionais", '')), ''), 255)
  FROM "Lançamentos" l WHERE l."Código" = conta;

  IF r."Tipo" = 0 THEN
    FOR s IN
      SELECT i."Produto" AS produto, COALESCE(i."Qtd", 1) AS qtd, c."PrecoZero" AS gratis,
             c."Produto2" IS NOT NULL AS composto, p."Comissionado" AS comissionado
      FROM "Remoto_Pedidos_Itens" i
      JOIN "Produtos" p ON p."Código" = i."Produto"
      LEFT JOIN LATERAL (SELECT pc."Produto2", pc."PrecoZero" FROM "Produtos_Composições" pc
                         WHERE pc."Produto" = r."Produto" AND pc."Produto2" = i."Produto"
                         LIMIT 1) c ON true
      WHERE i."Remoto_PedidosID" = ANY (demo.chaves(r."Remoto_PedidosID"))
      ORDER BY i."Remoto_Pedidos_ItensID"
    LOOP
      preco := demo.preco(s.produto, r."Unidade", r."Atendimento");
      IF s.composto AND NOT COALESCE(s.gratis, false) AND preco > 0 THEN
        INSERT INTO "Pedidos_Produtos" ("Pedido", "Item", "Produto", "SubItem", "QDE", "Fator",
                                        "Preço", "PreçoTotal", "Status")
        SELECT pedido, demo.proximo_item(pedido), s.produto, 0, r."Qde" * s.qtd, 1, preco,
               round(preco * r."Qde" * s.qtd, 4),
               CASE WHEN l."Status" & 64 <> 0 AND s.comissionado THEN 64 ELSE 0 END
        FROM "Lançamentos" l WHERE l."Código" = conta;
      ELSE
        INSERT INTO "Pedidos_Produtos" ("Pedido", "Item", "Produto", "SubItem", "QDE", "Fator",
                                        "Preço", "PreçoTotal", "Status")
        VALUES (pedido, demo.proximo_item(pedido), s.produto, item, r."Qde", s.qtd, 0, 0, 0);
      END IF;
    END LOOP;
  END IF;
  PERFORM demo.recalcular_comissao(ARRAY[pedido]);
  RETURN demo.aplicado();
END $$;

-- A bill request ("Tipo" 9): the open account's bill is printed (status bit
-- 32, at this moment), with the guests counted when the request has them.
CREATE FUNCTION demo.aplicar_conta(codigo integer)
RETURNS integer
LANGUAGE plpgsql
SET search_path = dbo, public
AS $$
DECLARE
  r "Remoto_Pedidos"%ROWTYPE;
  conta integer;
BEGIN
  SELECT * INTO r FROM "Remoto_Pedidos" q WHERE q."Código" = codigo;
  conta := demo.conta_aberta(r."Unidade", r."Atendimento");
  IF conta IS NULL THEN
    RAISE NOTICE 'fila %: atendimento %/% sem conta aberta', r."Código", r."Unidade", r."Atendimento";
    RETURN demo.recusado();
  END IF;
  UPDATE "Lançamentos"
  SET "Status" = COALESCE("Status", 0) | 32, "DataDeEdição" = LOCALTIMESTAMP,
      "QdeHomens" = COALESCE(r."QdeHomens", "QdeHomens"),
      "QdeMulheres" = COALESCE(r."QdeMulheres", "QdeMulheres"),
      "QdeCriancas" = COALESCE(r."QdeCriancas", "QdeCriancas")
  WHERE "Código" = conta;
  RETURN demo.aplicado();
END $$;

-- "Tipo" 11: with a destination in "Localização", the whole service moves
-- there: its account takes the destination's number, or, when the
-- destination has an open account, its orders and receipts join that one
-- and it is closed as cancelled (status bit 1). Without a destination, an
-- unlock: the open accounts of the service are no longer blocked.
CREATE FUNCTION demo.aplicar_atendimento(codigo integer)
RETURNS integer
LANGUAGE plpgsql
SET search_path = dbo, public
AS $$
DECLARE
  r "Remoto_Pedidos"%ROWTYPE;
  origem integer;
  destino integer;
BEGIN
  SELECT * INTO r FROM "Remoto_Pedidos" q WHERE q."Código" = codigo;
  origem := demo.conta_aberta(r."Unidade", r."Atendimento");
  IF origem IS NULL THEN
    RAISE NOTICE 'fila %: atendimento %/% sem conta aberta', r."Código", r."Unidade", r."Atendimento";
    RETURN demo.recusado();
  END IF;
  IF COALESCE(r."Localização", 0) = 0 THEN
    UPDATE "Lançamentos_Vendas" v SET "Bloqueado" = false, "DataDeEdição" = LOCALTIMESTAMP
    FROM "Lançamentos" l
    WHERE v."LancamentoID" = l."Código" AND l."DataDeEmissão" IS NULL
      AND l."Unidade" = r."Unidade" AND l."Atendimento" = r."Atendimento";
    RETURN demo.aplicado();
  END IF;
  IF r."Localização" = r."Atendimento" OR NOT EXISTS (
       SELECT 1 FROM "Atendimentos" a
       WHERE a."Unidade" = r."Unidade" AND a."Atendimento" = r."Localização"
         AND COALESCE(a."Ativo", true) AND COALESCE(a."Status", 0) & 1 = 0) THEN
    RAISE NOTICE 'fila %: destino %/% inválido', r."Código", r."Unidade", r."Localização";
    RETURN demo.recusado();
  END IF;
  destino := demo.conta_aberta(r."Unidade", r."Localização");
  IF destino IS NULL THEN
    UPDATE "Lançamentos" SET "Atendimento" = r."Localização", "DataDeEdição" = LOCALTIMESTAMP
    WHERE "Código" = origem;
  ELSE
    UPDATE "Pedidos" SET "Lançamento" = destino, "DataDeEdição" = LOCALTIMESTAMP
    WHERE "Lançamento" = origem;
    UPDATE "Contas" SET "Lançamento" = destino, "DataDeEdição" = LOCALTIMESTAMP
    WHERE "Lançamento" = origem;
    UPDATE "Lançamentos"
    SET "Status" = COALESCE("Status", 0) | 1, "DataDeEmissão" = LOCALTIMESTAMP,
        "DataDeEdição" = LOCALTIMESTAMP
    WHERE "Código" = origem;
  END IF;
  RETURN demo.aplicado();
END $$;

-- A transfer (210) or exclusion (211) of order lines: the request's rows
-- (one per order named, the same identifier) and its product rows. Without
-- product rows the orders named move whole to the destination's open
-- account (opened when there is none), or have all their items cancelled.
-- With product rows, each moves (or cancels) its quantity (all, when the row
-- has none) of that product's valid main items, in the orders named (in
-- all the account's orders when none is named), oldest first; an item
-- taken in part is split. Moved items go to one new sale order of the
-- destination. A cancelled item keeps its line with a negative factor and
-- no value. The service charge of every order touched is worked out again.
CREATE FUNCTION demo.aplicar_itens(codigos integer[])
RETURNS integer
LANGUAGE plpgsql
SET search_path = dbo, public
AS $$
DECLARE
  r "Remoto_Pedidos"%ROWTYPE;
  transferir boolean;
  origem integer;
  destino integer;
  pedidos integer[];
  copias integer;
  tocados integer[] := '{}';
  novo integer;
  p record;
  i record;
  resta numeric;
  parte numeric;
  numero integer;
BEGIN
  SELECT * INTO r FROM "Remoto_Pedidos" q WHERE q."Código" = codigos[1];
  transferir := r."Tipo" = 210;
  origem := demo.conta_aberta(r."Unidade", r."Atendimento");
  IF origem IS NULL THEN
    RAISE NOTICE 'fila %: atendimento %/% sem conta aberta', r."Código", r."Unidade", r."Atendimento";
    RETURN demo.recusado();
  END IF;
  IF demo.bloqueada(origem) THEN
    RAISE NOTICE 'fila %: atendimento %/% bloqueado', r."Código", r."Unidade", r."Atendimento";
    RETURN demo.recusado();
  END IF;
  -- The orders named that belong to the account.
  SELECT array_agg(DISTINCT pe."Código") INTO pedidos
  FROM "Remoto_Pedidos" l
  JOIN "Pedidos" pe ON pe."Código" = l."Pedido" AND pe."Lançamento" = origem
                   AND pe."Natureza" = -1
  WHERE l."Código" = ANY (codigos);
  -- The same request queued twice gives its product rows twice.
  SELECT count(*) / GREATEST(count(DISTINCT COALESCE(l."Pedido", 0)), 1) INTO copias
  FROM "Remoto_Pedidos" l WHERE l."Código" = ANY (codigos);
  IF transferir THEN
    IF COALESCE(r."AtendimentoDestino", 0) = r."Atendimento" THEN
      RAISE NOTICE 'fila %: destino igual à origem', r."Código";
      RETURN demo.recusado();
    END IF;
    destino := demo.conta_aberta(r."Unidade", r."AtendimentoDestino");
    IF destino IS NULL THEN
      destino := demo.abrir_conta(r."Unidade", r."AtendimentoDestino", r."Vendedor", NULL);
      IF destino IS NULL THEN
        RAISE NOTICE 'fila %: destino %/% inexistente', r."Código", r."Unidade", r."AtendimentoDestino";
        RETURN demo.recusado();
      END IF;
    ELSIF demo.bloqueada(destino) THEN
      RAISE NOTICE 'fila %: destino %/% bloqueado', r."Código", r."Unidade", r."AtendimentoDestino";
      RETURN demo.recusado();
    END IF;
  END IF;

  IF NOT EXISTS (SELECT 1 FROM "Remoto_Pedidos_Itens" x
                 WHERE x."Remoto_PedidosID" = ANY (demo.chaves(r."Remoto_PedidosID"))) THEN
    IF pedidos IS NULL THEN
      RAISE NOTICE 'fila %: nenhum pedido da conta foi indicado', r."Código";
      RETURN demo.recusado();
    END IF;
    IF transferir THEN
      UPDATE "Pedidos" SET "Lançamento" = destino, "DataDeEdição" = LOCALTIMESTAMP
      WHERE "Código" = ANY (pedidos);
    ELSE
      UPDATE "Pedidos_Produtos" SET "Fator" = -abs("Fator"), "PreçoTotal" = 0
      WHERE "Pedido" = ANY (pedidos) AND "Fator" > 0;
    END IF;
    tocados := pedidos;
  ELSE
    FOR p IN
      SELECT x."Produto" AS produto, x."Qtd" AS qtd
      FROM (SELECT x.*,
                   row_number() OVER (PARTITION BY x."Produto", x."Qtd", x."Observacao"
                                      ORDER BY x."Remoto_Pedidos_ItensID") AS n,
                   count(*) OVER (PARTITION BY x."Produto", x."Qtd", x."Observacao") AS c
            FROM "Remoto_Pedidos_Itens" x
            WHERE x."Remoto_PedidosID" = ANY (demo.chaves(r."Remoto_PedidosID"))) x
      WHERE x.n <= GREATEST(x.c / GREATEST(copias, 1), 1)
      ORDER BY x."Remoto_Pedidos_ItensID"
    LOOP
      resta := p.qtd;
      FOR i IN
        SELECT pp.* FROM "Pedidos_Produtos" pp
        JOIN "Pedidos" pe ON pe."Código" = pp."Pedido"
        WHERE pe."Lançamento" = origem AND pe."Natureza" = -1
          AND (pedidos IS NULL OR pe."Código" = ANY (pedidos))
          AND pp."Produto" = p.produto AND pp."SubItem" = 0 AND pp."Fator" > 0
        ORDER BY pp."Código"
        FOR UPDATE OF pp
      LOOP
        EXIT WHEN resta IS NOT NULL AND resta <= 0;
        parte := CASE WHEN resta IS NULL THEN i."QDE" ELSE LEAST(resta, i."QDE") END;
        resta := resta - parte;
        tocados := tocados || i."Pedido";
        IF transferir AND novo IS NULL THEN
          novo := demo.novo_pedido(destino, r."Vendedor", 'APARELHO TRANSFERENCIA ' || r."Código");
          tocados := tocados || novo;
        END IF;
        IF parte = i."QDE" THEN
          IF transferir THEN
            -- The item and its sub-items move to the new order, numbered
            -- after its items.
            numero := demo.proximo_item(novo);
            UPDATE "Pedidos_Produtos" SET "Pedido" = novo, "Item" = numero
            WHERE "Código" = i."Código";
            UPDATE "Pedidos_Produtos" pp
            SET "Pedido" = novo, "Item" = numero + s.n, "SubItem" = numero
            FROM (SELECT x."Código", row_number() OVER (ORDER BY x."Item", x."Código") AS n
                  FROM "Pedidos_Produtos" x
                  WHERE x."Pedido" = i."Pedido" AND x."SubItem" = i."Item") s
            WHERE pp."Código" = s."Código";
          ELSE
            UPDATE "Pedidos_Produtos" SET "Fator" = -abs("Fator"), "PreçoTotal" = 0
            WHERE "Código" = i."Código";
          END IF;
        ELSE
          UPDATE "Pedidos_Produtos"
          SET "QDE" = "QDE" - parte, "PreçoTotal" = round("Preço" * ("QDE" - parte), 4)
          WHERE "Código" = i."Código";
          INSERT INTO "Pedidos_Produtos" ("Pedido", "Item", "Produto", "SubItem", "QDE", "Fator",
                                          "Preço", "PreçoTotal", "Status", "Observações")
          VALUES (CASE WHEN transferir THEN novo ELSE i."Pedido" END,
                  demo.proximo_item(CASE WHEN transferir THEN novo ELSE i."Pedido" END),
                  i."Produto", 0, parte,
                  CASE WHEN transferir THEN i."Fator" ELSE -abs(i."Fator") END, i."Preço",
                  CASE WHEN transferir THEN round(i."Preço" * parte, 4) ELSE 0 END,
                  i."Status", i."Observações");
        END IF;
      END LOOP;
    END LOOP;
    IF cardinality(tocados) = 0 THEN
      RAISE NOTICE 'fila %: nenhum item corresponde', r."Código";
      RETURN demo.recusado();
    END IF;
  END IF;
  PERFORM demo.recalcular_comissao(tocados);
  RETURN demo.aplicado();
END $$;

-- A card payment: a receipt of the service's open account (lowering what is
-- left to pay), by the payment method the integrator's code maps to.
CREATE FUNCTION demo.aplicar_pagamento(codigo integer)
RETURNS integer
LANGUAGE plpgsql
SET search_path = dbo, public
AS $$
DECLARE
  g "Remoto_Pagamentos"%ROWTYPE;
  conta integer;
  forma integer;
BEGIN
  SELECT * INTO g FROM "Remoto_Pagamentos" q WHERE q."Código" = codigo;
  conta := demo.conta_aberta(g."Unidade", g."Atendimento");
  IF conta IS NULL THEN
    RAISE NOTICE 'pagamento %: atendimento %/% sem conta aberta', g."Código", g."Unidade", g."Atendimento";
    RETURN demo.recusado();
  END IF;
  SELECT ii."FormaDePagamentoID" INTO forma
  FROM "Integracao"."IntegradoraItem" ii
  WHERE ii."IntegradoraID" = g."TipoIntegradora" AND ii."Codigo" = g."CodTipoFormaPagamento"::text
  ORDER BY ii."IntegradoraItemID" LIMIT 1;
  INSERT INTO "Contas" ("Lançamento", "Natureza", "Valor", "ValorPago", "DataDeVencimento",
                        "DataDeRecebimento", "DataDePagamento", "Histórico", "FormaDePagamento",
                        "Parcelas", "Memorando")
  VALUES (conta, 1, g."ValorPago", g."ValorPago", LOCALTIMESTAMP, LOCALTIMESTAMP, LOCALTIMESTAMP,
          (SELECT h."Código" FROM "Históricos" h WHERE h."Descrição" = 'ADIANTAMENTO DE CONSUMO'),
          forma, GREATEST(COALESCE(g."NumParcelas", 1), 1),
          left(concat_ws(' ', 'PAGAMENTO', g."Bandeira", 'NSU ' || g."NSU"), 250));
  INSERT INTO "Lançamentos_FormasDePagamento" ("Lançamento", "FormaDePagamento", "Valor", "Parcelas")
  VALUES (conta, forma, g."ValorPago", GREATEST(COALESCE(g."NumParcelas", 1), 1));
  RETURN demo.aplicado();
END $$;

-- Applies what the queue holds: every request of status 0 in queue order
-- (the rows of one transfer or exclusion together), then every payment of
-- status 0; each in a subtransaction of its own, so that one that fails is
-- refused and the others go on. Answers the number of queue and payment
-- rows taken. Rows another session is taking are left for the next call.
CREATE FUNCTION demo.aplicar_fila()
RETURNS integer
LANGUAGE plpgsql
SET search_path = dbo, public
AS $$
DECLARE
  r record;
  g record;
  grupo integer[];
  estado integer;
  feitos integer := 0;
BEGIN
  -- Before the server's first start there is no queue yet.
  IF to_regclass('dbo."Remoto_Pedidos"') IS NULL
     OR to_regclass('dbo."Remoto_Pagamentos"') IS NULL THEN
    RETURN 0;
  END IF;
  FOR r IN
    SELECT q."Código", q."Tipo", q."Remoto_PedidosID" FROM "Remoto_Pedidos" q
    WHERE q."Status" = 0 ORDER BY q."Código"
    FOR UPDATE SKIP LOCKED
  LOOP
    -- A row of a transfer already taken with the first of its request.
    CONTINUE WHEN NOT EXISTS (SELECT 1 FROM "Remoto_Pedidos" q
                              WHERE q."Código" = r."Código" AND q."Status" = 0);
    grupo := ARRAY[r."Código"];
    IF r."Tipo" IN (210, 211) THEN
      SELECT array_agg(q."Código" ORDER BY q."Código") INTO grupo
      FROM "Remoto_Pedidos" q
      WHERE q."Status" = 0 AND q."Tipo" = r."Tipo"
        AND q."Remoto_PedidosID" IS NOT DISTINCT FROM r."Remoto_PedidosID";
    END IF;
    BEGIN
      estado := CASE
        WHEN r."Tipo" IN (0, 1) THEN demo.aplicar_pedido(r."Código")
        WHEN r."Tipo" = 9 THEN demo.aplicar_conta(r."Código")
        WHEN r."Tipo" = 11 THEN demo.aplicar_atendimento(r."Código")
        WHEN r."Tipo" IN (210, 211) THEN
          CASE WHEN EXISTS (SELECT 1 FROM "Remoto_Pedidos" q
                            WHERE q."Status" <> 0 AND q."Tipo" = r."Tipo"
                              AND q."Remoto_PedidosID" = r."Remoto_PedidosID")
               THEN demo.recusado()  -- the same request again
               ELSE demo.aplicar_itens(grupo) END
        ELSE demo.recusado() END;
    EXCEPTION WHEN OTHERS THEN
      RAISE NOTICE 'fila %: %', r."Código", SQLERRM;
      estado := demo.recusado();
    END;
    UPDATE "Remoto_Pedidos" SET "Status" = estado, "DataDeEdição" = LOCALTIMESTAMP
    WHERE "Código" = ANY (grupo);
    feitos := feitos + cardinality(grupo);
  END LOOP;
  FOR g IN
    SELECT q."Código" FROM "Remoto_Pagamentos" q WHERE q."Status" = 0 ORDER BY q."Código"
    FOR UPDATE SKIP LOCKED
  LOOP
    BEGIN
      estado := demo.aplicar_pagamento(g."Código");
    EXCEPTION WHEN OTHERS THEN
      RAISE NOTICE 'pagamento %: %', g."Código", SQLERRM;
      estado := demo.recusado();
    END;
    UPDATE "Remoto_Pagamentos" SET "Status" = estado, "DataDeEdição" = LOCALTIMESTAMP
    WHERE "Código" = g."Código";
    feitos := feitos + 1;
  END LOOP;
  RETURN feitos;
END $$;
