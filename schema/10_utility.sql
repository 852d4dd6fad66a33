-- Utility routines: the helpers later batches use to create their objects
-- again (drop, column creation and adjustment), the password scramble and the
-- handheld authentication, and the text, number, date and configuration
-- helpers.
--
-- Routines are replaced in place (CREATE OR REPLACE), so that the objects
-- built on them, the server's and an operator's own, stay in place across
-- runs. Text helpers that touch no table are plain IMMUTABLE functions without
-- a search path of their own, so that the views using them can inline them.
-- Routines that read tables pin the search path.

-- Drops every view, function and procedure called "Nome" in the schema the
-- script creates its objects in, whatever its parameters, together with the
-- objects built on it. For an object whose parameters, result or columns
-- change, which CREATE OR REPLACE cannot do: the server's objects built on it
-- come later in the script and are created again there.
CREATE OR REPLACE PROCEDURE "sp_PALM_DropObject"("Nome" varchar)
LANGUAGE plpgsql AS $$
DECLARE
  r record;
BEGIN
  FOR r IN SELECT c.oid::regclass::text AS alvo, c.relkind
           FROM pg_class c
           WHERE c.relname = "Nome" AND c.relkind IN ('v', 'm')
             AND c.relnamespace = current_schema()::regnamespace
  LOOP
    EXECUTE format('DROP %s IF EXISTS %s CASCADE',
                   CASE r.relkind WHEN 'v' THEN 'VIEW' ELSE 'MATERIALIZED VIEW' END,
                   r.alvo);
  END LOOP;
  FOR r IN SELECT p.oid::regprocedure::text AS alvo, p.prokind
           FROM pg_proc p
           WHERE p.proname = "Nome"
             AND p.pronamespace = current_schema()::regnamespace
  LOOP
    EXECUTE format('DROP %s IF EXISTS %s CASCADE',
                   CASE r.prokind WHEN 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END,
                   r.alvo);
  END LOOP;
END $$;
GO

