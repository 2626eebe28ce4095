"""A command for the run wrapper's tests: waits for one signal, logs each one it gets and who sent it, cleans up for
half a second (logging any further one) and ends.

Usage: signal_child.py <log> <signal name> <exit status | "again">
With "again" it ends by the same signal after cleaning up, as a program should on Ctrl-C.
"""
import os
import signal
import sys
import time

SI_KERNEL = 0x80

log_path, name, end = sys.argv[1], sys.argv[2], sys.argv[3]
number = getattr(signal, name)
signal.pthread_sigmask(signal.SIG_BLOCK, {number})


def log(line):
    with open(log_path, "a") as log_file:
        log_file.write(line + "\n")


def sender(info):
    return "the terminal" if info.si_code == SI_KERNEL else f"process {info.si_pid}"


log(f"ready {os.getpid()}")
log(f"{name} from {sender(signal.sigwaitinfo({number}))}")
deadline = time.monotonic() + 0.5
while (left := deadline - time.monotonic()) > 0:
    if more := signal.sigtimedwait({number}, left):
        log(f"{name} from {sender(more)}")
log("cleaned")
if end == "again":
    signal.signal(number, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {number})
    os.kill(os.getpid(), number)
sys.exit(int(end))
