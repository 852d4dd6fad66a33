// The catalogue load "/cg.asp?c=4" served by Fastify over a pool of
// connections, answering the same list envelope bytes as the server for the
// same query text: the yardstick of bench/catalog/run.sh.
//
// Environment: CONNINFO (libpq key=value string), QUERY_FILE (the product
// query), PORT, POOL (connections, 10).
'use strict';
const fs = require('node:fs');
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
const query = fs.readFileSync(process.env.QUERY_FILE, 'utf8');

// The list escaping: \b \t \n \f \r, \" \/ \\, other control bytes as
// \u00XX (upper-case hex), everything else as it is.
const escapes = { '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r',
                  '"': '\\"', '/': '\\/', '\\': '\\\\' };
function listString(text) {
  return '"' + text.replace(/[\u0000-\u001f"\/\\]/g, (c) => escapes[c] ||
    '\\u00' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')) + '"';
}

// Value texts: decimals in their shortest form with a decimal comma,
// booleans as True/False, NULL as the empty text, the rest unchanged.
const NUMERIC = 1700, BOOL = 16;
function valueText(value, oid) {
  if (value === null) return '';
  if (oid === BOOL) return value === 't' ? 'True' : 'False';
  if (oid === NUMERIC && /^-?\d+\.\d+$/.test(value)) {
    let [whole, fraction] = value.split('.');
    fraction = fraction.replace(/0+$/, '');
    if (fraction === '' && whole === '-0') whole = '0';
    return fraction === '' ? whole : whole + ',' + fraction;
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
  if (request.query.c !== '4') return reply.code(404).send('');
  const result = await pool.query({ name: 'produtos', text: query, rowMode: 'array' });
  reply.header('Content-Type', 'text/html');
  return envelope('Produtos_DataSet', result);
});

fastify.listen({ host: '127.0.0.1', port: Number(process.env.PORT) }).catch((e) => {
  console.error(e);
  process.exit(1);
});
