-- What the handhelds ask about a table: which services exist and take
-- orders, whether a service is open and since when, what it has ordered and
-- what its bill holds.

-- The services the handhelds load (load sets 2 and 5, the manual load):
-- tables and tabs (types 1 and 5) that are active or not marked cancelled
-- (status bit value 1), with the fixed-width line of the text load.
CREATE OR REPLACE VIEW "vw_PALM_Cg_Atendimentos" AS
SELECT a."Unidade",
       a."Atendimento",
       COALESCE(a."CheckIN", false) AS "CheckIN",
       a."Ambiente",
       COALESCE(a."Vendedor", 0) AS "Vendedor",
       '#' || "fn_ZerosEsq"(a."Unidade", 5) || '#' || "fn_ZerosEsq"(a."Atendimento", 5)
         || '#' || CASE WHEN a."CheckIN" THEN '1' ELSE '0' END || '#' AS "LINHA"
FROM dbo."Atendimentos" a
WHERE a."Tipo" IN (1, 5)
  AND (a."Ativo" OR (COALESCE(a."Status", 0) & 1) = 0);
GO

-- The database's clock; the functions below read the time through it.
CREATE OR REPLACE VIEW "vw_DataHora" AS
SELECT LOCALTIMESTAMP::timestamp(3) AS "NOW";
GO

-- The status line of the older handheld protocol, 100 characters: the
-- status as one character, "#", the first 97 characters of the message and
-- "#" padded with blanks to 97 characters, "$".
CREATE OR REPLACE FUNCTION "fn_PALM_LinhaDeStatus"("Status" integer, "Mensagem" varchar)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT left($1::text, 1) || '#' || dbo."PADR"(left($2, 97) || '#', ' ', 97) || '$'
$$;
GO

-- True in the fiscal edition of the point-of-sale database, which has the
-- four tables below; its orders carry their service charge themselves.
CREATE OR REPLACE FUNCTION "fn_PALM_BancoPAF"()
RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT count(DISTINCT c.relname) = 4
  FROM pg_catalog.pg_class c
  JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
  WHERE c.relkind IN ('r', 'p')
    AND n.nspname NOT IN ('pg_catalog', 'information_schema')
    AND n.nspname NOT LIKE 'pg\_%'
    AND c.relname IN ('Conferencias', 'OperacoesCFOPs', 'OperacoesICMS', 'Lançamentos_Vendas')
$$;
GO

-- Value and service charge of each order (main items). In the fiscal
-- edition the charge is what the order carries; otherwise it is the rate
-- applied to the items that carry it (bit 64), cut to cents.
CREATE OR REPLACE VIEW "vw_PALM_PedidosTotais" AS
SELECT p."Código" AS "Pedido",
       COALESCE(p."Comissão", 0) AS "Comissão",
       SUM(pp."PreçoTotal")::numeric(19,4) AS "ValorDoPedido",
       (CASE WHEN dbo."fn_PALM_BancoPAF"()
             THEN COALESCE(MAX(p."VendedorComissaoValor"), 0)
             ELSE trunc(COALESCE(SUM(pp."PreçoTotal")
                                 FILTER (WHERE COALESCE(pp."Status", 0) & 64 <> 0), 0)
                        * COALESCE(p."Comissão", 0) / 100, 2) END)::numeric(19,4)
         AS "ValorDaComissão"
FROM dbo."Pedidos" p
JOIN dbo."Pedidos_Produtos" pp ON pp."Pedido" = p."Código" AND pp."SubItem" = 0
WHERE p."Natureza" <> 0
GROUP BY p."Código", p."Comissão";
GO

-- Open services: the open accounts (not emitted) that name a service,
-- with the service's check-in rule, the opening time and, once the bill is
-- printed (status bit value 32), the time of the bill. A service with
-- several open accounts gives several rows.
CREATE OR REPLACE VIEW "vw_PALM_AtendimentosAbertos2" AS
SELECT DISTINCT l."Unidade",
       l."Atendimento",
       l."DataDaInclusão" AS "HoraAbertura",
       COALESCE(a."CheckIn", false) AS "CheckIn",
       CASE WHEN COALESCE(l."Status", 0) & 32 <> 0 THEN 1 ELSE 0 END AS "Conta_Impressa",
       CASE WHEN COALESCE(l."Status", 0) & 32 <> 0 THEN l."DataDeEdição" END AS "HoraConta"
FROM dbo."Lançamentos" l
JOIN dbo."Atendimentos" a
  ON a."Atendimento" = l."Atendimento"
 AND (a."Unidade" = l."Unidade" OR a."Unidade" IS NULL OR l."Unidade" IS NULL)
WHERE l."DataDeEmissão" IS NULL
  AND l."ConexãoDaEmissão" IS NULL
  AND l."Atendimento" IS NOT NULL;
