#!/usr/bin/env python3
"""Opens a page in headless Chromium and reports what a reader's browser made of it.

Drives the browser through its DevTools protocol over a pipe (file
descriptors 3 and 4 of the browser), so that no port is opened and nothing
else on the machine can talk to it. Prints one line for each:

    image WIDTH HEIGHT ALT          every <img>, its decoded size
    link TARGET                     every link to another file, as a file:// URL
    anchor ID found|missing         every link within the page
    console LEVEL TEXT              every console message, script error and log entry
    title TEXT / lang TEXT / scripts N

and saves a screenshot of the first WIDTH x HEIGHT pixels as PNG.

Exit status: 0 when the page was read, 77 when the browser cannot start or
does not answer (the caller skips), 1 for any other failure.

Usage: browser_check.py CHROMIUM PAGE SCREENSHOT WIDTH HEIGHT [TIMEOUT_SECONDS]
"""
import base64
import fcntl
import json
import os
import pathlib
import select
import shutil
import subprocess
import sys
import tempfile
import time

CANNOT_START = 77

READ_PAGE = """(async () => {
  const images = [...document.images];
  await Promise.all(images.map(i => i.decode().catch(() => null)));
  return JSON.stringify({
    images: images.map(i => [i.naturalWidth, i.naturalHeight, i.alt]),
    links: [...document.querySelectorAll('a[href]')].map(a => [a.getAttribute('href'), a.href]),
    title: document.title,
    lang: document.documentElement.lang,
    scripts: document.scripts.length,
  });
})()"""


class Browser:
    def __init__(self, chromium, profile, deadline):
        self.deadline = deadline
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def connect():
            # Copies above 10 first, so that neither end is closed by the other's dup2.
            inbound = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD, 10)
            outbound = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD, 10)
            os.dup2(inbound, 3)
            os.dup2(outbound, 4)

        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--disable-gpu",
             "--remote-debugging-pipe", "--user-data-dir=" + profile, "--no-first-run",
             "--no-default-browser-check", "--disable-extensions", "--hide-scrollbars",
             "--mute-audio", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            close_fds=False, preexec_fn=connect)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        return self.next_id

    def receive(self):
        while b"\0" not in self.buffer:
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("the browser did not answer in time")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise EOFError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        wanted = self.send(method, params, session)
        while True:
            message = self.receive()
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError(method + ": " + json.dumps(message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def wait_for(self, method):
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                return self.events.pop(i)
        while True:
            message = self.receive()
            if message.get("method") == method:
                return message
            self.events.append(message)

    def close(self):
        try:
            self.send("Browser.close")
        except OSError:
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


def console_lines(events):
    lines = []
    for event in events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            lines.append(("console", params["type"], text))
        elif method == "Runtime.exceptionThrown":
            lines.append(("console", "error", params["exceptionDetails"].get("text", "")))
        elif method == "Log.entryAdded":
            entry = params["entry"]
            lines.append(("console", entry["level"], entry.get("text", "")))
    return lines


def main():
    chromium, page, screenshot, width, height = sys.argv[1:6]
    timeout = float(sys.argv[6]) if len(sys.argv) > 6 else 30.0
    deadline = time.monotonic() + timeout
    if not os.access(chromium, os.X_OK):
        print("chromium is not installed at " + chromium, file=sys.stderr)
        return CANNOT_START
    profile = tempfile.mkdtemp(prefix="browser-check-")
    browser = Browser(chromium, profile, deadline)
    try:
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        except (TimeoutError, EOFError, OSError) as error:
            print("chromium did not start: %s" % error, file=sys.stderr)
            return CANNOT_START
        session = browser.call("Target.attachToTarget",
                               {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            browser.call(domain + ".enable", session=session)
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": int(width), "height": int(height), "deviceScaleFactor": 1,
                      "mobile": False}, session=session)
        browser.call("Page.navigate", {"url": pathlib.Path(page).resolve().as_uri()},
                     session=session)
        browser.wait_for("Page.loadEventFired")
        result = browser.call("Runtime.evaluate",
                              {"expression": READ_PAGE, "awaitPromise": True,
                               "returnByValue": True}, session=session)
        if "exceptionDetails" in result:
            raise RuntimeError("reading the page failed: " + json.dumps(result["exceptionDetails"]))
        found = json.loads(result["result"]["value"])
        shot = browser.call("Page.captureScreenshot", {"format": "png"}, session=session)
        pathlib.Path(screenshot).write_bytes(base64.b64decode(shot["data"]))
        anchors = {}
        for href, _ in found["links"]:
            if href.startswith("#"):
                exists = browser.call("Runtime.evaluate", {
                    "expression": "document.getElementById(%s) !== null" % json.dumps(href[1:]),
                    "returnByValue": True}, session=session)["result"]["value"]
                anchors[href[1:]] = exists
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)

    print("title " + found["title"])
    print("lang " + found["lang"])
    print("scripts %d" % found["scripts"])
    for natural_width, natural_height, alt in found["images"]:
        print("image %d %d %s" % (natural_width, natural_height, alt))
    for href, resolved in found["links"]:
        if href.startswith("#"):
            print("anchor %s %s" % (href[1:], "found" if anchors[href[1:]] else "missing"))
        else:
            print("link " + resolved)
    for kind, level, text in console_lines(browser.events):
        print("%s %s %s" % (kind, level, text.replace("\n", " ")))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # any other failure is the page's or the check's
        print("browser_check: %s" % error, file=sys.stderr)
        sys.exit(1)
