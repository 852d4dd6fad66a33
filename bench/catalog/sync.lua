-- wrk script: a handheld's sync, the list load sets "/cg.asp?c=4" to
-- "/cg.asp?c=18" in turn, each request the next set, on connections closed
-- after every answer. No response() function: wrk then reads the answers
-- without copying them into Lua, so the client spends little CPU on the
-- 4.4 MB of a sync. Non-200 answers are in wrk's own summary.
local first, last = 4, 18
local next_set = first
local headers = { ["Connection"] = "close" }

function request()
  local c = next_set
  next_set = c == last and first or c + 1
  return wrk.format("GET", "/cg.asp?c=" .. c, headers)
end

function done(summary, latency, requests)
  io.write(string.format("answers other than 2xx/3xx: %d, bytes received: %d\n",
                         summary.errors.status, summary.bytes))
end
