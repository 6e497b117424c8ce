#!/usr/bin/env python3
"""Two machines that share the page folder, on one: two syncthing instances on 127.0.0.1, each with a home of its
own, share one folder. The keeper's book on side B invites a classmate into the folder; the page arrives whole on
side A, is filled in there (page_child) and comes back whole to side B, where the page folder watcher (watch_child)
reports it exactly once and the book gathers the value filled on side A.

    check_sync.py WATCH_CHILD PAGE_CHILD

Needs syncthing (scripts/install-deps.sh --test). Without it the check fails, unless MEMORYBOOK_SYNC_CHECK_OPTIONAL=1
lets it skip (exit 77). Nothing leaves the loopback address: discovery, relays, NAT, usage and crash reports and
upgrades are off, every address is 127.0.0.1, and the sockets the instances hold are checked while they run.
Everything it starts is stopped when it ends, whichever way: on an error, on TERM or INT, and at its own deadline,
which lies before the test's timeout. The instances and the watcher also end when this script dies unannounced.

To check more, add steps to scenario() with wait_for_on(), expect_report() and run_page_child().
"""

import copy
import ctypes
import hashlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
import xml.etree.ElementTree as ET

DEADLINE_S = 120          # the whole check; the test's timeout is longer, so that the cleanup always runs
START_BOUND_S = 20        # until both REST interfaces answer
CONNECT_BOUND_S = 45      # until the two devices are connected and the folder is idle on both: past one failed
                          # greeting (20 s) should the two dial each other at once after all
ARRIVE_BOUND_S = 20       # until a page put on one side is whole on the other
REPORT_BOUND_S = 10       # until the watcher reports an arrived page
QUIET_S = 3.0             # no second report for the same page within this (several of the watcher's settle delays)
FOLDER_ID = "pages"
LOOPBACK = "127.0.0.1"


class CheckFailed(Exception):
    pass


