#!/usr/bin/python3
"""Hostile-client figures of the catalogue service at 127.0.0.1:PORT, each bounded in time:
  slow PORT [N]          N connections (default 200) that send one header line every 3 s; then
                         the time a normal request takes, and how many slow ones were cut off
  flood PORT PID         8 connections that send up to 1.5 million header lines each; the
                         service's resident memory before, at its peak and 3 s afterwards
  ranges PORT PATH SIZE  a Range of 2,700 overlapping "0-" parts for a file of SIZE bytes;
                         the status and the number of bytes the answer announces
  idle PORT [N]          N kept-alive connections (default 2,000) that each send a request every
                         4.5 s for 15 s; meanwhile the time 20 normal requests take (p50, max)
  smoke CATALOGUE_BINARY each of the above, a tenth as long and with few connections, against the
                         service started over a small generated library, so that the test
                         command sees the probe still working; its figures mean nothing
"""
import os
import re
import resource
import socket
import subprocess
import sys
import tempfile
import threading
import time

# Every wait of the probes is multiplied by this; the smoke run shortens them.
PACE = 1.0


def connect(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def timed_request(port):
    start = time.monotonic()
    s = connect(port)
    s.sendall(b"GET /x?op=22&listid=3 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    data = b""
    try:
        while chunk := s.recv(65536):
            data += chunk
    except socket.timeout:
        return None, b""
    return time.monotonic() - start, data.split(b"\r\n", 1)[0]


def open_connections(port, count, first):
    """Up to `count` connections, as many as the system allows, each having sent `first`."""
    conns = []
    for _ in range(count):
        try:
            c = connect(port)
            c.sendall(first)
            conns.append(c)
        except OSError:
            break
    return conns


def slow(port, count):
    conns = open_connections(port, count, b"GET / HTTP/1.1\r\n")
    stop = time.monotonic() + 12 * PACE
    cut = [0]

    def trickle():
        while time.monotonic() < stop:
            for c in list(conns):
                try:
                    c.sendall(b"X-Slow: 1\r\n")
                except OSError:
                    conns.remove(c)
                    cut[0] += 1
            time.sleep(3 * PACE)

    t = threading.Thread(target=trickle)
    t.start()
    time.sleep(PACE)
    took, status = timed_request(port)
    t.join()
    print(f"slow: {count} slow connections open; normal request: "
          f"{'no answer in 30 s' if took is None else f'{took * 1000:.1f} ms'} {status.decode()}; "
          f"slow connections cut off by the service within 12 s: {cut[0]}")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def flood(port, pid, lines=1500000):
    before = rss_kib(pid)
    peak = [before]
    done = threading.Event()
    answers = []

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], rss_kib(pid))
            time.sleep(0.05)

    def one():
        s = connect(port)
        s.sendall(b"GET / HTTP/1.1\r\n")
        block = b"X-Flood: a\r\n" * 10000
        sent = 0
        try:
            while sent < lines:
                s.sendall(block)
                sent += 10000
        except OSError:
            pass
        try:
            s.settimeout(5)
            answers.append(s.recv(200).split(b"\r\n", 1)[0].decode() or "closed")
        except OSError:
            answers.append("closed")
        s.close()

    sampler = threading.Thread(target=sample)
    sampler.start()
    start = time.monotonic()
    senders = [threading.Thread(target=one) for _ in range(8)]
    for t in senders:
        t.start()
    for t in senders:
        t.join(120)
    took = time.monotonic() - start
    time.sleep(3 * PACE)
    done.set()
    sampler.join()
    print(f"flood: resident memory {before / 1024:.1f} MiB before, {peak[0] / 1024:.1f} MiB at "
          f"the peak, {rss_kib(pid) / 1024:.1f} MiB 3 s after ({took:.1f} s of sending); "
          f"answers: {sorted(set(answers))}")


