-- wrk script: sends every request as a cross-origin preflight (OPTIONS), which the server answers in its
-- first middleware. The Origin header comes from the command line, like the other targets' headers.
wrk.method = "OPTIONS"
wrk.headers["Access-Control-Request-Method"] = "GET"
wrk.headers["Access-Control-Request-Headers"] = "authorization"
