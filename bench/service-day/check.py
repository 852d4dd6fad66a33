#!/usr/bin/env python3
"""The service day's figures, from what run.sh and the handhelds recorded.

    check.py OUT CONNINFO

OUT holds requests.csv (every request: moment, command, milliseconds,
outcome), packs.jsonl (every pack sent and its answer), rss.csv (the
server's resident memory over the run), run.txt (start, outage stop and
restart, end, as epoch seconds). CONNINFO names the run's database.

Prints, and writes to OUT/report.txt:
- p50 and p99 per command outside the outage, and the errors outside it
  (the outage runs from the database's stop until the first order pack
  answered "ok" after its restart);
- every pack checked against the database: each order line answered "ok"
  written exactly once, no pack written in part, each transfer and payment
  answered true written exactly once; what the point of sale did with the
  queue;
- resident memory at the start (after the start-of-shift loads), at minute
  5 (before the outage) and at the end;
- the targets (no order lost, doubled or in part, transfers and payments
  answered true written once, p99 of order packs under 100 ms outside the
  outage, memory at the end within 10% of minute 5), each "met" or
  "MISSED".
Draws OUT/latency.svg (p50 and p99 of order packs and of every request,
per 10 s), OUT/memory.svg and OUT/load.svg (the machine's load average). Exits 1 when a target is missed.
"""

import collections
import csv
import json
import math
import os
import subprocess
import sys


