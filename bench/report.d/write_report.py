#!/usr/bin/env python3
"""Writes docs/performance.md and its throughput plot from the figures that
bench/report collected in one folder: the benchmark executables' JSON files,
http.tsv (one wrk run a line) and meta (key=value facts of the run).

    write_report.py RESULTS_DIR REPORT.md PLOT.png

Only the standard library; the plot is drawn by gnuplot."""

import json
import os
import subprocess
import sys
import tempfile

# The speed targets the figures are held against, with what they bound.
ENTRY_TARGET_US = 2.0          # title-only page through the entry point
POOL_OPEN_TARGET_US = 20.0     # Open of a connection setting that has opened before
ADODB_RATIO_TARGET = 1.3       # five person-detail queries, adodb against raw SQLite
PAGE_RATIO_TARGET = 1.5        # a whole page against its raw queries
SESSION_LOOKUP_TARGET_US = 1.0  # finding a browser's login among 10,000, added to a page
STATIC_RATIO_TARGET = 0.8      # the host's static file against nginx's
KEEPALIVE_STATIC_TARGET = 0.5  # title-only page with keep-alive against the host's static file with it
KEEPALIVE_GAIN_TARGET = 4.0    # person detail on SQLite with keep-alive against without
KEEPALIVE_P99_TARGET_MS = 3.0  # person detail with keep-alive at 64 connections
# Against nginx's static file with keep-alive at the most connections: what
# the HTTP path allows, and how much of it a page leaves.
NGINX_STATIC_TARGET = 1.0      # the host's static file with keep-alive
NGINX_TITLE_TARGET = 0.9       # the title-only page with keep-alive (SQLite login)
NGINX_PERSON_TARGET = 0.7      # the person detail with keep-alive on SQLite
IDLE_RSS_TARGET_MIB = 32
BUSY_RSS_TARGET_MIB = 96

