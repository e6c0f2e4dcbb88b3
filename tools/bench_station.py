#!/usr/bin/env python3
"""Measures the station against its anchors and prints one table (run by tools/run-bench.sh).

Every measure is taken in fresh processes: the station (`orvak`) with ORVAK_STALL_PROBE set, the
bare maximised window (`bench_bare_window`, same probe), the shop (`bench_shop`, HTTPS on
loopback) and `curl`. Station and anchor runs alternate; each row gives min / median / max of
the station, of the anchor and of the ratio of each pair.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ORDERS_PATH = "/app/v1/orders.php/post"
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
TICKS = os.sysconf("SC_CLK_TCK")


def now_ms():
    return time.time() * 1000.0


class Lines:
    """Collects the lines a process writes on one stream, with a condition to wait on."""

    def __init__(self, stream):
        self.items = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            words = raw.decode(errors="replace").split()
            with self.cond:
                self.items.append(words)
                self.cond.notify_all()

    def wait_for(self, predicate, timeout, start=0):
        """The first line from index `start` on that satisfies predicate, or None."""
        deadline = time.time() + timeout
        index = start
        with self.cond:
            while True:
                while index < len(self.items):
                    if predicate(self.items[index]):
                        return index, self.items[index]
                    index += 1
                left = deadline - time.time()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def snapshot(self):
        with self.cond:
            return list(self.items)


class Shop:
    def __init__(self, program):
        self.proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.out = Lines(self.proc.stdout)
        self.url = self.out.wait_for(lambda w: w[:1] == ["url"], 60)[1][1]
        self.ca = self.out.wait_for(lambda w: w[:1] == ["ca"], 60)[1][1]

    def orders(self, count, note_bytes=0):
        mark = len(self.out.snapshot())
        self.proc.stdin.write(f"orders {count} {note_bytes}\n".encode())
        self.proc.stdin.flush()
        found = self.out.wait_for(lambda w: w[:1] == ["ready"], 60, mark)
        return int(found[1][1])

    def mark(self):
        return len(self.out.snapshot())

    def wait_request(self, start, timeout=30):
        found = self.out.wait_for(lambda w: w[:2] == ["request", ORDERS_PATH], timeout, start)
        if not found:
            raise RuntimeError("the station sent no orders request")
        return found[0] + 1, float(found[1][2])

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class Probed:
    """A station or bare window started with the stall probe; its probe lines timed."""

    def __init__(self, argv, env):
        self.started = now_ms()
        self.proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        self.err = Lines(self.proc.stderr)

    def first_frame(self, timeout=30):
        found = self.err.wait_for(lambda w: w[:2] == ["orvak-probe", "first-frame"], timeout)
        if not found:
            raise RuntimeError("no first frame")
        return float(found[1][2])

    def usable(self, timeout=30):
        """When the first view the user can work with was on the screen."""
        found = self.err.wait_for(lambda w: w[:2] == ["orvak-probe", "usable"], timeout)
        if not found:
            raise RuntimeError("no usable view")
        return float(found[1][2])

    def frames(self):
        return [float(w[2]) for w in self.err.snapshot()
                if w[:1] == ["orvak-probe"] and w[1] in ("frame", "first-frame")]

    def gaps(self):
        return [(float(w[2]), float(w[3])) for w in self.err.snapshot()
                if w[:2] == ["orvak-probe", "gap"]]

    def settle(self, since, gap_ms=150, timeout_s=30):
        """The last frame of the redraw that starts after `since`: frames less than gap_ms apart
        form one redraw. The new-order banner flashes every 500 ms and draws a frame each time,
        so the page never goes quiet; its next flash starts a redraw of its own."""
        deadline = time.time() + timeout_s
        while time.time() < deadline:
            later = sorted(f for f in self.frames() if f >= since)
            if later:
                end = later[0]
                for frame in later[1:]:
                    if frame - end > gap_ms:
                        return end
                    end = frame
                if now_ms() - end > gap_ms:
                    return end
            time.sleep(0.02)
        raise RuntimeError("the station never redrew")

    def longest_gap(self, begin, end):
        inside = [length for (stop, length) in self.gaps() if begin <= stop <= end]
        return max(inside, default=0.0)

    def rss_mib(self):
        with open(f"/proc/{self.proc.pid}/statm") as f:
            return int(f.read().split()[1]) * PAGE_SIZE / (1024 * 1024)

    def cpu_seconds(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def resident_by_mapping(pid):
    """Resident KiB of a process by mapping name, from /proc/<pid>/smaps."""
    totals = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if "-" in words[0] and not words[0].endswith(":"):
                path = words[5] if len(words) > 5 else ""
                name = os.path.basename(path) if path.startswith("/") else (path or "[anonymous]")
            elif words[0] == "Rss:":
                totals[name] = totals.get(name, 0) + int(words[1])
    return totals


class Bench:
    def __init__(self, args):
        self.args = args
        self.root = tempfile.mkdtemp(prefix="orvak-bench-")
        self.shop = Shop(args.shop)
        self.rows = []
        self.extra = []  # tables of their own, printed after the main one

    def env(self, data_dir, ca=True, probe=True, poll_ms=None):
        env = dict(os.environ)
        env.update({
            "QT_MEDIA_BACKEND": "gstreamer",
            "ORVAK_DATA_DIR": data_dir,
            "ORVAK_PRINTER_DIR": os.path.join(self.root, "printed"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_DATA_HOME": os.path.join(self.root, "xdg-data"),
            "ORVAK_CLIENT_USERNAME": "bench",
            "ORVAK_CLIENT_SECRET": "bench-secret",
            # The station itself, not its crash supervisor: its memory, CPU time and kill.
            "ORVAK_NO_SUPERVISOR": "1",
        })
        env.pop("ORVAK_CA_FILE", None)
        if ca:
            env["ORVAK_CA_FILE"] = self.shop.ca
        if probe:
            env["ORVAK_STALL_PROBE"] = "1"
        else:
            env.pop("ORVAK_STALL_PROBE", None)
        if poll_ms:
            env["ORVAK_POLL_INTERVAL_MS"] = str(poll_ms)
        return env

    def data_dir(self, with_source):
        folder = tempfile.mkdtemp(dir=self.root)
        os.makedirs(os.path.join(self.root, "printed"), exist_ok=True)
        if with_source:
            expiry = int(time.time()) + 24 * 3600
            with open(os.path.join(folder, "urls.json"), "w") as f:
                f.write('[{"id":1,"baseUrl":"%s","jwt":"bench-token","expireAt":%d}]'
                        % (self.shop.url, expiry))
        return folder

    def station(self, with_source=True, **kw):
        return Probed([self.args.station, "--no-start-at-login"],
                      self.env(self.data_dir(with_source), **kw))

    def bare(self):
        return Probed([self.args.bare], self.env(self.data_dir(False)))

    def add(self, measure, station, anchor=None, anchor_name="", unit="ms", note=""):
        self.rows.append((measure, station, anchor, anchor_name, unit, note))

    # --- measures ---

    def start_up(self):
        # Start-up ends at the first view the user can work with, on the screen: the first-run
        # form (empty data folder) or the orders page waiting for its first fetch (one source).
        # The anchor's usable view is its first frame. A stall counts from the toolkit's start:
        # until its event loop first turns, the UI thread is blocked as well.
        self.shop.orders(0)
        runs = {run: {key: [] for key in ("first", "usable", "stall", "rss")}
                for run in ("bare", "empty", "source")}
        for i in range(self.args.pairs):
            order = ["bare", "empty", "source"]
            if i % 2:
                order.reverse()
            for run in order:
                p = self.bare() if run == "bare" else self.station(with_source=(run == "source"))
                try:
                    first = p.first_frame()
                    usable = p.usable()
                    time.sleep(1.5)
                    rss = p.rss_mib()
                    stall = p.longest_gap(0, usable)
                finally:
                    p.stop()
                got = runs[run]
                got["first"].append(first - p.started)
                got["usable"].append(usable - p.started)
                got["stall"].append(stall)
                got["rss"].append(rss)
        bare, empty, source = runs["bare"], runs["empty"], runs["source"]
        self.add("start to first usable view, empty data folder (first-run form)",
                 empty["usable"], bare["usable"], "filling bare window")
        self.add("start to first usable view, one source (waiting view)", source["usable"],
                 bare["usable"], "filling bare window")
        self.add("  start to first frame, empty data folder", empty["first"], bare["first"],
                 "filling bare window")
        self.add("  start to first frame, one source", source["first"], bare["first"],
                 "filling bare window")
        target = [30.0] * len(empty["stall"])
        self.add("longest UI stall up to the usable view, empty data folder", empty["stall"],
                 target, "target")
        self.add("longest UI stall up to the usable view, one source", source["stall"], target,
                 "target")
        self.bare_rss = bare["rss"]
        self.add("resident memory, waiting view", source["rss"], bare["rss"],
                 "filling bare window", "MiB")
        self.add("resident memory, waiting view, against bare + 25 MiB", source["rss"],
                 [r + 25.0 for r in bare["rss"]], "bare + 25 MiB", "MiB")

    def first_fetch(self):
        # Without a CA file a loopback shop cannot be trusted at all (its CA is private), so the
        # stall is split instead: up to the moment the request reaches the shop (TLS set-up,
        # trust store) and from there until the page is drawn (reply, parse, cards).
        self.shop.orders(500)
        whole, setup, handling, rss_500 = [], [], [], []
        for _ in range(self.args.pairs):
            mark = self.shop.mark()
            p = self.station(ca=True)
            try:
                first = p.first_frame()
                _, arrived = self.shop.wait_request(mark)
                done = p.settle(arrived)
                whole.append(p.longest_gap(first, done + 50))
                setup.append(p.longest_gap(first, arrived))
                handling.append(p.longest_gap(arrived, done + 50))
                rss_500.append(p.rss_mib())
            finally:
                p.stop()
        target = [50.0] * len(whole)
        self.add("longest UI stall, first frame through first fetch of 500 orders, CA file",
                 whole, target, "target")
        self.add("  of which before the request reaches the shop (TLS, trust store)", setup,
                 target, "target")
        self.add("  of which from its arrival to the drawn page", handling, target, "target")
        self.add("resident memory, 500 orders", rss_500, self.bare_rss[:len(rss_500)],
                 "filling bare window", "MiB")

    def curl(self):
        out = subprocess.run(
            ["curl", "-s", "-o", "/dev/null", "--cacert", self.shop.ca, "-X", "POST",
             "-H", "Accept: application/json", "-H", "Content-Type: application/json",
             "-H", "Authorization: Bearer bench-token", "--data", "null",
             "-w", "%{time_total}", self.shop.url + ORDERS_PATH + "?anchor"],
            capture_output=True, check=True, text=True)
        return float(out.stdout) * 1000.0

    def later_polls(self):
        poll_ms = self.args.poll_ms
        for count in (200, 500, 1000):
            self.shop.orders(count)
            mark = self.shop.mark()
            p = self.station(poll_ms=poll_ms)
            cycles, curls, stalls = [], [], []
            try:
                p.first_frame()
                mark, arrived = self.shop.wait_request(mark)
                p.settle(arrived)
                for i in range(self.args.pairs):
                    curl_first = i % 2 == 1
                    if curl_first:
                        curls.append(self.curl())
                    mark, arrived = self.shop.wait_request(mark)
                    done = p.settle(arrived)
                    cycles.append(done - arrived)
                    stalls.append(p.longest_gap(arrived, arrived + poll_ms * 0.8))
                    if not curl_first:
                        curls.append(self.curl())
            finally:
                p.stop()
            self.add(f"fetch cycle (arrival -> list redrawn), {count} orders", cycles, curls,
                     "curl, same reply")
            self.add(f"longest stall on later polls, {count} orders", stalls,
                     [16.0] * len(stalls), "one 60 Hz frame")

    def huge_replies(self):
        poll_ms = self.args.poll_ms
        before, peak, after = [], [], []
        for _ in range(self.args.memory_runs):
            self.shop.orders(10)
            mark = self.shop.mark()
            p = self.station(poll_ms=poll_ms)
            try:
                p.first_frame()
                for _ in range(3):
                    mark, _ = self.shop.wait_request(mark)
                time.sleep(poll_ms / 2000)
                before.append(p.rss_mib())
                size = self.shop.orders(1000, 4900)
                high = 0.0
                for _ in range(7):
                    mark, arrived = self.shop.wait_request(mark, 60)
                    p.settle(arrived, timeout_s=60)
                    high = max(high, p.rss_mib())
                peak.append(high)
                self.shop.orders(10)
                for _ in range(4):
                    mark, _ = self.shop.wait_request(mark, 60)
                time.sleep(poll_ms / 2000)
                after.append(p.rss_mib())
            finally:
                p.stop()
        note = f"replies of {size / 1e6:.1f} MB; peak {statistics.median(peak):.0f} MiB"
        self.add("resident memory after seven huge replies, then small ones", after, before,
                 "same station before them", "MiB", note)

    def memory_map(self):
        # Where the waiting view's resident memory goes beside the bare window's, by mapping:
        # each library by file name, the heap, and anonymous memory (thread stacks, arenas).
        self.shop.orders(0)
        maps = {}
        for run in ("bare", "station"):
            p = self.bare() if run == "bare" else self.station()
            try:
                p.usable()
                time.sleep(1.5)
                maps[run] = resident_by_mapping(p.proc.pid)
            finally:
                p.stop()
        bare, station = maps["bare"], maps["station"]
        names = sorted(set(bare) | set(station),
                       key=lambda n: station.get(n, 0) - bare.get(n, 0), reverse=True)
        lines = ["| mapping | station MiB | bare window MiB | difference MiB |", "|---|---|---|---|"]
        other = [0.0, 0.0]
        for name in names:
            s, b = station.get(name, 0) / 1024, bare.get(name, 0) / 1024
            if abs(s - b) < 0.25:
                other[0] += s
                other[1] += b
                continue
            lines.append(f"| {name} | {s:.1f} | {b:.1f} | {s - b:+.1f} |")
        lines.append(f"| all others (each within 0.25 MiB) | {other[0]:.1f} | {other[1]:.1f} | "
                     f"{other[0] - other[1]:+.1f} |")
        total_s, total_b = sum(station.values()) / 1024, sum(bare.values()) / 1024
        lines.append(f"| total | {total_s:.1f} | {total_b:.1f} | {total_s - total_b:+.1f} |")
        self.extra.append("Resident memory by mapping, waiting view (one source) against the "
                          "bare window:\n\n" + "\n".join(lines))

    def idle_cpu(self):
        self.shop.orders(0)
        station, bare = [], []
        for i in range(self.args.memory_runs):
            for run in (["station", "bare"] if i % 2 == 0 else ["bare", "station"]):
                p = self.station(probe=False) if run == "station" else Probed(
                    [self.args.bare], self.env(self.data_dir(False), probe=False))
                try:
                    time.sleep(3)
                    c0, t0 = p.cpu_seconds(), time.time()
                    time.sleep(self.args.idle_seconds)
                    share = 100.0 * (p.cpu_seconds() - c0) / (time.time() - t0)
                finally:
                    p.stop()
                (station if run == "station" else bare).append(share)
        self.add("idle CPU, waiting view", station, bare, "filling bare window", "%")

    def history(self):
        # The Reports page on a year of order history, against the same page on an empty one.
        program = os.path.join(os.path.dirname(self.args.shop), "bench_history")
        out = subprocess.run([program, "--runs", str(self.args.pairs)], capture_output=True,
                             check=True, text=True)
        samples = {}
        for words in (line.split() for line in out.stdout.splitlines()):
            if words[:1] == ["history"] and len(words) == 4:
                samples.setdefault(words[1], {}).setdefault(words[2], []).append(float(words[3]))
        texts = {"name": "a name part", "phone": "a run of phone digits",
                 "id": "a part of an order id", "unaccented": "an accented name without accents"}
        labels = {"open": "Reports opened, to today's figures painted",
                  "day-change": "Reports day changed, to its figures painted"}
        for key, text in texts.items():
            labels[f"typed-{key}"] = f"search for {text} typed fast, last key to results painted"
            labels[f"keys-{key}"] = (f"search for {text} typed fast, slowest key to its "
                                     "results painted")
            labels[f"typing-gap-{key}"] = (f"longest UI gap while {text} is typed fast, first "
                                           "key to results painted")
            labels[f"once-{key}"] = f"search for {text} at once, to results painted"
        # The worst of the runs is each row's max.
        target_of = {"day-change": 25.0, "typed-": 50.0, "keys-": 50.0, "typing-gap-": 30.0}
        targets = []
        for key, label in labels.items():
            year, empty = samples[key]["year"], samples[key]["empty"]
            self.add(f"{label}, year of history", year, empty, "empty history")
            for prefix, target in target_of.items():
                if key.startswith(prefix):
                    targets.append((label, year, target))
        for label, year, target in targets:
            self.add(f"{label}, year of history", year, [target] * len(year), "target")

    def table(self):
        def three(values, unit):
            if not values:
                return "-"
            fmt = "{:.1f}" if unit in ("MiB", "%", "ms") else "{:.2f}"
            return " / ".join(fmt.format(v) for v in
                              (min(values), statistics.median(values), max(values)))

        print("| measure | station (min / median / max) | anchor (min / median / max) | "
              "ratio per pair (min / median / max) | n |")
        print("|---|---|---|---|---|")
        for measure, station, anchor, anchor_name, unit, note in self.rows:
            ratios = [s / a for s, a in zip(station, anchor or []) if a]
            anchor_text = f"{anchor_name}: {three(anchor, unit)} {unit}" if anchor else "-"
            ratio_text = " / ".join(f"{r:.2f}" for r in (
                min(ratios), statistics.median(ratios), max(ratios))) if ratios else "-"
            label = measure + (f" ({note})" if note else "")
            print(f"| {label} | {three(station, unit)} {unit} | {anchor_text} | {ratio_text} "
                  f"| {len(station)} |")
        for text in self.extra:
            print()
            print(text)

    def close(self):
        self.shop.stop()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--station", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--shop", required=True)
    parser.add_argument("--pairs", type=int, default=10)
    parser.add_argument("--memory-runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--poll-ms", type=int, default=1500)
    parser.add_argument("--only", nargs="*", default=None,
                        help="start_up memory_map first_fetch later_polls huge_replies idle_cpu history")
    args = parser.parse_args()

    bench = Bench(args)
    try:
        steps = ["start_up", "memory_map", "first_fetch", "later_polls", "huge_replies", "idle_cpu", "history"]
        for step in steps:
            if args.only is None or step in args.only or (step == "start_up" and "first_fetch" in
                                                          (args.only or [])):
                print(f"[bench] {step}...", file=sys.stderr, flush=True)
                getattr(bench, step)()
        bench.table()
    finally:
        bench.close()


if __name__ == "__main__":
    main()
