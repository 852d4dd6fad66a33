-- Texts read as values the way the point-of-sale database's own engine
-- reads a text assigned to a typed column or parameter (SQL Server's
-- implicit conversion from character data). Handhelds send every member of
-- a pack as a text; a member left blank is 0 there, and must be 0 here too,
-- or a whole order is refused.
--
-- One function per target type; each answers NULL for NULL and raises the
-- error PostgreSQL raises for a bad literal of that type (SQLSTATE 22P02,
-- or 22003 out of range, 22008 a date that does not exist) for what that
-- engine refuses. "Blanks" are spaces (code 32) only.
--
-- | Type          | Empty or blank | Accepted                                 | Refused                          |
-- |---------------|----------------|------------------------------------------|----------------------------------|
-- | int, smallint,| 0              | blanks around, a sign ("+" or "-", alone | a decimal point, an exponent,    |
-- | tinyint,      |                | it is 0), digits                         | commas, other characters, out of |
-- | bigint        |                |                                          | the type's range                 |
-- | bit           | false          | "TRUE"/"FALSE" (any case), an integer    | anything else                    |
-- |               |                | text (non-zero is true)                  |                                  |
-- | decimal       | refused        | blanks around, a sign, digits with one   | an exponent, commas, "NaN", a    |
-- |               |                | "." ("1.", ".5")                         | sign or "." alone                |
-- | money         | 0              | blanks, a sign and one currency symbol   | an exponent, a second "." or     |
-- |               |                | ($ £ ¥ € ¢ ¤) in front, "," anywhere     | sign, other characters           |
-- |               |                | before the "." (ignored), four decimals  |                                  |
-- |               |                | kept (rounded)                           |                                  |
-- | float         | 0              | blanks, a sign, "1.5", ".5", "1e3"       | commas, "NaN", "Infinity"        |
-- | datetime      | 1900-01-01     | yyyymmdd, yyyy-mm-dd, yyyy/mm/dd,        | other forms, dates that do not   |
-- |               | 00:00:00       | dd/mm/yyyy (day first, as a Brazilian    | exist                            |
-- |               |                | session reads it), each with an optional |                                  |
-- |               |                | time hh:mi[:ss[.fff]] after a blank (or  |                                  |
-- |               |                | "T" after the ISO forms); a time alone   |                                  |
-- |               |                | is on 1900-01-01                         |                                  |
-- | uniqueidentifier | refused     | 8-4-4-4-12 hex digits (any case), also   | hyphen-less or other forms,      |
-- |               |                | between braces; characters after the 36th| leading blanks                   |
-- |               |                | (38th in braces) are not read            |                                  |
--
-- Texts for character columns need no function: a text longer than its
-- column is refused by both engines.

-- The error of a text that the type does not take.
CREATE OR REPLACE FUNCTION "fn_PALM_TextoRecusado"("Texto" text, "Tipo" text)
RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RAISE EXCEPTION 'invalid input syntax for type %: "%"', $2, $1
    USING ERRCODE = 'invalid_text_representation';
END $$;
GO

-- An integer text within "Minimo" to "Maximo"; "Tipo" names the type in
-- errors.
CREATE OR REPLACE FUNCTION "fn_PALM_InteiroNaFaixa"("Texto" text, "Tipo" text,
                                                    "Minimo" numeric, "Maximo" numeric)
RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  t text := btrim($1, ' ');
  valor numeric;
BEGIN
  IF t !~ '^[+-]?[0-9]*$' THEN
    PERFORM dbo."fn_PALM_TextoRecusado"($1, $2);
  END IF;
  t := ltrim(t, '+-');
  IF t = '' THEN
    RETURN 0;
  END IF;
  valor := t::numeric;
  IF left(btrim($1, ' '), 1) = '-' THEN
    valor := -valor;
  END IF;
  IF valor < $3 OR valor > $4 THEN
    RAISE EXCEPTION 'value "%" is out of range for type %', $1, $2
      USING ERRCODE = 'numeric_value_out_of_range';
  END IF;
  RETURN valor;
END $$;
GO

CREATE OR REPLACE FUNCTION "fn_PALM_Int"("Texto" text)
RETURNS integer
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT dbo."fn_PALM_InteiroNaFaixa"($1, 'integer', -2147483648, 2147483647)::integer
$$;
GO

CREATE OR REPLACE FUNCTION "fn_PALM_SmallInt"("Texto" text)
RETURNS smallint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT dbo."fn_PALM_InteiroNaFaixa"($1, 'smallint', -32768, 32767)::smallint
$$;
GO

CREATE OR REPLACE FUNCTION "fn_PALM_TinyInt"("Texto" text)
RETURNS smallint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT dbo."fn_PALM_InteiroNaFaixa"($1, 'tinyint', 0, 255)::smallint
$$;
GO

CREATE OR REPLACE FUNCTION "fn_PALM_BigInt"("Texto" text)
RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT dbo."fn_PALM_InteiroNaFaixa"($1, 'bigint', -9223372036854775808, 9223372036854775807)
$$;
GO

