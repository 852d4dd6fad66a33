-- Demo people: the administrator, a manager, a cashier, six waiters (and one
-- former waiter), their rules, handheld permissions and rights, their daily
-- goals, and the restaurant's registered clients.
--
-- Passwords are stored as the point-of-sale system stores them: scrambled
-- twice with the default scramble key (demo.cripto, 05_gerador.sql). The
-- plain passwords are listed in db/demo/README.md.
SET client_min_messages = warning;
SET search_path = dbo, public;

INSERT INTO "Fornecedores" ("Código", "Nome", "Apelido", "Senha", "Ativo", "Usuário",
                            "Vendedor", "Garçon", "AdministraRelacionamento",
                            "Comissão", "Comissão1", "CPF", "Telefones", "Email") VALUES
  (0,  '(GERAL)',  NULL,       NULL,                                 true,  false, false, false, false, NULL, NULL, NULL, NULL, NULL),
  (1,  'ADMIN',    'Admin',    demo.cripto('admin'),         true,  true,  false, false, true,  NULL, NULL, NULL, NULL, NULL),
  (2,  'GERENTE',  'Beatriz',  demo.cripto('gerente'),       true,  true,  true,  true,  true,  3, 1, 31245678904, '(11) 98888-1002', 'beatriz@sabordaterra.com.br'),
  (3,  'CAIXA',    'Paulo',    demo.cripto('caixa'),         true,  true,  false, false, false, NULL, NULL, 41234567812, '(11) 98888-1003', NULL),
  (11, 'JOAO',     'João',     demo.cripto('1111'),          true,  false, true,  true,  false, 10, 2, 12345678909, '(11) 97777-1011', NULL),
  (12, 'MARIA',    'Maria',    demo.cripto('2222'),          true,  false, true,  true,  true,  10, 2, 23456789012, '(11) 97777-1012', 'maria@sabordaterra.com.br'),
  (13, 'PEDRO',    'Pedro',    demo.cripto('3333'),          true,  false, true,  true,  false, 10, 2, 34567890123, '(11) 97777-1013', NULL),
  (14, 'ANA',      'Ana',      demo.cripto('4444'),          true,  false, true,  true,  false, 10, 2, 45678901234, '(11) 97777-1014', NULL),
  (15, 'CARLOS',   'Carlos',   demo.cripto('5555'),          true,  false, true,  true,  false, 10, 2, 56789012345, '(11) 97777-1015', NULL),
  (16, 'JULIANA',  'Juliana',  demo.cripto('6666'),          true,  false, true,  true,  false, 10, 2, 67890123456, '(11) 97777-1016', NULL),
  (17, 'ROBERTO',  'Roberto',  demo.cripto('7777'),          false, false, true,  true,  false, 10, 2, 78901234567, NULL, NULL);
UPDATE "Fornecedores" SET "ConexõesAutorizadas" = 2 WHERE "Código" = 3;