GO

-- The same services with the opening time only.
CREATE OR REPLACE VIEW "vw_PALM_AtendimentosAbertos" AS
SELECT DISTINCT ab."Unidade",
       ab."Atendimento",
       ab."HoraAbertura" AS "DataDaInclusão",
       ab."CheckIn",
       ab."Conta_Impressa"
FROM dbo."vw_PALM_AtendimentosAbertos2" ab;
GO

-- Services that accept orders: open services with check-in whose bill is
-- not printed, and services without check-in that have no open account
-- with a printed bill.
CREATE OR REPLACE VIEW "vw_PALM_AtendimentosLivres" AS
SELECT ab."Unidade", ab."Atendimento", ab."CheckIn" AS "CheckIN"
FROM dbo."vw_PALM_AtendimentosAbertos" ab
WHERE ab."CheckIn" AND ab."Conta_Impressa" = 0
UNION
SELECT c."Unidade", c."Atendimento", c."CheckIN"
FROM dbo."vw_PALM_Cg_Atendimentos" c
WHERE NOT c."CheckIN"
  AND NOT EXISTS (SELECT 1 FROM dbo."vw_PALM_AtendimentosAbertos" ab
                  WHERE ab."Unidade" IS NOT DISTINCT FROM c."Unidade"
                    AND ab."Atendimento" = c."Atendimento"
                    AND ab."Conta_Impressa" = 1);
GO

-- Every service on the floor (status without bit value 1) with its state:
-- open, bill printed, opening time, free to take orders.
CREATE OR REPLACE VIEW "vw_PALM_Atendimentos" AS
SELECT a."Unidade",
       a."Atendimento",
       COALESCE(a."CheckIN", false) AS "CheckIN",
       CASE WHEN ab."Atendimento" IS NOT NULL THEN 1 ELSE 0 END AS "Aberto",
       COALESCE(ab."Conta_Impressa", 0) AS "Conta_Impressa",
       ab."DataDaInclusão" AS "Abertura",
       CASE WHEN EXISTS (SELECT 1 FROM dbo."vw_PALM_AtendimentosLivres" li
                         WHERE li."Unidade" IS NOT DISTINCT FROM a."Unidade"
                           AND li."Atendimento" = a."Atendimento")
            THEN 1 ELSE 0 END AS "Disponivel"
FROM dbo."Atendimentos" a
LEFT JOIN dbo."vw_PALM_AtendimentosAbertos" ab
  ON ab."Unidade" IS NOT DISTINCT FROM a."Unidade"
 AND ab."Atendimento" = a."Atendimento"
WHERE COALESCE(a."Status", 0) & 1 = 0;
GO

-- Time at the table: one row when some open account names the service (in
-- any unit), empty otherwise. Over the open accounts of the unit (a unit
-- left empty reads as 0): the first opening, the time since the latest
-- opening in days, hours, minutes and whole seconds, and whether a bill was
-- printed. When the open accounts belong to other units only, the row holds
-- NULLs.
CREATE OR REPLACE FUNCTION "fn_PALM_TempoDePermanencia"("Unidade" integer, "Atendimento" integer)
RETURNS TABLE ("Dias" integer, "Horas" integer, "Minutos" integer, "Segundos" integer,
               "ContaImpressa" boolean, "Abertura" timestamp(3))
LANGUAGE sql STABLE AS $$
  SELECT extract(day FROM t.tempo)::integer,
         extract(hour FROM t.tempo)::integer,
         extract(minute FROM t.tempo)::integer,
         floor(extract(second FROM t.tempo))::integer,
         x.impressa,
         x.abertura
  FROM (SELECT min(l."DataDaInclusão") AS abertura,
               max(l."DataDaInclusão") AS ultima,
               bool_or(COALESCE(l."Status", 0) & 32 <> 0) AS impressa
        FROM dbo."Lançamentos" l
        WHERE l."DataDeEmissão" IS NULL
          AND l."Atendimento" = $2
          AND COALESCE(l."Unidade", 0) = $1) x
  CROSS JOIN LATERAL (SELECT (SELECT d."NOW" FROM dbo."vw_DataHora" d) - x.ultima AS tempo) t
  WHERE EXISTS (SELECT 1 FROM dbo."Lançamentos" l
                WHERE l."DataDeEmissão" IS NULL AND l."Atendimento" = $2)
$$;
GO

-- Open: the time at the table is above zero.
CREATE OR REPLACE FUNCTION "fn_PALM_AtendimentoAberto"("Unidade" integer, "Atendimento" integer)
RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT COALESCE((SELECT COALESCE(t."Dias", 0) + COALESCE(t."Horas", 0)
                          + COALESCE(t."Minutos", 0) + COALESCE(t."Segundos", 0) > 0
                   FROM dbo."fn_PALM_TempoDePermanencia"($1, $2) t
                   LIMIT 1), false)
