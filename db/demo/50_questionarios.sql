-- Demo questionnaires: the satisfaction survey offered in every unit, a
-- delivery survey of unit 2, and an old survey no longer in use; a few
-- answers already given.
SET client_min_messages = warning;
SET search_path = dbo, public;

INSERT INTO "Questionarios" ("Código", "Descrição", "Ativo", "Unidade", "DataDeCriacao") VALUES
  (1, 'PESQUISA DE SATISFAÇÃO', true, 0, date_trunc('day', LOCALTIMESTAMP) - interval '60 days'),
  (2, 'AVALIAÇÃO DO ATENDIMENTO NO SHOPPING', true, 2, date_trunc('day', LOCALTIMESTAMP) - interval '20 days'),
  (3, 'PESQUISA DE VERÃO (ENCERRADA)', false, 0, date_trunc('day', LOCALTIMESTAMP) - interval '400 days');

INSERT INTO "QuestionariosQuestoes" ("Código", "Questionario", "Ordem", "Texto", "Tipo") VALUES
  (1, 1, 1, 'Como você avalia a qualidade da comida?', 1),
  (2, 1, 2, 'Como você avalia o atendimento do garçom?', 1),
  (3, 1, 3, 'Como você avalia o tempo de espera?', 1),
  (4, 1, 4, 'Como você avalia o ambiente?', 1),
  (5, 1, 5, 'Deixe sua sugestão ou elogio', 2),
  (6, 2, 1, 'Você recomendaria nosso restaurante a um amigo?', 1),
  (7, 2, 2, 'Como foi a recepção na entrada?', 1),
  (8, 3, 1, 'O que achou do cardápio de verão?', 1);

-- Faces from unhappy to happy.
INSERT INTO "QuestionariosAlternativas" ("Questao", "Ordem", "Texto", "Valor")
SELECT q.questao, a.ordem, a.texto, a.ordem
FROM (VALUES (1), (2), (3), (4), (7), (8)) q (questao),
     (VALUES (1, 'PÉSSIMO'), (2, 'RUIM'), (3, 'REGULAR'), (4, 'BOM'), (5, 'ÓTIMO')) a (ordem, texto);
INSERT INTO "QuestionariosAlternativas" ("Questao", "Ordem", "Texto", "Valor") VALUES
  (6, 1, 'NÃO', 0),
  (6, 2, 'TALVEZ', 1),
  (6, 3, 'SIM', 2);

INSERT INTO "QuestionarioCliente" ("Id", "ClienteId", "ClienteIdTipo", "Nome", "Fone", "Email",
                                   "AceitaContato", "Mesa", "DataHora") VALUES
  ('6f1c2a3e-5b7d-4c1e-9a2f-0d3b4c5e6f70', '12345678909', 1, 'João da Silva',
   '(11) 99876-5432', 'joao.silva@email.com.br', true, '3', LOCALTIMESTAMP - interval '2 days');

INSERT INTO "QuestionariosRespostas" ("Questao", "Alternativa", "Resposta", "QuestionarioCliente", "DataHora")
SELECT a."Questao", a."Código", a."Texto", '6f1c2a3e-5b7d-4c1e-9a2f-0d3b4c5e6f70',
       LOCALTIMESTAMP - interval '2 days'
FROM "QuestionariosAlternativas" a
WHERE (a."Questao", a."Ordem") IN ((1, 5), (2, 4), (3, 3), (4, 5));
INSERT INTO "QuestionariosRespostas" ("Questao", "Resposta", "QuestionarioCliente", "DataHora")
VALUES (5, 'A moqueca estava maravilhosa!', '6f1c2a3e-5b7d-4c1e-9a2f-0d3b4c5e6f70',
        LOCALTIMESTAMP - interval '2 days');