PAGES = [
    ("title-only", "title-only page (RasseAendern)"),
    ("planet-list", "planet search list, all 1,000"),
    ("person-detail", "person detail"),
    ("person-edit", "person edit form"),
]
BACKENDS = [("sqlite", "SQLite"), ("postgresql", "PostgreSQL")]
STATIC = [
    ("isapihost", "static-keepalive", "isapihost static file, keep-alive"),
    ("isapihost", "static-close", "isapihost static file, new connection each"),
    ("nginx", "static-keepalive", "nginx static file, keep-alive"),
    ("nginx", "static-close", "nginx static file, new connection each"),
]
NS_PER_UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def read_meta(folder):
    meta = {}
    with open(os.path.join(folder, "meta"), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            meta[key] = value
    return meta


def read_http(folder):
    runs = {}
    with open(os.path.join(folder, "http.tsv"), encoding="utf-8") as f:
        for line in f:
            server, backend, page, conns, rate, p50, p90, p99, errors = line.rstrip("\n").split("\t")
            runs[(server, backend, page, int(conns))] = {
                "rate": float(rate), "p50": float(p50), "p90": float(p90), "p99": float(p99),
                "errors": int(errors)}
    return runs


class Benchmarks:
    """Median real time per run name of one benchmark executable's JSON."""

    def __init__(self, path):
        self.times = {}
        self.counters = {}
        if not os.path.exists(path):
            return
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            name = b.get("run_name", b["name"])
            is_median = b.get("aggregate_name") == "median"
            # With repetitions only the median counts; a single run stands for itself.
            if b.get("run_type") == "aggregate" and not is_median:
                continue
            if name in self.times and not is_median:
                continue
            self.times[name] = b["real_time"] * NS_PER_UNIT[b.get("time_unit", "ns")]
            self.counters[name] = b

    def us(self, name):
        ns = self.times.get(name)
        return None if ns is None else ns / 1e3

    def per_second(self, name):
        ns = self.times.get(name)
        return None if not ns else 1e9 / ns

    def counter(self, name, key):
        b = self.counters.get(name)
        return None if b is None else b.get(key)


def find(bench, prefix):
    """The one run whose name starts with prefix (adodb_bench adds /repeats:N)."""
    for name in bench.times:
        if name == prefix or name.startswith(prefix + "/"):
            return name
    return prefix


def num(value, digits=0):
    if value is None:
        return "–"
    return f"{value:,.{digits}f}"


def ratio(a, b, digits=2):
    if a is None or not b:
        return "–"
    return f"{a / b:.{digits}f}"


def verdict(value, target, at_most=True):
    if value is None:
        return "not measured"
    ok = value <= target if at_most else value >= target
    return "met" if ok else "**missed**"


def mib(kib_text):
    try:
        return int(kib_text) / 1024
    except (TypeError, ValueError):
        return None


def http_tables(meta, runs, conns, has_nginx):
    out = []
    head = "| page | backend | bytes | " + " | ".join(f"{c} conn." for c in conns) + " |"
    out += [head, "|---|---|---:|" + "---:|" * len(conns)]
    for page, label in PAGES:
        for backend, backend_label in BACKENDS:
            size = meta.get(f"page_bytes_{backend}_{page}")
            cells = [num(runs.get(("isapihost", backend, page, c), {}).get("rate")) for c in conns]
            out.append(f"| {label} | {backend_label} | {num(int(size)) if size else '–'} | "
                       + " | ".join(cells) + " |")
    for server, page, label in STATIC:
        if server == "nginx" and not has_nginx:
            continue
        cells = [num(runs.get((server, "-", page, c), {}).get("rate")) for c in conns]
        out.append(f"| {label} | – | {num(int(meta['static_bytes'])) if meta.get('static_bytes') else '–'} | "
                   + " | ".join(cells) + " |")
    out.append("")
    out.append("Latency percentiles in milliseconds, and failed answers (non-2xx, connect, read, "
               "write errors and timeouts), for every run:")
    out.append("")
    out += ["| page | backend | conn. | pages/s | p50 ms | p90 ms | p99 ms | errors |",
            "|---|---|---:|---:|---:|---:|---:|---:|"]
    rows = [(("isapihost", b, p), label, bl) for p, label in PAGES for b, bl in BACKENDS]
    rows += [((s, "-", p), label, "–") for s, p, label in STATIC if s != "nginx" or has_nginx]
    for (server, backend, page), label, backend_label in rows:
        for c in conns:
            r = runs.get((server, backend, page, c))
            if r is None:
                continue
            out.append(f"| {label} | {backend_label} | {c} | {num(r['rate'])} | {r['p50']:.2f} | "
                       f"{r['p90']:.2f} | {r['p99']:.2f} | {r['errors']} |")
    return out


def static_comparison(runs, conns, has_nginx):
    if not has_nginx:
        return ["nginx is not installed on this machine: no comparison with it."]
    out = ["| connections | host static keep-alive ÷ nginx | host static close ÷ nginx close | "
           "title-only page ÷ nginx close (SQLite login) |", "|---:|---:|---:|---:|"]
    for c in conns:
        def rate(server, backend, page):
            return runs.get((server, backend, page, c), {}).get("rate")
        nginx_keep = rate("nginx", "-", "static-keepalive")
        nginx_close = rate("nginx", "-", "static-close")
        out.append(f"| {c} | {ratio(rate('isapihost', '-', 'static-keepalive'), nginx_keep)} | "
                   f"{ratio(rate('isapihost', '-', 'static-close'), nginx_close)} | "
                   f"{ratio(rate('isapihost', 'sqlite', 'title-only'), nginx_close)} |")
    out.append("")
    out.append(f"Targets: the host's static file at least {STATIC_RATIO_TARGET}× nginx's, and the "
               f"title-only page (a new connection per request) at least {STATIC_RATIO_TARGET}× "
               "nginx's static file with `Connection: close`.")
    return out


def benchmark_table(entry, adodb, persons, planets, sessions):
    out = ["| figure | value | raw SQLite C API | ratio | target | |",
           "|---|---:|---:|---:|---|---|"]

    title_us = entry.us("TitleOnlyPage")
    title_bytes = entry.counter("TitleOnlyPage", "response_bytes")
    out.append(f"| entry point, title-only page ({num(title_bytes)} bytes), µs per request | "
               f"{num(title_us, 3)} | | | ≤ {ENTRY_TARGET_US} µs | {verdict(title_us, ENTRY_TARGET_US)} |")
    for backend, label in (("Sqlite", "SQLite"), ("Postgres", "PostgreSQL")):
        open_us = adodb.us(find(adodb, f"BM_OpenFromPool_{backend}"))
        out.append(f"| pool: Open of a setting that has opened before, {label}, µs | {num(open_us, 3)} | | | "
                   f"≤ {POOL_OPEN_TARGET_US:.0f} µs | {verdict(open_us, POOL_OPEN_TARGET_US)} |")
    process_us = sessions.us(find(sessions, "PlanetPage_ProcessScope"))
    browser_us = sessions.us(find(sessions, "PlanetPage_BrowserScope10000Sessions"))
    added_us = browser_us - process_us if process_us and browser_us else None
    out.append(f"| browser scope: finding the login among 10,000 sessions, added to the planet page "
               f"({num(process_us, 2)} µs in process scope), µs | {num(added_us, 3)} | | | "
               f"≤ {SESSION_LOOKUP_TARGET_US:.0f} µs | {verdict(added_us, SESSION_LOOKUP_TARGET_US)} |")
    q_adodb = adodb.us(find(adodb, "BM_PersonDetail_Adodb"))
    q_raw = adodb.us(find(adodb, "BM_PersonDetail_RawSqlite"))
    q_ratio = q_adodb / q_raw if q_adodb and q_raw else None
    out.append(f"| five person-detail queries through adodb, µs | {num(q_adodb, 1)} | {num(q_raw, 1)} | "
               f"{ratio(q_adodb, q_raw)} | ≤ {ADODB_RATIO_TARGET} | {verdict(q_ratio, ADODB_RATIO_TARGET)} |")

    def page_row(label, bench, page, raw):
        page_rate, raw_rate = bench.per_second(page), bench.per_second(raw)
        r = raw_rate / page_rate if page_rate and raw_rate else None
        out.append(f"| {label}, pages/s | {num(page_rate)} | {num(raw_rate)} | "
                   f"{'–' if r is None else f'{r:.2f}'} | ≤ {PAGE_RATIO_TARGET} | "
                   f"{verdict(r, PAGE_RATIO_TARGET)} |")

    page_row("person detail page (1,000 persons)", persons, "DetailPage", "DetailQueriesRaw")
    page_row("person search list of all 1,000", persons, "SearchListOfAll", "SearchQueryRaw")
    page_row("person edit form (four lists of 1,000)", persons, "EditForm", "EditFormQueriesRaw")
    page_row("planet search list, 1,000 rows (of 10,000)", planets, "PlanetListPage/1000", "PlanetListRaw/1000")
    page_row("planet search list, 10,000 rows", planets, "PlanetListPage/10000", "PlanetListRaw/10000")
    page_row("ship detail page (1,000 ships)", planets, "ShipDetailPage", "ShipDetailRaw")
    page_row("ship detail page, raw side with a prepared statement", planets, "ShipDetailPage",
             "ShipDetailRawPrepared")
    out.append("")
    out.append("The ratio is the page's time over the raw queries' time: what building the page "
               "through the extension and adodb costs on top of the same statements through the "
               "SQLite C API in the same binary. Below 1 the page is faster than the raw side "
               "(the raw side prepares its statements anew on each call; adodb keeps them).")
    small, large = planets.us("PlanetListPage/1000"), planets.us("PlanetListPage/10000")
    if small and large:
        out.append("")
        out.append(f"Growth of the planet list: {num(small / 1000, 2)} µs per row at 1,000 rows, "
                   f"{num(large / 10000, 2)} µs per row at 10,000 rows; ten times the rows cost "
                   f"{large / small:.1f} times the time.")
    return out


def in_process_table(runs, entry, persons, planets):
    pairs = [
        ("title-only", "title-only page", entry.per_second("TitleOnlyPage")),
        ("planet-list", "planet search list, 1,000 rows", planets.per_second("PlanetListPage/1000")),
        ("person-detail", "person detail", persons.per_second("DetailPage")),
        ("person-edit", "person edit form", persons.per_second("EditForm")),
    ]
    out = ["| page | in-process, one core, pages/s | HTTP, 1 conn., pages/s | added per page over HTTP, µs "
           "| HTTP, 64 conn., pages/s |",
           "|---|---:|---:|---:|---:|"]
    for page, label, inproc in pairs:
        one = runs.get(("isapihost", "sqlite", page, 1), {}).get("rate")
        many = runs.get(("isapihost", "sqlite", page, 64), {}).get("rate")
        added = 1e6 / one - 1e6 / inproc if one and inproc else None
        out.append(f"| {label} | {num(inproc)} | {num(one)} | {num(added)} | {num(many)} |")
    return out


def memory_table(meta):
    many = meta.get("many_connections", "512")
    idle, after = mib(meta.get("host_idle_rss_kib")), mib(meta.get("host_after_rss_kib"))
    static = mib(meta.get("host_busy_rss_kib_static"))
    detail = mib(meta.get("host_busy_rss_kib_person-detail"))

    def rate(name):
        return num(float(meta[f"host_busy_rate_{name}"])) if meta.get(f"host_busy_rate_{name}") else "–"

    out = ["| state | VmRSS MiB | pages/s | errors | target | |", "|---|---:|---:|---:|---|---|",
           f"| idle, after start-up | {num(idle, 1)} | | | ≤ {IDLE_RSS_TARGET_MIB} MiB | "
           f"{verdict(idle, IDLE_RSS_TARGET_MIB)} |",
           f"| {many} connections, static file, keep-alive (peak) | {num(static, 1)} | {rate('static')} | "
           f"{meta.get('host_busy_errors_static', '–')} | ≤ {BUSY_RSS_TARGET_MIB} MiB | "
           f"{verdict(static, BUSY_RSS_TARGET_MIB)} |",
           f"| {many} connections, person detail on SQLite (peak) | {num(detail, 1)} | "
           f"{rate('person-detail')} | {meta.get('host_busy_errors_person-detail', '–')} | "
           f"≤ {BUSY_RSS_TARGET_MIB} MiB | {verdict(detail, BUSY_RSS_TARGET_MIB)} |",
           f"| idle again, after every run | {num(after, 1)} | | | | |"]
    return out


def draw_plot(runs, conns, has_nginx, plot_path):
    short = {"title-only": "title-only page", "planet-list": "planet list (1,000)",
             "person-detail": "person detail", "person-edit": "person edit form"}
    colours = {"title-only": "#1f77b4", "planet-list": "#d62728", "person-detail": "#2ca02c",
               "person-edit": "#9467bd", "isapihost": "#ff7f0e", "nginx": "#555555"}
    series = []
    for page, _ in PAGES:
        for backend, backend_label in BACKENDS:
            style = "dt 1 pt 7" if backend == "sqlite" else "dt 2 pt 5"
            series.append((("isapihost", backend, page), f"{short[page]}, {backend_label}",
                           f"lc rgb '{colours[page]}' {style}"))
    for server, page, label in STATIC:
        if server == "nginx" and not has_nginx:
            continue
        style = "dt 3 pt 6" if page == "static-keepalive" else "dt 4 pt 8"
        series.append(((server, "-", page), label.replace(" static file", ", static"),
                       f"lc rgb '{colours[server]}' {style}"))
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "throughput.dat")
        with open(data, "w", encoding="utf-8") as f:
            for key, _, _ in series:
                for c in conns:
                    r = runs.get(key + (c,))
                    f.write(f"{c} {r['rate'] if r else 'NaN'}\n")
                f.write("\n\n")
        plots = [f"'{data}' index {i} using 1:2 with linespoints lw 2 {style} title \"{title}\""
                 for i, (_, title, style) in enumerate(series)]
        script = "\n".join([
            "set terminal pngcairo size 1200,700 font 'DejaVu Sans,10'",
            f"set output '{plot_path}'",
            'set title "Qorn archive over HTTP: pages per second against concurrent connections\\n'
            '(wrk on loopback; solid: SQLite, dashed: PostgreSQL, dotted: static file)"',
            "set xlabel 'concurrent connections'",
            "set ylabel 'pages per second'",
            "set logscale xy",
            f"set xtics ({', '.join(str(c) for c in conns)})",
            f"set xrange [{conns[0] * 0.8}:{conns[-1] * 1.25}]",
            "set format y '%.0f'",
            "set grid",
            "set key outside right top Left reverse spacing 1.3",
            "plot " + ", \\\n     ".join(plots),
        ])
        subprocess.run(["gnuplot"], input=script, text=True, check=True)


