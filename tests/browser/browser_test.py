#!/usr/bin/python3
"""The browser view in a real browser: headless Chromium, driven by Selenium, against the real
mpconsole (its window on an Xvfb of its own) with mpsim on a pseudo-terminal.

usage: browser_test.py MPCONSOLE MPSIM [--screenshot PNG] [unittest arguments]

Chromium and its driver are found on PATH, or named by MP_CHROMIUM and MP_CHROMEDRIVER.
Exits 77 (skipped) when a tool is missing. --screenshot saves the full page at 1280 x 1000
instead of testing.
"""
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

MPCONSOLE = MPSIM = None
kSkip = 77
kTools = ["Xvfb", "xdotool", "import", "convert", "ip", "curl"]

# Where the console draws what the tests look at (x, y of the top-left pixel, width, height).
kScanFieldTenthCell = (5 + 9 * 8, 270, 8, 8)    # blank in "<S>CAN ON", the last F of "<S>CAN OFF"
kVfoAFrequency = (430, 70, 13 * 8, 8)           # "14.195,00 kHz"
kVfoAPrompt = (5, 70, 10 * 8, 8)                # "Set VFO-A " ...
kVfoAPromptMark = (85, 70, 8, 8)                # ... "?", wiped once the keyboard is emptied
kNoticeStrip = (400, 570, 49 * 8, 8)            # the link notice
# The simulator's meters, each its own value, so that a column mixed up shows.
kMeters = {"00": 120, "80": 60, "85": 30, "81": 15}  # main S-meter, PO, SWR, ALC


kSessionDirs = []


def session_dir(prefix):
    """A directory for one session's logs: removed after a run that passed, else kept and named."""
    kSessionDirs.append(tempfile.mkdtemp(prefix=prefix))
    return kSessionDirs[-1]


def find_program(env, *names):
    if os.environ.get(env):
        return os.environ[env]
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def eventually(condition, limit_s=30, every_s=0.1):
    """The condition's first true value, or None once the limit has passed."""
    end = time.monotonic() + limit_s
    while True:
        value = condition()
        if value or time.monotonic() >= end:
            return value or None
        time.sleep(every_s)


def read_line(fd, limit_s):
    line = b""
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        if not select.select([fd], [], [], 0.1)[0]:
            continue
        c = os.read(fd, 1)
        if not c:
            return None
        if c == b"\n":
            return line.decode()
        line += c
    return None


class Ppm:
    """An RGB picture read from a binary PPM, as ImageMagick writes it."""

    def __init__(self, data):
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        if not m:
            raise ValueError("not a binary PPM")
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.rgb = data[m.end():m.end() + self.width * self.height * 3]

    def region(self, x, y, w, h):
        return b"".join(self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                        for r in range(h))

    def first_difference(self, other):
        """None when both hold the same pixels, else why not."""
        if (self.width, self.height) != (other.width, other.height):
            return f"{self.width}x{self.height} against {other.width}x{other.height}"
        if self.rgb == other.rgb:
            return None
        count = sum(1 for i in range(0, len(self.rgb), 3) if self.rgb[i:i + 3] != other.rgb[i:i + 3])
        i = next(i for i in range(0, len(self.rgb), 3) if self.rgb[i:i + 3] != other.rgb[i:i + 3]) // 3
        return (f"{count} pixels differ, the first at ({i % self.width}, {i // self.width}): "
                f"{tuple(self.rgb[i * 3:i * 3 + 3])} against {tuple(other.rgb[i * 3:i * 3 + 3])}")


def lit(rgb):
    return any(rgb)


