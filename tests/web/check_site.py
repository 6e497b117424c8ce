#!/usr/bin/python3
"""An exported site as a browser meets it: headless Chromium over file://, no server, no network.

    check_site.py EXPECT.json SCREENSHOT_DIR     checks the site EXPECT.json describes (written beside it by web_child)
    check_site.py --self-test [SCREENSHOT_DIR]   checks the hand-made site in fixture/, and that each fault put into
                                                 a copy of it fails the check

Every page listed: no console error, no request outside the site folder (data: and blob: allowed), every <img>
loaded once scrolled into view, a screenshot at 375 and at 1280 px wide. The grid: the names in order, each search
shows exactly the names expected and an emptied box shows all again. The voice page: its <audio> reaches
loadedmetadata with a finite duration. No file of the site holds a string of "absent"; with a password none holds a
string of "protected_absent", the first page names nobody before it is unlocked, a wrong password shows
#unlock-error and the right one unlocks. Prints the index page's first contentful paint as a figure.

Needs chromium, chromium-driver and python3-selenium (scripts/install-deps.sh --test); run it with /usr/bin/python3,
which sees Debian's selenium. Without Chromium the check fails, unless MEMORYBOOK_WEB_CHECK_OPTIONAL=1 lets it skip
(exit 77). Chromium and chromedriver are stopped however the check ends: on an error, on TERM or INT, and at its own
deadline, which lies before the test's timeout.
"""

import json
import os
import re
import shutil
import signal
import sys
import tempfile
import time
import urllib.parse

DEADLINE_S = 150        # one check; the test's timeout is longer, so that the cleanup always runs
SELF_TEST_DEADLINE_S = 420
PAGE_LOAD_S = 20
IMAGE_BOUND_S = 5       # for one image, once scrolled into view
SEARCH_BOUND_S = 2      # for the portraits to settle after typing
METADATA_BOUND_S = 10
UNLOCK_BOUND_S = 15     # key derivation in the page takes a moment
WIDTHS = (375, 1280)
SKIP = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
HERE = os.path.dirname(os.path.abspath(__file__))


class Deadline(BaseException):
    pass


def log(text):
    print(text, flush=True)


def on_signal(number, _frame):
    raise SystemExit(128 + number)


def on_alarm(_number, _frame):
    raise Deadline("the check ran past its deadline")


class Browser:
    """Chromium through chromedriver, in a process group and a temporary folder of their own."""

    def __init__(self):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self.tmp = tempfile.mkdtemp(prefix="check_site.")
        env = dict(os.environ, TMPDIR=self.tmp, HOME=self.tmp)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--disable-background-networking", "--disable-sync",
                     "--disable-component-update", "--disable-default-apps", "--mute-audio",
                     "--user-data-dir=" + os.path.join(self.tmp, "profile"), "--window-size=1280,900"):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.service = Service(CHROMEDRIVER, env=env, log_path=os.path.join(self.tmp, "chromedriver.log"),
                               popen_kw={"start_new_session": True})
        self.driver = None
        try:
            self.driver = webdriver.Chrome(service=self.service, options=options)
        except BaseException:
            self.close()
            raise
        self.driver.set_page_load_timeout(PAGE_LOAD_S)
        self.driver.set_script_timeout(max(METADATA_BOUND_S, UNLOCK_BOUND_S) + 5)
        self.forget()

    def forget(self):
        """Leaves what was loaded before: the browser's own start page, or an earlier site, is not this site's
        doing."""
        self.driver.get("about:blank")
        self.driver.get_log("browser")
        self.driver.get_log("performance")

    def close(self):
        process = getattr(self.service, "process", None)
        group = None
        if process is not None and process.poll() is None:
            group = os.getpgid(process.pid)
        if self.driver is not None:
            try:
                signal.alarm(0)
                self.driver.quit()
            except Exception:
                pass
            self.driver = None
        # Whatever quit left, chromedriver's group holds it: chromedriver and the Chromium it started.
        if group is not None:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(group, sig)
                except ProcessLookupError:
                    break
                time.sleep(0.5)
        if process is not None:
            try:
                process.wait(timeout=5)
            except Exception:
                pass
        shutil.rmtree(self.tmp, ignore_errors=True)