def log(text):
    print(text, flush=True)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def die_with_parent():
    """In the child, before exec: the kernel sends TERM when this script dies, however it dies."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def is_zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def free_ports(count):
    """Ports on 127.0.0.1 that nothing uses now; held together so that they differ."""
    sockets = []
    try:
        for _ in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind((LOOPBACK, 0))
            sockets.append(s)
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


class Side:
    """One machine: a syncthing instance with its own home and its copy of the shared folder."""

    def __init__(self, name, work, gui_port, listen_port):
        self.name = name
        self.home = os.path.join(work, name, "home")
        self.folder = os.path.join(work, name, "页面")
        self.gui_port = gui_port
        self.listen_port = listen_port
        self.proc = None
        self.tree = []
        self.api_key = None
        self.device_id = None
        # The folder marker syncthing wants before it shares a folder.
        os.makedirs(os.path.join(self.folder, ".stfolder"))

    @property
    def config_path(self):
        return os.path.join(self.home, "config.xml")

    @property
    def log_path(self):
        return os.path.join(self.home, "syncthing.log")

    def environment(self):
        env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
        env.update(HOME=os.path.dirname(self.home), STNODEFAULTFOLDER="1", STNOUPGRADE="1", STNORESTART="1")
        return env

    def generate(self):
        subprocess.run(["syncthing", "generate", "--home=" + self.home, "--no-default-folder", "--skip-port-probing"],
                       env=self.environment(), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       timeout=30)
        root = ET.parse(self.config_path).getroot()
        self.device_id = root.find("device").get("id")
        self.api_key = root.find("gui/apikey").text

    def configure(self, peer):
        """Everything on 127.0.0.1, every service that would reach beyond it off, one shared folder."""
        tree = ET.parse(self.config_path)
        root = tree.getroot()
        gui = root.find("gui")
        gui.set("tls", "false")
        gui.find("address").text = f"{LOOPBACK}:{self.gui_port}"
        options = root.find("options")
        for tag in ("listenAddress", "globalAnnounceServer", "stunServer"):
            for element in options.findall(tag):
                options.remove(element)
        ET.SubElement(options, "listenAddress").text = f"tcp://{LOOPBACK}:{self.listen_port}"
        settings = {
            "globalAnnounceEnabled": "false", "localAnnounceEnabled": "false", "relaysEnabled": "false",
            "natEnabled": "false", "urAccepted": "-1", "urURL": "", "autoUpgradeIntervalH": "0", "releasesURL": "",
            "crashReportingEnabled": "false", "crashReportingURL": "", "startBrowser": "false",
            "announceLANAddresses": "false", "restartOnWakeup": "false",
        }
        for tag, value in settings.items():
            element = options.find(tag)
            if element is None:
                element = ET.SubElement(options, tag)
            element.text = value

        template_device = root.find("defaults/device")
        for device in root.findall("device"):
            root.remove(device)
        for side in (self, peer):
            device = copy.deepcopy(template_device)
            device.set("id", side.device_id)
            device.set("name", side.name)
            for address in device.findall("address"):
                device.remove(address)
            ET.SubElement(device, "address").text = f"tcp://{LOOPBACK}:{side.listen_port}"
            root.insert(0, device)

        folder = copy.deepcopy(root.find("defaults/folder"))
        folder.set("id", FOLDER_ID)
        folder.set("label", "页面")
        folder.set("path", self.folder)
        folder.set("fsWatcherEnabled", "true")
        folder.set("fsWatcherDelayS", "1")
        for device in folder.findall("device"):
            folder.remove(device)
        for side in (self, peer):
            ET.SubElement(folder, "device", id=side.device_id, introducedBy="").append(ET.Element("encryptionPassword"))
        root.insert(0, folder)
        tree.write(self.config_path, encoding="utf-8", xml_declaration=False)

    def processes(self):
        """The instance's processes that still run."""
        return [pid for pid in self.tree if os.path.exists(f"/proc/{pid}") and not is_zombie(pid)]

    def start(self):
        with open(self.log_path, "ab") as out:
            self.proc = subprocess.Popen(
                ["syncthing", "serve", "--home=" + self.home, "--no-browser", "--no-restart", "--no-upgrade"],
                env=self.environment(), stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                preexec_fn=die_with_parent)

    def api(self, path, method="GET", timeout=5):
        request = urllib.request.Request(f"http://{LOOPBACK}:{self.gui_port}{path}", method=method,
                                         headers={"X-API-Key": self.api_key})
        # No proxy from the environment: the request stays on this machine.
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(request, timeout=timeout) as response:
            body = response.read()
        return json.loads(body) if body else None

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def stop(self):
        if self.proc is None:
            return
        if self.alive():
            self.tree = sorted(set(self.tree) | set(process_tree(self.proc.pid)))
        if self.alive():
            try:
                self.api("/rest/system/shutdown", method="POST", timeout=2)
                self.proc.wait(timeout=5)
            except Exception:
                pass
        if self.alive():
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def log_tail(self, lines=30):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return "(no log)"