class Station:
    """Xvfb, mpsim and mpconsole, each started here and ended here by its pid."""

    def __init__(self, dir):
        self.dir = dir
        self.children = []

    def path(self, name):
        return os.path.join(self.dir, name)

    def spawn(self, argv, stderr_file, **kw):
        with open(self.path(stderr_file), "w") as err:
            p = subprocess.Popen(argv, stderr=err, **kw)
        self.children.append(p)
        return p

    def stop(self, p, grace_s=5):
        if p.stdout:
            p.stdout.close()
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(grace_s)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def stop_all(self):
        for p in reversed(self.children):
            self.stop(p)

    def start_x(self):
        for _ in range(3):
            r, w = os.pipe()
            xvfb = self.spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
                              "xvfb.log", pass_fds=(w,), stdout=subprocess.DEVNULL)
            os.close(w)
            number = read_line(r, 30)
            os.close(r)
            if number is None:
                raise RuntimeError("Xvfb did not start")
            self.display = ":" + number
            if eventually(lambda: self.x_run(["xdpyinfo"]).returncode == 0, 5):
                return
            self.stop(xvfb)  # another server took the number first
        raise RuntimeError("no reachable Xvfb display")

    def x_run(self, argv):
        return subprocess.run(argv, env=dict(os.environ, DISPLAY=self.display), capture_output=True)

    def start_sim(self, state=None):
        if state is None:
            state = ["--s-meter-jitter", "0", *(a for code, value in kMeters.items() for a in ("--meter", f"{code}={value}"))]
        self.sim = self.spawn([MPSIM, *state, "--log", self.path("mpsim.log")],
                              "mpsim.err", stdout=subprocess.PIPE)
        self.pty = read_line(self.sim.stdout.fileno(), 30)
        if not self.pty:
            raise RuntimeError("mpsim printed no device")

    def sim_log(self):
        with open(self.path("mpsim.log")) as f:
            return f.read()

    def console_env(self):
        return dict(os.environ, DISPLAY=self.display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
                    MPCONSOLE_COM1=self.pty, MPCONSOLE_COM2="none", MPCONSOLE_COM3="none", MPCONSOLE_COM4="none")

    def start_console(self, args, prefix=(), port_key="1"):
        """The console, its port chosen on standard input; the web view's address once it said it."""
        self.console_err = self.path("console.err")
        self.console = self.spawn([*prefix, MPCONSOLE, "--no-rigctld", "--no-flrig", *args], "console.err",
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=self.console_env())
        self.console.stdin.write(port_key.encode())
        self.console.stdin.close()
        said = eventually(lambda: re.search(r"mpconsole: web view on http://(\S+):(\d+)/", self.read_err()), 30)
        if not said:
            raise RuntimeError("the console named no web address: " + self.read_err())
        return said.group(1), int(said.group(2))

    def read_err(self):
        with open(self.console_err) as f:
            return f.read()

    def window(self):
        return eventually(lambda: self.x_run(["xdotool", "search", "--name", "^mpconsole$"]).stdout.split(), 30)[0]

    def window_picture(self):
        shot = self.x_run(["import", "-window", self.window_id, "-depth", "8", "ppm:-"])
        return Ppm(shot.stdout) if shot.returncode == 0 else None


def png_to_ppm(png):
    return Ppm(subprocess.run(["convert", "png:-", "-depth", "8", "ppm:-"], input=png,
                              capture_output=True, check=True).stdout)


def start_browser(dir):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--force-color-profile=srgb", "--hide-scrollbars",
                 "--user-data-dir=" + os.path.join(dir, "chromium")]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    service = Service(executable_path=CHROMEDRIVER, log_path=os.path.join(dir, "chromedriver.log"))
    return webdriver.Chrome(service=service, options=options)


def raw_status(host, port, request):
    """The status code of a raw HTTP request, written as given."""
    with socket.create_connection((host, port), timeout=10) as s:
        s.sendall(request.encode())
        head = b""
        while b"\r\n" not in head:
            chunk = s.recv(4096)
            if not chunk:
                break
            head += chunk
    m = re.match(rb"HTTP/1\.1 (\d{3})", head)
    return int(m.group(1)) if m else None


