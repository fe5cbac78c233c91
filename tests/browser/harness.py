"""The browser tests' harness: the controller's stack as scripts/run starts it (a board root
laid out by scripts/mkroot with the build's program, the I/O controller simulator with its pool
model, lighttpd from scripts/lighttpd-conf on a free loopback port), headless Chromium driven
through chromedriver, and a test case base class that starts one stack and one browser per
class and fails a test whose pages logged a script error or failed to load a resource."""
import contextlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("CORVANTA_BUILD", os.path.join(TOP, "build"))
LIGHTTPD = "/usr/sbin/lighttpd"
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# The remote client's address: the test's own web server takes it from a header the browser
# sends (the browser itself always connects from 127.0.0.1, which is the panel).
REMOTE_ADDRESS = "127.0.0.2"
# Shown to the panel while the program loads its measurement database at the start.
LOADING_POPUP = "7.12566.0"
PANEL = (800, 480)
DESKTOP = (1280, 800)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, timeout=10.0, step=0.05):
    """check() until it answers something true; its last answer, or AssertionError naming what."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what} (last: {value!r})")
        time.sleep(step)


def pids_with(marker, exe_suffix=None):
    """Processes whose command line or environment contains marker (bytes)."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read()
            with open(f"/proc/{entry}/environ", "rb") as f:
                env = f.read()
            exe = os.readlink(f"/proc/{entry}/exe")
        except OSError:
            continue
        if exe_suffix is not None and not exe.endswith(exe_suffix):
            continue
        if marker in cmdline or marker in env:
            pids.append(int(entry))
    return pids


def end(proc, timeout=10):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Stack:
    """A board root with the simulator and lighttpd. With remote, lighttpd also listens on a
    second port whose requests carry the address the client names in X-Forwarded-For. listen is
    the address lighttpd binds, as scripts/run's CORVANTA_LISTEN."""

    def __init__(self, remote=False, build=None, listen="127.0.0.1"):
        self.build = build or BUILD
        self.remote = remote
        self.listen = listen
        self.tmp = tempfile.TemporaryDirectory(prefix="corvanta-browser-")
        self.iocsim = None
        self.server = None

    def start(self, prepare=None):
        self.root = subprocess.check_output(
            [os.path.join(TOP, "scripts/mkroot"), os.path.join(self.tmp.name, "root"), self.build],
            text=True).strip()
        if prepare is not None:
            prepare(self.root)
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}/"
        conf = subprocess.check_output(
            [os.path.join(TOP, "scripts/lighttpd-conf"), self.root, str(self.port), self.listen], text=True)
        if self.remote:
            self.remote_port = free_port()
            self.remote_url = f"http://127.0.0.1:{self.remote_port}/"
            conf = conf.replace('server.modules = ( "mod_fastcgi"',
                                'server.modules = ( "mod_extforward", "mod_fastcgi"', 1)
            conf += (f'$SERVER["socket"] == "127.0.0.1:{self.remote_port}" {{\n'
                     f'    extforward.forwarder = ( "127.0.0.1" => "trust" )\n'
                     f'    extforward.headers = ( "X-Forwarded-For" )\n'
                     f'}}\n')
        conf_path = os.path.join(self.tmp.name, "lighttpd.conf")
        with open(conf_path, "w") as f:
            f.write(conf)

        self.iocsim = subprocess.Popen([os.path.join(self.build, "platform/iocsim/iocsim"), self.root, "pool"])
        wait_for("the simulator's socket and line",
                 lambda: self.iocsim.poll() is not None or (
                     os.path.exists(self.sock_path()) and os.path.islink(os.path.join(self.root, "dev/ttyAT2"))))
        if self.iocsim.poll() is not None:
            raise AssertionError(f"the simulator ended with {self.iocsim.returncode}")
        self.server = subprocess.Popen([LIGHTTPD, "-D", "-f", conf_path])
        # The program starts on the first request and answers once its start-up is done.
        deadline = time.monotonic() + 60
        last = None
        while time.monotonic() < deadline:
            try:
                with urllib.request.urlopen(self.url, timeout=10) as r:
                    if r.status == 200:
                        self.wait_loaded(r.read().decode())
                        return self
            except OSError as e:
                last = e
            if self.server.poll() is not None:
                raise AssertionError(f"lighttpd ended with {self.server.returncode}")
            time.sleep(0.2)
        raise AssertionError(f"no answer from {self.url}: {last}")

    def wait_loaded(self, window):
        """Waits until the program has loaded its measurement database: until then every page
        of the panel is the pop-up that says so, and values set are not taken."""
        sid = re.search(r'data-sid="([A-Za-z0-9]{32})"', window).group(1)

        def loaded():
            request = urllib.request.Request(f"{self.url}?sid={sid}", data=b'{"get":[]}',
                                             headers={"Content-Type": "application/json"})
            with urllib.request.urlopen(request, timeout=10) as r:
                reply = json.loads(r.read())
            return reply.get("event", {}).get("data") != LOADING_POPUP
        wait_for("the program to load its database", loaded, timeout=60, step=0.2)

    def sock_path(self):
        return os.path.join(self.root, "var/run/iocsim.sock")

    def sim(self, command):
        """One simulator command; its answer lines (the last one "ok ...") or AssertionError."""
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(5)
            s.connect(self.sock_path())
            s.sendall(command.encode() + b"\n")
            data = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
                lines = data.decode().splitlines()
                if data.endswith(b"\n") and lines and lines[-1].split()[0] in ("ok", "error"):
                    break
        lines = data.decode().splitlines()
        if not lines or not lines[-1].startswith("ok"):
            raise AssertionError(f"simulator: {command!r} -> {lines}")
        return lines

    def path(self, board_path):
        return os.path.join(self.root, board_path.lstrip("/"))

    def faults(self):
        """What the web server's log holds of the program's crashes and sanitizer reports (the
        program's standard error goes there)."""
        try:
            with open(self.path("var/run/lighttpd.error.log"), errors="replace") as f:
                text = f.read()
        except OSError:
            return []
        return [line for line in text.splitlines()
                if "Sanitizer" in line or "runtime error:" in line or "child signal" in line or "child exited" in line]

    def program_pids(self):
        return pids_with(f"CORVANTA_ROOT={self.root}".encode(), "/wui-fcgi")

    def stop(self):
        end(self.server)
        end(self.iocsim)
        # lighttpd ends the program it started, but not always at once.
        with contextlib.suppress(AssertionError):
            wait_for("the program to end", lambda: not self.program_pids(), timeout=10)
        for pid in self.program_pids():
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        wait_for("the program to end", lambda: not self.program_pids(), timeout=10)
        self.tmp.cleanup()


