-- Demo stock counts: last month's count of unit 1 (closed) and this week's
-- count of the bar of unit 1 (open, partly counted).
SET client_min_messages = warning;
SET search_path = dbo, public;

INSERT INTO "Balanços" ("Código", "Unidade", "Descrição", "DataDaInclusão", "DataDeEncerramento") VALUES
  (1, 1, 'BALANÇO MENSAL', date_trunc('month', LOCALTIMESTAMP) - interval '1 day',
   date_trunc('month', LOCALTIMESTAMP) - interval '1 day' + interval '6 hours'),
  (2, 1, 'BALANÇO SEMANAL DO BAR', date_trunc('day', LOCALTIMESTAMP) - interval '1 day', NULL);

INSERT INTO "Balanços_Lançamentos" ("Balanço", "Produto", "Quantidade", "Usuário", "Dispositivo", "DataHora") VALUES
  (1, 801, 120, 3, 'COLETOR-01', date_trunc('month', LOCALTIMESTAMP) - interval '20 hours'),
  (2, 805, 48, 3, 'COLETOR-01', date_trunc('day', LOCALTIMESTAMP) - interval '20 hours'),
  (2, 806, 36, 3, 'COLETOR-01', date_trunc('day', LOCALTIMESTAMP) - interval '20 hours'),
  (2, 1401, 7.5, 3, 'COLETOR-01', date_trunc('day', LOCALTIMESTAMP) - interval '19 hours'),
  (2, 1402, 3.25, 3, 'COLETOR-01', date_trunc('day', LOCALTIMESTAMP) - interval '19 hours');