class BrowserView(unittest.TestCase):
    """One console with its window and a browser on its page; the cases run in order."""

    @classmethod
    def setUpClass(cls):
        cls.dir = session_dir("mpconsole-browser-")
        cls.station = Station(cls.dir)
        cls.driver = None
        try:
            cls.station.start_x()
            cls.station.start_sim()
            cls.host, cls.port = cls.station.start_console(["--web", "127.0.0.1:0"])
            cls.base = f"http://{cls.host}:{cls.port}/"
            cls.station.window_id = cls.station.window()
            cls.driver = start_browser(cls.dir)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.driver:
            cls.driver.quit()
        cls.station.stop_all()

    # The page ---------------------------------------------------------------------------------

    def open_page(self, query="", width=1280, height=1000):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.driver.get(self.base + query)
        self.assertTrue(eventually(lambda: self.js("return document.getElementById('status').textContent") == "live"),
                        "the page never went live")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def page_region(self, x, y, w, h):
        rgba = self.js("return Array.from(document.getElementById('picture').getContext('2d')"
                       ".getImageData(arguments[0], arguments[1], arguments[2], arguments[3]).data)", x, y, w, h)
        return bytes(v for i, v in enumerate(rgba) if i % 4 != 3)

    def type_keys(self, keys):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.driver).send_keys(keys).perform()

    def window_region(self, region):
        shot = self.station.window_picture()
        return shot.region(*region) if shot else None

    def radio(self):
        with urllib.request.urlopen(self.base + "api/radio", timeout=10) as r:
            return json.load(r)

    def polls_in(self, seconds):
        before = self.station.sim_log().count("\n")
        time.sleep(seconds)
        return self.station.sim_log().count("\n") - before

    def plotted(self):
        """The rows the graph shows: S-meter, PO, SWR, ALC."""
        return self.js("const g = window.meterPlot.graph; if (!g) return [];"
                       "const rows = []; for (let i = 0; i < g.numRows(); i++)"
                       "  rows.push([1, 2, 3, 4].map(c => g.getValue(i, c)));"
                       "return rows;")

    def passes(self):
        return self.station.sim_log().count("read meter 00 (main S-meter)")

    def scanning_off_shows(self, off):
        """The window and the page both show the scan field as off (or on)."""
        window = self.window_region(kScanFieldTenthCell)
        page = self.page_region(*kScanFieldTenthCell)
        return window is not None and lit(window) == off and page == window

    # The cases --------------------------------------------------------------------------------

    def test_1_plot_holds_a_point_a_pass_and_api_holds_the_radio(self):
        self.open_page()
        # Whether the page has the keys, as the window's focus comes and goes (headless, it never
        # goes by itself).
        focus_line = "return document.getElementById('keys').textContent"
        self.assertEqual(self.js(focus_line), "keys go to the radio")
        self.js("window.dispatchEvent(new FocusEvent('blur'))")
        self.assertEqual(self.js(focus_line), "click here to give the keys to the radio")
        self.js("window.dispatchEvent(new FocusEvent('focus'))")
        self.assertEqual(self.js(focus_line), "keys go to the radio")

        rows = eventually(lambda: rows if len(rows := self.plotted()) >= 3 else None, 60)
        self.assertTrue(rows, "the plot never had three points")
        self.assertEqual(rows[-1], [kMeters["00"], kMeters["80"], kMeters["85"], kMeters["81"]])

        radio = self.radio()
        self.assertTrue(radio["answering"])
        self.assertEqual((radio["vfo_a"]["frequency_hz"], radio["vfo_a"]["mode"]), (14195000, "USB"))
        self.assertEqual((radio["vfo_b"]["frequency_hz"], radio["vfo_b"]["mode"]), (7050000, "LSB"))
        raw = {m["code"].upper(): m["raw"] for m in radio["meters"]}
        self.assertEqual(len(radio["meters"]), 14)
        self.assertEqual({code: raw.get(code) for code in kMeters}, kMeters)
        self.assertEqual(len(radio["flags"]), 42)

    def test_2_scan_key_stops_polling_and_the_picture_view_is_the_framebuffer(self):
        self.open_page()
        self.assertTrue(eventually(lambda: self.scanning_off_shows(False)), "scanning is not on at the start")
        self.type_keys("s")
        self.assertTrue(eventually(lambda: self.scanning_off_shows(True)), "the scan field shows no change")
        self.assertTrue(eventually(lambda: self.polls_in(2) == 0, 20), "mpsim is still being polled")
        # Standing still, the plot holds one point for each pass there was.
        if not eventually(lambda: len(self.plotted()) == self.passes(), 10):
            self.fail(f"{len(self.plotted())} points for {self.passes()} passes")

        self.open_page("?view=picture", 800, 600)
        window = self.station.window_picture()
        self.assertEqual((window.width, window.height), (800, 600))
        why = []

        def same():
            why[:] = [png_to_ppm(self.driver.get_screenshot_as_png()).first_difference(window)]
            return why[0] is None
        if not eventually(same, 20):
            self.fail("the picture view is not the window's framebuffer: " + why[0])

        self.open_page()
        self.type_keys("s")
        self.assertTrue(eventually(lambda: self.scanning_off_shows(False)), "scanning did not come back on")
        self.assertGreater(self.polls_in(2), 0)

    def test_3_a_and_five_digits_set_vfo_a(self):
        self.open_page()
        before = self.window_region(kVfoAFrequency)
        self.type_keys("a")
        # The digits count once the prompt is there and the keyboard emptied (its "?" wiped).
        self.assertTrue(eventually(lambda: lit(self.window_region(kVfoAPrompt))
                                   and not lit(self.window_region(kVfoAPromptMark))), "no prompt")
        self.type_keys("14250")
        self.assertTrue(eventually(lambda: "rx 00 50 42 01 0A |" in self.station.sim_log(), 20),
                        "mpsim got no VFO-A frequency")

        def shown():
            window = self.window_region(kVfoAFrequency)
            return window != before and self.page_region(*kVfoAFrequency) == window
        self.assertTrue(eventually(shown), "the page and the window do not show the new frequency")
        self.assertEqual(self.radio()["vfo_a"]["frequency_hz"], 14250000)

    def test_4_a_silent_radio_shows_its_notice_as_the_strip_does(self):
        self.open_page()
        notice = lambda: self.js("return document.getElementById('notice').textContent")
        self.assertEqual(notice(), "")
        self.station.sim.send_signal(signal.SIGSTOP)
        try:
            self.assertTrue(eventually(lambda: notice() == "no reply from radio"), f"the notice: {notice()!r}")
            self.assertEqual(self.radio()["notice"], "no reply from radio")
            self.assertTrue(eventually(lambda: self.page_region(*kNoticeStrip) == self.window_region(kNoticeStrip)
                                       and lit(self.page_region(*kNoticeStrip))))
        finally:
            self.station.sim.send_signal(signal.SIGCONT)
        self.assertTrue(eventually(lambda: notice() == ""), "the notice stayed once the radio answered")

    def test_5_foreign_origin_and_host_are_refused(self):
        upgrade = ("GET /ws HTTP/1.1\r\nHost: {host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n{origin}\r\n")
        plain = "GET /api/radio HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n"
        own = f"{self.host}:{self.port}"
        cases = [
            (upgrade, own, f"Origin: http://{own}\r\n", 101),
            (upgrade, own, "", 101),  # a script, not a browser
            (upgrade, own, "Origin: http://radio.example.com\r\n", 403),
            (upgrade, own, f"Origin: http://localhost:{self.port + 1}\r\n", 403),
            (plain, own, "", 200),
            (plain, f"localhost:{self.port}", "", 200),
            (plain, f"radio.example.com:{self.port}", "", 403),
            (plain, "radio.example.com", "", 403),
        ]
        for template, host, origin, status in cases:
            with self.subTest(host=host, origin=origin, request=template.split()[1]):
                self.assertEqual(raw_status(self.host, self.port, template.format(host=host, origin=origin)), status)

    def test_6_q_on_the_page_quits_and_the_page_says_the_link_is_lost(self):
        self.open_page()
        self.type_keys("q")
        self.assertEqual(self.station.console.wait(30), 0)
        self.assertTrue(eventually(lambda: self.js("return document.getElementById('status').textContent")
                                   .startswith("connection lost, retrying")), "the page did not see the loss")