CREATE OR REPLACE FUNCTION "fn_PALM_Bit"("Texto" text)
RETURNS boolean
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  t text := upper(btrim($1, ' '));
BEGIN
  IF t = 'TRUE' THEN
    RETURN true;
  ELSIF t = 'FALSE' THEN
    RETURN false;
  ELSIF t !~ '^[+-]?[0-9]*$' THEN
    PERFORM dbo."fn_PALM_TextoRecusado"($1, 'bit');
  END IF;
  RETURN ltrim(t, '+-0') <> '';
END $$;
GO

-- A decimal: the column it is written to rounds it to its scale and refuses
-- what its precision cannot hold.
CREATE OR REPLACE FUNCTION "fn_PALM_Decimal"("Texto" text)
RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  t text := btrim($1, ' ');
BEGIN
  IF t !~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$' THEN
    PERFORM dbo."fn_PALM_TextoRecusado"($1, 'numeric');
  END IF;
  RETURN t::numeric;
END $$;
GO

CREATE OR REPLACE FUNCTION "fn_PALM_Money"("Texto" text)
RETURNS numeric(19,4)
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  partes text[] := regexp_match(btrim($1, ' '),
    '^([+-]?) *([$£¥€¢¤]?) *([+-]?) *([0-9,]*)(\.[0-9]*)?$');
  numero text;
  valor numeric := 0;
BEGIN
  IF partes IS NULL OR (partes[1] <> '' AND partes[3] <> '') THEN
    PERFORM dbo."fn_PALM_TextoRecusado"($1, 'money');
  END IF;
  -- Digits with the decimals; a symbol, a sign or a "." alone is 0.
  numero := replace(partes[4], ',', '') || COALESCE(partes[5], '');
  IF numero NOT IN ('', '.') THEN
    valor := round(numero::numeric, 4);
  END IF;
  IF partes[1] = '-' OR partes[3] = '-' THEN
    valor := -valor;
  END IF;
  IF valor < -922337203685477.5808 OR valor > 922337203685477.5807 THEN
    RAISE EXCEPTION 'value "%" is out of range for type money', $1
      USING ERRCODE = 'numeric_value_out_of_range';
  END IF;
  RETURN valor::numeric(19,4);
END $$;
GO

CREATE OR REPLACE FUNCTION "fn_PALM_Float"("Texto" text)
RETURNS double precision
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  t text := btrim($1, ' ');
BEGIN
  IF t = '' THEN
    RETURN 0;
  END IF;
  IF t !~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$' THEN
    PERFORM dbo."fn_PALM_TextoRecusado"($1, 'double precision');
  END IF;
  RETURN t::double precision;
END $$;
GO

CREATE OR REPLACE FUNCTION "fn_PALM_DateTime"("Texto" text)
RETURNS timestamp(3)
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  t text := btrim($1, ' ');
  p text[];
  hora text;
BEGIN
  IF t = '' THEN
    RETURN '1900-01-01 00:00:00';
  END IF;
  -- The date (year, month, day) and what follows it.
  p := regexp_match(t, '^([0-9]{4})([0-9]{2})([0-9]{2})( .*)?$');
  IF p IS NULL THEN
    p := regexp_match(t, '^([0-9]{4})[-/]([0-9]{1,2})[-/]([0-9]{1,2})([ T].*)?$');
  END IF;
  IF p IS NULL THEN
    p := regexp_match(t, '^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})( .*)?$');
    IF p IS NOT NULL THEN
      p := ARRAY[p[3], p[2], p[1], p[4]];
    END IF;
  END IF;
  IF p IS NULL THEN
    IF t ~ '^[0-9]{1,2}:[0-9]{2}(:[0-9]{2}(\.[0-9]{1,3})?)?$' THEN
      p := ARRAY['1900', '1', '1', ' ' || t];
    ELSE
      PERFORM dbo."fn_PALM_TextoRecusado"($1, 'datetime');
    END IF;
  END IF;
  hora := ltrim(COALESCE(p[4], ''), ' T');
  IF hora <> '' AND hora !~ '^[0-9]{1,2}:[0-9]{2}(:[0-9]{2}(\.[0-9]{1,3})?)?$' THEN
    PERFORM dbo."fn_PALM_TextoRecusado"($1, 'datetime');
  END IF;
  BEGIN
    RETURN (make_date(p[1]::integer, p[2]::integer, p[3]::integer)
            + COALESCE(NULLIF(hora, '')::time, '00:00'))::timestamp(3);
  EXCEPTION WHEN datetime_field_overflow OR invalid_datetime_format THEN
    RAISE EXCEPTION 'date/time field value out of range: "%"', $1
      USING ERRCODE = 'datetime_field_overflow';
  END;
END $$;
GO

CREATE OR REPLACE FUNCTION "fn_PALM_Guid"("Texto" text)
RETURNS uuid
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  t text := CASE WHEN left($1, 1) = '{' THEN left($1, 38) ELSE left($1, 36) END;
BEGIN
  IF t !~ '^(\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\}|[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12})$' THEN
    PERFORM dbo."fn_PALM_TextoRecusado"($1, 'uuid');
  END IF;
  RETURN btrim(t, '{}')::uuid;
END $$;
GO
