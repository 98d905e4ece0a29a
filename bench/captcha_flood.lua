-- Captcha requests, each as from another client address: the loopback peer is a trusted proxy, so the
-- server takes X-Forwarded-For for the client.
math.randomseed(os.time() + math.floor(os.clock() * 1000000))

request = function()
    local ip = string.format("10.%d.%d.%d", math.random(0, 255), math.random(0, 255), math.random(1, 254))
    return wrk.format("GET", "/captcha/get", { ["X-Forwarded-For"] = ip })
end