KEEPALIVE_PAGES = [("title-only", "title-only page"), ("person-detail", "person detail")]


def keepalive_tables(runs, conns, has_nginx, baseline_commit):
    """The pages of the host run with --extension-keep-alive beside the same pages
    without it and the static file with keep-alive, and the targets. The gain
    target is held against the earlier build of --baseline when it ran, else
    against this build's host without keep-alive."""
    def rate(server, backend, page, c):
        return runs.get((server, backend, page, c), {}).get("rate")

    out = ["| page | backend | conn. | with keep-alive, pages/s | p99 ms | without, pages/s | gain | "
           "÷ host static keep-alive |", "|---|---|---:|---:|---:|---:|---:|---:|"]
    for page, label in KEEPALIVE_PAGES:
        for backend, backend_label in BACKENDS:
            for c in conns:
                kept = runs.get(("isapihost", backend, page + "-keepalive", c))
                if kept is None:
                    continue
                without = rate("isapihost", backend, page, c)
                out.append(f"| {label} | {backend_label} | {c} | {num(kept['rate'])} | {kept['p99']:.2f} | "
                           f"{num(without)} | {ratio(kept['rate'], without)} | "
                           f"{ratio(kept['rate'], rate('isapihost', '-', 'static-keepalive', c))} |")
    out.append("")
    top = max(conns) if conns else None
    title = rate("isapihost", "sqlite", "title-only-keepalive", top)
    static = rate("isapihost", "-", "static-keepalive", top)
    person = runs.get(("isapihost", "sqlite", "person-detail-keepalive", top), {})
    person_without = rate("isapihost", "sqlite", "person-detail", top)
    person_before = rate("baseline", "sqlite", "person-detail", top)
    p99 = person.get("p99")
    if person_before is not None:
        out += [f"The earlier build ({baseline_commit}, `--baseline`), on the same catalogue in the "
                f"same run, served the person detail on SQLite without keep-alive at "
                f"{num(person_before)} pages/s at {top} connections "
                f"(p99 {runs[('baseline', 'sqlite', 'person-detail', top)]['p99']:.2f} ms).", ""]
    out += ["| target, at %s connections | figure | verdict |" % top, "|---|---:|---|"]
    title_ratio = title / static if title and static else None
    out.append(f"| title-only page with keep-alive ≥ {KEEPALIVE_STATIC_TARGET}× the host's static file "
               f"with keep-alive | {ratio(title, static)} | {verdict(title_ratio, KEEPALIVE_STATIC_TARGET, False)} |")
    against, against_label = person_without, "this build's host without it"
    if person_before is not None:
        against, against_label = person_before, f"the earlier build ({baseline_commit}) without it"
    gain = person.get("rate") / against if person.get("rate") and against else None
    out.append(f"| person detail on SQLite with keep-alive ≥ {KEEPALIVE_GAIN_TARGET:g}× {against_label} | "
               f"{ratio(person.get('rate'), against)} | {verdict(gain, KEEPALIVE_GAIN_TARGET, False)} |")
    if person_before is not None:
        out.append(f"| (for comparison) the same against this build's host without it | "
                   f"{ratio(person.get('rate'), person_without)} | |")
    out.append(f"| person detail on SQLite with keep-alive, p99 < {KEEPALIVE_P99_TARGET_MS:g} ms | "
               f"{'–' if p99 is None else f'{p99:.2f} ms'} | "
               f"{'not measured' if p99 is None else 'met' if p99 < KEEPALIVE_P99_TARGET_MS else '**missed**'} |")
    if has_nginx:
        nginx = rate("nginx", "-", "static-keepalive", top)
        out.append(f"| (for comparison) nginx static file with keep-alive | {num(nginx)} pages/s | |")
    return out


