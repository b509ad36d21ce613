#!/usr/bin/python3
"""Runs the shell commands that README.md and docs/*.md show, as written, so that a changed
option or path cannot leave a stale command behind.

A fenced block opened with ```sh is run; ```sh root is run only as root (it installs the
package, and the package is purged afterwards); ```sh not-run is shown only (the whole test
run, the bench, packing: each far too long for a test, or run by scripts/test itself), and of
it only the scripts it starts with `bash FILE` must exist. Other blocks are not commands.

Each file's blocks run in order in one shell (`bash -e`, standard input empty), as a reader
types them, in a scratch folder of its own that holds `build` (a link to the repository's
build folder) and small inputs: in.png (720x480), in.mkv (three 1280x720 frames),
in-1366x768.mkv (three frames), in.y4m (two 720x480 frames) and in.raw (one 720x480 frame for
the host stand-in). HOME is an empty folder there. A block
that fails names its file and line and shows the shell's output.

    docs_commands.py REPOSITORY
"""
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^( *)```(\S*)(.*)$")


def blocks(path):
    """(line, kind, text) of every ```sh block: kind "run", "root" or "not-run"."""
    found = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            i += 1
            continue
        # A block in a list item is indented as the item's text, its fence too.
        indent, language, words = match.group(1), match.group(2), match.group(3).split()
        start = i + 1
        i += 1
        body = []
        while i < len(lines) and not lines[i].strip().startswith("```"):
            body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i])
            i += 1
        i += 1
        if language != "sh":
            continue
        kind = words[0] if words else "run"
        if kind not in ("run", "root", "not-run") or len(words) > 1:
            sys.exit(f"{path}:{start}: ```sh takes nothing, root or not-run, not {' '.join(words)}")
        found.append((start, kind, "\n".join(body)))
    return found


def make_inputs(folder):
    quiet = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"]
    run = lambda *args: subprocess.run([*quiet, *args], cwd=folder, check=True)
    run("-f", "lavfi", "-i", "testsrc2=size=720x480", "-frames:v", "1", "-pix_fmt", "rgba",
        "in.png")
    for size, name in (("1280x720", "in.mkv"), ("1366x768", "in-1366x768.mkv")):
        run("-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25", "-frames:v", "3", "-c:v", "ffv1",
            name)
    run("-f", "lavfi", "-i", "testsrc2=size=720x480:rate=25", "-frames:v", "2", "-pix_fmt",
        "yuv420p", "in.y4m")
    # The host stand-in's raw frame: 720x480 pixels of three little-endian signed 16-bit samples.
    with open(os.path.join(folder, "in.raw"), "wb") as f:
        f.write(bytes((i * 7) & 0x0F for i in range(720 * 480 * 6)))


def script_of(path, found, as_root, texts):
    """One shell script for a file's blocks, each announced on standard error; `texts` gets
    each announced block's text."""
    parts = []
    for line, kind, text in found:
        where = f"{path}:{line}"
        if kind == "not-run":
            continue
        if kind == "root" and not as_root:
            print(f"{where}: skipped, needs root")
            continue
        texts[where] = text
        parts.append(f"echo {shlex.quote('== ' + where)} >&2\n{text}\n")
    return "".join(parts)


def check_not_run(path, found, repository):
    faults = []
    for line, kind, text in found:
        if kind != "not-run":
            continue
        for script in re.findall(r"(?:^|[;&|(]\s*|\s)bash\s+(\S+)", text, re.M):
            if not os.path.isfile(os.path.join(repository, script)):
                faults.append(f"{path}:{line}: no {script} in the repository")
    return faults


def installed():
    query = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "rerezez"],
                           capture_output=True, text=True)
    return "ok installed" in query.stdout


def main():
    repository = os.path.abspath(sys.argv[1])
    os.chdir(repository)
    files = ["README.md"] + sorted(glob.glob("docs/*.md"))
    as_root = os.geteuid() == 0
    if as_root and installed():
        print("rerezez is installed on this machine: the blocks that install it are skipped")
        as_root = False
    faults, ran = [], 0
    scratch = tempfile.mkdtemp(prefix="docs-commands-")
    try:
        # apt as the root blocks call it: no question asked, and another apt run waited for.
        apt_config = os.path.join(scratch, "apt.conf")
        with open(apt_config, "w") as f:
            f.write('APT::Get::Assume-Yes "true";\nDPkg::Lock::Timeout "1200";\n')
        for path in files:
            found = blocks(path)
            faults += check_not_run(path, found, repository)
            texts = {}
            script = script_of(path, found, as_root, texts)
            if not script:
                continue
            folder = os.path.join(scratch, path.replace("/", "-"))
            os.makedirs(os.path.join(folder, "home"))
            os.symlink(os.path.join(repository, "build"), os.path.join(folder, "build"))
            make_inputs(folder)
            env = {k: v for k, v in os.environ.items() if k not in ("FREI0R_PATH", "REREZEZ_CPU")}
            env.update(HOME=os.path.join(folder, "home"), APT_CONFIG=apt_config)
            result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", script], cwd=folder,
                                    env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True)
            ran += 1
            if result.returncode == 0:
                print(f"{path}: {len(texts)} blocks ran")
                continue
            shown = result.stdout.splitlines()
            block = next((l[3:] for l in reversed(shown) if l.startswith("== ")), path)
            # A build that is missing says more than the shell.
            unbuilt = [p for p in sorted(set(re.findall(r"build/[\w./-]+", texts.get(block, ""))))
                       if not os.path.exists(p)]
            faults.append(f"{block}: the block failed (status {result.returncode})" +
                          (f"; not built: {', '.join(unbuilt)}" if unbuilt else "") + ":\n" +
                          "\n".join(shown[-30:]))
    finally:
        if as_root and installed():
            subprocess.run(["dpkg", "--purge", "rerezez"], stdout=subprocess.DEVNULL)
        shutil.rmtree(scratch, ignore_errors=True)
    for fault in faults:
        print(fault)
    print(f"docs_commands: the commands of {ran} files, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
