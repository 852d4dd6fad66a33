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
