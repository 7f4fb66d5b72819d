-- Requests of the soak (bench/soak.sh), for wrk. One in ten asks for /index.html, which
-- the sample rule redirects for visitors from the US; the rest for /page.html. Each
-- request comes from a random visitor address, given in X-Forwarded-For. At the end it
-- prints the answers by kind over all threads: "answers: N 2xx R 302 S 5xx O other".

local threads = {}

function setup(thread)
  table.insert(threads, thread)
  thread:set("id", #threads)
end

function init(args)
  host = args[1] or "localhost"
  ok, redirects, errors, other = 0, 0, 0, 0
  math.randomseed(os.time() * 1000 + id)
end

function request()
  local visitor = math.random(1, 223) .. "." .. math.random(0, 255) .. "." ..
                  math.random(0, 255) .. "." .. math.random(1, 254)
  local path = "/page.html"
  if math.random(10) == 1 then path = "/index.html" end
  return wrk.format("GET", path, { ["Host"] = host, ["X-Forwarded-For"] = visitor })
end

function response(status, headers, body)
  if status == 302 then redirects = redirects + 1
  elseif status >= 500 then errors = errors + 1
  elseif status >= 200 and status < 300 then ok = ok + 1
  else other = other + 1 end
end

function done(summary, latency, requests)
  local t = { ok = 0, redirects = 0, errors = 0, other = 0 }
  for _, thread in ipairs(threads) do
    for k, _ in pairs(t) do t[k] = t[k] + thread:get(k) end
  end
  io.write(string.format("answers: %d 2xx %d 302 %d 5xx %d other\n",
                         t.ok, t.redirects, t.errors, t.other))
end