-- Adds a column to a table when the table has no column of that name. The
-- type text is the rest of the column definition ('boolean NOT NULL DEFAULT
-- false'). An error of the ALTER is caught and answered in "error".
CREATE OR REPLACE PROCEDURE "sp_CreateColumn"("table" varchar, "column" varchar,
                                   "type" varchar, INOUT "error" varchar)
LANGUAGE plpgsql AS $$
DECLARE
  alvo regclass := to_regclass(quote_ident("table"));
BEGIN
  "error" := '';
  IF alvo IS NOT NULL AND EXISTS (
      SELECT 1 FROM pg_attribute a
      WHERE a.attrelid = alvo AND a.attname = "column"
        AND a.attnum > 0 AND NOT a.attisdropped) THEN
    RETURN;
  END IF;
  BEGIN
    EXECUTE format('ALTER TABLE %I ADD %I %s', "table", "column", "type");
  EXCEPTION WHEN OTHERS THEN
    "error" := SQLERRM;
  END;
END $$;
GO

-- Adds a column to a point-of-sale table when the table has none of that
-- name; a column already there is left as it is. Only a table's owner may add
-- a column, and the server's role usually does not own the point-of-sale
-- tables (the administrator's db/roles script adds these columns): a column
-- already present asks for no right at all. A missing table fails the batch.
CREATE OR REPLACE PROCEDURE "sp_PALM_ColunaDoPDV"("tabela" varchar, "coluna" varchar,
                                       "definicao" varchar)
LANGUAGE plpgsql AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_attribute a
                 WHERE a.attrelid = quote_ident("tabela")::regclass
                   AND a.attname = "coluna" AND a.attnum > 0 AND NOT a.attisdropped) THEN
    EXECUTE format('ALTER TABLE %I ADD COLUMN %I %s', "tabela", "coluna", "definicao");
  END IF;
END $$;
GO

-- Brings a column of a table the server owns to a type: adds it when
-- missing; when present with another type, converts it (the rows are kept; a
-- value that does not fit fails the batch, which then changes nothing). "tipo" is written as format_type() writes it
-- ('character varying(60)', 'timestamp(3) without time zone'), optionally
-- followed by NOT NULL and a DEFAULT, which only a new column gets.
CREATE OR REPLACE PROCEDURE "sp_PALM_AjustarColuna"("tabela" varchar, "coluna" varchar,
                                         "tipo" varchar)
LANGUAGE plpgsql AS $$
DECLARE
  alvo regclass := to_regclass(quote_ident("tabela"));
  so_tipo text := regexp_replace("tipo", '\s+(NOT NULL|NULL|DEFAULT).*$', '', 'i');
  atual text;
BEGIN
  IF alvo IS NULL THEN
    RAISE EXCEPTION 'tabela % inexistente', "tabela";
  END IF;
  SELECT format_type(a.atttypid, a.atttypmod) INTO atual
  FROM pg_attribute a
  WHERE a.attrelid = alvo AND a.attname = "coluna" AND a.attnum > 0
    AND NOT a.attisdropped;
  IF atual IS NULL THEN
    EXECUTE format('ALTER TABLE %s ADD COLUMN %I %s', alvo, "coluna", "tipo");
  ELSIF atual <> so_tipo THEN
    EXECUTE format('ALTER TABLE %s ALTER COLUMN %I TYPE %s USING %I::%s',
                   alvo, "coluna", so_tipo, "coluna", so_tipo);
  END IF;
END $$;
GO

-- Accent folding. Accented letters are compared as the point-of-sale
-- database compares text, without regard to case and in the order of its
-- table (capitals first), so "é" meets "É" first and becomes "E", while "á",
-- whose capital is not in the table, becomes "a". With "KillControlChars"
-- every other character above code 32 (digits and punctuation included)
-- becomes a blank.
CREATE OR REPLACE FUNCTION "PlainText"("S" varchar, "KillControlChars" boolean)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN "KillControlChars"
              THEN regexp_replace(f, '[^A-Za-z\u0001-\u0020]', ' ', 'g')
              ELSE f END
  FROM translate("S",
                 'ÀàÆæÇçÈèÉéÊêËëÌìÍíÎîÏïÑñÒòÓóÔôÖöÕõØøÙùÚúÛûÜüÝýÁáÃãÄä°ª',
                 'AAAACCEEEEEEEEIIIIIIIINNOOOOOOOOOOOOUUUUUUUUYYaaaaaaoa') AS f
$$;
GO

-- The password scramble, twin of the program's ScrambleText: each character
-- XOR the value of a key character (the second key character for the first
-- text character), "0"-"9" worth 0-9 and "A"-"Z" 10-35. An empty key means
-- the default key: the parameter "ChaveCriptografia" that the program keeps
-- equal to its own setting, or the built-in key. A character that would
-- become code 0 is left out (the database cannot hold it).
CREATE OR REPLACE FUNCTION "EncodeStr255"("s" varchar, "k" varchar)
RETURNS varchar
LANGUAGE plpgsql STABLE
SET search_path = dbo, public
AS $$
DECLARE
  chave text := "k";
  tamanho integer;
  saida text := '';
  c text;
  v integer;
  codigo integer;
BEGIN
  IF "s" IS NULL THEN
    RETURN NULL;
  END IF;
  IF COALESCE(chave, '') = '' THEN
    chave := NULL;
    IF to_regclass('"tb_PALM_Parametro"') IS NOT NULL THEN
      SELECT p."Valor" INTO chave FROM "tb_PALM_Parametro" p
      WHERE p."Nome" = 'ChaveCriptografia' ORDER BY p."ParametroID" LIMIT 1;
    END IF;
    chave := COALESCE(NULLIF(btrim(chave), ''), '73926184052');
  END IF;
  tamanho := length(chave);
  FOR i IN 1 .. length("s") LOOP
    c := "PlainText"(upper(substr(chave, (i % tamanho) + 1, 1)), false);
    v := CASE WHEN ascii(c) BETWEEN 48 AND 57 THEN ascii(c) - 48
              WHEN ascii(c) BETWEEN 65 AND 90 THEN ascii(c) - 55
              ELSE 0 END;
    codigo := ascii(substr("s", i, 1)) # v;
    IF codigo <> 0 THEN
      saida := saida || chr(codigo);
    END IF;
  END LOOP;
  RETURN saida;
END $$;
GO

-- The twice-scrambled form the passwords of "Fornecedores" are kept in. Its
-- own inverse.
CREATE OR REPLACE FUNCTION "CriptoStr255"("S" varchar, "Key" varchar)
RETURNS varchar
LANGUAGE sql STABLE AS $$
  SELECT "EncodeStr255"(reverse("EncodeStr255"("S", "Key")), "Key")
$$;
GO

-- Handheld log-in with the password as stored (scrambled). The answer R:
-- 0 not authenticated; 0 < R <= 9000000 a user with id R; R > 9000000 an
-- administrator with id R - 9000000. User names are compared without regard
-- to case, passwords exactly.
CREATE OR REPLACE FUNCTION "fn_Autenticar"("usuario" varchar, "senha" varchar)
RETURNS integer
LANGUAGE plpgsql STABLE
SET search_path = dbo, public
AS $$
DECLARE
  codigo integer;
BEGIN
  IF COALESCE("senha", '') = '' THEN
    RETURN 0;
  END IF;
  IF upper("usuario") = 'ADMIN' THEN
    SELECT f."Código" INTO codigo FROM "Fornecedores" f
    WHERE upper(f."Nome") = upper("usuario") AND f."Senha" = "senha"
    ORDER BY f."Código" LIMIT 1;
    RETURN COALESCE(codigo + 9000000, 0);
  END IF;
  SELECT f."Código" INTO codigo FROM "Fornecedores" f
  WHERE upper(f."Nome") = upper("usuario") AND f."Senha" = "senha"
    AND f."Garçon" IS TRUE AND f."Ativo" IS TRUE AND f."Vendedor" IS TRUE
  ORDER BY f."Código" LIMIT 1;
  IF codigo IS NULL THEN
    RETURN 0;
  END IF;
  IF EXISTS (SELECT 1
             FROM "Usuários" u
             JOIN "Usuários_Regras" ur ON ur."Usuário" = u."Código"
             JOIN "Regras" r ON r."Código" = ur."Regra"
             WHERE upper(u."Nome") = upper("usuario") AND u."Senha" = "senha"
               AND upper(r."Descrição") = 'ADMINISTRADORES') THEN
    RETURN codigo + 9000000;
  END IF;
  RETURN codigo;
END $$;
GO

-- Log-in with the plain password.
CREATE OR REPLACE FUNCTION "fn_Autenticar2"("user" varchar, "pass" varchar)
RETURNS TABLE ("Administrador" boolean, "Autenticado" boolean)
LANGUAGE sql STABLE AS $$
  SELECT x.r > 9000000, x.r > 0
  FROM (SELECT "fn_Autenticar"("user", "CriptoStr255"("pass", '')) AS r) x
$$;
GO

-- Log-in with the plain or the scrambled password: the stored password,
-- unscrambled, equals the given one exactly, or, without regard to case, the
-- given one unscrambled. Active waiters and "ADMIN" may log in.
CREATE OR REPLACE FUNCTION "fn_Autenticar3"("user" varchar, "pass" varchar)
RETURNS TABLE ("Administrador" boolean, "Autenticado" boolean, "UsuarioId" integer)
LANGUAGE plpgsql STABLE
SET search_path = dbo, public
AS $$
DECLARE
  codigo integer;
  eh_admin boolean := upper("user") = 'ADMIN';
BEGIN
  IF COALESCE("pass", '') <> '' THEN
    SELECT f."Código" INTO codigo FROM "Fornecedores" f
    WHERE upper(f."Nome") = upper("user")
      AND ("CriptoStr255"(f."Senha", '') = "pass"
           OR lower("CriptoStr255"(f."Senha", '')) = lower("CriptoStr255"("pass", '')))
      AND ((f."Ativo" IS TRUE AND f."Vendedor" IS TRUE) OR eh_admin)
    ORDER BY f."Código" LIMIT 1;
  END IF;
  IF codigo IS NULL THEN
    RETURN QUERY SELECT false, false, 0;
    RETURN;
  END IF;
  RETURN QUERY SELECT
    eh_admin OR EXISTS (SELECT 1 FROM "Usuários_Regras" ur
                        JOIN "Regras" r ON r."Código" = ur."Regra"
                        WHERE ur."Usuário" = codigo
                          AND upper(r."Descrição") = 'ADMINISTRADORES'),
    true, codigo;
END $$;
GO

-- Right padding: the length is clamped to 0..8000; a longer text is cut to
-- the length and trimmed; then the pattern character is appended until the
-- length, trailing blanks not counted, is reached. An empty pattern pads
-- with blanks (a one-character field).
CREATE OR REPLACE FUNCTION "PADR"("str" varchar, "patern" varchar, "len" integer)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT t.s || repeat(CASE WHEN "patern" = '' THEN ' ' ELSE left("patern", 1) END,
                       n.v - length(rtrim(t.s, ' ')))
  FROM (SELECT least(greatest("len", 0), 8000) AS v) n,
       LATERAL (SELECT CASE WHEN length(rtrim("str", ' ')) > n.v
                            THEN btrim(left("str", n.v), ' ')
                            ELSE "str" END AS s) t
$$;
GO

-- Left padding: same clamp; while the text is longer than a length above 1
-- its first character goes; then the pattern character is prepended.
CREATE OR REPLACE FUNCTION "PADL"("str" varchar, "patern" varchar, "len" integer)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT repeat(CASE WHEN "patern" = '' THEN ' ' ELSE left("patern", 1) END,
                n.v - length(rtrim(t.s, ' '))) || t.s
  FROM (SELECT least(greatest("len", 0), 8000) AS v) n,
       LATERAL (SELECT CASE WHEN n.v > 1 AND length(rtrim("str", ' ')) > n.v
                            THEN substr("str", length(rtrim("str", ' ')) - n.v + 1)
                            ELSE "str" END AS s) t
$$;
GO

-- Zeros on the left until the text has "zeros" characters (at most 30);
-- longer texts unchanged. The integer form saves callers a cast.
CREATE OR REPLACE FUNCTION "fn_ZerosEsq"("num" varchar, "zeros" integer)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT repeat('0', CASE WHEN "zeros" > 30 THEN 30 ELSE "zeros" END - length("num"))
         || "num"
$$;
CREATE OR REPLACE FUNCTION "fn_ZerosEsq"("num" bigint, "zeros" integer)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT "fn_ZerosEsq"("num"::varchar, "zeros")
$$;
GO

-- Only the digits of the text.
CREATE OR REPLACE FUNCTION "ClearAlpha"("Value" varchar)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT regexp_replace("Value", '[^0-9]', '', 'g')
$$;
GO

-- The text without the mask characters - / ( ) \ . , cut to 6 characters.
CREATE OR REPLACE FUNCTION "SemMask"("VALOR" varchar)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT left(regexp_replace("VALOR", '[-/()\\.]', '', 'g'), 6)
$$;
GO

-- A tax number as 000.000.000-00.
CREATE OR REPLACE FUNCTION "fn_FormatCPF"("cpf" double precision)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT substr(d, 1, 3) || '.' || substr(d, 4, 3) || '.' || substr(d, 7, 3)
         || '-' || substr(d, 10, 2)
  FROM lpad(trunc("cpf")::numeric(15,0)::text, 11, '0') AS d
$$;
GO

-- Phone-keypad search pattern for SIMILAR TO: each digit stands for its
-- letters ("1" for [ABC]), "0" for a blank; other characters are skipped,
-- except "#" and "*", which have no letters: then there is no pattern (NULL).
CREATE OR REPLACE FUNCTION "KbdGetSeqAlfa"("s" varchar)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN "s" IS NULL OR "s" ~ '[#*]' THEN NULL ELSE
    '%' || COALESCE((
      SELECT string_agg(CASE c WHEN '0' THEN '%[   ]%' WHEN '1' THEN '[ABC]'
                               WHEN '2' THEN '[DEF]' WHEN '3' THEN '[GHI]'
                               WHEN '4' THEN '[JKL]' WHEN '5' THEN '[MNO]'
                               WHEN '6' THEN '[PQR]' WHEN '7' THEN '[STU]'
                               WHEN '8' THEN '[VWX]' WHEN '9' THEN '[YZZ]' END,
                        '' ORDER BY i)
      FROM regexp_split_to_table("s", '') WITH ORDINALITY AS x(c, i)
      WHERE c ~ '[0-9]'), '') || '%' END
$$;
GO

-- The pieces of a text cut at the separator, numbered from 1. An empty piece
-- between two separators is kept; the empty piece after a final separator
-- is not; an empty or NULL text gives no row.
CREATE OR REPLACE FUNCTION "fn_TxtToTable"("pTexto" varchar DEFAULT NULL,
                                "pSeparador" varchar DEFAULT '|')
RETURNS TABLE ("ordem" varchar, "valor" varchar)
LANGUAGE sql IMMUTABLE AS $$
  SELECT p.i::varchar, p.v
  FROM unnest(string_to_array("pTexto", "pSeparador")) WITH ORDINALITY AS p(v, i)
  WHERE COALESCE("pTexto", '') <> ''
    AND NOT (p.v = '' AND p.i = cardinality(string_to_array("pTexto", "pSeparador"))
             AND p.i > 1)
  ORDER BY p.i
$$;
GO

-- The value of "name=value" in a list of pieces separated by the delimiter;
-- a delimiter inside double quotes does not end a value, and a value in
-- double quotes loses them. Names are compared without regard to case. The
-- empty text when the name is absent or has no value.
CREATE OR REPLACE FUNCTION "fn_StrParamValue"("Params" varchar, "Param" varchar,
                                   "Delimiter" varchar)
RETURNS varchar
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  peca text := '';
  aspas boolean := false;
  c text;
  valor text;
BEGIN
  IF "Params" IS NULL OR "Param" IS NULL THEN
    RETURN '';
  END IF;
  -- A delimiter is appended so that the last piece ends like the others.
  FOR i IN 1 .. length("Params") + 1 LOOP
    c := CASE WHEN i <= length("Params") THEN substr("Params", i, 1) ELSE "Delimiter" END;
    IF c = '"' THEN
      aspas := NOT aspas;
    END IF;
    IF c = "Delimiter" AND (NOT aspas OR i > length("Params")) THEN
      IF lower(left(peca, length("Param") + 1)) = lower("Param" || '=') THEN
        valor := substr(peca, length("Param") + 2);
        IF length(valor) >= 2 AND left(valor, 1) = '"' AND right(valor, 1) = '"' THEN
          valor := substr(valor, 2, length(valor) - 2);
        END IF;
        RETURN valor;
      END IF;
      peca := '';
    ELSE
      peca := peca || c;
    END IF;
  END LOOP;
  RETURN '';
END $$;
GO

-- The text as an integer when it reads as one, otherwise the default.
CREATE OR REPLACE FUNCTION "fn_StrToIntDef"("S" varchar, "DEFAULT" integer)
RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN btrim("S") ~ '^[+-]?[0-9]{1,10}$'
                   AND btrim("S")::bigint BETWEEN -2147483648 AND 2147483647
              THEN btrim("S")::integer ELSE "DEFAULT" END
$$;
GO

-- Binary and hexadecimal texts.
CREATE OR REPLACE FUNCTION "BinToDec"("sin" varchar)
RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT COALESCE(sum(CASE WHEN c = '1' THEN 1::bigint << (length("sin") - i)::integer
                           ELSE 0 END), 0)::integer
  FROM regexp_split_to_table("sin", '') WITH ORDINALITY AS x(c, i)
  WHERE "sin" IS NOT NULL
$$;
GO

CREATE OR REPLACE FUNCTION "DecToBin"("valor" integer)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN "valor" < 1 THEN ''
              ELSE ltrim("valor"::bit(32)::text, '0') END
$$;
GO

CREATE OR REPLACE FUNCTION "DecToHex"("DecNum" bigint)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT upper(to_hex("DecNum"))
$$;
GO

-- 0 when a character is not a hexadecimal digit; the last 16 digits count.
CREATE OR REPLACE FUNCTION "HexToDec"("HexStr" varchar)
RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN "HexStr" IS NULL THEN NULL
              WHEN upper("HexStr") !~ '^[0-9A-F]+$' THEN 0
              ELSE ('x' || lpad(right(upper("HexStr"), 16), 16, '0'))::bit(64)::bigint END
$$;
GO

-- A positive value, rounded to 2 decimals, as its integer part and its
-- hundredths; (0, 0) for zero, negative or NULL values.
CREATE OR REPLACE FUNCTION "fn_NumRealParts"("n" numeric)
RETURNS TABLE ("nA" integer, "nB" integer)
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN r > 0 THEN trunc(r)::integer ELSE 0 END,
         CASE WHEN r > 0 THEN ((r - trunc(r)) * 100)::integer ELSE 0 END
  FROM round("n", 2) AS r
$$;
GO

CREATE OR REPLACE FUNCTION "fn_MaxFloat"("X" double precision, "Y" double precision)
RETURNS double precision
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN "X" > "Y" THEN "X" ELSE "Y" END
$$;
GO

CREATE OR REPLACE FUNCTION "fn_MinFloat"("X" double precision, "Y" double precision)
RETURNS double precision
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN "X" < "Y" THEN "X" ELSE "Y" END
$$;
GO

-- Old product codes typed with a leading zero: "0" followed by digits, at
-- most 7 characters, is 1000 + its value; anything else 0.
CREATE OR REPLACE FUNCTION "fn_Produtos_Codigo"("Codigo" varchar)
RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN rtrim("Codigo") ~ '^0[0-9]{0,6}$'
              THEN 1000 + rtrim("Codigo")::integer ELSE 0 END
$$;
GO

-- Dates.
CREATE OR REPLACE FUNCTION "fn_GetDateAbs"("data" timestamp)
RETURNS timestamp(3)
LANGUAGE sql IMMUTABLE AS $$
  SELECT date_trunc('day', "data")::timestamp(3)
$$;
GO

-- The last instant of the day (today when NULL): the next midnight minus
-- 2 milliseconds.
CREATE OR REPLACE FUNCTION "EndOfDay"("Data" timestamp)
RETURNS timestamp(3)
LANGUAGE sql STABLE AS $$
  SELECT (date_trunc('day', COALESCE("Data", LOCALTIMESTAMP))
          + interval '1 day' - interval '2 milliseconds')::timestamp(3)
$$;
GO

CREATE OR REPLACE FUNCTION "fn_MonthExt"("data" timestamp, "abrev" boolean)
RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN "abrev"
    THEN (ARRAY['Jan', 'Fev', 'Mar', 'Abr', 'Mai', 'Jun', 'Jul', 'Ago', 'Set',
                'Out', 'Nov', 'Dez'])[extract(month FROM "data")::integer]
    ELSE (ARRAY['Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho',
                'Julho', 'Agosto', 'Setembro', 'Outubro', 'Novembro',
                'Dezembro'])[extract(month FROM "data")::integer] END
$$;
GO

-- Days d with date(begin) <= d < date(end) on the given weekday (1 Sunday
-- to 7 Saturday).
CREATE OR REPLACE FUNCTION "fn_GetNumDays"("DayOfWeek" integer, "DateBegin" timestamp,
                                "DateEnd" timestamp)
RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT count(*)::integer
  FROM generate_series("DateBegin"::date::timestamp,
                       ("DateEnd"::date - 1)::timestamp, interval '1 day') AS d
  WHERE extract(dow FROM d)::integer + 1 = "DayOfWeek"
$$;
GO

-- Configuration values of "Computadores_Configs".
CREATE OR REPLACE FUNCTION "fn_GetConfig"("Computador" integer, "Chave" varchar,
                               "ValorPadrao" varchar)
RETURNS varchar
LANGUAGE sql STABLE
SET search_path = dbo, public
AS $$
  SELECT CASE WHEN EXISTS (SELECT 1 FROM "Computadores_Configs" cc
                           WHERE cc."Computador" = "fn_GetConfig"."Computador"
                             AND lower(cc."Chave") = lower("fn_GetConfig"."Chave"))
    THEN (SELECT cc."ValorString" FROM "Computadores_Configs" cc
          WHERE cc."Computador" = "fn_GetConfig"."Computador"
            AND lower(cc."Chave") = lower("fn_GetConfig"."Chave")
          LIMIT 1)
    ELSE "ValorPadrao" END
$$;
GO

-- The value of a key that matches a LIKE pattern (backslashes are plain
-- characters, letter case ignored); the default when none matches or the
-- value is NULL.
CREATE OR REPLACE FUNCTION "fn_GetParamValue"("Chave" varchar, "Computador" integer,
                                   "ValorPadrao" varchar)
RETURNS varchar
LANGUAGE sql STABLE
SET search_path = dbo, public
AS $$
  SELECT COALESCE((SELECT cc."ValorString" FROM "Computadores_Configs" cc
                   WHERE cc."Computador" = "fn_GetParamValue"."Computador"
                     AND cc."Chave" ILIKE "fn_GetParamValue"."Chave" ESCAPE ''
                   ORDER BY cc."Chave" LIMIT 1),
                  "ValorPadrao")
$$;
GO

-- Prints, as notices, "table.column: count" for every text column of every
-- table holding rows that contain the filter (letter case ignored).
CREATE OR REPLACE PROCEDURE "sp_FindValueInAllTables"("filter" varchar)
LANGUAGE plpgsql AS $$
DECLARE
  col record;
  total bigint;
BEGIN
  FOR col IN
    SELECT c.oid AS tabela, c.relname AS nome, a.attname AS coluna
    FROM pg_class c
    JOIN pg_namespace n ON n.oid = c.relnamespace
    JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
    WHERE c.relkind IN ('r', 'p')
      AND n.nspname NOT IN ('pg_catalog', 'information_schema')
      AND n.nspname NOT LIKE 'pg\_%'
      AND a.atttypid IN ('varchar'::regtype, 'bpchar'::regtype, 'text'::regtype)
    ORDER BY c.relname, n.nspname, a.attnum
  LOOP
    EXECUTE format('SELECT count(*) FROM %s WHERE strpos(lower(%I::text), lower($1)) > 0',
                   col.tabela::regclass, col.coluna)
      INTO total USING "filter";
    IF total > 0 THEN
      RAISE NOTICE '%', col.nome || '.' || col.coluna || ': ' || total;
    END IF;
  END LOOP;
END $$;
GO

-- Overdue debts of a client: the unpaid accounts due more than a day ago of
-- the client's documents, newest document first. Money columns carry the
-- sign of the account's nature.
CREATE OR REPLACE FUNCTION "fn_Debitos"("Cliente" integer)
RETURNS TABLE ("Lancamento" integer, "Conta" integer, "Natureza" integer,
               "Historico" varchar(40), "Memorando" varchar(250), "NF" integer,
               "Documento_Numero" varchar(40), "Documento_Banco" integer,
               "DataDeEmissao" timestamp(3), "DataDeVencimento" timestamp(3),
               "DataDeRecebimento" timestamp(3), "ValorDaConta" numeric(19,4),
               "FormaDePagamento" varchar(5), "DataDePagamento" timestamp(3),
               "Acrescimos" numeric(19,4), "Descontos" numeric(19,4),
               "ValorPago" numeric(19,4), "ContaCorrente" varchar(40),
               "Status" integer, "Parcela" integer, "Parcelas" integer,
               "Inclusao" varchar(60), "Baixa" varchar(60), "ChaveId" integer)
LANGUAGE sql STABLE
SET search_path = dbo, public
AS $$
  SELECT l."Código", c."Código", c."Natureza"::integer, h."Descrição",
         c."Memorando", l."NF", c."Documento_Numero", c."Documento_Banco",
         l."DataDeEmissão", c."DataDeVencimento",
         COALESCE(c."DataDeRecebimento", c."DataDePagamento"),
         c."Valor" * c."Natureza", fp."Sigla", c."DataDePagamento",
         "fn_Contas_Acrescimos"(c."Código", '2011-04-24') * c."Natureza",
         "fn_Contas_Descontos"(c."Código", '2011-04-24') * c."Natureza",
         c."ValorPago" * c."Natureza", cc."Descrição", c."Status",
         c."Parcela", c."Parcelas", fi."Nome"::varchar(60), fb."Nome"::varchar(60),
         cl."Código_Auxiliar"
  FROM "Contas" c
  JOIN "Lançamentos" l ON l."Código" = c."Lançamento"
  JOIN "Históricos" h ON h."Código" = c."Histórico"
  JOIN "FormasDePagamento" fp ON fp."Código" = c."FormaDePagamento"
  JOIN "Clientes" cl ON cl."Código" = l."Cliente"
  LEFT JOIN "ContasCorrentes" cc ON cc."Código" = c."ContaCorrente"
  LEFT JOIN "Conexões" ci ON ci."Código" = c."ConexãoDaInclusão"
  LEFT JOIN "Fornecedores" fi ON fi."Código" = ci."Usuário"
  LEFT JOIN "Conexões" cb ON cb."Código" = c."ConexãoDaBaixa"
  LEFT JOIN "Fornecedores" fb ON fb."Código" = cb."Usuário"
  WHERE l."Cliente" = "fn_Debitos"."Cliente"
    AND c."DataDePagamento" IS NULL
    AND c."DataDeVencimento" + interval '1 day' < LOCALTIMESTAMP
    AND c."Natureza" <> 0
  ORDER BY l."DataDeEmissão" DESC, c."Código"
$$;
GO
