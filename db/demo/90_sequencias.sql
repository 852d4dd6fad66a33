-- The demo inserted its rows with explicit keys: move every key sequence
-- past them.
SET client_min_messages = warning;
SET search_path = dbo, public;

DO $$
BEGIN
  PERFORM demo.ajustar_sequencias();
END $$;
