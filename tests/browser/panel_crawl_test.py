#!/usr/bin/env python3
"""Every page the panel can reach, fetched over HTTP from the whole stack (lighttpd, the program,
the simulator) and read as a technician would, in the factory configuration and again with the
outputs, the filter pump on three relays, the backwash, the flocculant and the salt electrolysis
active: no internal number as a value, no choice without a name, no empty menu, no row name twice
in one menu, and every choice shown offers the values the code tests it against."""
import collections
import csv
import html
import json
import os
import re
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

sys.path.insert(0, os.path.join(harness.TOP, "tools", "hmi_gen"))
import reader_check  # noqa: E402

ROOTS = ["3.16909.0", "2.17001.0"]
OPEN = re.compile(r"wui\(3,'(\d+\.\d+\.\d+)'\)")
ROW = re.compile(r'<div class="row ([^"]*)"[^>]*>(.*?)</div>', re.S)
OPTION = re.compile(r'<button class="option[^>]*>.*?<span class="name">(.*?)</span>', re.S)
SAID_TWICE = re.compile(r"\b(\w+ \d+)\b.*\b\1\b")
OK_BUTTON = "23.15001.0"
MODEL_TEXT = 11012
# Pop-ups whose OK starts a board job rather than opening the menu behind them.
NOT_CONFIRMED = {"1.1124.0", "1.1127.0"}
# The production and trade-show tools (interface tests, production test steps) are the factory's
# pages, not a technician's; their empty steps are left as they are.
FACTORY_TOOLS = "2.17012.0"
# Kinds of page that are no menu of settings and lead nowhere new: help texts.
NOT_FOLLOWED = {"5"}


def text(fragment):
    return html.unescape(re.sub(r"<[^>]+>", "", fragment)).strip()


