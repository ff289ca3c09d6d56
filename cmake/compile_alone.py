#!/usr/bin/env python3
"""Compiles batched files alone, for syntax and meaning only, as their batch is compiled.

A file of a batch (hx_unity_batches in cmake/hx.cmake) sees what the earlier files of its batch
included and declared: an include it lacks, or a name it uses without declaring it, stays hidden
until a new file shifts the batches. Compiled alone with its batch's command (-fsyntax-only: no
code is made, nothing is written), such a file fails.

Usage: compile_alone.py <build folder> [--jobs N] [--since <revision>] [<file>...]
  With files, those of them that are batched; with --since, each batched file that changed since
  the revision (in the work tree too) or that includes a header that did; else every batched file
  of the build.
Exit status: 0 each compiled, 1 some failed (their first errors printed), 2 bad input.
"""
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys

from batch_names import batches_of_build

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# Options of the batch's command that name its outputs, with the argument each takes.
OUTPUTS = {"-o": 1, "-MF": 1, "-MT": 1, "-MQ": 1, "-MD": 0, "-MMD": 0}
# A bound on one file's compile: the longest takes a few seconds.
SECONDS = 600


def batched_commands(build):
    """{batched file: (directory, its batch's command as a list, the batch's source)}."""
    commands = {}
    for _, files, entry in batches_of_build(build):
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        for path in files:
            commands[path] = (entry["directory"], words, entry["file"])
    return commands


def alone(words, source, path):
    """The batch's command compiling path alone, writing nothing."""
    out, skip = [], 0
    for w in words:
        if skip:
            skip -= 1
        elif w in OUTPUTS:
            skip = OUTPUTS[w]
        elif w == source or os.path.normpath(w) == os.path.normpath(source):
            out.append(path)
        else:
            out.append(w)
    return out + ["-fsyntax-only"]


def touched_since(root, revision, batched):
    """The batched files a change since revision touches (the work tree's changes and new files
    included): those changed, and those that include a changed header themselves. A file that
    reaches a header only through others is left out: most files reach the core headers so, and
    each header is compiled alone by the build (hx_header_check)."""
    def git(*words):
        return subprocess.run(["git", "-C", root, *words], capture_output=True, text=True, check=True).stdout.split()

    changed = {os.path.normpath(os.path.join(root, p))
               for p in git("diff", "--name-only", revision, "--") + git("ls-files", "--others", "--exclude-standard")}
    chosen = []
    for path in sorted(batched):
        if path in changed:
            chosen.append(path)
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            names = INCLUDE.findall(f.read())
        if any(os.path.normpath(os.path.join(base, name)) in changed
               for name in names for base in (root, os.path.dirname(path))):
            chosen.append(path)
    return chosen


def compile_one(directory, command):
    """(exit status, what the compiler said); a compile that has not ended after SECONDS fails."""
    try:
        done = subprocess.run(command, cwd=directory, capture_output=True, text=True, timeout=SECONDS)
    except subprocess.TimeoutExpired:
        return 1, f"not ended after {SECONDS} s: ended"
    except OSError as e:
        return 1, str(e)
    return done.returncode, done.stderr


def main(argv):
    args = argv[1:]
    if not args or args[0].startswith("-"):
        print("usage: " + __doc__.split("Usage: ")[1].split("\nExit")[0])
        return 2
    build, rest = args[0], args[1:]
    jobs, since, files = os.cpu_count() or 1, None, []
    while rest:
        a = rest.pop(0)
        if a in ("--jobs", "--since") and rest:
            value = rest.pop(0)
            if a == "--jobs":
                jobs = max(1, int(value)) if value.isdigit() else 0
            else:
                since = value
        else:
            files.append(os.path.normpath(os.path.abspath(a)))
    if not jobs:
        print("--jobs takes a number")
        return 2
    try:
        commands = batched_commands(build)
    except (OSError, ValueError, KeyError) as e:
        print(f"cannot read the batches of the build in {build}: {e}")
        return 2
    root = os.path.commonpath(list(commands)) if commands else os.getcwd()
    if since is not None:
        try:
            root = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"], capture_output=True,
                                  text=True, check=True).stdout.strip()
            chosen = touched_since(root, since, commands)
        except (OSError, subprocess.CalledProcessError) as e:
            print(f"cannot list the changes since {since}: {getattr(e, 'stderr', '') or e}")
            return 2
    elif files:
        chosen = [f for f in files if f in commands]
        for f in files:
            if f not in commands:
                print(f"{f}: in no batch of the build in {build}, not compiled")
    else:
        chosen = sorted(commands)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(lambda p: compile_one(commands[p][0], alone(commands[p][1], commands[p][2], p)),
                                chosen))
    failed = 0
    for path, (status, errors) in zip(chosen, results):
        if status != 0:
            failed += 1
            lines = errors.splitlines()
            print(f"{os.path.relpath(path, root)} does not compile alone:")
            print("\n".join("  " + line for line in lines[:20]) + ("\n  ..." if len(lines) > 20 else ""))
    if failed:
        print(f"{failed} of {len(chosen)} batched files do not compile alone: give each the includes and "
              "declarations it uses")
        return 1
    print(f"{len(chosen)} batched files compile alone")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