def ranges(port, path, size):
    s = connect(port)
    parts = ",".join(["0-"] * 2700)
    s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes={parts}\r\n"
              f"Connection: close\r\n\r\n".encode())
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = s.recv(4096)
        if not chunk:
            break
        head += chunk
    lines = head.split(b"\r\n\r\n", 1)[0].decode(errors="replace").split("\r\n")
    length = next((l.split(":", 1)[1].strip() for l in lines
                   if l.lower().startswith("content-length:")), "none")
    print(f"ranges: {lines[0]}; file {size} bytes; Content-Length {length} "
          f"({int(length) / size:.1f} times the file)" if length.isdigit() else
          f"ranges: {lines[0]}; no Content-Length")


def idle(port, count):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    request = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    conns = open_connections(port, count, b"")
    stop = time.monotonic() + 15 * PACE
    dropped = [0]

    def keep_asking():
        # Each connection asks again 4.5 s after its previous request, within the 5 s idle time.
        while time.monotonic() < stop:
            round_start = time.monotonic()
            for c in list(conns):
                try:
                    c.sendall(request)
                except OSError:
                    conns.remove(c)
                    dropped[0] += 1
            for c in list(conns):
                try:
                    c.settimeout(0)
                    while c.recv(65536):
                        pass
                except (BlockingIOError, socket.timeout):
                    pass
                except OSError:
                    conns.remove(c)
                    dropped[0] += 1
            time.sleep(max(0.0, 4.5 * PACE - (time.monotonic() - round_start)))

    t = threading.Thread(target=keep_asking)
    t.start()
    time.sleep(PACE)
    times = []
    for _ in range(20):
        took, _status = timed_request(port)
        times.append(float("inf") if took is None else took * 1000)
        time.sleep(0.5 * PACE)
    t.join()
    times.sort()
    print(f"idle: {len(conns)} kept-alive connections asking every 4.5 s; normal request "
          f"p50 {times[len(times) // 2]:.1f} ms, max {times[-1]:.1f} ms; "
          f"connections dropped by the service: {dropped[0]}")


def smoke(binary):
    """Runs every probe briefly against a service of its own; fails when one cannot run."""
    global PACE
    PACE = 0.1
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as work:
        library = os.path.join(work, "library")
        subprocess.run([sys.executable, os.path.join(here, "make_load_library.py"), library, "20"],
                       check=True)
        service = subprocess.Popen([binary, "--library", library, "--listen", "127.0.0.1:0"],
                                   stdout=subprocess.PIPE, text=True,
                                   env=dict(os.environ, XDG_CACHE_HOME=work))
        try:
            port = 0
            for line in service.stdout:
                if line.startswith("listening "):
                    port = int(line.rsplit(":", 1)[1])
                if line.startswith("ready "):
                    break
            if not port:
                sys.exit("smoke: the service did not start")
            s = connect(port)
            s.sendall(b"GET /x?op=12&count=1&mtype=2&title=River%20River%200$$River%20Band%200"
                      b"$$$$&listenreelect=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            answer = b""
            while chunk := s.recv(65536):
                answer += chunk
            found = re.search(rb"<encode>http://[^/]+(/[^<]*)</encode>", answer)
            if not found:
                sys.exit(f"smoke: the service does not locate the song: {answer[:300]!r}")
            path = found.group(1).decode()
            size = os.path.getsize(os.path.join(library, "00", "song00000.mp3"))
            slow(port, 5)
            flood(port, service.pid, lines=20000)
            ranges(port, path, size)
            idle(port, 20)
        finally:
            service.terminate()
            service.wait()


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else ""
    if what == "slow":
        slow(int(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) > 3 else 200)
    elif what == "flood":
        flood(int(sys.argv[2]), int(sys.argv[3]))
    elif what == "idle":
        idle(int(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) > 3 else 2000)
    elif what == "ranges":
        ranges(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]))
    elif what == "smoke":
        smoke(os.path.abspath(sys.argv[2]))
    else:
        sys.exit(__doc__)
