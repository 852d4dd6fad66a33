-- Columns that the server's own schema update adds to point-of-sale tables
-- when they are missing (handheld permissions of rules, category display,
-- client classes, closing products). The demo adds them here, with the same
-- types and defaults, so that its rows can carry values for them; the update
-- then finds them present and leaves them alone.
SET client_min_messages = warning;
SET search_path = dbo, public;

ALTER TABLE "Regras"
  ADD COLUMN IF NOT EXISTS "MobilePermissao001" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao002" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao003" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao004" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao005" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao006" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao007" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao008" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao009" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao010" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao011" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao012" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao013" boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS "MobilePermissao014" boolean NOT NULL DEFAULT false;

ALTER TABLE "Categorias"
  ADD COLUMN IF NOT EXISTS "Status"     smallint NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS "Apelido"    varchar(20),
  ADD COLUMN IF NOT EXISTS "Cor"        integer,
  ADD COLUMN IF NOT EXISTS "Prioridade" smallint,
  ADD COLUMN IF NOT EXISTS "Handheld"   boolean,
  ADD COLUMN IF NOT EXISTS "CFOP"       varchar(4),
  ADD COLUMN IF NOT EXISTS "Visivel"    boolean NOT NULL DEFAULT true;

ALTER TABLE "Clientes"
  ADD COLUMN IF NOT EXISTS "ClasseAntiga" varchar(20) NOT NULL DEFAULT 'A',
  ADD COLUMN IF NOT EXISTS "ClasseAtual"  varchar(20) NOT NULL DEFAULT 'A';

ALTER TABLE "Produtos"
  ADD COLUMN IF NOT EXISTS "ProdutoEncerrandoAtendimento" boolean NOT NULL DEFAULT false;