@unittest.skipUnless(os.geteuid() == 0, "a network namespace of its own needs root")
class TokenOnANetwork(unittest.TestCase):
    """The console on a dummy interface's address in a network namespace of its own."""

    kAddress = "10.77.0.1"

    @classmethod
    def setUpClass(cls):
        cls.dir = session_dir("mpconsole-netns-")
        cls.netns = f"mpconsole-web-{os.getpid()}"
        cls.station = Station(cls.dir)
        subprocess.run(["ip", "netns", "add", cls.netns], check=True)
        try:
            cls.in_netns(["ip", "link", "set", "lo", "up"], check=True)
            # A dummy interface; where the kernel has no dummy driver, one end of a veth pair
            # (both ends in the namespace) does as well.
            if cls.in_netns(["ip", "link", "add", "d0", "type", "dummy"]).returncode != 0:
                cls.in_netns(["ip", "link", "add", "d0", "type", "veth", "peer", "name", "d1"], check=True)
            cls.in_netns(["ip", "addr", "add", cls.kAddress + "/24", "dev", "d0"], check=True)
            cls.in_netns(["ip", "link", "set", "d0", "up"], check=True)
            cls.station.start_x()
            cls.station.start_sim()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.station.stop_all()
        subprocess.run(["ip", "netns", "delete", cls.netns])

    @classmethod
    def in_netns(cls, argv, **kw):
        return subprocess.run(["ip", "netns", "exec", cls.netns, *argv], capture_output=True, **kw)

    def test_without_a_token_file_the_console_does_not_start(self):
        p = self.in_netns([MPCONSOLE, "--no-rigctld", "--no-flrig", "--web", self.kAddress + ":0"],
                          input=b"1", env=self.station.console_env(), timeout=30)
        self.assertEqual(p.returncode, 2)
        self.assertEqual(p.stderr.decode().count("\n"), 1, p.stderr)
        self.assertTrue(p.stderr.startswith(b"mpconsole: --web on " + self.kAddress.encode()), p.stderr)

    def test_requests_need_the_token(self):
        token = "a-secret-of-the-operator-0123456789"
        token_file = self.station.path("token")
        with open(token_file, "w") as f:
            f.write(token + "\n")
        host, port = self.station.start_console(["--web", self.kAddress + ":0", "--web-token-file", token_file],
                                                prefix=["ip", "netns", "exec", self.netns])
        self.assertEqual(host, self.kAddress)
        base = f"http://{host}:{port}"

        def curl(*args):
            out = self.in_netns(["curl", "-s", "-o", "/dev/null", "-D", "-", "-w", "%{http_code}", *args]).stdout
            return out.decode()
        cases = [
            ([base + "/api/radio"], 401),
            ([base + "/"], 401),
            ([base + "/api/radio", "-H", "Authorization: Bearer wrong-" + token], 401),
            ([base + "/api/radio", "-H", "Authorization: Bearer " + token], 200),
            ([base + "/api/radio", "-H", f"Cookie: mpconsole_token={token}"], 200),
            ([base + "/?view=picture&token=" + token], 303),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                self.assertTrue(curl(*args).endswith(str(status)))
        # The token in the URL: sent once to the same URL without it, kept in a cookie of the page's own.
        head = curl(base + "/?view=picture&token=" + token)
        location = re.search(r"^location: *(\S*)\r$", head, re.I | re.M)
        self.assertTrue(location and location.group(1) in ("/?view=picture", base + "/?view=picture"), head)
        cookie = re.search(r"^set-cookie: *([^\r]*)\r$", head, re.I | re.M)
        self.assertTrue(cookie, head)
        name_value, *attributes = [part.strip() for part in cookie.group(1).split(";")]
        self.assertEqual(name_value, "mpconsole_token=" + token)
        self.assertEqual(sorted(a.lower() for a in attributes), ["httponly", "path=/", "samesite=strict"])

def screenshot(png):
    """The full page beside a console on mpsim, saved for the README."""
    dir = session_dir("mpconsole-shot-")
    station = Station(dir)
    driver = None
    try:
        station.start_x()
        station.start_sim(["--s-meter-jitter", "24", "--meter", "80=40", "--meter", "85=20"])
        host, port = station.start_console(["--web", "127.0.0.1:0"])
        driver = start_browser(dir)
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 1280, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
        driver.get(f"http://{host}:{port}/")
        time.sleep(40)  # some passes on the plot
        with open(png, "wb") as f:
            f.write(driver.get_screenshot_as_png())
    finally:
        if driver:
            driver.quit()
        station.stop_all()


def main():
    global MPCONSOLE, MPSIM, CHROMIUM, CHROMEDRIVER
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    MPCONSOLE, MPSIM = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    CHROMIUM = find_program("MP_CHROMIUM", "chromium", "chromium-browser")
    CHROMEDRIVER = find_program("MP_CHROMEDRIVER", "chromedriver")
    missing = [t for t in kTools if not shutil.which(t)]
    missing += [name for name, path in (("chromium", CHROMIUM), ("chromedriver", CHROMEDRIVER)) if not path]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    if missing:
        print("skipped: not installed (scripts/install-deps.sh): " + ", ".join(missing))
        return kSkip
    if rest[:1] == ["--screenshot"]:
        screenshot(rest[1])
        passed = True
    else:
        passed = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result.wasSuccessful()
    for dir in kSessionDirs:
        if passed:
            shutil.rmtree(dir, ignore_errors=True)
        else:
            print(f"session files kept in {dir}", file=sys.stderr)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