$$;
GO

-- The opening and time at the table of each open account of the service
-- (of every open service when "pAtendimento" is 0), with the fixed-width
-- line "uuuuu#sssss#dd/mm/yyyy#hh:mm:ss#p#ddddd#hhhhh#mmmmm#sssss$".
-- Without any, one row for 01/01/1900 with every count 0.
CREATE OR REPLACE FUNCTION "fn_PALM_Atendimento_CheckTempo"("pUnidade" integer, "pAtendimento" integer)
RETURNS TABLE ("Unidade" integer, "Atendimento" integer, "Abertura" timestamp(3),
               "Dias" integer, "Horas" integer, "Minutos" integer, "Segundos" integer,
               "ContaImpressa" boolean, "Linha" varchar(200))
LANGUAGE sql STABLE AS $$
  WITH abertos AS (
    SELECT ab."Unidade" AS unidade, ab."Atendimento" AS atendimento,
           ab."DataDaInclusão" AS abertura, t."Dias" AS dias, t."Horas" AS horas,
           t."Minutos" AS minutos, t."Segundos" AS segundos, t."ContaImpressa" AS impressa
    FROM dbo."vw_PALM_AtendimentosAbertos" ab
    LEFT JOIN LATERAL dbo."fn_PALM_TempoDePermanencia"(ab."Unidade", ab."Atendimento") t ON true
    WHERE $2 = 0 OR (ab."Unidade" = $1 AND ab."Atendimento" = $2)
  )
  SELECT r.* FROM (
    SELECT a.unidade, a.atendimento, a.abertura, a.dias, a.horas, a.minutos, a.segundos,
           a.impressa,
           (dbo."fn_ZerosEsq"(COALESCE(a.unidade, 0), 5) || '#'
            || dbo."fn_ZerosEsq"(a.atendimento, 5) || '#'
            || to_char(a.abertura, 'DD/MM/YYYY') || '#'
            || to_char(a.abertura, 'HH24:MI:SS') || '#'
            || CASE WHEN a.impressa THEN '1' ELSE '0' END || '#'
            || dbo."fn_ZerosEsq"(COALESCE(a.dias, 0), 5) || '#'
            || dbo."fn_ZerosEsq"(COALESCE(a.horas, 0), 5) || '#'
            || dbo."fn_ZerosEsq"(COALESCE(a.minutos, 0), 5) || '#'
            || dbo."fn_ZerosEsq"(COALESCE(a.segundos, 0), 5) || '$')::varchar(200)
    FROM abertos a
    UNION ALL
    SELECT $1, $2, '1900-01-01'::timestamp(3), 0, 0, 0, 0, false,
           (dbo."fn_ZerosEsq"(COALESCE($1, 0), 5) || '#' || dbo."fn_ZerosEsq"(COALESCE($2, 0), 5)
            || '#01/01/1900#00:00:00#0#00000#00000#00000#00000$')::varchar(200)
    WHERE NOT EXISTS (SELECT 1 FROM abertos)
  ) r
  ORDER BY 1, 2, 3
$$;
GO

