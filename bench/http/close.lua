-- wrk: every request asks for its own connection, as HTTP/1.0 clients do.
wrk.headers["Connection"] = "close"