def nginx_keepalive_table(runs, conns):
    """The host's keep-alive figures at the most connections against nginx's
    static file with keep-alive in the same run, with their targets."""
    top = max(conns) if conns else None
    nginx = runs.get(("nginx", "-", "static-keepalive", top))
    if nginx is None:
        return []
    out = [f"| at {top} connections, keep-alive | pages/s | p99 ms | ÷ nginx static file | target | |",
           "|---|---:|---:|---:|---:|---|",
           f"| nginx static file | {num(nginx['rate'])} | {nginx['p99']:.2f} | 1 | | |"]
    for backend, page, label, target in [
            ("-", "static-keepalive", "host static file", NGINX_STATIC_TARGET),
            ("sqlite", "title-only-keepalive", "title-only page (SQLite login)", NGINX_TITLE_TARGET),
            ("sqlite", "person-detail-keepalive", "person detail on SQLite", NGINX_PERSON_TARGET),
            ("postgresql", "person-detail-keepalive", "person detail on PostgreSQL", None)]:
        run = runs.get(("isapihost", backend, page, top))
        if run is None:
            continue
        share = run["rate"] / nginx["rate"] if nginx["rate"] else None
        out.append(f"| {label} | {num(run['rate'])} | {run['p99']:.2f} | {ratio(run['rate'], nginx['rate'])} | "
                   f"{'' if target is None else f'≥ {target:g}'} | "
                   f"{'' if target is None else verdict(share, target, False)} |")
    return out