-- The time at the table of every open service as a text ("1 dias e 2h, 5min
-- e 7s").
CREATE OR REPLACE VIEW "vw_PALM_Atendimento_CheckTempo" AS
SELECT c.*,
       (CASE WHEN c."Dias" > 0 THEN c."Dias" || ' dias e ' ELSE '' END
        || CASE WHEN c."Horas" > 0 THEN c."Horas" || 'h, ' ELSE '' END
        || CASE WHEN c."Minutos" > 0 THEN c."Minutos" || 'min e ' ELSE '' END
        || COALESCE(c."Segundos", 0) || 's')::varchar(200) AS "Tempo"
FROM dbo."fn_PALM_Atendimento_CheckTempo"(0, 0) c;
GO

-- May orders be sent to the service? The first rule that holds decides:
-- 1 blocked at the cash desk; 0 free; 3 not on the floor; 0 bill printed
-- before; 2 check-in missing; 4 unknown. One row with the status line.
CREATE OR REPLACE FUNCTION "fn_PALM_Atendimento_CheckStatus"("Unidade" integer, "Atendimento" integer)
RETURNS TABLE ("Status" integer, "Mensagem" varchar(250), "Linha" varchar(100))
LANGUAGE sql STABLE AS $$
  WITH f AS (
    SELECT EXISTS (SELECT 1 FROM dbo."Lançamentos" l
                   JOIN dbo."Lançamentos_Vendas" v ON v."LancamentoID" = l."Código"
                   WHERE l."DataDeEmissão" IS NULL AND l."Unidade" = $1
                     AND l."Atendimento" = $2 AND v."Bloqueado") AS bloqueado,
           EXISTS (SELECT 1 FROM dbo."vw_PALM_AtendimentosLivres" li
                   WHERE li."Unidade" = $1 AND li."Atendimento" = $2) AS livre,
           EXISTS (SELECT 1 FROM dbo."vw_PALM_Cg_Atendimentos" c
                   WHERE c."Unidade" = $1 AND c."Atendimento" = $2) AS existe,
           EXISTS (SELECT 1 FROM dbo."vw_PALM_AtendimentosAbertos" ab
                   WHERE ab."Unidade" = $1 AND ab."Atendimento" = $2
                     AND ab."Conta_Impressa" = 1) AS impressa,
           EXISTS (SELECT 1 FROM dbo."vw_PALM_Cg_Atendimentos" c
                   WHERE c."Unidade" = $1 AND c."Atendimento" = $2 AND c."CheckIN") AS checkin
  ), s AS (
    SELECT CASE WHEN bloqueado THEN 1 WHEN livre THEN 0 WHEN NOT existe THEN 3
                WHEN impressa THEN 0 WHEN checkin THEN 2 ELSE 4 END AS status,
           CASE WHEN bloqueado THEN 'O atendimento ' || $2 || ' está bloqueado.'
                WHEN livre THEN 'Atendimento disponivel!'
                WHEN NOT existe THEN 'Atendimento ' || $2 || ' inexistente.'
                WHEN impressa THEN 'A conta do atendimento ' || $2 || ' foi impressa anteriormente.'
                WHEN checkin THEN 'Nao foi feito o checkin ainda.'
                ELSE '* desconhecido (checar a existencia e/ou situacao da mesa no terminal) *'
           END AS mensagem
    FROM f
  )
  SELECT s.status, s.mensagem::varchar(250),
         dbo."fn_PALM_LinhaDeStatus"(s.status, s.mensagem)::varchar(100)
  FROM s
$$;
GO

-- May the service "Atendimento" (or the account of that code) be moved into
-- "AtendimentoDestino"? Deliveries and counter sales (kinds 22, 23) cannot go
-- to a table or a delivery (17, 22).
CREATE OR REPLACE FUNCTION "fn_PALM_Atendimento_CheckModalidades"("Unidade" integer,
    "Atendimento" integer, "AtendimentoDestino" integer)
RETURNS TABLE ("Status" integer, "Resultado" integer, "Mensagem" varchar(250))
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN k.origem IN (22, 23) AND k.destino IN (17, 22) THEN 1 ELSE 0 END,
         CASE WHEN k.origem IN (22, 23) AND k.destino IN (17, 22) THEN 1 ELSE 0 END,
         (CASE WHEN k.origem IN (22, 23) AND k.destino IN (17, 22)
               THEN 'Impossível transferir do atendimento:' || $2 || ' Para: ' || $3
               ELSE 'Atendimento disponivel!' END)::varchar(250)
  FROM (SELECT COALESCE((SELECT l."Tipo" FROM dbo."vwLancamentos" l
                         WHERE l."Emissao" IS NULL AND l."Unidade" = $1
                           AND (l."Atendimento" = $2 OR l."LancamentoID" = $2)
                         ORDER BY l."LancamentoID" LIMIT 1), 0) AS origem,
               COALESCE((SELECT a."ModalidadeID" FROM dbo."vwAtendimentos" a
                         WHERE a."Unidade" = $1 AND a."Atendimento" = $3
                         ORDER BY a."AtendimentoID" LIMIT 1), 0) AS destino) k
$$;
GO

-- The table's credit: a positive value is its spending limit; 0 when the
-- open sale account of the service has no check-in.
CREATE OR REPLACE FUNCTION "fn_PALM_Atendimento_Credito"("Unidade" integer, "Atendimento" integer)
RETURNS numeric(19,4)
LANGUAGE sql STABLE AS $$
  SELECT COALESCE((SELECT c."Crédito"
                   FROM dbo."Lançamentos" l
                   JOIN dbo."CHECKINS" c ON c."Código" = l."CHECKIN"
                   WHERE l."DataDeEmissão" IS NULL AND l."Atendimento" = $2
                     AND l."TIPO" < 64 AND (l."Unidade" = $1 OR l."Unidade" IS NULL)
                   ORDER BY l."Código" LIMIT 1), 0)::numeric(19,4)
$$;
GO

-- The bill lines of a service (of every open service when "pAtendimento" is
-- 0): one "P" row per product of the valid main items of its open accounts
-- (not cancelled), then, when asked, the "C" row of the service charge the
-- orders carry and the "T" row of the totals; a single zero "T" row when
-- nothing else is produced. "Linha" is the fixed-width line
-- "T#uuuuu#sssss#cccccc#description(100)#qqqqq.qq#un(3)#ttttt.tt$".
CREATE OR REPLACE FUNCTION "fn_PALM_Pedido_CheckStatus"("pUnidade" integer, "pAtendimento" integer,
    "VerTotal" boolean, "VerComissao" boolean)
RETURNS TABLE ("Unidade" integer, "Atendimento" integer, "Tipo" char(1), "Codigo" integer,
               "Descricao" varchar(100), "Qde" numeric(10,2), "UN" varchar(10),
               "Total" numeric(10,2), "Linha" varchar(400))
LANGUAGE sql STABLE AS $$
  WITH f AS (
    SELECT l."Unidade" AS unidade, l."Atendimento" AS atendimento, pe."Código" AS pedido,
           pe."VendedorComissaoValor" AS comissao, pp."Produto" AS produto,
           pr."Descrição" AS descricao, pr."UNE" AS un, pp."QDE" AS qde,
           pp."PreçoTotal" AS total
    FROM dbo."Lançamentos" l
    JOIN dbo."Pedidos" pe ON pe."Lançamento" = l."Código" AND pe."Natureza" = -1
    JOIN dbo."Pedidos_Produtos" pp
      ON pp."Pedido" = pe."Código" AND pp."SubItem" = 0 AND pp."Fator" > 0
    JOIN dbo."Produtos" pr ON pr."Código" = pp."Produto"
    WHERE l."DataDeEmissão" IS NULL
      AND COALESCE(l."Status", 0) & 1 = 0
      AND (($2 = 0 AND l."Atendimento" IS NOT NULL)
           OR (l."Atendimento" = $2 AND l."Unidade" = $1))
  ), linhas AS (
    SELECT f.unidade, f.atendimento, 'P' AS tipo, 1 AS ordem, f.produto AS codigo,
           f.descricao, round(sum(f.qde), 2) AS qde, f.un, round(sum(f.total), 2) AS total
    FROM f
    GROUP BY f.unidade, f.atendimento, f.produto, f.descricao, f.un
    UNION ALL
    SELECT p.unidade, p.atendimento, 'C', 2, 0, 'COMISSÃO', count(*), '',
           COALESCE(trunc(sum(p.comissao), 2), 0)
    FROM (SELECT DISTINCT f.unidade, f.atendimento, f.pedido, f.comissao FROM f) p
    WHERE $4
    GROUP BY p.unidade, p.atendimento
    UNION ALL
    SELECT f.unidade, f.atendimento, 'T', 3, 0, 'TOTAL', sum(f.qde), '', sum(f.total)
    FROM f
    WHERE $3
    GROUP BY f.unidade, f.atendimento
  ), todas AS (
    SELECT * FROM linhas
    UNION ALL
    SELECT $1, $2, 'T', 3, 0, 'TOTAL', 0, '', 0
    WHERE NOT EXISTS (SELECT 1 FROM linhas)
  )
  SELECT t.unidade, t.atendimento, t.tipo::char(1), t.codigo, t.descricao::varchar(100),
         t.qde::numeric(10,2), t.un::varchar(10), t.total::numeric(10,2),
         (t.tipo || '#' || dbo."fn_ZerosEsq"(COALESCE(t.unidade, 0), 5)
          || '#' || dbo."fn_ZerosEsq"(COALESCE(t.atendimento, 0), 5)
          || '#' || dbo."fn_ZerosEsq"(COALESCE(t.codigo, 0), 6)
          || '#' || dbo."PADR"(COALESCE(t.descricao, ''), ' ', 100)
          || '#' || dbo."fn_ZerosEsq"(COALESCE(t.qde, 0)::numeric(10,2)::text, 8)
          || '#' || dbo."PADR"(COALESCE(t.un, ''), ' ', 3)
          || '#' || dbo."fn_ZerosEsq"(COALESCE(t.total, 0)::numeric(10,2)::text, 8)
          || '$')::varchar(400)
  FROM todas t
  ORDER BY t.unidade, t.atendimento, t.ordem, t.codigo
$$;
GO

-- The order lines of a service's open accounts (transfers, bills, spending
-- limit): one "P" row per main item line that is not void (cancelled lines
-- with a negative factor included), then, when asked, always one "C" row
-- (the service charge of the orders) and one "T" row (the sums of the
-- lines; NULL without lines).
CREATE OR REPLACE FUNCTION "fn_PALM_Pedido_Listar"("Unidade" integer, "Atendimento" integer,
    "VerTotal" boolean, "VerComissao" boolean)
