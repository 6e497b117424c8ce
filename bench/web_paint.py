#!/usr/bin/python3
"""Opens exported sites in headless Chromium over file:// and prints how soon they show: the first contentful
paint of the cover and of the classmates' grid, and for a protected site the time from the password's submission
to the grid shown. Usage: web_paint.py SITE [PASSWORD] (a folder bench_web left with MEMORYBOOK_BENCH_SITES)."""

import os
import pathlib
import statistics
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "web"))
import check_site  # noqa: E402

RUNS = 5


def paint(driver, url):
    driver.get("about:blank")
    driver.get(url)
    end = time.monotonic() + 10
    while time.monotonic() < end:
        value = driver.execute_script("var e = performance.getEntriesByName('first-contentful-paint');"
                                      "return document.readyState === 'complete' && e.length ? e[0].startTime : null")
        if value is not None:
            return value
        time.sleep(0.02)
    raise SystemExit("%s: no first contentful paint" % url)


def unlock(driver, url, password):
    driver.get("about:blank")
    driver.get(url)
    box = driver.find_element("id", "password")
    box.send_keys(password)
    start = time.monotonic()
    driver.execute_script("document.getElementById('unlock').requestSubmit()")
    end = start + 30
    while time.monotonic() < end:
        if driver.execute_script("return document.body.dataset.unlocked === 'true' && "
                                 "document.querySelectorAll('#content .grid a, #content a').length > 0"):
            return (time.monotonic() - start) * 1000
        time.sleep(0.01)
    raise SystemExit("%s: not unlocked" % url)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    site = pathlib.Path(sys.argv[1]).resolve()
    password = sys.argv[2] if len(sys.argv) > 2 else None
    browser = check_site.Browser()
    try:
        driver = browser.driver
        if password:
            times = [unlock(driver, (site / "index.html").as_uri() + "#classmates", password) for _ in range(RUNS)]
            print("%s: password to grid shown, median of %d: %.0f ms (max %.0f)"
                  % (site.name, RUNS, statistics.median(times), max(times)))
            times = [paint(driver, (site / "index.html").as_uri()) for _ in range(RUNS)]
            print("%s: first contentful paint of the password page: %.0f ms" % (site.name, statistics.median(times)))
            return
        for page in ("index.html", "classmates.html"):
            times = [paint(driver, (site / page).as_uri()) for _ in range(RUNS)]
            print("%s/%s: first contentful paint, median of %d: %.0f ms (max %.0f)"
                  % (site.name, page, RUNS, statistics.median(times), max(times)))
    finally:
        browser.close()


if __name__ == "__main__":
    main()