class Watcher:
    """watch_child on a folder; its report lines are read without blocking."""

    def __init__(self, program, folder):
        self.proc = subprocess.Popen([program, folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     preexec_fn=die_with_parent)
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.pending = b""
        self.lines = []
        first = self.next_line(10)
        if first is None or not first.startswith("watching "):
            raise CheckFailed(f"the watcher did not start: {first!r}")

    def pump(self):
        while True:
            try:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
            except BlockingIOError:
                return
            if not chunk:
                return
            self.pending += chunk
            *complete, self.pending = self.pending.split(b"\n")
            self.lines += [line.decode("utf-8") for line in complete]

    def next_line(self, bound):
        end = time.monotonic() + bound
        while True:
            self.pump()
            if self.lines:
                return self.lines.pop(0)
            if self.proc.poll() is not None:
                raise CheckFailed(f"the watcher ended with {self.proc.returncode}")
            if time.monotonic() >= end:
                return None
            time.sleep(0.05)

    @staticmethod
    def parse(line):
        """A report line as its list of paths."""
        kind, _, rest = line.partition(" ")
        count, _, paths = rest.partition("\t")
        paths = paths.split("\t") if paths else []
        if kind != "report" or not count.isdigit() or int(count) != len(paths):
            raise CheckFailed(f"the watcher printed {line!r}")
        return paths

    def reports(self, bound):
        """The reports within bound seconds, each a list of paths."""
        found = []
        end = time.monotonic() + bound
        while (line := self.next_line(max(0.0, end - time.monotonic()))) is not None:
            found.append(self.parse(line))
        return found

    def stop(self):
        """Closes its input, which ends it; its exit status, which is 0 unless something went wrong in it."""
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode


def wait_until(what, bound, probe):
    end = time.monotonic() + bound
    while True:
        try:
            if probe():
                return
        except (OSError, ValueError, KeyError):
            pass
        if time.monotonic() >= end:
            raise CheckFailed(f"{what}: not within {bound} s")
        time.sleep(0.1)


# The steps a scenario is made of.

def wait_for_on(side, name, data, bound=ARRIVE_BOUND_S):
    """On this side, wait until the page is there with exactly these bytes; returns the seconds it took."""
    path = os.path.join(side.folder, name)
    start = time.monotonic()

    def arrived():
        with open(path, "rb") as f:
            return sha256(f.read()) == sha256(data)

    wait_until(f"{name} arriving on side {side.name}", bound, arrived)
    return time.monotonic() - start


def expect_report(watcher, side, name):
    """The watcher on this side reports the page once, alone, and not again while nothing changes."""
    expected = [os.path.join(side.folder, name)]
    line = watcher.next_line(REPORT_BOUND_S)
    if line is None:
        raise CheckFailed(f"the watcher did not report {name} within {REPORT_BOUND_S} s")
    seen = [watcher.parse(line)] + watcher.reports(QUIET_S)
    if seen != [expected]:
        raise CheckFailed(f"the watcher reported {seen}, expected once {expected}")


def run_page_child(page_child, *arguments):
    """One end of a page's journey (page_child); its output lines."""
    done = subprocess.run([page_child, *arguments], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise CheckFailed(f"page_child {arguments[0]} failed: {done.stderr.decode('utf-8', 'replace').strip()}")
    return done.stdout.decode("utf-8").splitlines()


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def scenario(a, b, watcher_b, page_child):
    # The keeper, on side B, invites 张三 into the shared folder, where the watcher sees the new page; the page
    # travels to the classmate on side A.
    book = os.path.join(os.path.dirname(b.folder), "book")
    os.makedirs(book)
    invited = run_page_child(page_child, "invite", book, b.folder, "张三")
    if len(invited) != 1 or not invited[0].startswith("invited "):
        raise CheckFailed(f"page_child invite said {invited}")
    file, code = invited[0][len("invited "):].split("\t")
    name = os.path.basename(file)
    expect_report(watcher_b, b, name)
    took = wait_for_on(a, name, read_file(file))
    log(f"{name}: the invitation arrived whole on side A after {took:.2f} s")

    # The classmate fills it in on side A, saved in place as the program saves it, and it comes back.
    run_page_child(page_child, "fill", os.path.join(a.folder, name), code, "QQ", "10001")
    filled = read_file(os.path.join(a.folder, name))
    took = wait_for_on(b, name, filled)
    log(f"{name}: the filled page arrived whole on side B after {took:.2f} s")
    expect_report(watcher_b, b, name)
    log(f"{name}: reported once by the watcher on side B")

    # The keeper gathers it into the book.
    gathered = run_page_child(page_child, "gather", book, b.folder)
    if gathered[:1] != ["gathered 1 1"] or "field QQ\t10001" not in gathered[1:]:
        raise CheckFailed(f"page_child gather said {gathered}")
    log(f"{name}: gathered on side B with the value filled on side A")


# What keeps the traffic on this machine.

def check_config(side):
    """The configuration as the running instance keeps it: only 127.0.0.1 addresses, every outward service off."""
    root = ET.parse(side.config_path).getroot()
    problems = []
    addresses = [("gui", root.find("gui/address").text)]
    addresses += [("listenAddress", e.text) for e in root.findall("options/listenAddress")]
    addresses += [(f"device {d.get('name')}", a.text) for d in root.findall("device") for a in d.findall("address")]
    for where, address in addresses:
        host = (address or "").split("://")[-1].rsplit(":", 1)[0]
        if host != LOOPBACK:
            problems.append(f"{where} is {address!r}")
    options = root.find("options")
    expected = {"globalAnnounceEnabled": "false", "localAnnounceEnabled": "false", "relaysEnabled": "false",
                "natEnabled": "false", "autoUpgradeIntervalH": "0", "crashReportingEnabled": "false"}
    for tag, value in expected.items():
        if options.findtext(tag) != value:
            problems.append(f"{tag} is {options.findtext(tag)!r}")
    if int(options.findtext("urAccepted")) >= 0:
        problems.append("usage reporting is accepted")
    # Addresses of outside services: none at all, or nothing but this machine.
    for tag in ("globalAnnounceServer", "stunServer", "urURL", "releasesURL", "crashReportingURL"):
        for element in options.findall(tag):
            if (element.text or "").strip() and LOOPBACK not in element.text:
                problems.append(f"{tag} is {element.text!r}")
    if problems:
        raise CheckFailed(f"side {side.name}'s configuration reaches beyond {LOOPBACK}: " + "; ".join(problems))


def process_tree(pid):
    """The process and all its descendants: syncthing runs as a monitor and the instance proper under it."""
    tree = [pid]
    for member in tree:
        try:
            for task in os.listdir(f"/proc/{member}/task"):
                with open(f"/proc/{member}/task/{task}/children") as f:
                    tree += [int(child) for child in f.read().split()]
        except OSError:
            pass
    return tree


def socket_inodes(pid):
    inodes = set()
    fd_folder = f"/proc/{pid}/fd"
    try:
        fds = os.listdir(fd_folder)
    except OSError:
        return inodes
    for fd in fds:
        try:
            target = os.readlink(os.path.join(fd_folder, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    return inodes


def decode_address(hex_address):
    host, port = hex_address.split(":")
    raw = bytes.fromhex(host)
    if len(raw) == 4:
        return socket.inet_ntop(socket.AF_INET, raw[::-1]), int(port, 16)
    # Four 32-bit words, each in the machine's order.
    words = b"".join(raw[i:i + 4][::-1] for i in range(0, 16, 4))
    return socket.inet_ntop(socket.AF_INET6, words), int(port, 16)


def is_loopback(host):
    return host in ("127.0.0.1", "::1", "::ffff:127.0.0.1")


def is_unset(host, port):
    return host in ("0.0.0.0", "::") and port == 0


def check_sockets(sides):
    """Every internet socket the instances hold is bound to 127.0.0.1 and talks to nothing else; the two are
    connected to each other."""
    owners = {}
    for side in sides:
        for pid in process_tree(side.proc.pid):
            for inode in socket_inodes(pid):
                owners[inode] = side.name
    problems = []
    established = 0
    for table in ("tcp", "tcp6", "udp", "udp6"):
        with open(f"/proc/net/{table}") as f:
            next(f)
            for line in f:
                fields = line.split()
                inode = fields[9]
                if inode not in owners:
                    continue
                local = decode_address(fields[1])
                remote = decode_address(fields[2])
                if not is_loopback(local[0]) or not (is_loopback(remote[0]) or is_unset(*remote)):
                    problems.append(f"side {owners[inode]}: {table} {local} -> {remote}")
                if table.startswith("tcp") and fields[3] == "01":
                    established += 1
    if problems:
        raise CheckFailed("sockets beyond the loopback address: " + "; ".join(problems))
    # The sync connection and the REST requests of this script; both ends of the sync connection are theirs.
    if established < 2:
        raise CheckFailed(f"only {established} established connections found: the socket check saw nothing")


def connected(side, peer):
    connections = side.api("/rest/system/connections")["connections"]
    return connections.get(peer.device_id, {}).get("connected", False)


def folder_idle(side):
    return side.api(f"/rest/db/status?folder={FOLDER_ID}")["state"] == "idle"


def main():
    if len(sys.argv) != 3:
        print("usage: check_sync.py WATCH_CHILD PAGE_CHILD", file=sys.stderr)
        return 2
    if shutil.which("syncthing") is None:
        if os.environ.get("MEMORYBOOK_SYNC_CHECK_OPTIONAL") == "1":
            print("SKIP: syncthing is not installed (scripts/install-deps.sh --test installs it)")
            return 77
        print("FAIL: syncthing is not installed (scripts/install-deps.sh --test installs it)", file=sys.stderr)
        return 1

    def stop_now(signum, _frame):
        raise CheckFailed(f"stopped by signal {signum}")

    def out_of_time(_signum, _frame):
        raise CheckFailed(f"the check took longer than {DEADLINE_S} s")

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stop_now)
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(DEADLINE_S)

    began = time.monotonic()
    result = 1
    work = tempfile.mkdtemp(prefix="memorybook-sync-")
    sides = []
    watcher = None
    try:
        ports = free_ports(4)
        a = Side("A", work, ports[0], ports[1])
        b = Side("B", work, ports[2], ports[3])
        sides = [a, b]
        for side in sides:
            side.generate()
        a.configure(b)
        b.configure(a)
        watcher = Watcher(sys.argv[1], b.folder)
        # One after the other: two instances that dial each other at the same moment each wait for the other's
        # greeting on their own connection first, and give up only after 20 s. B, started once A answers, dials A
        # while A's own first dial has already found nobody listening.
        for side in sides:
            side.start()
            wait_until(f"side {side.name}'s REST interface", START_BOUND_S,
                       lambda s=side: s.alive() and s.api("/rest/system/ping")["ping"] == "pong")
            side.tree = process_tree(side.proc.pid)
        wait_until("the two sides connecting", CONNECT_BOUND_S, lambda: connected(a, b) and connected(b, a))
        wait_until("the shared folder idle on both sides", CONNECT_BOUND_S, lambda: folder_idle(a) and folder_idle(b))
        log(f"connected and idle after {time.monotonic() - began:.2f} s")

        scenario(a, b, watcher, sys.argv[2])

        check_sockets(sides)
        for side in sides:
            check_config(side)
        log("only 127.0.0.1 in both configurations and on every socket")
        result = 0
    except (CheckFailed, subprocess.SubprocessError, OSError) as error:
        print(f"FAIL: {error}", file=sys.stderr)
        for side in sides:
            print(f"--- side {side.name}'s log (end)\n{side.log_tail()}", file=sys.stderr)
        result = 1
    finally:
        signal.alarm(0)
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, signal.SIG_IGN)
        if watcher is not None and watcher.stop() != 0 and result == 0:
            print(f"FAIL: the watcher ended with {watcher.proc.returncode}", file=sys.stderr)
            result = 1
        for side in sides:
            side.stop()
        shutil.rmtree(work, ignore_errors=True)
    # The instances proper end a moment after their monitors.
    leftover = []
    end = time.monotonic() + 5
    while time.monotonic() < end:
        leftover = [pid for side in sides for pid in side.processes()]
        if not leftover:
            break
        time.sleep(0.1)
    if watcher is not None and watcher.proc.poll() is None:
        leftover.append(watcher.proc.pid)
    if leftover:
        print(f"FAIL: processes still running after the check, now killed: {leftover}", file=sys.stderr)
        for pid in leftover:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        result = 1
    log(f"took {time.monotonic() - began:.2f} s")
    return result


if __name__ == "__main__":
    sys.exit(main())
