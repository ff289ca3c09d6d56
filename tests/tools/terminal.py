"""A terminal for the tools' tests: runs a command as the terminal's own process (a session of its
own whose controlling terminal is a new pseudo-terminal, as in an xterm -e or an ssh -t connection)
and copies what the command writes there into a file, until the command has closed the terminal
or this program is ended. Its end closes the terminal, as closing its window or losing the
connection does: the kernel then sends SIGHUP to the command.
Usage: python3 terminal.py <output file> <command> [<argument>...]"""
import os
import pty
import sys

pid, master = pty.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
with open(sys.argv[1], "ab", buffering=0) as output:
    while True:
        try:
            data = os.read(master, 4096)
        except OSError:  # every descriptor of the terminal's other side is closed
            break
        if not data:
            break
        output.write(data)
os.waitpid(pid, 0)