RETURNS TABLE ("Tipo" varchar(20), "Pedido" integer, "PedidoProdutoID" integer, "Item" integer,
               "Codigo" integer, "Descricao" varchar(100), "Qde" numeric(10,2),
               "UN" varchar(10), "Total" numeric(10,2))
LANGUAGE sql STABLE AS $$
  WITH pedidos AS (
    SELECT pe."Código" AS pedido
    FROM dbo."Lançamentos" l
    JOIN dbo."Pedidos" pe ON pe."Lançamento" = l."Código" AND pe."Natureza" = -1
    WHERE l."DataDeEmissão" IS NULL AND l."Atendimento" = $2 AND l."Unidade" = $1
  ), itens AS (
    SELECT pp."Pedido" AS pedido, pp."Código" AS ppid, pp."Item" AS item,
           pp."Produto" AS codigo, pr."Descrição" AS descricao, pr."UNE" AS un,
           round(sum(pp."QDE"), 2) AS qde, round(sum(pp."PreçoTotal"), 2) AS total
    FROM pedidos p
    JOIN dbo."Pedidos_Produtos" pp
      ON pp."Pedido" = p.pedido AND pp."SubItem" = 0 AND pp."Fator" <> 0
    JOIN dbo."Produtos" pr ON pr."Código" = pp."Produto"
    GROUP BY pp."Código", pp."Pedido", pp."Item", pp."Produto", pr."Descrição", pr."UNE"
  )
  SELECT r.tipo::varchar(20), r.pedido, r.ppid, r.item, r.codigo, r.descricao::varchar(100),
         r.qde::numeric(10,2), r.un::varchar(10), r.total::numeric(10,2)
  FROM (
    SELECT 'P' AS tipo, 1 AS ordem, i.pedido, i.ppid, i.item, i.codigo, i.descricao,
           i.qde, i.un, i.total
    FROM itens i
    UNION ALL
    SELECT 'C', 2, NULL, NULL, NULL, 0, 'COMISSÃO', (SELECT count(*) FROM pedidos), '',
           COALESCE(round((SELECT sum(t."ValorDaComissão")
                           FROM pedidos p
                           CROSS JOIN LATERAL (SELECT v."ValorDaComissão"
                                               FROM dbo."vw_PALM_PedidosTotais" v
                                               WHERE v."Pedido" = p.pedido) t), 2), 0)
    WHERE $4
    UNION ALL
    SELECT 'T', 3, NULL, NULL, NULL, 0, 'TOTAL', (SELECT sum(i.qde) FROM itens i), '',
           (SELECT sum(i.total) FROM itens i)
    WHERE $3
  ) r
  ORDER BY r.ordem, r.pedido, r.item, r.ppid
