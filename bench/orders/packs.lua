-- wrk script: every request posts "/pedi_json.asp" with a new pack of ten
-- order lines whose identifiers no other request uses (the run's nonce, the
-- pack's number and the line's number make each GUID). Answers other than
-- "ok" are counted and printed at the end.
--
-- The pack is URL-encoded once, as a template: the pack's number goes into
-- it as hexadecimal and decimal digits, which encoding leaves as they are,
-- so that the client spends little of the machine's CPU per request.
local nonce = tonumber(os.getenv("PACK_NONCE") or "0") % 0x100000000
local packs = 0
not_ok = 0  -- global: done() reads it from each thread
local threads = {}

local function encode(text)
  return (text:gsub("[^%w%-_%.~]", function(c)
    return string.format("%%%02X", c:byte())
  end))
end

local function line(n)
  return string.format(
    '{"UniqueID":"%08x-0000-4000-8%03x-QQIDQQ","Unidade":"1","Atendimento":"QQATQQ",' ..
    '"Garcon":"11","Produto":"%d","Quantidade":"1","Observacoes":"",' ..
    '"Localizacao":"%d","Cliente":"0","DeviceID":"BENCH","Itens":[]}',
    nonce, n, 101 + n, n)
end

-- The encoded pack cut at its placeholders: text, "QQIDQQ", text, "QQATQQ"...
local pieces = {}
do
  local lines = {}
  for n = 0, 9 do lines[#lines + 1] = line(n) end
  local template = encode('{"DataSetName":"Pedidos_DataSet","DataSetCount":10,' ..
                          '"DataFieldList":[' .. table.concat(lines, ",") .. ']}')
  local at = 1
  while true do
    local s, e, name = template:find("QQ(%u%u)QQ", at)
    if not s then break end
    pieces[#pieces + 1] = template:sub(at, s - 1)
    pieces[#pieces + 1] = name
    at = e + 1
  end
  pieces[#pieces + 1] = template:sub(at)
end

local headers = {
  ["Content-Type"] = "application/x-www-form-urlencoded",
  ["Connection"] = "close",
}

function setup(thread)
  table.insert(threads, thread)
end

function request()
  packs = packs + 1
  local id = string.format("%012x", packs)
  local at = tostring(1 + packs % 20)
  local body = {}
  for i, piece in ipairs(pieces) do
    if piece == "ID" then body[i] = id
    elseif piece == "AT" then body[i] = at
    else body[i] = piece end
  end
  return wrk.format("POST", "/pedi_json.asp", headers, table.concat(body))
end

function response(status, headers, body)
  if body ~= "ok" then not_ok = not_ok + 1 end
end

function done(summary, latency, requests)
  local bad = 0
  for _, t in ipairs(threads) do bad = bad + t:get("not_ok") end
  io.write(string.format("answers other than ok: %d\n", bad))
end
