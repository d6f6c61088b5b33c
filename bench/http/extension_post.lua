-- wrk: the title-only extension page, posted as the site's form posts it,
-- with a new connection per request (the extension answers HTTP/1.0).
wrk.method = "POST"
wrk.body = "Kommando=RasseAendern"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.headers["Connection"] = "close"