$$;
GO

-- Services about to close: the open services among whose order lines is a
-- closing product (a dessert, a coffee).
CREATE OR REPLACE VIEW "vw_PALM_AtendimentosEncerrando" AS
SELECT ab."Unidade" AS "UnidadeID",
       ab."Atendimento" AS "AtendimentoID",
       ab."HoraAbertura",
       ab."HoraConta",
       ab."Conta_Impressa" AS "ContaImpressa"
FROM dbo."vw_PALM_AtendimentosAbertos2" ab
CROSS JOIN LATERAL dbo."fn_PALM_Pedido_Listar"(ab."Unidade", ab."Atendimento", true, true) li
JOIN dbo."Produtos" pr ON pr."Código" = li."Codigo"
WHERE li."Tipo" = 'P' AND pr."ProdutoEncerrandoAtendimento";
GO

CREATE OR REPLACE FUNCTION "fn_PALM_AtendimentoEncerrando"("unidadeID" integer, "atendimentoID" integer)
RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT EXISTS (SELECT 1 FROM dbo."vw_PALM_AtendimentosEncerrando" e
                 WHERE e."UnidadeID" = $1 AND e."AtendimentoID" = $2)
$$;
GO

-- The open account of a service that holds valid sale items (the first by
-- code when there are several); NULL when there is none.
CREATE OR REPLACE FUNCTION "fn_PALM_ContaComItens"("Unidade" integer, "Atendimento" integer)
RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT l."Código"
  FROM dbo."Lançamentos" l
  WHERE l."DataDeEmissão" IS NULL
    AND COALESCE(l."Status", 0) & 1 = 0
    AND l."Atendimento" = $2 AND l."Unidade" = $1
    AND EXISTS (SELECT 1
                FROM dbo."Pedidos" pe
                JOIN dbo."Pedidos_Produtos" pp
                  ON pp."Pedido" = pe."Código" AND pp."SubItem" = 0 AND pp."Fator" > 0
                JOIN dbo."Produtos" pr ON pr."Código" = pp."Produto"
                WHERE pe."Lançamento" = l."Código" AND pe."Natureza" = -1)
  ORDER BY l."Código"
  LIMIT 1