def data_rows(name):
    with open(os.path.join(harness.TOP, "data", name), newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


class Tables:
    """What the real data says about the rows a page shows."""

    def __init__(self):
        ids = {r["name"]: int(r["id"]) for r in data_rows("items.csv")}
        self.enum_type = {int(r["id"]): int(r["type"]) for r in data_rows("enum_items.csv")}
        self.options = {int(r["type"]): [int(v) for v in r["options"].split()] for r in data_rows("enum_types.csv")}
        # The home boxes' mode and status numbers: the boxes' colours, never a value to read.
        self.internal = {ids[r[k]] for r in data_rows("box_addon_switch.csv")
                         for k in ("mode_item", "status_item") if r[k]}
        self.tested = collections.defaultdict(set)
        for item, value, where in reader_check.scan(os.path.join(harness.TOP, "src")):
            if item in ids and value in ids:
                self.tested[ids[item]].add((ids[value], value, where))


class Crawl:
    """One panel session walking every page it is offered, breadth first."""

    def __init__(self, stack):
        self.stack = stack
        with urllib.request.urlopen(stack.url, timeout=10) as r:
            self.sid = re.search(r'data-sid="([A-Za-z0-9]{32})"', r.read().decode()).group(1)
        self.pages = {}
        self.parent = {}

    def get(self, target):
        with urllib.request.urlopen(f"{self.stack.url}?sid={self.sid}&cmd={target}", timeout=10) as r:
            return r.read().decode()

    def post(self, body):
        request = urllib.request.Request(f"{self.stack.url}?sid={self.sid}", data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as r:
            return json.loads(r.read())

    def open(self, target):
        """The page; past its arrival pop-up (a safety notice) when OK opens it."""
        page = self.get(target)
        if 'class="menu popup"' in page and f"'{OK_BUTTON}'" in page and target not in NOT_CONFIRMED:
            reply = self.post({"set": {OK_BUTTON: "function"}})
            if reply.get("event", {}).get("data") == target:
                page = self.get(target)
        return page

    def walk(self):
        self.pages, self.parent = {}, {}
        queue = collections.deque(ROOTS)
        while queue:
            target = queue.popleft()
            if target in self.pages or target.split(".")[0] in NOT_FOLLOWED:
                continue
            page = self.pages[target] = self.open(target)
            found = OPEN.findall(page)
            pages = re.search(r'class="page">(\d+)/(\d+)<', page)
            if pages and target.endswith(".0"):
                found += [target.rsplit(".", 1)[0] + f".{n}" for n in range(1, int(pages.group(2)))]
            for t in found:
                self.parent.setdefault(t, target)
                queue.append(t)
        return self

    def behind(self, target, menu):
        """Whether the crawl reached target through menu."""
        while target in self.parent:
            target = self.parent[target]
            if target == menu:
                return True
        return False

    def choose(self, item, pick):
        """Sets a choice as the panel does: from its menu, on its input page, the first option
        pick(name) accepts."""
        target = f"26.{item}.0"
        self.open(self.parent[target])
        page = self.open(target)
        names = [text(o) for o in OPTION.findall(page)]
        mask = int(re.search(r'data-mask="(\d+)"', page).group(1))
        index = next((i for i, n in enumerate(names) if mask >> i & 1 and pick(n)), None)
        if index is None:
            raise AssertionError(f"{item}: no option to choose among {names} (mask {mask:#x})")
        reply = self.post({"set": {f"35.{item}.value": str(1 << index)}})
        if reply.get("status", {}).get("code", 0) != 0:
            raise AssertionError(f"{item} = {names[index]}: {reply}")
        return names[index]

    def menus(self):
        """(menu, title, [(classes, item, name, value, unit)], whether it has buttons) over all
        pages of each menu."""
        by_menu = collections.defaultdict(list)
        titles, buttons = {}, set()
        for target, page in self.pages.items():
            kind, menu, _ = target.split(".")
            if kind != "1" or 'class="menu standard"' not in page:
                continue
            titles[menu] = text(re.search(r"<h1>(.*?)</h1>", page, re.S).group(1))
            if '<div class="functions' in page:
                buttons.add(menu)
            for classes, body in ROW.findall(page):
                if "space" in classes:
                    continue
                field = {k: re.search(rf'class="{k}"[^>]*>(.*?)</span>', body, re.S) for k in ("name", "value", "unit")}
                item = re.search(r'id="\d+\.(\d+)\.(?:value|name)"', body)
                by_menu[menu].append((classes, int(item.group(1)) if item else None,
                                      *(text(m.group(1)) if m else "" for m in field.values())))
        return [(m, titles[m], by_menu[m], m in buttons) for m in sorted(titles)]

    def choices(self):
        """(item, title, [option names], options the page offers) of every choice page."""
        for target, page in sorted(self.pages.items()):
            kind, item, _ = target.split(".")
            form = re.search(r'<form class="input"[^>]*data-options="(\d+)"', page)
            if kind == "26" and form:
                yield (int(item), text(re.search(r"<h1>(.*?)</h1>", page, re.S).group(1)),
                       [text(o) for o in OPTION.findall(page)], int(form.group(1)))


def active_configuration(crawl):
    """Outputs 1-10, the filter pump with eco, normal and high on three relays, the backwash,
    the flocculant and the salt electrolysis active."""
    def is_active(name):
        return name in ("Active", "Yes", "On")
    for item in (5137, 5144, 5151, 5158, 5484, 5518, 5552, 5586, 5620, 5654, 5170, 5688, 5165):
        crawl.choose(item, is_active)
    crawl.walk()
    taken = set()
    for item in (5174, 5173, 5175):  # the pump's eco, normal and high relays
        taken.add(crawl.choose(item, lambda n: n.startswith("OUT") and n not in taken))


class PanelCrawlTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = Tables()

    def crawl_checks(self, configure=None):
        stack = harness.Stack().start()
        self.addCleanup(stack.stop)
        crawl = Crawl(stack).walk()
        if configure:
            configure(crawl)
            crawl = Crawl(stack).walk()
        menus, choices = crawl.menus(), list(crawl.choices())
        self.assertTrue(menus and choices, "the crawl found no pages")
        if configure:
            self.assertIn("1360", [m for m, _, rows, _ in menus if rows], "no filter pump quick menu")

        # The device's model as Device status names it: a chlorine device shows no bromine twin.
        model = " ".join(r[3] for _, _, rows, _ in menus for r in rows if r[1] == MODEL_TEXT)
        for menu, title, rows, buttons in menus:
            where = f"menu {menu} \"{title}\""
            if "Chlorine" in model:
                with self.subTest("no bromine setting on a chlorine device", menu=menu):
                    self.assertFalse([r[2] for r in rows if "bromine" in r[2].lower()], where)
            with self.subTest("no empty menu", menu=menu):
                self.assertTrue(rows or buttons or crawl.behind(f"1.{menu}.0", FACTORY_TOOLS), f"{where} is empty")
            with self.subTest("no row name twice", menu=menu):
                names = collections.Counter(r[2] for r in rows if r[2])
                self.assertFalse([n for n, c in names.items() if c > 1], where)
                # "Output 1 active Output 1": a name and the output's name that it already says.
                self.assertFalse([n for n in names if SAID_TWICE.search(n)], where)
            for classes, item, name, value, unit in rows:
                with self.subTest("no internal number", menu=menu, item=item):
                    self.assertFalse(item in self.tables.internal, f"{where}: \"{name} {value}\"")
                    if "enum" in classes:
                        self.assertNotRegex(value, r"^-?\d+$", f"{where}: \"{name} {value}\"")
        for item, title, names, offered in choices:
            with self.subTest("choices have names", item=item):
                self.assertTrue(names and all(names), f"choice {item} \"{title}\": {names}")
            with self.subTest("choices offer what the code tests", item=item):
                options = self.tables.options[self.tables.enum_type[item]]
                self.assertEqual(offered, len(options), f"choice {item} \"{title}\"")
                missing = [(v, where) for value, v, where in self.tables.tested[item] if value not in options]
                self.assertFalse(missing, f"choice {item} \"{title}\" lacks what its readers test")
        self.assertFalse(stack.faults(), "\n".join(stack.faults()))

    def test_factory_configuration(self):
        self.crawl_checks()

    def test_equipment_active(self):
        self.crawl_checks(active_configuration)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
