-- wrk script: every request posts "/pedi_json.asp" with a new pack of ten
-- order lines whose identifiers no other request uses (the run's nonce, the
-- pack's number and the line's number make each GUID). Answers other than
-- "ok" are counted and printed at the end.
local nonce = tonumber(os.getenv("PACK_NONCE") or "0") % 0x100000000
local packs = 0
not_ok = 0  -- global: done() reads it from each thread
local threads = {}

local function encode(text)
  return (text:gsub("[^%w%-_%.~]", function(c)
    return string.format("%%%02X", c:byte())
  end))
end

local function line(pack, n)
  return string.format(
    '{"UniqueID":"%08x-0000-4000-8%03x-%012x","Unidade":"1","Atendimento":"%d",' ..
    '"Garcon":"11","Produto":"%d","Quantidade":"1","Observacoes":"",' ..
    '"Localizacao":"%d","Cliente":"0","DeviceID":"BENCH","Itens":[]}',
    nonce, n, pack, 1 + pack % 20, 101 + n, n)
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
  local lines = {}
  for n = 0, 9 do lines[#lines + 1] = line(packs, n) end
  local pack = '{"DataSetName":"Pedidos_DataSet","DataSetCount":10,' ..
               '"DataFieldList":[' .. table.concat(lines, ",") .. ']}'
  return wrk.format("POST", "/pedi_json.asp", headers, encode(pack))
end

function response(status, headers, body)
  if body ~= "ok" then not_ok = not_ok + 1 end
end

function done(summary, latency, requests)
  local bad = 0
  for _, t in ipairs(threads) do bad = bad + t:get("not_ok") end
  io.write(string.format("answers other than ok: %d\n", bad))
end
