-- Functions and procedures of the point-of-sale system.
SET client_min_messages = warning;
SET search_path = dbo, public;

-- Late charges of a receivable settled (or looked at) on "Data": the fixed
-- "Acréscimo", plus, when "Data" lies after the due date, the fine "Multa"
-- and the monthly interest "JurosAoMês" pro rata per day. 0 for an unknown
-- account.
CREATE FUNCTION "fn_Contas_Acrescimos"("Conta" integer, "Data" timestamp)
RETURNS numeric(19,4)
LANGUAGE sql STABLE
SET search_path = dbo, public
AS $$
  SELECT COALESCE((
    SELECT round(COALESCE(c."Acréscimo", 0)
           + CASE WHEN c."DataDeVencimento" IS NOT NULL
                   AND "Data" > c."DataDeVencimento" + interval '1 day'
                  THEN COALESCE(c."Valor", 0) * COALESCE(c."Multa", 0) / 100
                       + COALESCE(c."Valor", 0) * COALESCE(c."JurosAoMês", 0) / 100 / 30
                         * (("Data"::date) - (c."DataDeVencimento"::date))
                  ELSE 0 END, 2)
    FROM "Contas" c WHERE c."Código" = "Conta"), 0)::numeric(19,4)
$$;

-- Discounts of a receivable: the fixed "Desconto". 0 for an unknown account.
CREATE FUNCTION "fn_Contas_Descontos"("Conta" integer, "Data" timestamp)
RETURNS numeric(19,4)
LANGUAGE sql STABLE
SET search_path = dbo, public
AS $$
  SELECT COALESCE((SELECT COALESCE(c."Desconto", 0)
                   FROM "Contas" c WHERE c."Código" = "Conta"), 0)::numeric(19,4)
$$;

-- Stores one answer of a guest to a question. The question id and the guest
-- record id come as text, as the handheld sends them; an empty guest id
-- stores the answer without a guest. The answer names an alternative of the
-- question by its id or by its text (letter case ignored); other answers
-- (free text) are stored as they are. An unknown question raises an error.
CREATE PROCEDURE "QuestionarioSalvarResposta"(
  "QuestaoId" varchar, "Resposta" varchar, "QuestionarioClienteId" varchar)
LANGUAGE plpgsql
SET search_path = dbo, public
AS $$
DECLARE
  questao integer := trim("QuestaoId")::integer;
  resposta varchar := trim(COALESCE("Resposta", ''));
  cliente uuid := NULLIF(trim(COALESCE("QuestionarioClienteId", '')), '')::uuid;
  alternativa integer;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM "QuestionariosQuestoes" q WHERE q."Código" = questao) THEN
    RAISE EXCEPTION 'Questão % inexistente.', questao;
  END IF;
  SELECT a."Código" INTO alternativa
  FROM "QuestionariosAlternativas" a
  WHERE a."Questao" = questao
    AND (a."Código"::text = resposta OR upper(a."Texto") = upper(resposta))
  ORDER BY (a."Código"::text = resposta) DESC, a."Código"
  LIMIT 1;
  INSERT INTO "QuestionariosRespostas" ("Questao", "Alternativa", "Resposta", "QuestionarioCliente")
  VALUES (questao, alternativa, left(resposta, 2000), cliente);
END
$$;