class Check:
    def __init__(self, expect, shots, browser):
        self.expect = expect
        self.site = os.path.realpath(expect["site"])
        self.shots = shots
        self.driver = browser.driver
        self.password = expect.get("password")
        self.unlocks = True  # until the right password fails once: then it is not tried again on every page
        self.failures = []

    def fail(self, text):
        log("FAIL: " + text)
        self.failures.append(text)

    def url(self, page):
        path, _, fragment = page.partition("#")
        url = "file://" + urllib.parse.quote(os.path.join(self.site, path))
        return url + ("#" + fragment if fragment else "")

    # --- the files -------------------------------------------------------------------------------------------------

    def files_hold_none_of(self, strings, what):
        needles = [(s, s.encode("utf-8")) for s in strings if s]
        for folder, _dirs, files in os.walk(self.site):
            for name in files:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    data = f.read()
                for text, needle in needles:
                    if needle in data:
                        self.fail("%s string %r is in %s" % (what, text, os.path.relpath(path, self.site)))

    # --- one page in the browser -----------------------------------------------------------------------------------

    def drain_logs(self, page):
        for entry in self.driver.get_log("browser"):
            if entry.get("level") == "SEVERE":
                self.fail("%s: console error: %s" % (page, entry.get("message")))
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") != "Network.requestWillBeSent":
                continue
            url = message["params"]["request"]["url"]
            if not self.inside_site(url):
                self.fail("%s: request outside the site: %s" % (page, url[:200]))

    def inside_site(self, url):
        scheme = url.split(":", 1)[0].lower()
        if scheme in ("data", "blob"):
            return True
        if scheme != "file":
            return False
        path = os.path.realpath(urllib.parse.unquote(urllib.parse.urlsplit(url).path))
        return path == self.site or path.startswith(self.site + os.sep)

    def wait(self, script, bound, *args):
        """Polls the script until it returns a true value; its last value."""
        end = time.monotonic() + bound
        while True:
            value = self.driver.execute_script(script, *args)
            if value or time.monotonic() >= end:
                return value
            time.sleep(0.1)

    def open(self, page):
        self.driver.get(self.url(page))
        self.wait("return document.readyState === 'complete'", PAGE_LOAD_S)
        if self.password:
            self.unlock_if_asked(page)

    def unlock_if_asked(self, page):
        asks = self.driver.execute_script(
            "return document.body.dataset.unlocked !== 'true' && !!document.getElementById('password')")
        if not asks or not self.unlocks:
            return
        self.type_password(self.password)
        if not self.wait("return document.body.dataset.unlocked === 'true'", UNLOCK_BOUND_S):
            self.fail("%s: the right password does not unlock it" % page)
            self.unlocks = False

    def type_password(self, password):
        box = self.driver.find_element("id", "password")
        box.clear()
        box.send_keys(password)
        self.driver.execute_script(
            "var f = document.getElementById('unlock');"
            "f.requestSubmit ? f.requestSubmit() : f.querySelector('[type=submit]').click();")

    def images_load(self, page):
        count = self.driver.execute_script("return document.images.length")
        for i in range(count):
            self.driver.execute_script("document.images[arguments[0]].scrollIntoView({block: 'center'})", i)
            loaded = self.wait("var im = document.images[arguments[0]]; return im.complete && im.naturalWidth > 0",
                               IMAGE_BOUND_S, i)
            if not loaded:
                src = self.driver.execute_script("return document.images[arguments[0]].getAttribute('src')", i)
                self.fail("%s: image %d does not load: %s" % (page, i, (src or "")[:120]))
        self.driver.execute_script("window.scrollTo(0, 0)")

    def screenshots(self, page):
        stem = re.sub(r"[^A-Za-z0-9]+", "_", page).strip("_") or "page"
        for width in WIDTHS:
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                        {"width": width, "height": 800 if width > 500 else 700,
                                         "deviceScaleFactor": 1, "mobile": width < 500})
            time.sleep(0.2)
            path = os.path.join(self.shots, "%s-%d.png" % (stem, width))
            if not self.driver.save_screenshot(path):
                self.fail("%s: no screenshot at %d px" % (page, width))
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    # --- the checks ------------------------------------------------------------------------------------------------

    def locked_page(self):
        first = self.expect["pages"][0] if self.expect["pages"] else "index.html"
        self.driver.get(self.url(first))
        self.wait("return document.readyState === 'complete'", PAGE_LOAD_S)
        text = self.driver.execute_script("return document.body.innerText")
        for name in self.expect.get("people", []):
            if name in text:
                self.fail("%s: before unlocking the page shows the name %s" % (first, name))
        if not self.driver.execute_script("return !!document.querySelector('#unlock #password')"):
            self.fail("%s: no password form #unlock" % first)
            return
        self.type_password(self.password + "-wrong")
        shown = self.wait("var e = document.getElementById('unlock-error');"
                          "return !!e && e.getClientRects().length > 0 && e.textContent.trim().length > 0",
                          UNLOCK_BOUND_S)
        if not shown:
            self.fail("%s: a wrong password shows no #unlock-error" % first)
        if self.driver.execute_script("return document.body.dataset.unlocked === 'true'"):
            self.fail("%s: a wrong password unlocks it" % first)
        self.unlock_if_asked(first)
        self.drain_logs(first)

    def pages(self):
        for page in self.expect["pages"]:
            self.open(page)
            self.images_load(page)
            if self.shots:
                self.screenshots(page)
            self.drain_logs(page)

    def shown_names(self):
        return self.driver.execute_script(
            "return Array.from(document.querySelectorAll('.person'))"
            ".filter(function (p) { return !p.hidden && p.getClientRects().length > 0; })"
            ".map(function (p) { var n = p.querySelector('.name'); return n ? n.textContent.trim() : ''; })")

    def grid(self):
        page = self.expect["grid"]
        self.open(page)
        people = self.expect.get("people", [])
        names = self.shown_names()
        if names != people:
            self.fail("%s: the grid shows %s, expected %s" % (page, names, people))
        try:
            box = self.driver.find_element("id", "search")
        except Exception:
            self.fail("%s: no search box #search" % page)
            return
        for search in self.expect.get("searches", []):
            query, expected = search["query"], search["names"]
            box.clear()
            box.send_keys(query)
            end = time.monotonic() + SEARCH_BOUND_S
            while True:
                names = self.shown_names()
                if names == expected or time.monotonic() >= end:
                    break
                time.sleep(0.1)
            if names != expected:
                # Each later search would wait its bound too: one wrong answer says the search is broken.
                self.fail("%s: searching %r shows %s, expected %s" % (page, query, names, expected))
                break
        self.driver.execute_script(
            "var b = document.getElementById('search'); b.value = '';"
            "b.dispatchEvent(new Event('input', {bubbles: true}));")
        time.sleep(0.2)
        if self.shown_names() != people:
            self.fail("%s: the emptied search box shows %s, expected everyone" % (page, self.shown_names()))
        self.drain_logs(page)

    def voice(self):
        page = self.expect.get("voice_page")
        if not page:
            return
        self.open(page)
        result = self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            var audio = document.querySelector('audio');
            if (!audio) { done('no <audio>'); return; }
            function report() { done(isFinite(audio.duration) && audio.duration > 0 ? audio.duration
                                     : 'duration ' + audio.duration); }
            if (audio.readyState >= 1) { report(); return; }
            audio.addEventListener('loadedmetadata', report);
            audio.addEventListener('error', function () { done('error ' + (audio.error && audio.error.code)); });
            var sources = audio.querySelectorAll('source');
            for (var i = 0; i < sources.length; ++i)
                sources[i].addEventListener('error', function () { done('source error'); });
            setTimeout(function () { done('no loadedmetadata'); }, arguments[0] * 1000);
            audio.preload = 'metadata';
            audio.load();
        """, METADATA_BOUND_S)
        if isinstance(result, str):
            self.fail("%s: the voice message does not load: %s" % (page, result))
        else:
            log("voice message: %.2f s" % result)
        self.drain_logs(page)

    def first_paint(self):
        self.driver.get(self.url("index.html"))
        self.wait("return document.readyState === 'complete'", PAGE_LOAD_S)
        paint = self.wait("var e = performance.getEntriesByName('first-contentful-paint');"
                          "return e.length ? e[0].startTime : null", 3)
        log("first contentful paint of index.html: %s" % ("%.0f ms" % paint if paint is not None else "none"))
        self.drain_logs("index.html")

    def run(self):
        from selenium.common.exceptions import WebDriverException

        self.files_hold_none_of(self.expect.get("absent", []), "absent")
        if self.password:
            self.files_hold_none_of(self.expect.get("protected_absent", []), "protected")
        steps = [self.first_paint] + ([self.locked_page] if self.password else []) + [self.pages, self.grid, self.voice]
        for step in steps:
            try:
                step()
            except WebDriverException as e:
                self.fail("%s stopped: %s" % (step.__name__, e.msg or type(e).__name__))
        return self.failures


def check(expect, shots, browser=None):
    """The failures found; a browser of its own unless one is given. No screenshots when shots is None."""
    if shots:
        os.makedirs(shots, exist_ok=True)
    if browser is not None:
        browser.forget()
        return Check(expect, shots, browser).run()
    browser = Browser()
    try:
        return Check(expect, shots, browser).run()
    finally:
        browser.close()


def chromium_present():
    try:
        import selenium  # noqa: F401
    except ImportError:
        return False
    return os.access(CHROMIUM, os.X_OK) and os.access(CHROMEDRIVER, os.X_OK)


# --- the self-test: the hand-made site and faults put into copies of it ----------------------------------------------

PEOPLE = ["张三", "李四", "王五"]
KEYS = ["zhangsan zs 张三", "lisi ls 李四", "wangwu ww 王五"]
SEARCHES = [{"query": "zs", "names": ["张三"]}, {"query": "zhang", "names": ["张三"]},
            {"query": "三", "names": ["张三"]}, {"query": "w", "names": ["王五"]}, {"query": "xyz", "names": []}]
PASSWORD = "毕业 2026!"


# fixture/site/media/voice.webm, one second of a tone, was made with
#   gst-launch-1.0 audiotestsrc num-buffers=50 samplesperbuffer=960 freq=523 ! audio/x-raw,rate=48000,channels=1 !
#     audioconvert ! opusenc bitrate=16000 ! webmmux ! filesink location=voice.webm
def plain_site(root):
    site = os.path.join(root, "site")
    shutil.copytree(os.path.join(HERE, "fixture", "site"), site)
    return {"site": site, "password": None, "pages": ["index.html", "classmates.html", "p/2.html"],
            "grid": "classmates.html", "people": PEOPLE, "searches": SEARCHES, "voice_page": "p/2.html",
            "absent": ["13800000000"], "protected_absent": []}


def protected_site(root, sealed=True):
    sys.dont_write_bytecode = True  # nothing written into the source folder
    sys.path.insert(0, os.path.join(HERE, "fixture"))
    import seal

    site = os.path.join(root, "site")
    shutil.copytree(os.path.join(HERE, "fixture", "protected"), site)
    for folder in ("img", "media"):
        shutil.copytree(os.path.join(HERE, "fixture", "site", folder), os.path.join(site, folder))
    shutil.copy(os.path.join(HERE, "fixture", "site", "style.css"), site)
    book = {"people": [{"name": n, "keys": k, "photo": "img/%d.svg" % (i + 1)}
                       for i, (n, k) in enumerate(zip(PEOPLE, KEYS))], "voice": "media/voice.webm"}
    if sealed:
        seal.seal(book, PASSWORD, os.path.join(site, "data.js"))
    else:
        with open(os.path.join(site, "data.js"), "w", encoding="utf-8") as out:
            out.write("window.PLAIN = " + json.dumps({"book": book, "password": PASSWORD}, ensure_ascii=False) + ";\n")
    return {"site": site, "password": PASSWORD, "pages": ["index.html"], "grid": "index.html", "people": PEOPLE,
            "searches": SEARCHES, "voice_page": "index.html", "absent": ["13800000000"],
            "protected_absent": PEOPLE}


def edit(expect, name, old, new):
    path = os.path.join(expect["site"], name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if old not in text:
        raise AssertionError("fixture %s lacks %r" % (name, old))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new, 1))


def broken_image(e):
    edit(e, "index.html", 'src="img/0.svg"', 'src="img/missing.svg"')


def request_out(e):
    edit(e, "p/2.html", "</body>", '<link rel="prefetch" href="http://127.0.0.1:9/track.js">\n</body>')


def wrong_search(e):
    edit(e, "classmates.html", 'data-keys="lisi ls 李四"', 'data-keys="lisi ls zs 李四"')


def console_error(e):
    edit(e, "index.html", "</body>", '<script>console.error("the page broke");</script>\n</body>')


def absent_present(e):
    edit(e, "p/2.html", "<p>语音留言</p>", "<p>语音留言 13800000000</p>")


def voice_silent(e):
    edit(e, "p/2.html", 'src="../media/voice.webm"', 'src="../img/2.svg"')


def unhidden_search(e):
    edit(e, "search.js", "person.hidden = ", "void ")


# Each case: how its site is made, what is put into it, and what the check must say (None: it passes).
CASES = [
    ("the hand-made site", plain_site, None, None),
    ("a broken image", plain_site, broken_image, "image 0 does not load"),
    ("a request to http://", plain_site, request_out, "request outside the site: http://127.0.0.1:9/"),
    ("a search that finds the wrong person", plain_site, wrong_search, "searching 'zs' shows ['张三', '李四']"),
    ("a search that hides nobody", plain_site, unhidden_search, "searching 'zs' shows ['张三', '李四', '王五']"),
    ("a console error", plain_site, console_error, "console error"),
    ("a string that must be absent", plain_site, absent_present, "absent string '13800000000' is in p/2.html"),
    ("a voice message that does not play", plain_site, voice_silent, "the voice message does not load"),
    ("the site behind a password", protected_site, None, None),
    ("the class's data not sealed", lambda root: protected_site(root, sealed=False), None,
     "protected string '张三' is in data.js"),
]


def self_test(shots):
    failed = []
    browser = Browser()  # one for all the cases: Chromium takes seconds to start
    try:
        run_cases(shots, browser, failed)
    finally:
        browser.close()
    for text in failed:
        log("SELF-TEST FAILED: " + text)
    log("self-test: %d of %d cases as expected" % (len(CASES) - len(failed), len(CASES)))
    return 1 if failed else 0


def run_cases(shots, browser, failed):
    for name, make, fault, said in CASES:
        root = tempfile.mkdtemp(prefix="check_site_case.")
        try:
            expect = make(root)
            if fault:
                fault(expect)
            log("--- %s" % name)
            started = time.monotonic()
            # Screenshots of the sites that pass only: a broken site's pages are not looked at.
            failures = check(expect, os.path.join(shots, re.sub(r"\W+", "_", name)) if fault is None else None,
                             browser)
            log("(%.1f s)" % (time.monotonic() - started))
        finally:
            shutil.rmtree(root, ignore_errors=True)
        if said is None and failures:
            failed.append("%s: expected to pass, failed with %s" % (name, failures))
        elif said is not None and not any(said in f for f in failures):
            failed.append("%s: expected a failure saying %r, got %s" % (name, said, failures))


def main(argv):
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, on_signal)
    signal.signal(signal.SIGALRM, on_alarm)
    testing = len(argv) >= 2 and argv[1] == "--self-test"
    if not testing and len(argv) != 3:
        log(__doc__)
        return 2
    if not chromium_present():
        if os.environ.get("MEMORYBOOK_WEB_CHECK_OPTIONAL") == "1":
            log("SKIP: chromium, chromedriver or selenium missing")
            return SKIP
        log("FAIL: chromium, chromedriver or selenium missing (scripts/install-deps.sh --test)")
        return 1
    signal.alarm(SELF_TEST_DEADLINE_S if testing else DEADLINE_S)
    try:
        if testing:
            shots = argv[2] if len(argv) > 2 else tempfile.mkdtemp(prefix="check_site_shots.")
            keep = len(argv) > 2
            try:
                return self_test(shots)
            finally:
                if not keep:
                    shutil.rmtree(shots, ignore_errors=True)
        with open(argv[1], encoding="utf-8") as f:
            expect = json.load(f)
        failures = check(expect, argv[2])
        log("site check: %s" % ("passed" if not failures else "%d failures" % len(failures)))
        return 1 if failures else 0
    except Deadline as e:
        log("FAIL: %s" % e)
        return 1
    finally:
        signal.alarm(0)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