$$;
GO

-- Advance payments of the service's account: its accounts receivable.
-- Zeros when the service has no account with items.
CREATE OR REPLACE FUNCTION "fn_PALM_Adiantamentos"("Unidade" integer, "Atendimento" integer)
RETURNS TABLE ("Lancamento" integer, "Adiantamento" numeric(19,4))
LANGUAGE sql STABLE AS $$
  SELECT COALESCE(x.conta, 0),
         COALESCE((SELECT sum(c."Valor") FROM dbo."vwContas" c
                   WHERE c."LancamentoID" = x.conta AND c."Natureza" <> 0), 0)::numeric(19,4)
  FROM (SELECT dbo."fn_PALM_ContaComItens"($1, $2) AS conta) x
$$;
GO

-- The discount of the service's account; zeros when it has none.
CREATE OR REPLACE FUNCTION "fn_PALM_Desconto"("Unidade" integer, "Atendimento" integer)
RETURNS TABLE ("Lancamento" integer, "Desconto" numeric(19,4))
LANGUAGE sql STABLE AS $$
  SELECT COALESCE(x.conta, 0),
         COALESCE((SELECT l."Abatimento" FROM dbo."Lançamentos" l
                   WHERE l."Código" = x.conta), 0)::numeric(19,4)
  FROM (SELECT dbo."fn_PALM_ContaComItens"($1, $2) AS conta) x
$$;
GO

-- The account a code names: below 10000 the code is a service number of the
-- local unit, whose open account (the first by code) is taken with its
-- status; otherwise it is the account itself and "Status" its status.
-- No row when a service has no open account.
CREATE OR REPLACE FUNCTION "fn_PALM_ContaDoCodigo"("LancamentoID" bigint, "Status" integer)
RETURNS TABLE ("Conta" bigint, "Situacao" integer)
LANGUAGE sql STABLE AS $$
  (SELECT l."LancamentoID"::bigint, l."Status"
   FROM dbo."vwLancamentos" l
   WHERE $1 < 10000 AND l."Emissao" IS NULL AND l."Atendimento" = $1
     AND l."Unidade" = dbo."GetUnidadeLocal"()
   ORDER BY l."LancamentoID"
   LIMIT 1)
  UNION ALL
  SELECT $1, $2 WHERE $1 >= 10000
$$;
GO

-- The service charge of an account (or of the open account of a service of
-- the local unit): the charges its sale orders carry, cut to cents, when
-- the account carries the charge (status bit value 64); 0.00 otherwise.
CREATE OR REPLACE FUNCTION "fn_GetLancamentoComissaoVendedor"("LancamentoID" bigint, "Status" smallint)
RETURNS numeric(19,4)
LANGUAGE sql STABLE AS $$
  SELECT COALESCE((
    SELECT CASE WHEN COALESCE(c."Situacao", 0) & 64 = 0 THEN 0
                ELSE COALESCE(trunc((SELECT sum(p."VendedorComissaoValor")
                                     FROM dbo."vwPedidos" p
                                     WHERE p."LancamentoID" = c."Conta"
                                       AND p."Natureza" = -1), 2), 0) END
    FROM dbo."fn_PALM_ContaDoCodigo"($1, $2) c), 0)::numeric(19,4)
$$;
GO

-- The waiters of an account's sale orders (or of the open account of a
-- service of the local unit), by name, joined with ", "; the empty text
-- when there is none.
CREATE OR REPLACE FUNCTION "fn_GetLancamentoAtendentes"("LancamentoID" bigint)
RETURNS varchar(500)
LANGUAGE sql STABLE AS $$
  SELECT COALESCE((
    SELECT string_agg(n.nome, ', ' ORDER BY n.nome)
    FROM (SELECT DISTINCT pe."PessoaNome" AS nome
          FROM dbo."fn_PALM_ContaDoCodigo"($1, 0) c
          JOIN dbo."vwPedidos" p ON p."LancamentoID" = c."Conta" AND p."Natureza" = -1
          JOIN dbo."vwPessoas" pe ON pe."PessoaID" = p."Vendedor") n), '')::varchar(500)
$$;
GO

-- A service's bill in one table: one row per product line with the totals,
-- the time at the table, the status and the waiters repeated on every row.
CREATE OR REPLACE FUNCTION "fn_PALM_ConsultaContaWEB"("Unidade" integer, "Atendimento" integer)
RETURNS TABLE ("DataHora" timestamp(3), "ProdutoID" integer, "ProdutoNome" varchar(555),
               "Qtd" numeric(10,2), "Preco" integer, "Un" varchar(20), "TotalUn" numeric(10,2),
               "Subtotal" numeric(10,2), "Taxa" numeric(10,2), "Total" numeric(10,2),
               "Aberto" boolean, "Dias" integer, "Horas" integer, "Minutos" integer,
               "Segundos" integer, "Status" integer, "Mensagem" varchar(500),
               "Atendentes" varchar(2000), "Adiantamento" numeric(10,2),
               "Desconto" numeric(10,2), "TotalAPagar" numeric(10,2))
