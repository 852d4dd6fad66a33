#!/usr/bin/env python3
"""Floods a server on loopback and measures how long a new client waits for
"/hello" meanwhile.

    flood.py PORT KIND CONNECTIONS [SECONDS]

KIND is one of
  idle   connections that connect and send nothing;
  fast   connections that each POST a 900 KB form body as fast as they can,
         again and again;
  slow   connections that each announce a 900 KB body and send it at about
         10 KB/s;
  unread connections that each ask for an ad-hoc query of about 20 MB and
         never read its answer.
Prints the "/hello" latencies (ms) of a probe every 100 ms: count, median,
95th percentile, maximum, and the probes that got no "hello".
"""
import selectors
import socket
import statistics
import sys
import threading
import time
import urllib.parse

BODY = 900 * 1024
HEAD = ("POST /hello HTTP/1.1\r\nHost: x\r\nContent-Type: "
        "application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n" % BODY
        ).encode()
# 20,000 rows of 1,000 characters: an answer of about 20 MB.
UNREAD = ("GET /consulta_sql.asp?%s HTTP/1.1\r\nHost: x\r\n\r\n" %
          urllib.parse.quote("select repeat('x', 1000) as x "
                             "from generate_series(1, 20000)")).encode()


def probe(port, results, stop):
    while not stop.is_set():
        start = time.monotonic()
        ok = False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
                s.sendall(b"GET /hello HTTP/1.1\r\nHost: x\r\n\r\n")
                data = b""
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    data += chunk
                ok = data.endswith(b"hello")
        except OSError:
            pass
        results.append((time.monotonic() - start) * 1000 if ok else None)
        time.sleep(0.1)


class Flood:
    def __init__(self, port, kind, count):
        self.port, self.kind, self.count = port, kind, count
        self.sel = selectors.DefaultSelector()
        self.part = b"b" * 65536
        self.sockets = {}

    def open_one(self):
        s = socket.socket()
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        state = {"sent": -1, "next": 0.0}
        self.sockets[s] = state
        self.sel.register(s, selectors.EVENT_WRITE | selectors.EVENT_READ, state)

    def close(self, s):
        self.sel.unregister(s)
        s.close()
        del self.sockets[s]

    def run(self, stop):
        if self.kind == "unread":
            # Asked once, never read: the answers wait in the server.
            held = []
            for _ in range(self.count):
                s = socket.create_connection(("127.0.0.1", self.port))
                s.sendall(UNREAD)
                held.append(s)
            stop.wait()
            for s in held:
                s.close()
            return
        for _ in range(self.count):
            self.open_one()
        while not stop.is_set():
            for key, events in self.sel.select(timeout=0.05):
                s, state = key.fileobj, key.data
                if events & selectors.EVENT_READ:
                    try:
                        if not s.recv(65536):
                            raise ConnectionResetError
                    except BlockingIOError:
                        pass
                    except OSError:
                        # Answered or dropped by the server: a new one takes
                        # its place, so the flood keeps its size.
                        self.close(s)
                        self.open_one()
                        continue
                if not events & selectors.EVENT_WRITE or self.kind == "idle":
                    continue
                now = time.monotonic()
                if state["next"] > now:
                    continue
                try:
                    if state["sent"] < 0:
                        s.send(HEAD)
                        state["sent"] = 0
                    elif state["sent"] < BODY:
                        size = 1024 if self.kind == "slow" else 65536
                        size = min(size, BODY - state["sent"])
                        state["sent"] += s.send(self.part[:size])
                        if self.kind == "slow":
                            state["next"] = now + 0.1
                    else:
                        self.sel.modify(s, selectors.EVENT_READ, state)
                except BlockingIOError:
                    pass
                except OSError:
                    self.close(s)
                    self.open_one()
        for s in list(self.sockets):
            self.close(s)


def main():
    port, kind, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 10
    stop = threading.Event()
    flood = Flood(port, kind, count)
    flooder = threading.Thread(target=flood.run, args=(stop,))
    flooder.start()
    time.sleep(1)  # let the flood build up
    results = []
    prober = threading.Thread(target=probe, args=(port, results, stop))
    prober.start()
    time.sleep(seconds)
    stop.set()
    prober.join()
    flooder.join()
    times = sorted(r for r in results if r is not None)
    failed = sum(1 for r in results if r is None)
    if not times:
        print("%-5s %5d conn: no probe answered (%d failed)" % (kind, count, failed))
        return
    p95 = times[min(len(times) - 1, int(len(times) * 0.95))]
    print("%-5s %5d conn: %3d probes, median %7.1f ms, p95 %7.1f ms, "
          "max %7.1f ms, %d failed" % (kind, count, len(times),
                                       statistics.median(times), p95,
                                       times[-1], failed))


if __name__ == "__main__":
    main()