def before_after_table(meta, runs, conns, baseline_commit):
    """The person detail with keep-alive from the earlier build of --baseline
    (before) beside this build (after), on both backends; empty when the
    earlier build did not run with keep-alive."""
    def rate(server, backend, c):
        return runs.get((server, backend, "person-detail-keepalive", c), {}).get("rate")

    if not any(key[0] == "baseline" and key[2] == "person-detail-keepalive" for key in runs):
        return []
    out = [f"| backend | conn. | before ({baseline_commit}), pages/s | after, pages/s | after ÷ before |",
           "|---|---:|---:|---:|---:|"]
    for backend, backend_label in BACKENDS:
        for c in conns:
            before, after = rate("baseline", backend, c), rate("isapihost", backend, c)
            if before is None and after is None:
                continue
            out.append(f"| {backend_label} | {c} | {num(before)} | {num(after)} | {ratio(after, before)} |")
    # The PostgreSQL server's processor time per page (bench/report reads it from /proc).
    def server_us(server, c):
        text = meta.get(f"database_us_per_page_{server}_person-detail-keepalive_{c}")
        return float(text) if text else None

    server_rows = []
    for c in conns:
        before, after = server_us("baseline", c), server_us("isapihost", c)
        if before is None and after is None:
            continue
        server_rows.append(f"| {c} | {num(before)} | {num(after)} | {ratio(after, before)} |")
    if server_rows:
        out += ["", "The PostgreSQL server's processor time per person detail page, user and system, "
                "of the postmaster and all its processes over each run above, over the pages wrk counted:", "",
                "| conn. | before, µs per page | after, µs per page | after ÷ before |",
                "|---:|---:|---:|---:|"] + server_rows
    pins = [f"{part} on processors {meta[key]}" for part, key in
            (("the database", "pin_database"), ("the hosts", "pin_host"), ("wrk", "pin_wrk"))
            if meta.get(key, "none") != "none"]
    if pins:
        out += ["", "Pinned with taskset: " + ", ".join(pins) + "."]
    # A host that ended the connection anyway measured new connections, not keep-alive.
    ended = [f"{side} on {backend_label}" for backend, backend_label in BACKENDS
             for key, side in ((f"kept_baseline_{backend}", "the earlier build"),
                               (f"kept_isapihost_{backend}", "this build"))
             if meta.get(key) == "no"]
    if ended:
        out += ["", "**Not kept:** " + ", ".join(ended) + " ended the connection after the page, "
                "so those figures are of a new connection per page."]
    return out


