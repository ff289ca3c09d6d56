"""A terminal for the tools' tests: runs a command as the terminal's own process (a session of its
own whose controlling terminal is a new pseudo-terminal, as in an xterm -e or an ssh -t connection)
and copies what the command writes there into a file, until the command has closed the terminal.
SIGTERM closes the terminal, as closing its window or losing the connection does: the kernel then
sends SIGHUP to the command. It then waits for the command and ends with its exit code, or 128 +
the number of the signal that ended it, as a shell reports one.
Usage: python3 terminal.py <output file> <command> [<argument>...]"""
import os
import pty
import signal
import sys


class Closed(Exception):
    pass


def close(signum, frame):
    raise Closed()


pid, master = pty.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
signal.signal(signal.SIGTERM, close)
with open(sys.argv[1], "ab", buffering=0) as output:
    try:
        while True:
            try:
                data = os.read(master, 4096)
            except OSError:  # every descriptor of the terminal's other side is closed
                break
            if not data:
                break
            output.write(data)
    except Closed:
        pass
signal.signal(signal.SIGTERM, signal.SIG_DFL)
os.close(master)
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