class Browser:
    """Headless Chromium with a fresh profile; every console message and every response of the
    session is kept, so that a test can ask for the page errors and failed loads since it began."""

    def __init__(self, headers=None):
        self.profile = tempfile.mkdtemp(prefix="corvanta-chromium-")
        opts = Options()
        opts.binary_location = CHROMIUM
        for flag in ("--headless", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--no-first-run", "--disable-sync", "--disable-quic",
                     "--disable-dev-shm-usage", f"--user-data-dir={self.profile}",
                     f"--window-size={DESKTOP[0]},{DESKTOP[1]}"):
            opts.add_argument(flag)
        if os.geteuid() == 0:
            opts.add_argument("--no-sandbox")
        opts.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.service = Service(CHROMEDRIVER)
        self.driver = webdriver.Chrome(service=self.service, options=opts)
        self.driver.set_page_load_timeout(30)
        self.driver.execute_cdp_cmd("Network.enable", {})
        if headers:
            self.driver.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": headers})
        self.console = []
        self.responses = {}
        self.failures = []
        self.size(*PANEL)

    def size(self, width, height):
        """The page's viewport in CSS pixels, as the panel or a desktop browser has it."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def collect(self):
        for entry in self.driver.get_log("browser"):
            self.console.append(entry)
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            params = message.get("params", {})
            if message["method"] == "Network.responseReceived":
                r = params["response"]
                self.responses[params["requestId"]] = (r["url"], r["status"])
                if r["status"] >= 400:
                    self.failures.append(f'{r["status"]} {r["url"]}')
            elif message["method"] == "Network.loadingFailed" and not params.get("canceled"):
                self.failures.append(f'{params.get("errorText")} {params.get("type")} request {params["requestId"]}')

    def mark(self):
        """Where the logs stand now; problems(mark) names what came after it."""
        self.collect()
        return len(self.console), len(self.failures)

    def problems(self, since=(0, 0)):
        self.collect()
        errors = [f'console {e["level"]}: {e["message"]}' for e in self.console[since[0]:]
                  if e["level"] in ("SEVERE", "WARNING")]
        return errors + [f"load failed: {f}" for f in self.failures[since[1]:]]

    def statuses(self):
        self.collect()
        return list(self.responses.values())

    def quit(self):
        try:
            self.driver.quit()
        except WebDriverException:
            pass
        # Nothing of this browser may outlive the test.
        marker = self.profile.encode()
        with contextlib.suppress(AssertionError):
            wait_for("the browser to end", lambda: not pids_with(marker), timeout=10)
        for pid in pids_with(marker):
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        shutil.rmtree(self.profile, ignore_errors=True)


def screenshot_dir(build=None):
    path = os.path.join(build or BUILD, "screenshots")
    os.makedirs(path, exist_ok=True)
    return path


class BrowserCase(unittest.TestCase):
    """One stack and one browser for all tests of a class. Each test fails when a page logged a
    script error or warning, or a request failed, while it ran."""

    remote = False
    listen = "127.0.0.1"
    viewport = PANEL
    faults_seen = 0

    @classmethod
    def prepare_root(cls, root):
        """What a class puts into the board root before the program starts."""

    @classmethod
    def setUpClass(cls):
        cls.stack = Stack(remote=cls.remote, listen=cls.listen)
        try:
            cls.stack.start(cls.prepare_root)
            headers = {"X-Forwarded-For": REMOTE_ADDRESS} if cls.remote else None
            cls.browser = Browser(headers)
        except BaseException:
            cls.stack.stop()
            raise
        cls.driver = cls.browser.driver
        # One program for the whole class: another one would mean it crashed and was restarted.
        cls.program = cls.stack.program_pids()
        cls.base_url = cls.stack.remote_url if cls.remote else cls.stack.url

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.stack.stop()

    def setUp(self):
        self.since = self.browser.mark()
        self.driver.switch_to.default_content()
        self.browser.size(*self.viewport)

    def tearDown(self):
        # A test that failed already says why; the page's problems go with it in either case.
        problems = self.browser.problems(self.since)
        self.driver.switch_to.default_content()
        problems += [f"program: {line}" for line in self.stack.faults()[self.faults_seen:]]
        type(self).faults_seen = len(self.stack.faults())
        if self.stack.program_pids() != self.program:
            problems.append(f"the program {self.program} was replaced by {self.stack.program_pids()}")
        if problems:
            self.fail("the pages logged problems:\n" + "\n".join(problems))

    # --- driving the window and its page frame -------------------------------------------------

    def open_window(self):
        """The hotkey window of a new visit: GET / as a person would open it."""
        self.driver.switch_to.default_content()
        self.driver.get(self.base_url)
        body = self.driver.find_element(By.TAG_NAME, "body")
        self.sid = body.get_attribute("data-sid")
        self.assertRegex(self.sid or "", r"^[A-Za-z0-9]{32}$")
        return self.sid

    def start_at_home(self):
        """The window, taken to the home page: the panel's window opens where it was left."""
        self.open_window()
        self.wait_page(lambda d: d.execute_script("return location.href").find("cmd=") >= 0,
                       "the window's first page")
        self.hotkey("home")
        self.wait_kind("home")

    @contextlib.contextmanager
    def in_page(self):
        """Inside the window's page frame."""
        self.driver.switch_to.default_content()
        self.driver.switch_to.frame(self.driver.find_element(By.CSS_SELECTOR, "iframe[name=page]"))
        try:
            yield self.driver
        finally:
            self.driver.switch_to.default_content()

    def page_url(self):
        with self.in_page() as d:
            return d.execute_script("return location.href")

    def page_cmd(self):
        """The "t.i.p" of the page the frame shows (from its address), or None."""
        url = self.page_url()
        if "cmd=" not in url:
            return None
        return url.split("cmd=", 1)[1].split("&", 1)[0]

    def wait_page(self, predicate, what, timeout=10):
        """Waits until predicate(driver) is true inside the page frame."""
        def check():
            try:
                with self.in_page() as d:
                    if d.execute_script("return document.readyState") != "complete":
                        return False
                    return predicate(d)
            except WebDriverException:
                return False
        return wait_for(what, check, timeout=timeout, step=0.1)

    def hotkey(self, name):
        self.driver.switch_to.default_content()
        self.driver.find_element(By.CSS_SELECTOR, f"nav.hotkeys button.{name}").click()

    def shoot(self, name, sizes=(PANEL, DESKTOP)):
        """Screenshots of the window as it is, at the panel's and a desktop's size."""
        self.driver.switch_to.default_content()
        for width, height in sizes:
            self.browser.size(width, height)
            time.sleep(0.3)  # a relayout after the resize
            self.driver.save_screenshot(os.path.join(screenshot_dir(), f"{name}-{width}x{height}.png"))
        self.browser.size(*self.viewport)

    def post_json(self, body):
        """A JSON request of this session from inside the page (same origin, the browser's own)."""
        script = ("const done = arguments[arguments.length - 1];"
                  "fetch('/?sid=' + arguments[0], {method: 'POST', headers: {'Content-Type': 'application/json'},"
                  " body: JSON.stringify(arguments[1])}).then(r => r.json()).then(done, e => done({error: String(e)}));")
        self.driver.switch_to.default_content()
        return self.driver.execute_async_script(script, self.sid, body)

    def wait_kind(self, *classes, timeout=10):
        """Waits until the page frame shows a page whose body has all these classes."""
        want = list(classes)
        return self.wait_page(
            lambda d: d.execute_script(
                "return arguments[0].every(c => document.body && document.body.classList.contains(c))", want),
            f"a page of kind {' '.join(want)} (showing {self.safe_cmd()})", timeout)

    def safe_cmd(self):
        try:
            return self.page_url()
        except WebDriverException as e:
            return f"? ({e.msg})"

    def click(self, css, text=None, timeout=10):
        """Clicks, inside the page frame, the shown element matching css (and with this text)."""
        def find(d):
            for el in d.find_elements(By.CSS_SELECTOR, css):
                if el.is_displayed() and (text is None or el.text.strip() == text):
                    el.click()
                    return True
            return False
        self.wait_page(find, f"a shown {css!r}" + (f" reading {text!r}" if text else ""), timeout)

    def text_of(self, css):
        with self.in_page() as d:
            return d.find_element(By.CSS_SELECTOR, css).text.strip()

    def wait_text(self, css, predicate, what, timeout=10):
        """Waits until predicate(text of css in the page frame) holds; that text."""
        found = {}
        def check(d):
            els = d.find_elements(By.CSS_SELECTOR, css)
            if not els:
                return False
            found["text"] = els[0].get_attribute("textContent").strip()
            return predicate(found["text"])
        try:
            self.wait_page(check, what, timeout)
        except AssertionError as e:
            raise AssertionError(f"{e}; {css} reads {found.get('text')!r}") from None
        return found["text"]

    def press(self, keys):
        """Types keys on the page's own keypad or keyboard: a shown button for each character."""
        for ch in keys:
            self.click("button", text=ch)

    def open_page(self, target):
        """Shows the page "t.i.p" in the window's frame through the page script's own call."""
        self.driver.switch_to.default_content()
        self.driver.execute_script(
            "if (!window.wui_core) throw new Error('the window has no wui_core'); wui_core.open(arguments[0]);",
            target)

    def show_frame(self, target):
        """Loads the page "t.i.p" into the window's frame by its address (as the session asks for
        it), without the page script: for the screenshots of every page kind."""
        self.driver.switch_to.default_content()
        self.driver.execute_script(
            "document.querySelector('iframe[name=page]').src = '/?sid=' + arguments[0] + '&cmd=' + arguments[1];",
            self.sid, target)
        self.wait_page(lambda d: f"cmd={target}" in d.execute_script("return location.href"),
                       f"the frame to show {target}")

    def page_resources(self, frame=True):
        """Every style sheet, script and image the page frame's document names (elements, inline
        styles and the rules of its style sheets, imported ones too), each with its HTTP status."""
        script = r"""
const done = arguments[arguments.length - 1];
const urls = new Set();
const add = (u, base) => { if (u) urls.add(new URL(u, base || document.baseURI).href); };
document.querySelectorAll('img[src], script[src], link[rel=stylesheet][href], input[src]')
  .forEach(e => add(e.getAttribute('src') || e.getAttribute('href')));
const inUrl = /url\(\s*['"]?([^'")]+)['"]?\s*\)/g;
document.querySelectorAll('[style]').forEach(e => {
  for (const m of e.getAttribute('style').matchAll(inUrl)) add(m[1]);
});
const walk = sheet => {
  let rules;
  try { rules = sheet.cssRules; } catch (e) { return; }
  for (const r of rules) {
    if (r.styleSheet) { add(r.href, sheet.href); walk(r.styleSheet); continue; }
    if (r.cssRules) { walk({cssRules: r.cssRules, href: sheet.href}); }
    const text = r.cssText || '';
    for (const m of text.matchAll(inUrl)) if (!m[1].startsWith('data:')) add(m[1], sheet.href);
  }
};
for (const s of document.styleSheets) walk(s);
Promise.all([...urls].map(u => fetch(u).then(r => [u, r.status], e => [u, String(e)])))
  .then(done);
"""
        if not frame:
            self.driver.switch_to.default_content()
            return self.driver.execute_async_script(script)
        with self.in_page() as d:
            return d.execute_async_script(script)