def section(heading, text, rows):
    return ["", heading, "", text, ""] + rows


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: write_report.py RESULTS_DIR REPORT.md PLOT.png")
    folder, report_path, plot_path = sys.argv[1:]
    meta = read_meta(folder)
    runs = read_http(folder)
    conns = sorted({key[3] for key in runs})
    has_nginx = any(key[0] == "nginx" for key in runs)
    entry = Benchmarks(os.path.join(folder, "entry_bench.json"))
    adodb = Benchmarks(os.path.join(folder, "adodb_bench.json"))
    persons = Benchmarks(os.path.join(folder, "personen_bench.json"))
    planets = Benchmarks(os.path.join(folder, "planeten_bench.json"))
    sessions = Benchmarks(os.path.join(folder, "sitzungen_bench.json"))
    duration = meta.get("duration", "?")

    lines = [
        "# Performance of the Qorn archive",
        "",
        "Written by `bench/report` (run it again to replace this page and its plot). "
        f"Run on {meta.get('date', '?')}.",
        "",
        f"**Machine:** {meta.get('cores', '?')} cores (`nproc`), {meta.get('cpu', '?')}, "
        f"{num(int(meta['memory_mib'])) if meta.get('memory_mib') else '?'} MiB memory, Linux {meta.get('kernel', '?')}. "
        f"Load average before the run {meta.get('load_before', '?')}, after it {meta.get('load_after', '?')}.",
        "",
        "**The figures are from one run on a shared machine**: other work ran beside it, so "
        "single figures can be off by tens of percent. Medians and ratios are from that run; "
        "a ratio compares two figures taken minutes apart in the same run.",
        "",
        "## Over HTTP",
        "",
        f"wrk on loopback against `isapihost` (the host `scripts/run` starts: "
        f"{meta.get('host_workers', '16')} extension workers, one network thread per processor, "
        "access log written to a file), one login first (the login is process-wide), then "
        f"one run of {duration} s for each page and connection count; wrk uses up to 4 "
        f"threads, answers slower than {meta.get('wrk_timeout', '10s')} count as errors. "
        "The catalogues are the demo catalogue enlarged with generated rows "
        "(`bench/report.d/enlarge.sql`) to 1,000 persons and 1,000 planets, once on SQLite "
        "(a file, WAL) and once on PostgreSQL (a server on loopback that the run starts, "
        "with `fsync` off). Every extension page is answered as HTTP/1.0, so each request "
        "opens a new connection (unless the host keeps it, see \"Keep-alive for extension "
        "pages\" below); the static file is measured both ways. Pages: "
        "`POST Kommando=RasseAendern` (title only, no database), `POST Kommando=PlanetSuchen` "
        "with an empty search text (all 1,000 planets), "
        "`GET Kommando=PersonSuchenAuswaehlen&Nummer=3` (a person with parents, siblings "
        "and spouse) and `GET Kommando=PersonAendernAuswaehlen&Nummer=3` (the edit form with "
        "four lists of 1,000 persons). The bytes are the page body.",
        "",
        "Pages per second:",
        "",
    ]
    lines += http_tables(meta, runs, conns, has_nginx)
    lines += ["", "![Throughput against concurrency](performance-throughput.png)"]
    lines += section(
        "### The host against nginx",
        "nginx serves the same file from the same folder, with as many worker processes as "
        "processors and its access log on, started by the run on its own loopback port. "
        "Ratios of pages per second:",
        static_comparison(runs, conns, has_nginx))
    lines += section(
        "### Keep-alive for extension pages",
        "A second `isapihost` on the same catalogue, started with `--extension-keep-alive`, "
        "logged in the same way; wrk keeps its connections (HTTP/1.1), so each of its "
        "connections carries page after page. \"Without\" is the first host, which ends the "
        "connection after every extension answer. Same run, same catalogue:",
        keepalive_tables(runs, conns, has_nginx, meta.get("baseline_commit", "?")))
    lines += section(
        "### Keep-alive against nginx",
        "The same runs against nginx's static file with keep-alive, the fastest answer HTTP "
        "gives on this machine: what the host's own HTTP path costs, and what a page adds. "
        "Where the time goes is in `docs/performance-profile.md`.",
        nginx_keepalive_table(runs, conns))
    before_after = before_after_table(meta, runs, conns, meta.get("baseline_commit", "?"))
    if before_after:
        lines += section(
            "### Before and after: the person detail with keep-alive",
            "The host and extension of the earlier build (`--baseline`), started a second time "
            "with `--extension-keep-alive`, on the same SQLite and PostgreSQL catalogues, "
            "logged in the same way, measured right after this build's host with keep-alive "
            "(\"after\", the figures above). Same run:",
            before_after)
    lines += section(
        "## In-process benchmarks",
        "The Google Benchmark executables of `bench/` on one core, their own SQLite "
        "catalogues of the sizes named, read from their JSON output (`--benchmark_out`, "
        f"`--benchmark_out_format=json`). Medians of {meta.get('bench_repetitions', '?')} "
        "repetitions (the pool and query figures: of the repetitions `adodb_bench` sets "
        "itself); pages per second is one over the median time.",
        benchmark_table(entry, adodb, persons, planets, sessions))
    lines += section(
        "### HTTP beside the in-process figure",
        "The same pages on SQLite over HTTP next to the in-process benchmark: what the "
        "connection, HTTP and the host's thread hand-over add for one client, and how far "
        "64 clients carry it on all cores. The benchmarks' catalogues are their own, of "
        "the same sizes.",
        in_process_table(runs, entry, persons, planets))
    lines += ["", "The planet list benchmark picks 1,000 of 10,000 planets, the HTTP catalogue "
              "holds 1,000 in all, so the two are not quite the same work; a negative "
              "difference in that row says so."]
    lines += section(
        "## Resident memory of the host",
        "VmRSS of the `isapihost` process from `/proc/PID/status`, sampled every "
        f"{meta.get('rss_sample_seconds', '?')} s while wrk holds "
        f"{meta.get('many_connections', '?')} connections open for {duration} s. With more "
        "connections than the host's workers and queue (16 + 256 by default), extension calls "
        "beyond the queue are answered 503 at once; they count as errors here.",
        memory_table(meta))
    lines.append("")

    draw_plot(runs, conns, has_nginx, plot_path)
    with open(report_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
