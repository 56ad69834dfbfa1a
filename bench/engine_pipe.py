"""The engine's stdin/stdout as the python benchmarks speak it, and what /proc
says of its process.

A request is `<III` operation, argument, payload length, then the payload; an
answer is `<qI` code, body length, then the body. Code -2 is a progress note
(u64 done, u64 total; sent only to a request that carries a progress id),
code -1 an English sentence refusing the request; any other code is the
request's answer. The benches run as `python3 bench/NAME.py`, which puts this
folder first on the import path.
"""
import os
import struct
import subprocess
import time

REQUEST = struct.Struct("<III")
ANSWER = struct.Struct("<qI")
NOTE = struct.Struct("<QQ")
PROGRESS = -2
REFUSED = -1

# An answer's body is read in pieces of at most this many bytes, so that a
# wrong length costs a failed read rather than one allocation of its size.
READ_PIECE_BYTES = 64 << 20


def frame(op, argument=0, payload=b""):
    """The bytes of one request, for benches that hand the engine a whole stream."""
    return REQUEST.pack(op, argument, len(payload)) + payload


def first_code(output):
    """The code of the first answer in an engine's raw output, or None when the
    output ends before it."""
    return struct.unpack_from("<q", output)[0] if len(output) >= 8 else None


class Closed(RuntimeError):
    """The engine ended its output in the middle of an answer."""


class Refused(RuntimeError):
    """The engine answered a request with its sentence (code -1)."""

    def __init__(self, op, sentence):
        super().__init__(f"operation {op} refused: {sentence}")
        self.op = op
        self.sentence = sentence


def read_exact(stream, n):
    pieces = []
    left = n
    while left > 0:
        piece = stream.read(min(left, READ_PIECE_BYTES))
        if not piece:
            raise Closed("the engine closed its output")
        pieces.append(piece)
        left -= len(piece)
    return pieces[0] if len(pieces) == 1 else b"".join(pieces)


# /proc readers by process id. Times are CPU seconds (user and system),
# sizes bytes.

def _stat_cpu_seconds(path):
    with open(path) as f:
        # The command name may hold spaces and parentheses: the fields count
        # from the last ')'; utime and stime are the 14th and 15th.
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    return _stat_cpu_seconds(f"/proc/{pid}/stat")


def thread_cpu_seconds(pid):
    """CPU seconds of each of the process's threads, by thread id (a thread
    that ends while the folder is read is left out)."""
    out = {}
    folder = f"/proc/{pid}/task"
    for tid in os.listdir(folder):
        try:
            out[tid] = _stat_cpu_seconds(f"{folder}/{tid}/stat")
        except OSError:
            continue
    return out


def status_number(pid, key):
    """The number of a line of /proc/PID/status ("VmHWM" and "VmRSS" in KiB,
    "Threads"), 0 when the line is missing."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def peak_bytes(pid):
    return status_number(pid, "VmHWM") * 1024


def resident_bytes(pid):
    return status_number(pid, "VmRSS") * 1024


class Engine:
    """One engine process over pipes. Used as a context manager it is closed
    on the way out; on an exception it is killed (by its own pid) rather than
    waited for, since it may be deep in a long iteration."""

    def __init__(self, path, env=None):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.pid = self.process.pid
        self._op = 0

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            self.process.kill()
        self.close()

    def send(self, op, argument=0, payload=b""):
        self.process.stdin.write(frame(op, argument, payload))
        self.process.stdin.flush()
        self._op = op

    def read_frame(self):
        """The next frame as it comes, progress notes and refusals included: (code, body)."""
        code, length = ANSWER.unpack(read_exact(self.process.stdout, ANSWER.size))
        return code, read_exact(self.process.stdout, length)

    def answer(self):
        """The answer to the last request, its progress notes passed over: (code, body)."""
        while True:
            code, body = self.read_frame()
            if code == PROGRESS:
                continue
            if code == REFUSED:
                raise Refused(self._op, body.decode(errors="replace"))
            return code, body

    def answer_with_notes(self, start):
        """The answer to the last request with the progress notes ahead of it,
        timed in seconds from `start` (a time.perf_counter() reading):
        (code, body, seconds at the answer, [(seconds, done, total), ...])."""
        notes = []
        while True:
            code, body = self.read_frame()
            at = time.perf_counter() - start
            if code == PROGRESS:
                notes.append((at, *NOTE.unpack(body)))
                continue
            if code == REFUSED:
                raise Refused(self._op, body.decode(errors="replace"))
            return code, body, at, notes

    def ask(self, op, argument=0, payload=b""):
        self.send(op, argument, payload)
        return self.answer()

    def close(self):
        """Ends the engine as the window does, by closing its input, and waits for it."""
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        self.process.wait()

    def cpu_seconds(self):
        return cpu_seconds(self.pid)

    def thread_cpu_seconds(self):
        return thread_cpu_seconds(self.pid)

    def status_number(self, key):
        return status_number(self.pid, key)

    def peak_bytes(self):
        return peak_bytes(self.pid)

    def resident_bytes(self):
        return resident_bytes(self.pid)