-- Rules with the handheld permissions they grant (the meaning of each
-- permission is the app's). Rule 1 holds every right.
INSERT INTO "Regras" ("Código", "Descrição") VALUES
  (1, 'ADMINISTRADORES'),
  (2, 'GARÇONS'),
  (3, 'GERENTES'),
  (4, 'CAIXAS'),
  (5, 'GARÇONS SÊNIOR');
UPDATE "Regras" SET
  "MobilePermissao001" = true, "MobilePermissao002" = true, "MobilePermissao003" = true,
  "MobilePermissao004" = true, "MobilePermissao005" = true, "MobilePermissao006" = true,
  "MobilePermissao007" = true, "MobilePermissao008" = true, "MobilePermissao009" = true,
  "MobilePermissao010" = true, "MobilePermissao011" = true, "MobilePermissao012" = true,
  "MobilePermissao013" = true, "MobilePermissao014" = true
WHERE "Código" IN (1, 3);
UPDATE "Regras" SET
  "MobilePermissao001" = true, "MobilePermissao002" = true, "MobilePermissao004" = true,
  "MobilePermissao005" = true, "MobilePermissao006" = true
WHERE "Código" = 2;
UPDATE "Regras" SET "MobilePermissao003" = true, "MobilePermissao007" = true
WHERE "Código" = 5;
UPDATE "Regras" SET "MobilePermissao010" = true, "MobilePermissao011" = true
WHERE "Código" = 4;

-- Grants; Pedro's senior grant is suspended (bit 0 of "Status").
INSERT INTO "Fornecedores_Regras" ("Fornecedor", "Regra", "Status") VALUES
  (1, 1, 0),
  (2, 1, 0), (2, 3, 0),
  (3, 4, 0),
  (11, 2, 0), (11, 5, 0),
  (12, 2, 0), (12, 5, 0),
  (13, 2, 0), (13, 5, 1),
  (14, 2, 0),
  (15, 2, 0),
  (16, 2, 0),
  (17, 2, 0);

-- Named rights that a manager's password unlocks on the handheld.
INSERT INTO "Regras_Direitos" ("Regra", "Direito", "Status") VALUES
  (3, 'CANCELAR_ITEM', 0),
  (3, 'TRANSFERIR_MESA', 0),
  (3, 'DESBLOQUEAR_MESA', 0),
  (3, 'CONCEDER_DESCONTO', 0),
  (3, 'ABRIR_QUESTIONARIO', 0),
  (3, 'REIMPRIMIR_CONTA', 0),
  (4, 'REIMPRIMIR_CONTA', 0),
  (5, 'TRANSFERIR_ITEM', 0),
  (2, 'CANCELAR_ITEM', 1);

-- Daily goals per weekday (Sunday first), valid from the start of last
-- month to the end of next month.
INSERT INTO "Metas" ("Fornecedor", "Unidade", "Descrição", "Início", "Conclusão",
                     "Valor_1", "Valor_2", "Valor_3", "Valor_4", "Valor_5", "Valor_6", "Valor_7")
SELECT w.codigo, w.unidade, 'META DIÁRIA',
       date_trunc('month', LOCALTIMESTAMP) - interval '1 month',
       date_trunc('month', LOCALTIMESTAMP) + interval '2 months' - interval '1 day',
       1500 * w.fator, 800 * w.fator, 800 * w.fator, 900 * w.fator,
       1000 * w.fator, 1500 * w.fator, 1800 * w.fator
FROM (VALUES (11, 1, 1.0), (12, 1, 1.2), (15, 1, 0.9), (16, 1, 1.0),
             (13, 2, 0.8), (14, 2, 0.8)) w (codigo, unidade, fator);

-- Registered clients (delivery and tab customers).
INSERT INTO "Clientes" ("Código", "Nome", "CPF", "Telefones", "Email", "Endereço", "Número",
                        "Complemento", "Bairro", "Cidade", "UF", "CEP", "Referência",
                        "Código_Auxiliar", "ClasseAntiga", "ClasseAtual") VALUES
  (1,  'João da Silva',          12345678909, '(11) 99876-5432',        'joao.silva@email.com.br', 'Rua Augusta', 1200, 'Apto 42', 'Consolação', 'São Paulo', 'SP', '01304001', 'Próximo ao metrô', 5001, 'B', 'A'),
  (2,  'Maria Aparecida Souza',  98765432100, '(11) 3256-7788 / (11) 98765-1234', NULL, 'Avenida Paulista', 900, NULL, 'Bela Vista', 'São Paulo', 'SP', '01310100', NULL, 5002, 'A', 'A'),
  (3,  'José Carlos Pereira',    11144477735, '(21) 98111-2233',        NULL, 'Rua das Laranjeiras', 45, 'Casa 2', 'Laranjeiras', 'Rio de Janeiro', 'RJ', '22240003', 'Em frente à padaria', 5003, 'C', 'B'),
  (4,  'Ana Paula Oliveira',     123456789,   '(31) 3344-5566',         'anapaula@email.com.br', 'Rua da Bahia', 1500, 'Sala 301', 'Centro', 'Belo Horizonte', 'MG', '30160011', NULL, 5004, 'A', 'A'),
  (5,  'Francisco Santos',       NULL,        '(11) 95555-0001',        NULL, 'Rua Oscar Freire', 300, NULL, 'Jardins', 'São Paulo', 'SP', '01426001', NULL, 5005, 'B', 'B'),
  (6,  'Antônio Ferreira Lima',  52998224725, '(11) 94444-3322',        NULL, NULL, NULL, NULL, NULL, 'São Paulo', 'SP', NULL, NULL, 5006, 'C', 'C'),
  (7,  'Luciana Rodrigues',      39053344705, '(11) 93333-2211',        'luciana@email.com.br', 'Alameda Santos', 45, 'Apto 101', 'Cerqueira César', 'São Paulo', 'SP', '01419000', 'Portaria 24h', 5007, 'A', 'A'),
  (8,  'Marcos Almeida',         71428793860, '(11) 92222-1100',        NULL, 'Rua Haddock Lobo', 595, NULL, 'Cerqueira César', 'São Paulo', 'SP', '01414001', NULL, 5008, 'B', 'A'),
  (9,  'Patrícia Gomes',         15350946056, '(11) 91111-0099',        NULL, 'Rua Teodoro Sampaio', 1020, 'Fundos', 'Pinheiros', 'São Paulo', 'SP', '05406050', 'Ao lado da farmácia', 5009, 'A', 'B'),
  (10, 'Ricardo Barbosa',        60721346301, '(11) 3030-4040',         NULL, 'Avenida Brigadeiro Faria Lima', 2232, '12º andar', 'Jardim Paulistano', 'São Paulo', 'SP', '01452000', NULL, 5010, 'A', 'A'),
  (11, 'Fernanda Costa',         84434895806, '(11) 98989-8989',        'fe.costa@email.com.br', 'Rua Pamplona', 145, NULL, 'Jardim Paulista', 'São Paulo', 'SP', '01405000', NULL, 5011, 'C', 'C'),
  (12, 'Restaurante Vizinho Ltda', NULL,      '(11) 3131-3131',         NULL, 'Rua Augusta', 1190, 'Loja 1', 'Consolação', 'São Paulo', 'SP', '01304001', NULL, 5012, 'A', 'A');
