"""What the benchmark scripts share: loopback ports, the processes they start (and always stop),
the game's data folders, and readings from /proc.

The scripts put this folder on PYTHONPATH before they run their Python.
"""
import os
import re
import socket
import subprocess
import sys
import time

LOOPBACK = "127.0.0.1"

# A load generator is thousands of players at one address, who open their games all at once:
# the relay's per-address shares and its rate of new games off.
NO_PER_ADDRESS_LIMITS = ["--max-connections-per-address", "0", "--max-games-per-address", "0",
                         "--max-matching-per-address", "0", "--requests-per-address", "0",
                         "--join-refusals-per-address", "0", "--new-games-per-minute", "0"]


class Processes:
    """Every process a script starts, so that none outlives it: stop_all() at the end, or at a
    failure, ends them in the reverse order of their start."""

    def __init__(self):
        self.running = []

    def start(self, args, **popen):
        proc = subprocess.Popen(args, **popen)
        self.running.append(proc)
        return proc

    def stop_all(self, grace_s=0):
        for proc in reversed(self.running):
            stop(proc, grace_s)
        self.running.clear()

    def start_relay(self, relay, args, stderr=subprocess.DEVNULL, cwd=None):
        """Starts the relay on a port of its own choosing; (process, port) once it listens."""
        proc = self.start([relay, "--port", "0"] + list(args), stdout=subprocess.PIPE, stderr=stderr,
                          cwd=cwd, text=True)
        line = proc.stdout.readline().strip()
        m = re.match(r"zokdorv-relay listening on 127\.0\.0\.1:(\d+)$", line)
        if not m:
            stop(proc)
            sys.exit(f"relay did not start: {line!r}")
        return proc, int(m.group(1))


def stop(proc, grace_s=0):
    """Ends proc: with grace_s, a SIGTERM and that long to finish before the SIGKILL."""
    if proc.poll() is not None:
        return
    if grace_s > 0:
        proc.terminate()
        try:
            proc.wait(grace_s)
            return
        except subprocess.TimeoutExpired:
            pass
    proc.kill()
    proc.wait()


def free_port():
    with socket.socket() as s:
        s.bind((LOOPBACK, 0))
        return s.getsockname()[1]


def listening(port):
    """Whether something listens on the TCP port, read from /proc so that no probe connects
    (a probe would join a game's lobby)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if fields[1].endswith(":%04X" % port) and fields[3] == "0A":
                        return True
        except OSError:
            pass
    return False


def wait_listening(port, tries=1000, pause_s=0.005):
    for _ in range(tries):
        if listening(port):
            return True
        time.sleep(pause_s)
    return False


def wait_port(port, proc, what):
    """Waits until proc accepts a connection on port; ends the script when it never does."""
    for _ in range(200):
        if proc.poll() is not None:
            sys.exit(f"{what} ended at start (status {proc.returncode})")
        try:
            socket.create_connection((LOOPBACK, port), 0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"{what} did not open port {port}")


def memory_kb(pid, key="VmHWM"):
    """A memory figure of the process from /proc (VmHWM: peak resident, VmRSS: resident now);
    0 once it has ended."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(q * (len(ordered) - 1))))]


def game_environment(data, **extra):
    """The game's environment: offscreen, data folder `data` (no user file is touched)."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ZOKDORV_DATA_DIR=data)
    env.pop("ZOKDORV_STARTUP_TIMING", None)
    env.update(extra)
    return env


def quiet_data_folder(game, folder):
    """A data folder (created at `folder`) whose configuration has the Sound option off: the
    games copy it, so that a benchmark plays no sound."""
    os.makedirs(folder)
    # With this set the window shows once, writes its configuration and quits.
    env = game_environment(folder, ZOKDORV_STARTUP_TIMING="1")
    subprocess.run([game], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)
    path = os.path.join(folder, "Brellisoft", "ZokDorv.cfg")
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    switches = lines[6].split(b",")  # Sound, auto throw, auto next, gateway mapping
    if switches[0] == b"#TRUE#":
        switches[0] = b"#FALSE#"
        lines[6] = b",".join(switches)
        lines[33] = str(int(lines[33]) - 5).encode()  # the check value loses the Sound weight
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines))
    return folder


def sound_still_off(data):
    with open(os.path.join(data, "Brellisoft", "ZokDorv.cfg"), "rb") as f:
        return f.read().split(b"\r\n")[6].startswith(b"#FALSE#")
