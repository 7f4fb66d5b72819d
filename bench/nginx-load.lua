-- Requests of the nginx load benchmark (bench/nginx-load.sh), for wrk.
--
-- Arguments after "--": LIMIT (requests per thread, 0 for no limit), MODE ("plain": every
-- request asks for /page.html; "mixed": one in ten asks for /index.html, which the sample
-- rule redirects for visitors from the US), HOST (the Host header) and DIR (where a thread
-- that has had its LIMIT of answers leaves a file done-N; wrk itself runs on until the
-- script that started it sees them all and interrupts it, which prints the summary).
-- Each request comes from a random visitor address, given in X-Forwarded-For.

local threads = {}

function setup(thread)
  table.insert(threads, thread)
  thread:set("id", #threads)
end

function init(args)
  limit = tonumber(args[1]) or 0
  mixed = args[2] == "mixed"
  host = args[3] or "localhost"
  doneDir = args[4]
  answered = 0
  redirects = 0
  math.randomseed(os.time() * 1000 + id)
end

function request()
  local visitor = math.random(1, 223) .. "." .. math.random(0, 255) .. "." ..
                  math.random(0, 255) .. "." .. math.random(1, 254)
  local path = "/page.html"
  if mixed and math.random(10) == 1 then path = "/index.html" end
  return wrk.format("GET", path, { ["Host"] = host, ["X-Forwarded-For"] = visitor })
end

function response(status, headers, body)
  answered = answered + 1
  if status == 302 then redirects = redirects + 1 end
  if limit > 0 and answered == limit then
    if doneDir then
      local f = io.open(doneDir .. "/done-" .. id, "w")
      if f then f:close() end
    end
    wrk.thread:stop()
  end
end

function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do total = total + thread:get("redirects") end
  io.write(string.format("redirects: %d\n", total))
end