LANGUAGE sql STABLE AS $$
  WITH p AS (
    SELECT * FROM dbo."fn_PALM_Pedido_CheckStatus"($1, $2, true, true) c WHERE c."Tipo" = 'P'
  ), v AS (
    SELECT s.subtotal, s.taxa, (s.subtotal + s.taxa)::numeric(10,2) AS total
    FROM (SELECT (SELECT sum(p."Total") FROM p)::numeric(10,2) AS subtotal,
                 dbo."fn_GetLancamentoComissaoVendedor"($2, 0::smallint)::numeric(10,2) AS taxa) s
  ), t AS (
    SELECT ct."Abertura" > '1900-01-01'::timestamp AS aberto, ct."Dias", ct."Horas",
           ct."Minutos", ct."Segundos"
    FROM dbo."fn_PALM_Atendimento_CheckTempo"($1, $2) ct
    LIMIT 1
  ), s AS (
    SELECT cs."Status" AS status, cs."Mensagem" AS mensagem
    FROM dbo."fn_PALM_Atendimento_CheckStatus"($1, $2) cs
  ), a AS (
    SELECT (SELECT ad."Adiantamento" FROM dbo."fn_PALM_Adiantamentos"($1, $2) ad)::numeric(10,2) AS adiantamento,
           (SELECT de."Desconto" FROM dbo."fn_PALM_Desconto"($1, $2) de)::numeric(10,2) AS desconto
  )
  SELECT (SELECT d."NOW" FROM dbo."vw_DataHora" d), p."Codigo", upper(p."Descricao")::varchar(555),
         p."Qde", trunc(p."Total" / NULLIF(p."Qde", 0))::integer, upper(p."UN")::varchar(20),
         p."Total", v.subtotal, v.taxa, v.total, t.aberto, t."Dias", t."Horas", t."Minutos",
         t."Segundos", s.status,
         (CASE WHEN t.aberto AND s.status = 0 THEN 'Atendimento em andamento'
               ELSE s.mensagem END)::varchar(500),
         dbo."fn_GetLancamentoAtendentes"($2)::varchar(2000), a.adiantamento, a.desconto,
         (v.total - a.adiantamento - a.desconto)::numeric(10,2)
  FROM p CROSS JOIN v CROSS JOIN t CROSS JOIN s CROSS JOIN a
  ORDER BY p."Codigo"
$$;
GO

-- A waiter's open accounts of a unit: how many of the unit's open sale
-- accounts hold items of the waiter's orders without a fee, what they sum
-- to, and the average. One row of zeros when there are none.
CREATE OR REPLACE FUNCTION "fn_ANDROID_AtendimentosAbertos"("VendedorID" integer, "UnidadeID" integer)
RETURNS TABLE ("VendedorID" integer, "Qtd" integer, "TotalVendido" numeric(19,4),
               "Media" numeric(19,4))
LANGUAGE sql STABLE AS $$
  WITH vendas AS (
    SELECT pe."Vendedor" AS vendedor, l."LancamentoID" AS conta,
           sum(pp."PrecoTotal") AS total
    FROM dbo."vwLancamentos" l
    JOIN dbo."vwPedidos" pe
      ON pe."LancamentoID" = l."LancamentoID" AND pe."Natureza" = -1
     AND COALESCE(pe."Taxa", 0) = 0
    JOIN dbo."vwPedidosProdutos" pp
      ON pp."PedidoID" = pe."PedidoID" AND pp."SubItem" = 0
     AND pp."Qde" <> 0 AND pp."Fator" <> 0
    WHERE l."Emissao" IS NULL AND l."UnidadeID" = $2
      AND l."Tipo" BETWEEN 16 AND 64 AND l."OperacaoID" IS NULL
    GROUP BY pe."Vendedor", l."LancamentoID"
    HAVING sum(pp."PrecoTotal") > 0
  )
  SELECT COALESCE(v.vendedor, 0), count(DISTINCT v.conta)::integer,
         sum(v.total)::numeric(19,4),
         (sum(v.total) / count(DISTINCT v.conta))::numeric(19,4)
  FROM vendas v
  WHERE v.vendedor = $1
  GROUP BY v.vendedor
  UNION ALL
  SELECT 0, 0, 0, 0
  WHERE NOT EXISTS (SELECT 1 FROM vendas v WHERE v.vendedor = $1)
$$;
GO
