-- The server's database roles, for the database administrator. Run with
-- psql, as a superuser, against the point-of-sale database:
--
--   psql -X -v ON_ERROR_STOP=1 -h HOST -U postgres -d DATABASE \
--        -v senha_servidor="$SENHA_SERVIDOR" -v senha_consulta="$SENHA_CONSULTA" \
--        -f db/roles/papeis.sql
--
-- varlo_servidor  the server's own connection: not a superuser, creates and
--                 owns the server's objects in dbo, reads the point-of-sale
--                 tables and writes the few it must (below).
-- varlo_consulta  the ad-hoc queries' connection: reads only, never a
--                 stored password or card data. The server grants its column
--                 rights at every start (it holds SELECT with grant option).
--
-- Both passwords are optional: a role created without one cannot log in
-- with a password; an existing role keeps the one it has. The statement that
-- sets a password is kept out of the server's log.
--
-- Idempotent: run it again after an upgrade of the point of sale or of the
-- server. Roles are the cluster's; every right below is the current
-- database's, so run it once for each point-of-sale database.
\set ON_ERROR_STOP 1
SET client_min_messages = warning;
SET search_path = dbo, public;

BEGIN;
SET LOCAL log_statement = 'none';
SET LOCAL log_min_error_statement = 'panic';
SET LOCAL log_min_duration_statement = -1;

-- The roles. Attributes and settings are written only when they differ, so
-- that the script may run against several databases at once.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'varlo_servidor') THEN
    CREATE ROLE varlo_servidor;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'varlo_consulta') THEN
    CREATE ROLE varlo_consulta;
  END IF;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'varlo_servidor'
             AND NOT (rolcanlogin AND rolinherit AND NOT rolsuper AND NOT rolcreatedb
                      AND NOT rolcreaterole AND NOT rolreplication AND NOT rolbypassrls)) THEN
    ALTER ROLE varlo_servidor LOGIN INHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE
      NOREPLICATION NOBYPASSRLS;
  END IF;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'varlo_consulta'
             AND NOT (rolcanlogin AND NOT rolinherit AND NOT rolsuper AND NOT rolcreatedb
                      AND NOT rolcreaterole AND NOT rolreplication AND NOT rolbypassrls
                      AND rolconnlimit = 10)) THEN
    ALTER ROLE varlo_consulta LOGIN NOINHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE
      NOREPLICATION NOBYPASSRLS CONNECTION LIMIT 10;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_db_role_setting s
                 WHERE s.setrole = 'varlo_consulta'::regrole AND s.setdatabase = 0
                   AND s.setconfig @> ARRAY['statement_timeout=30s',
                                            'default_transaction_read_only=on']) THEN
    ALTER ROLE varlo_consulta SET statement_timeout = '30s';
    ALTER ROLE varlo_consulta SET default_transaction_read_only = on;
  END IF;
END $$;

-- The passwords, when given; no statement of this run goes to the server's
-- log, so that they do not either.
\if :{?senha_servidor}
ALTER ROLE varlo_servidor PASSWORD :'senha_servidor';
\endif
\if :{?senha_consulta}
ALTER ROLE varlo_consulta PASSWORD :'senha_consulta';
\endif

-- Memberships. varlo_servidor reads the other sessions' start times
-- (pg_read_all_stats), by which it tells the live sessions of "Conexões"
-- from dead ones, the point of sale's included. varlo_consulta is a member
-- of nothing, so that no predefined role (pg_read_server_files,
-- pg_execute_server_program, pg_read_all_data...) reaches it.
DO $$
DECLARE
  m record;
BEGIN
  FOR m IN SELECT r.rolname AS papel, u.rolname AS membro
           FROM pg_auth_members am
           JOIN pg_roles r ON r.oid = am.roleid
           JOIN pg_roles u ON u.oid = am.member
           WHERE (u.rolname = 'varlo_servidor' AND r.rolname <> 'pg_read_all_stats')
              OR u.rolname = 'varlo_consulta'
  LOOP
    EXECUTE format('REVOKE %I FROM %I CASCADE', m.papel, m.membro);
  END LOOP;
  IF NOT pg_has_role('varlo_servidor', 'pg_read_all_stats', 'MEMBER') THEN
    GRANT pg_read_all_stats TO varlo_servidor;
  END IF;
END $$;

-- Columns the server's features need in point-of-sale tables: the carried
-- schema adds the same ones when they are missing, which only the table's
-- owner may do; with them here, the server's role never needs to.
DO $$
DECLARE
  c record;
