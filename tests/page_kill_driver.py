"""Kills the installer's patch of a large page at random moments, again and again, and checks
the page after each kill and after the next, uninterrupted, patch.

Run as a script with one JSON argument (see `test_installer_kills.py`); it runs in the
conditions of its case (its own mount namespace for the full disk, without the right to
override file permissions for the locked directory), and so does every patch it starts.
It prints one JSON line of counts, and fails with a message on the first page found spliced
without its saved original, or not whole after the next patch.
"""

import json
import os
import random
import subprocess
import sys
import time

config = json.loads(sys.argv[1])
case, work = config["case"], config["work"]
pages, empty, private = (os.path.join(work, name) for name in ("pages", "empty", "tmp"))
for directory in (pages, empty, private):
    os.makedirs(directory, exist_ok=True)
page, other = os.path.join(pages, "index.html"), os.path.join(pages, "other.html")
body = "".join(f"<p>{i:07} {'x' * 990}</p>\n" for i in range(config["lines"]))
original, patched = (config["index"] + body).encode(), (config["patched"] + body).encode()

if case == "full disk":
    # Room for the page and its patch, not for a second copy of it beside the page.
    room = len(patched) + 512 * 1024
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={room}", "tmpfs", pages], check=True)


def reset():
    """The original text, in the page's own file (the hard link stays)."""
    mode = "r+b" if os.path.exists(page) else "wb"
    with open(page, mode) as file:
        file.write(original)
        file.truncate()


reset()
if case == "hard link":
    os.link(page, other)
expected_entries = sorted(["index.html", "other.html"] if case == "hard link" else ["index.html"])
if case == "locked directory":
    os.chmod(pages, 0o555)

# The patch reports when it opens a file with os.open (the saved original, a copy beside
# the page, a directory), when it syncs one (the saved original, the page, a directory) and
# when it looks a file up by name with os.stat, before and after each, so that kills can be
# aimed: a quarter at any moment, a quarter from the first save to the last sync, half at the
# page's rewrite.
PATCH = f"""
import os, sys, time
sys._MEIPASS = {empty!r}
import Add_strategy_Velmora as m
def reported(name, real):
    def call(*args):
        print("before-" + name, time.monotonic() - ready, flush=True)
        result = real(*args)
        print(name, time.monotonic() - ready, flush=True)
        return result
    return call
os.open, os.fsync, os.stat = reported("open", os.open), reported("fsync", os.fsync), reported("stat", os.stat)
print("ready", flush=True)
ready = time.monotonic()
m.add_code_after_line({page!r}, m.code1, {config["after"]!r})
print("done", time.monotonic() - ready, flush=True)
"""
environment = {**os.environ, "TMPDIR": private}


def start():
    child = subprocess.Popen([sys.executable, "-c", PATCH], stdout=subprocess.PIPE, text=True, env=environment)
    while (line := child.stdout.readline()) and not line.startswith("ready"):
        pass
    return child


def saved_originals():
    beside = [entry for entry in os.listdir(pages) if entry.endswith("-original")]
    return beside + [entry for _, _, files in os.walk(private) for entry in files]


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def patch_whole():
    with start() as child:
        events = [line.split() for line in child.stdout]
    if child.returncode != 0:
        fail(f"the patch failed: {child.returncode}")
    return events


events = patch_whole()
moments = [(name, float(moment)) for name, moment in events]
opened = [moment for name, moment in moments if name == "open"]
synced = [moment for name, moment in moments if name == "fsync"]
done = moments[-1][1]
# The page is synced last but one (the removal of its saved original is synced last); its
# text is written between the last look-up by name before that sync (the check that the page
# is still the one read) and the sync's start. Kills aimed at the rewrite wait for that
# look-up and then a random part of the rewrite's time, since the work before it takes a
# varying time.
page_sync = [i for i, (name, _) in enumerate(moments) if name == "before-fsync"][-2]
rewrite_after = max(i for i, (name, _) in enumerate(moments[:page_sync]) if name == "stat")
rewrite_time = moments[page_sync][1] - moments[rewrite_after][1]
draw = random.Random(config["seed"])
counts = {"kills": 0, "spliced": 0, "saved aside": 0, "repairs killed": 0}


def kill_patch(aimed_at_rewrite, late=False):
    """Starts a patch and kills it; then the page must be whole, or spliced with its original saved."""
    with start() as child:
        if aimed_at_rewrite:
            for _ in range(rewrite_after + 1):
                child.stdout.readline()
            time.sleep(draw.uniform(0, rewrite_time))
        else:
            time.sleep(draw.uniform(0, done) if late else draw.uniform(opened[0], synced[-1]))
        child.kill()
        child.communicate()
    counts["kills"] += 1
    with open(page, "rb") as file:
        now = file.read()
    saved = saved_originals()
    counts["saved aside"] += any(not entry.endswith("-original") for entry in saved)
    if now in (original, patched):
        return False
    if not saved:
        fail(f"kill {counts['kills']}: a spliced page without its saved original")
    return True


while counts["kills"] < config["kills"]:
    reset()
    spliced = kill_patch(counts["kills"] % 2 == 1, late=counts["kills"] % 4 == 2)
    counts["spliced"] += spliced
    if spliced and draw.random() < 0.5 and counts["kills"] < config["kills"]:
        # The next patch, which finds the spliced page, killed as well, at any moment.
        counts["repairs killed"] += 1
        kill_patch(False, late=True)
    patch_whole()
    for name in {page, other} if case == "hard link" else {page}:
        with open(name, "rb") as file:
            if file.read() != patched:
                fail(f"kill {counts['kills']}: {os.path.basename(name)} is not the whole patch after the next patch")
    if sorted(os.listdir(pages)) != expected_entries or os.listdir(private):
        fail(f"kill {counts['kills']}: left behind: {sorted(os.listdir(pages))}, {os.listdir(private)}")

print(json.dumps(counts))