def percentile(values, p):
    """Nearest-rank percentile of a non-empty list."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100 * len(ordered)) - 1)]


def sql(conninfo, query):
    out = subprocess.run(["psql", "-X", "-q", "-t", "-A", "-F", "\t", "-d",
                          conninfo, "-c", query], check=True,
                         capture_output=True, text=True).stdout
    return [line.split("\t") for line in out.splitlines() if line]


def svg_chart(path, title, unit, series, marks):
    """A line chart: series is [(name, colour, [(x seconds, y)])]; marks are
    [(x seconds, label)] drawn as vertical lines."""
    width, height, left, bottom = 900, 360, 70, 40
    xs = [x for _, _, pts in series for x, _ in pts] + [x for x, _ in marks]
    ys = [y for _, _, pts in series for _, y in pts]
    if not xs or not ys:
        return
    x_max = max(xs) or 1
    y_max = max(ys) * 1.1 or 1

    def px(x):
        return left + (width - left - 20) * x / x_max

    def py(y):
        return height - bottom - (height - bottom - 30) * y / y_max

    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" '
             f'height="{height}" font-family="sans-serif" font-size="12">',
             f'<rect width="{width}" height="{height}" fill="white"/>',
             f'<text x="{left}" y="18" font-size="14">{title}</text>',
             f'<line x1="{left}" y1="{py(0)}" x2="{width - 20}" y2="{py(0)}" '
             'stroke="black"/>',
             f'<line x1="{left}" y1="{py(0)}" x2="{left}" y2="30" '
             'stroke="black"/>']
    for i in range(6):
        y = y_max * i / 5
        parts.append(f'<text x="{left - 6}" y="{py(y) + 4}" '
                     f'text-anchor="end">{y:.0f}</text>')
    for minute in range(0, int(x_max // 60) + 1):
        x = px(minute * 60)
        parts.append(f'<text x="{x}" y="{height - bottom + 16}" '
                     f'text-anchor="middle">{minute}</text>')
    parts.append(f'<text x="{width / 2}" y="{height - 6}" '
                 f'text-anchor="middle">minutes; {unit}</text>')
    for x, label in marks:
        parts.append(f'<line x1="{px(x)}" y1="30" x2="{px(x)}" '
                     f'y2="{py(0)}" stroke="grey" stroke-dasharray="4"/>'
                     f'<text x="{px(x) + 3}" y="42" fill="grey">{label}</text>')
    for k, (name, colour, points) in enumerate(series):
        path_d = " ".join(f"{'M' if i == 0 else 'L'}{px(x):.1f},{py(y):.1f}"
                          for i, (x, y) in enumerate(points))
        parts.append(f'<path d="{path_d}" fill="none" stroke="{colour}" '
                     'stroke-width="1.5"/>')
        parts.append(f'<text x="{width - 200}" y="{50 + 16 * k}" '
                     f'fill="{colour}">{name}</text>')
    parts.append("</svg>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(parts))


def main():
    out, conninfo = sys.argv[1], sys.argv[2]
    run = {}
    with open(f"{out}/run.txt", encoding="utf-8") as f:
        for line in f:
            key, value = line.split()
            run[key] = float(value)
    start, stop, restart, end = (run["start"], run["stop"], run["restart"],
                                 run["end"])

    requests = []
    with open(f"{out}/requests.csv", encoding="utf-8") as f:
        for moment, name, ms, outcome, *detail in csv.reader(f):
            requests.append((float(moment), name, float(ms), outcome,
                             detail[0] if detail else ""))
    requests.sort()
    # The outage ends with the first order pack answered "ok" after the
    # database is back.
    recovered = next((t for t, name, _, outcome, _ in requests
                      if name == "/pedi_json.asp" and outcome == "ok"
                      and t >= restart), end)
    outside = [r for r in requests if not stop <= r[0] <= recovered]

    lines = []

    def say(text=""):
        print(text)
        lines.append(text)

    say(f"Service day: {len(requests)} requests over "
        f"{(end - start) / 60:.1f} min; database stopped at "
        f"{(stop - start) / 60:.2f} min for {restart - stop:.1f} s; first "
        f"order written again {recovered - restart:.1f} s after its restart")
    say()
    say(f"{'command':34} {'requests':>8} {'p50 ms':>8} {'p99 ms':>8} "
        f"{'errors':>6}   (outside the outage)")
    by_name = collections.defaultdict(list)
    for r in outside:
        by_name[r[1]].append(r)
    errors_outside = 0
    order_p99 = None
    for name in sorted(by_name):
        rows = by_name[name]
        times = [r[2] for r in rows]
        errors = sum(1 for r in rows if r[3] != "ok")
        errors_outside += errors
        p99 = percentile(times, 99)
        if name == "/pedi_json.asp":
            order_p99 = p99
        say(f"{name:34} {len(rows):8d} {percentile(times, 50):8.1f} "
            f"{p99:8.1f} {errors:6d}")
    inside = [r for r in requests if stop <= r[0] <= recovered]
    say(f"{'(during the outage)':34} {len(inside):8d} {'':8} {'':8} "
        f"{sum(1 for r in inside if r[3] != 'ok'):6d}")
    if errors_outside:
        say()
        say("Errors outside the outage:")
        for r in outside:
            if r[3] != "ok":
                say(f"  {r[0] - start:8.1f} s {r[1]}: {r[4]}")

    # Every pack against the database.
    packs = [json.loads(line) for line in open(f"{out}/packs.jsonl",
                                               encoding="utf-8")]
    written = {row[0]: int(row[1]) for row in sql(
        conninfo, 'SELECT "Remoto_PedidosID"::text, count(*) FROM '
                  'dbo."Remoto_Pedidos" WHERE "Tipo" = 0 GROUP BY 1')}
    orders = collections.defaultdict(list)
    for p in packs:
        if p["kind"] == "order":
            orders[p["pack"]].append(p)
    lost = doubled = partial = unanswered = 0
    for pack, attempts in orders.items():
        ids = attempts[0]["ids"]
        counts = [written.get(i, 0) for i in ids]
        if any(c > 1 for c in counts):
            doubled += 1
            say(f"  pack {pack}: a line written {max(counts)} times")
        if 0 < sum(1 for c in counts if c) < len(ids):
            partial += 1
            say(f"  pack {pack}: {sum(1 for c in counts if c)} of "
                f"{len(ids)} lines written")
        answered_ok = any(a["answer"] == "ok" for a in attempts)
        if answered_ok and any(c == 0 for c in counts):
            lost += 1
            say(f"  pack {pack}: answered ok, not written")
        if not answered_ok:
            unanswered += 1
    tries = sum(len(a) for a in orders.values())
    say()
    say(f"Order packs: {len(orders)} ({tries} sendings, "
        f"{tries - len(orders)} of them again after no \"ok\"), "
        f"{sum(len(a[0]['ids']) for a in orders.values())} lines; "
        f"lost {lost}, doubled {doubled}, in part {partial}, never answered "
        f"ok {unanswered}")

    def once(kind, query):
        got = {row[0]: int(row[1]) for row in sql(conninfo, query)}
        sent = [p for p in packs if p["kind"] == kind]
        true = [p for p in sent if '"Result":true' in p["answer"]]
        bad = [p["id"] for p in true if got.get(p["id"], 0) != 1]
        extra = [p["id"] for p in sent if '"Result":true' not in p["answer"]
                 and got.get(p["id"], 0) > 0]
        say(f"{kind.capitalize()}s: {len(sent)} sent, {len(true)} answered "
            f"true, {len(bad)} of those not written exactly once, "
            f"{len(extra)} not answered true but written")
        return len(bad)

    transfer_faults = once(
        "transfer", 'SELECT "Remoto_PedidosID"::text, count(*) FROM '
                    'dbo."Remoto_Pedidos" WHERE "Tipo" = 210 GROUP BY 1')
    payment_faults = once(
        "payment", 'SELECT "PagamentoTransId", count(*) FROM '
                   'dbo."Remoto_Pagamentos" GROUP BY 1')
    applied = sql(conninfo, 'SELECT "Tipo", "Status", count(*) FROM '
                            'dbo."Remoto_Pedidos" GROUP BY 1, 2 ORDER BY 1, 2')
    paid = sql(conninfo, 'SELECT "Status", count(*) FROM '
                         'dbo."Remoto_Pagamentos" GROUP BY 1 ORDER BY 1')
    say("Point of sale (kind/status: rows; status 1 applied, 2 refused): " +
        ", ".join(f"{t}/{s}: {c}" for t, s, c in applied) + "; payments " +
        ", ".join(f"{s}: {c}" for s, c in paid))

    # Faults of the simulation itself (a handheld's round that broke off).
    try:
        with open(f"{out}/locust_exceptions.csv", encoding="utf-8") as f:
            broken = sum(int(row["Count"]) for row in csv.DictReader(f))
    except (OSError, KeyError, ValueError):
        broken = 0
    if broken:
        say(f"Handheld rounds broken off by the simulation: {broken} "
            "(locust_exceptions.csv)")

    # Resident memory.
    rss = []
    load = []
    with open(f"{out}/rss.csv", encoding="utf-8") as f:
        for moment, kb, *average in csv.reader(f):
            rss.append((float(moment), int(kb) / 1024))
            if average:
                load.append((float(moment), float(average[0])))

    def rss_at(moment):
        before = [r for r in rss if r[0] <= moment]
        return (before[-1] if before else rss[0])[1]

    at_start = rss_at(run.get("loaded", start + 60))
    at_five = rss_at(stop)
    at_end = rss[-1][1]
    say()
    say(f"Resident memory: {at_start:.1f} MB at the start (after the loads), "
        f"{at_five:.1f} MB at minute 5, {at_end:.1f} MB at the end "
        f"({(at_end / at_five - 1) * 100:+.1f}% of minute 5; the program "
        f"starts itself anew after losing the database)")

    running = [a for t, a in load if start <= t <= end]
    if running:
        say(f"Machine load during the run (1-minute average, "
            f"{os.cpu_count()} cores): mean {sum(running) / len(running):.1f}, "
            f"highest {max(running):.1f}")

    targets = [
        ("0 orders lost or doubled", lost == 0 and doubled == 0
         and partial == 0),
        ("transfers and payments answered true written once",
         transfer_faults == 0 and payment_faults == 0),
        (f"p99 of order packs under 100 ms outside the outage "
         f"({order_p99 or 0:.1f} ms)", order_p99 is not None
         and order_p99 < 100),
        ("memory at the end within 10% of minute 5",
         abs(at_end / at_five - 1) <= 0.10),
    ]
    say()
    for label, met in targets:
        say(f"  {'met   ' if met else 'MISSED'} {label}")

    # Charts: per 10 s, p50 and p99 of order packs and of every request.
    buckets = collections.defaultdict(list)
    order_buckets = collections.defaultdict(list)
    for t, name, ms, outcome, _ in requests:
        k = int((t - start) // 10) * 10 + 5
        buckets[k].append(ms)
        if name == "/pedi_json.asp":
            order_buckets[k].append(ms)
    marks = [(stop - start, "database stopped"),
             (restart - start, "started"),
             (recovered - start, "orders again")]
    svg_chart(f"{out}/latency.svg", "Service day: latency per 10 s", "ms", [
        ("order packs p99", "#c0392b",
         [(k, percentile(v, 99)) for k, v in sorted(order_buckets.items())]),
        ("order packs p50", "#e67e22",
         [(k, percentile(v, 50)) for k, v in sorted(order_buckets.items())]),
        ("every request p99", "#2c3e50",
         [(k, percentile(v, 99)) for k, v in sorted(buckets.items())]),
    ], marks)
    svg_chart(f"{out}/memory.svg", "Service day: server resident memory",
              "MB", [("resident memory", "#27ae60",
                      [(t - start, mb) for t, mb in rss])], marks)
    svg_chart(f"{out}/load.svg", "Service day: machine load",
              f"1-minute load average, {os.cpu_count()} cores",
              [("load average", "#8e44ad",
                [(t - start, a) for t, a in load])], marks)
    with open(f"{out}/report.txt", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0 if all(met for _, met in targets) else 1


if __name__ == "__main__":
    sys.exit(main())