BEGIN
  FOR c IN SELECT * FROM (VALUES
      ('Pedidos', 'VendedorComissaoValor', 'numeric(19,4) NOT NULL DEFAULT 0'),
      ('Regras', 'MobilePermissao001', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao002', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao003', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao004', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao005', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao006', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao007', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao008', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao009', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao010', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao011', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao012', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao013', 'boolean NOT NULL DEFAULT false'),
      ('Regras', 'MobilePermissao014', 'boolean NOT NULL DEFAULT false'),
      ('Categorias', 'Status', 'smallint NOT NULL DEFAULT 0'),
      ('Categorias', 'Apelido', 'varchar(20)'),
      ('Categorias', 'Cor', 'integer'),
      ('Categorias', 'Prioridade', 'smallint'),
      ('Categorias', 'Handheld', 'boolean'),
      ('Categorias', 'CFOP', 'varchar(4)'),
      ('Categorias', 'Visivel', 'boolean NOT NULL DEFAULT true'),
      ('Clientes', 'ClasseAntiga', 'varchar(20) NOT NULL DEFAULT ''A'''),
      ('Clientes', 'ClasseAtual', 'varchar(20) NOT NULL DEFAULT ''A'''),
      ('Produtos', 'ProdutoEncerrandoAtendimento', 'boolean NOT NULL DEFAULT false'))
    AS v(tabela, coluna, definicao)
  LOOP
    IF to_regclass(format('dbo.%I', c.tabela)) IS NOT NULL THEN
      EXECUTE format('ALTER TABLE dbo.%I ADD COLUMN IF NOT EXISTS %I %s',
                     c.tabela, c.coluna, c.definicao);
    END IF;
  END LOOP;
END $$;

-- The server's own tables, when an earlier version (connected as another
-- role) or the demo created them: they keep their rows and go to
-- varlo_servidor, which adjusts them in every schema update.
DO $$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT c.oid::regclass AS tabela
           FROM pg_class c
           WHERE c.relnamespace = to_regnamespace('dbo') AND c.relkind IN ('r', 'p')
             AND c.relowner <> 'varlo_servidor'::regrole
             AND c.relname IN ('Remoto_Pedidos', 'Remoto_Pedidos_Itens',
                               'Remoto_Pedidos_Historico', 'RemotoAcompanhamentoProducao',
                               'Remoto_Pagamentos', 'tb_PALM_Dado', 'tb_PALM_Parametro',
                               'tb_PALM_WebLog', 'ReservasDeMesas')
  LOOP
    EXECUTE format('ALTER TABLE %s OWNER TO varlo_servidor', t.tabela);
  END LOOP;
END $$;

-- Reading: both roles reach every schema of the database; varlo_servidor
-- reads every table and view, with the right to pass column rights on to
-- varlo_consulta, and runs the point of sale's routines. It creates its own
-- objects in dbo only.
DO $$
DECLARE
  s record;
BEGIN
  EXECUTE format('GRANT CONNECT ON DATABASE %I TO varlo_servidor, varlo_consulta',
                 current_database());
  FOR s IN SELECT n.nspname FROM pg_namespace n
           WHERE n.nspname !~ '^pg_' AND n.nspname <> 'information_schema'
  LOOP
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO varlo_servidor, varlo_consulta', s.nspname);
    EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA %I TO varlo_servidor '
                   'WITH GRANT OPTION', s.nspname);
    EXECUTE format('GRANT EXECUTE ON ALL ROUTINES IN SCHEMA %I TO varlo_servidor', s.nspname);
  END LOOP;
  IF to_regnamespace('dbo') IS NOT NULL THEN
    GRANT CREATE ON SCHEMA dbo TO varlo_servidor;
  END IF;
END $$;

-- Writing: the point-of-sale tables the server's statements change, and no
-- other. Computer and session registration, the key reservations, the first
-- administrator and its rule, the version mark and the guests' settings,
-- the guests' questionnaires, and the first display settings of categories
-- and closing products that the schema update writes. Sequences behind
-- serial keys of those tables may be drawn from.
DO $$
DECLARE
  d record;
  q record;
BEGIN
  FOR d IN SELECT * FROM (VALUES
      ('Computadores', 'INSERT'),
      ('Conexões', 'INSERT, UPDATE ("DataDeEdição", "DataDaSaída", "SPID")'),
      ('Seqüências', 'INSERT, DELETE'),
      ('Fornecedores', 'INSERT, UPDATE ("Usuário")'),
      ('Regras', 'INSERT'),
      ('Fornecedores_Regras', 'INSERT'),
      ('Computadores_Configs', 'INSERT, UPDATE ("ValorString"), DELETE'),
      ('QuestionarioCliente', 'INSERT'),
      ('QuestionariosRespostas', 'INSERT'),
      ('Categorias', 'UPDATE ("Visivel", "Handheld", "Cor", "Prioridade")'),
      ('Produtos', 'UPDATE ("ProdutoEncerrandoAtendimento")'))
    AS v(tabela, direitos)
  LOOP
    CONTINUE WHEN to_regclass(format('dbo.%I', d.tabela)) IS NULL;
    EXECUTE format('GRANT %s ON dbo.%I TO varlo_servidor', d.direitos, d.tabela);
    FOR q IN SELECT dep.objid::regclass AS sequencia
             FROM pg_depend dep
             JOIN pg_class s ON s.oid = dep.objid AND s.relkind = 'S'
             WHERE dep.classid = 'pg_class'::regclass
               AND dep.refobjid = to_regclass(format('dbo.%I', d.tabela))
               AND dep.deptype = 'a'
    LOOP
      EXECUTE format('GRANT USAGE ON SEQUENCE %s TO varlo_servidor', q.sequencia);
    END LOOP;
  END LOOP;
END $$;

COMMIT;
