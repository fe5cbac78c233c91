#!/usr/bin/env python3
"""Every external command that the scripts and tests run comes from a package that
scripts/setup installs (scripts/packages.txt, with what those depend on) or from a minimal
Debian system (the packages of priority "required", as debootstrap's minbase has them), so
that a fresh machine has it. Commands this machine lacks are not judged here:
the test that runs them fails on its own."""
import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHELL_WORDS = {"if", "then", "else", "elif", "fi", "for", "do", "done", "while", "until", "case", "esac",
               "in", "function", "{", "}", "!", "[", "[[", "]]", "exec", "exit", "return", "set", "shift",
               "trap", "wait", "kill", "echo", "printf", "read", "cd", "export", "local", "test", "true",
               "false", ":", ".", "eval", "unset", "command", "type", "break", "continue", "umask"}
# Words of the C++ tests' texts that are no command lines ("file ...", "write ...").
NOT_COMMANDS = {"file", "time", "write"}


def listed_packages():
    with open(os.path.join(TOP, "scripts/packages.txt")) as f:
        return {line.split("#")[0].strip() for line in f if line.split("#")[0].strip()}


def installed():
    """name -> (priority, set of packages it depends on)."""
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package}\t${Priority}\t${Depends}, ${Pre-Depends}, ${Provides}\n"],
                         capture_output=True, text=True, check=True).stdout
    table = {}
    for line in out.splitlines():
        name, priority, deps = line.split("\t")
        names = {re.split(r"[ (:]", alt.strip())[0] for dep in deps.split(",") for alt in dep.split("|")}
        table[name] = (priority, {n for n in names if n})
    return table


def allowed(table):
    """What a fresh machine has after scripts/setup: the listed packages, the minimal system and
    everything they depend on."""
    todo = list(listed_packages() | {n for n, (p, _) in table.items() if p == "required"})
    seen = set()
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        todo.extend(table.get(name, ("", set()))[1])
    return seen


def segments(line):
    for part in re.split(r"\|\||&&|[;|&(`]|\$\(", line):
        try:
            words = shlex.split(part, comments=True)
        except ValueError:
            words = part.split()
        while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
            words.pop(0)
        if words:
            yield words[0]


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def shell_commands(path):
    text = read(path)
    defined = set(re.findall(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*\(\)", text, re.M))
    body, heredoc = [], None
    for line in text.splitlines():
        if heredoc:
            heredoc = None if line.strip() == heredoc else heredoc
            continue
        m = re.search(r"<<-?\s*'?\"?([A-Za-z_]+)", line)
        if m:
            heredoc = m.group(1)
        body.append(line)
    for line in body:
        for word in segments(line):
            if word not in SHELL_WORDS and word not in defined and not word.startswith(("$", "\"", "-")):
                yield word


def python_commands(path):
    text = read(path)
    for m in re.finditer(r"(?:subprocess\.\w+|shutil\.which)\(\s*\[?\s*[\"']([^\"'\s]+)", text):
        yield m.group(1)
    for m in re.finditer(r"^[A-Z_]+\s*=\s*[\"'](/(?:usr/)?s?bin/[^\"']+)[\"']", text, re.M):
        yield m.group(1)


def cpp_commands(path):
    # Command lines the C++ tests hand to a shell: string literals that start with a word and a
    # space and sit in std::system or in tables of such lines.
    for m in re.finditer(r"\"([a-z][a-z0-9_.-]+) [^\"]*\"", read(path)):
        if m.group(1) not in NOT_COMMANDS:
            yield m.group(1)


def sources():
    for folder, kind in (("scripts", "sh"), ("platform/sbin", "sh"), (".ci", "sh"), ("tests", None), ("bench", None)):
        for dirpath, _, files in os.walk(os.path.join(TOP, folder)):
            for name in files:
                path = os.path.join(dirpath, name)
                if name.endswith(".py"):
                    yield path, python_commands
                elif name.endswith((".cpp", ".h")):
                    yield path, cpp_commands
                elif read(path).startswith("#!/bin/sh") or (kind == "sh" and read(path).startswith("#!")):
                    yield path, shell_commands


def owners(executables):
    """executable -> the packages that hold it, from one dpkg query (merged /usr: a file may be
    recorded under /bin or /usr/bin)."""
    names = {}
    for exe in executables:
        for path in {exe, os.path.realpath(exe)}:
            for variant in (path, path[4:] if path.startswith("/usr/") else "/usr" + path):
                names.setdefault(variant, set()).add(exe)
    r = subprocess.run(["dpkg", "-S", *sorted(names)], capture_output=True, text=True)
    found = {}
    for line in r.stdout.splitlines():
        packages, _, path = line.partition(": ")
        for exe in names.get(path.strip(), ()):
            found.setdefault(exe, set()).update(p.strip().split(":")[0] for p in packages.split(","))
    return found


class PackagesTest(unittest.TestCase):
    def test_every_command_comes_from_an_installed_package(self):
        table = installed()
        ok = allowed(table)
        used = {}
        for path, reader in sources():
            for word in set(reader(path)):
                if "/" in word and not word.startswith("/"):
                    continue  # the project's own programs
                exe = word if word.startswith("/") else shutil.which(word)
                if exe is not None and os.path.isfile(exe) and not exe.startswith(TOP):
                    used.setdefault(exe, set()).add(os.path.relpath(path, TOP))
        found = owners(used)
        missing = {f"{exe} ({', '.join(sorted(found[exe]))})": sorted(where)
                   for exe, where in used.items() if exe in found and not found[exe] & ok}
        self.assertEqual({}, missing, "commands from packages scripts/packages.txt does not install")

    def test_the_check_sees_a_missing_package(self):
        # The namespace test's "ip" must be found, and its package is iproute2.
        words = set(cpp_commands(os.path.join(TOP, "tests/Hmi_Home_Menu_test.cpp")))
        self.assertIn("ip", words)
        ip = shutil.which("ip")
        if ip:
            self.assertIn("iproute2", owners([ip])[ip])
            self.assertNotIn("iproute2", allowed(installed()) - listed_packages())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
