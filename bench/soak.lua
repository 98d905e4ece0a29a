-- wrk script of the soak: every connection sends, in turn, the dictionary lookup, the login-log list, an
-- edit of one dictionary entry (a write that also drops the dictionary cache), a captcha and a sign-in,
-- one request every SOAK_DELAY_MS milliseconds. What the requests carry comes from the environment:
-- SOAK_TOKEN (the administrator's token), SOAK_DICT_PATH, SOAK_EDIT_BODY and SOAK_SIGN_IN_PATH.
local requests = {}
local counter = 0
local pause = tonumber(os.getenv("SOAK_DELAY_MS") or "0")

init = function(args)
    local auth = { ["Authorization"] = "Bearer " .. os.getenv("SOAK_TOKEN") }
    local json = { ["Authorization"] = auth["Authorization"], ["Content-Type"] = "application/json" }
    requests = {
        wrk.format("GET", os.getenv("SOAK_DICT_PATH"), auth),
        wrk.format("GET", "/system/monitor/loginLog/list?pageNum=1&pageSize=10", auth),
        wrk.format("PUT", "/system/config/dict/data/edit", json, os.getenv("SOAK_EDIT_BODY")),
        wrk.format("GET", "/captcha/get"),
        wrk.format("GET", os.getenv("SOAK_SIGN_IN_PATH")),
    }
end

request = function()
    counter = counter + 1
    return requests[(counter % #requests) + 1]
end

delay = function()
    return pause
end
