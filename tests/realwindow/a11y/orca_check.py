"""What the Orca screen reader says as keys are pressed; run by session.sh as its client.

    /usr/bin/python3 orca_check.py [--key KEY] FIRST SPEECH...

Starts Orca with its settings in the session's folder and without a speech server: what it would
have spoken is in its debug log's "SPEECH OUTPUT" lines. Waits until Orca has announced itself
and then FIRST, what it says of the focus it finds (such as "Vo Veva push button."); then
presses Tab (or KEY, in xdotool's words, such as "space") once for each SPEECH and expects Orca
to say that text after the key's echo (an empty SPEECH takes whatever Orca says then). Exits 1
naming what it heard instead.

Orca writes its log through an ordinary buffered file, which would hold the lines back until it
ends; a terminal is written a line at a time, so the log goes to a pseudo-terminal read here.
"""

import os
import pty
import re
import subprocess
import sys
import threading
import time

# One utterance; its text may run over several lines of the log.
SPEECH = re.compile(r" - SPEECH OUTPUT: '(.*?)' *\{", re.S)


class Orca:
    def __init__(self, home):
        self.lines = []
        self.lock = threading.Lock()
        self.master, slave = pty.openpty()
        os.makedirs(home, exist_ok=True)
        self.process = subprocess.Popen(
            ["orca", "--replace", "--debug-file=" + os.ttyname(slave), "-u",
             os.path.join(home, "prefs")],
            env=dict(os.environ, HOME=home), stdin=subprocess.DEVNULL,
            stdout=open(os.path.join(home, "orca.out"), "w"), stderr=subprocess.STDOUT)
        self.slave = slave  # kept open, so that the terminal stays up while Orca opens it
        self.copy = open(os.path.join(home, "orca.log"), "wb")  # for A11Y_KEEP
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        log, scanned = b"", 0
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            log += chunk.replace(b"\r\n", b"\n")
            self.copy.write(chunk.replace(b"\r\n", b"\n"))
            self.copy.flush()
            text = log.decode("utf-8", "replace")
            for match in SPEECH.finditer(text, scanned):
                with self.lock:
                    self.lines.append(" ".join(match.group(1).split("\n")))
                scanned = match.end()

    def spoken(self, start=0):
        with self.lock:
            return self.lines[start:]

    def heard(self, start, speech, seconds=20):
        """Whether Orca says speech after its first start utterances, within the time given: as
        one utterance, or as a run of them (Orca may send a label and its role apart or
        together, as it finds them)."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            said = self.spoken(start)
            if any(" ".join(said[i:j]) == speech
                   for i in range(len(said)) for j in range(i + 1, len(said) + 1)):
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.05)
        return False

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(1)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    args, key = sys.argv[1:], "Tab"
    if args[:1] == ["--key"] and len(args) > 1:
        key, args = args[1], args[2:]
    if len(args) < 2:
        sys.exit("usage: orca_check.py [--key KEY] FIRST SPEECH...")
    first, speeches = args[0], args[1:]
    orca = Orca(os.path.join(os.environ["SESSION_DIR"], "orca"))
    try:
        if not orca.heard(0, "Screen reader on."):
            sys.exit(f"FAILED: Orca did not start; it said {orca.spoken()}")
        # Orca reads the window and its focus once it has found them; a Tab before that would
        # mix its echo and the new focus with the reading of the old one.
        if not orca.heard(0, first):
            sys.exit(f"FAILED: at start, Orca did not say {first!r}; it said {orca.spoken()}")
        failed = False
        for speech in speeches:
            start = len(orca.spoken())
            subprocess.run(["xdotool", "key", key], check=True)
            if not orca.heard(start, speech or key.lower() + " "):
                print(f"FAILED: after {key}, Orca did not say {speech!r}; it said "
                      f"{orca.spoken(start)}", flush=True)
                failed = True
        if failed:
            sys.exit(1)
        print("Orca said:", [first] + speeches, flush=True)
    finally:
        orca.stop()


if __name__ == "__main__":
    main()
