// The list load sets "/cg.asp?c=4" to "/cg.asp?c=18" served by Fastify over
// a pool of connections, answering the same list envelope bytes as the
// server for the same query texts: the yardstick of bench/catalog/run.sh.
//
// With WORKERS above 1 the server runs that many processes (node:cluster,
// the primary hands out the connections), each with a pool of its own.
//
// Environment: CONNINFO (libpq key=value string), QUERY_DIR (a folder with
// one file per set, "4.sql" to "18.sql", the texts the server runs), PORT,
// POOL (connections per process, 10), WORKERS (processes, 1).
'use strict';
const cluster = require('node:cluster');

const WORKERS = Number(process.env.WORKERS || 1);
if (WORKERS > 1 && cluster.isPrimary) {
  for (let i = 0; i < WORKERS; ++i) cluster.fork();
  // A worker that ends ends the run: the benchmark sees the server gone.
  cluster.on('exit', () => process.exit(1));
  const stop = () => {
    for (const worker of Object.values(cluster.workers)) worker.kill('SIGTERM');
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  return;
}

const fs = require('node:fs');
const path = require('node:path');
const fastify = require('fastify')({ logger: false });
const pg = require('pg');

// Every value as the server's text: the envelope is built from it below.
const raw = (text) => text;
for (const oid of Object.values(pg.types.builtins)) pg.types.setTypeParser(oid, raw);

function connectionConfig(conninfo) {
  const config = {};
  for (const pair of conninfo.trim().split(/\s+/)) {
    const eq = pair.indexOf('=');
    config[pair.slice(0, eq)] = pair.slice(eq + 1);
  }
  return {
    host: config.host, port: Number(config.port), database: config.dbname,
    user: config.user, password: config.password,
  };
}

const pool = new pg.Pool({
  ...connectionConfig(process.env.CONNINFO),
  max: Number(process.env.POOL || 10),
  // The server's session settings.
  options: '-c search_path=dbo,public -c jit=off',
});

// The list sets and their dataset names (the handheld protocol's).
const NAMES = {
  4: 'Produtos_DataSet', 5: 'Atendimentos_DataSet', 6: 'Garcons_DataSet',
  7: 'Categorias_DataSet', 8: 'Opcionais_DataSet', 9: 'Unidades_DataSet',
  10: 'BalancosAbertos_DataSet', 11: 'BalancosProdutos_DataSet',
  12: 'BalancosLancamentos_DataSet', 13: 'ProdutoMontagens_DataSet',
  14: 'ProdutoMontagensItens_DataSet', 15: 'ProdutoAmbiente_DataSet',
  16: 'ProdutoComposicao_DataSet', 17: 'ProdutoTodos_DataSet',
  18: 'Observacoes_DataSet',
};
const SETS = {};
for (const [c, name] of Object.entries(NAMES)) {
  const file = path.join(process.env.QUERY_DIR, c + '.sql');
  if (!fs.existsSync(file)) continue;
  SETS[c] = { name, query: { name: 'set' + c, text: fs.readFileSync(file, 'utf8'), rowMode: 'array' } };
}

// The list escaping: \b \t \n \f \r, \" \/ \\, other control bytes as
// \u00XX (upper-case hex), everything else as it is.
const escapes = { '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r',
                  '"': '\\"', '/': '\\/', '\\': '\\\\' };
function listString(text) {
  return '"' + text.replace(/[\u0000-\u001f"\/\\]/g, (c) => escapes[c] ||
    '\\u00' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')) + '"';
}

// Value texts: decimals in their shortest form with a decimal comma,
// booleans as True/False, moments as dd/MM/yyyy HH:mm:ss (the date alone at
// midnight), NULL as the empty text, the rest unchanged.
const NUMERIC = 1700, BOOL = 16, TIMESTAMP = 1114, DATE = 1082;
const MOMENT = /^(\d{4})-(\d\d)-(\d\d)(?: (\d\d):(\d\d):(\d\d)(?:\.(\d+))?)?$/;
function valueText(value, oid) {
  if (value === null) return '';
  if (oid === BOOL) return value === 't' ? 'True' : 'False';
  if (oid === NUMERIC && /^-?\d+\.\d+$/.test(value)) {
    let [whole, fraction] = value.split('.');
    fraction = fraction.replace(/0+$/, '');
    if (fraction === '' && whole === '-0') whole = '0';
    return fraction === '' ? whole : whole + ',' + fraction;
  }
  if (oid === TIMESTAMP || oid === DATE) {
    const m = MOMENT.exec(value);
    if (m === null) return value;
    const day = m[3] + '/' + m[2] + '/' + m[1];
    const midnight = m[4] === undefined ||
      (m[4] === '00' && m[5] === '00' && m[6] === '00' && !/[1-9]/.test(m[7] || ''));
    return midnight ? day : day + ' ' + m[4] + ':' + m[5] + ':' + m[6];
  }
  return value;
}

function envelope(name, result) {
  const head = '{"DataSetName":' + listString(name) + ',"DataSetCount":' +
               result.rows.length + ',"DataFieldList":[';
  const keys = result.fields.map((f, i) => (i > 0 ? ',' : '') + listString(f.name) + ':');
  const oids = result.fields.map((f) => f.dataTypeID);
  const rows = new Array(result.rows.length);
  for (let r = 0; r < result.rows.length; ++r) {
    const row = result.rows[r];
    let text = '{';
    for (let c = 0; c < keys.length; ++c) text += keys[c] + listString(valueText(row[c], oids[c]));
    rows[r] = text + '}';
  }
  return head + rows.join(',') + ']}';
}

fastify.get('/cg.asp', async (request, reply) => {
  const set = SETS[request.query.c];
  if (set === undefined) return reply.code(404).send('');
  const result = await pool.query(set.query);
  reply.header('Content-Type', 'text/html');
  return envelope(set.name, result);
});

fastify.listen({ host: '127.0.0.1', port: Number(process.env.PORT) }).catch((e) => {
  console.error(e);
  process.exit(1);
});
