#!/usr/bin/env python3
"""Installs the Debian package in a minimal system of another Debian release
and starts the installed program there, as a new user of that release would.

Usage: install_on_debian.py SUITE PACKAGE.deb --with-program|--without-program

1. The system: `debootstrap --variant=minbase SUITE` from Debian's archive
   (make_debian_root.sh), kept in ~/.cache/sorvel/debian-SUITE-<key>, the key
   being the hash of that script, so a second run does not make it again.
   Every run works on an overlay of it whose upper layer is a tmpfs, thrown
   away at the end: the kept system is never changed.
2. `apt-get install ./PACKAGE.deb` inside it (chroot) pulls the package's
   dependencies from the archive. The packages it downloads are kept in
   ~/.cache/sorvel/debian-SUITE-debs, so a warm run downloads none.
3. The installed /usr/bin/sorvel_desktop starts under a private Xvfb whose
   socket is shared with the chroot, with a window manager outside it. Its
   window must show with the program's title (the portal address is the real
   one, which is not reachable here: the window shows its unreachable page),
   and closing the window the way a user does must end it with status 0.

Every mount is made in a mount namespace of this run's own and undone at the
end; should this script be killed, the namespace and its mounts die with it.
It needs root (debootstrap, chroot, mounts) and Debian's archive; without
them it fails and says why. Exit 77 (skipped) when the build has no program.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RECIPE = os.path.join(HERE, "make_debian_root.sh")
EXECUTABLE = "/usr/bin/sorvel_desktop"
TITLE = "سورفل الطالب التعليمية — تافرين AI"
SKIPPED = 77
WINDOW_SECONDS = 60
EXIT_SECONDS = 20
ARTIFACTS = os.environ.get("SORVEL_TEST_ARTIFACTS", os.path.join(tempfile.gettempdir(), "sorvel-e2e"))


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "sorvel")


def say(started, text):
    print(f"[{time.monotonic() - started:6.1f} s] {text}", flush=True)


def cached_system(suite, started):
    with open(RECIPE, "rb") as f:
        key = hashlib.sha256(f.read()).hexdigest()[:12]
    system = os.path.join(cache_dir(), f"debian-{suite}-{key}")
    if os.path.isdir(os.path.join(system, "root")):
        say(started, f"using the kept {suite} system {system}")
        return system
    say(started, f"making a minimal {suite} system in {system} (once per machine)")
    subprocess.run(["bash", RECIPE, suite, system], check=True)
    say(started, f"{suite} system made")
    return system


def run(command, **kwargs):
    print("+ " + " ".join(command), flush=True)
    return subprocess.run(command, **kwargs)


class Mounts:
    """Mounts made one after another and undone in the reverse order."""

    def __init__(self):
        self.points = []

    def mount(self, *args):
        subprocess.run(["mount", *args], check=True)
        self.points.append(args[-1])

    def undo(self):
        while self.points:
            point = self.points.pop()
            if subprocess.run(["umount", point]).returncode != 0:
                subprocess.run(["umount", "-l", point])


def host_tool(name):
    """The host's own tool, found before the chroot's PATH replaces ours."""
    return shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin") or name


def in_chroot(root, *command, **kwargs):
    env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive"}
    return run([host_tool("chroot"), root, *command], env=env, **kwargs)


def install(root, deb, started):
    inside = "/tmp/" + os.path.basename(deb)
    shutil.copy(deb, root + inside)
    # A path with a slash makes apt-get take the file as a package to install.
    command = ["apt-get", "install", "-y", "-q", "--no-install-recommends", inside]
    say(started, "installing the package and its dependencies")
    if in_chroot(root, *command).returncode != 0:
        # The kept system's package lists may name versions the archive no
        # longer has: fetch them anew once, then the install must work.
        say(started, "install failed; fetching the package lists anew and trying once more")
        if in_chroot(root, "apt-get", "-q", "update").returncode != 0:
            raise SystemExit("apt-get update failed inside the system (no network?)")
        if in_chroot(root, *command).returncode != 0:
            raise SystemExit("apt-get install of the package failed")
    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True).stdout.strip()
    print(f"Depends: {depends}")
    say(started, "installed")


class Display:
    """Xvfb with openbox, both outside the chroot; clients inside reach the
    server through its socket, bind-mounted into the chroot."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                                      "-nolisten", "tcp", "-noreset"],
                                     pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise SystemExit("Xvfb did not start")
        self.display = f":{number}"
        self.env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        self.env["DISPLAY"] = self.display
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while "window id" not in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"):
            if time.monotonic() > deadline:
                raise SystemExit("the window manager did not start")
            time.sleep(0.1)

    def x(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True).stdout.decode("utf-8", "replace")

    def stop(self):
        for process in (self.wm, self.xvfb):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def start_and_close(root, display, log_path, started):
    # Nothing in the system may reach a name server from here on: the
    # program would look up the real portal.
    with open(os.path.join(root, "etc/resolv.conf"), "w"):
        pass
    os.makedirs(os.path.join(root, "run/user/0"), mode=0o700, exist_ok=True)
    env = {"PATH": "/usr/bin:/bin", "HOME": "/root", "LANG": "C.UTF-8", "DISPLAY": display.display,
           "XDG_RUNTIME_DIR": "/run/user/0"}
    with open(log_path, "wb") as log:
        # chroot executes the program in its own process: the pid is the
        # program's, and its window carries it as _NET_WM_PID.
        program = subprocess.Popen([host_tool("chroot"), root, EXECUTABLE], env=env, stdout=log, stderr=subprocess.STDOUT)
    say(started, f"started {EXECUTABLE} (pid {program.pid})")
    try:
        deadline = time.monotonic() + WINDOW_SECONDS
        window = None
        while window is None:
            if program.poll() is not None:
                return f"the program ended with status {program.returncode} before showing a window"
            if time.monotonic() > deadline:
                return f"no visible window of the program within {WINDOW_SECONDS} s"
            found = display.x("xdotool", "search", "--onlyvisible", "--pid", str(program.pid)).split()
            window = found[0] if found else None
            time.sleep(0.2)
        title = display.x("xdotool", "getwindowname", window).rstrip("\n")
        say(started, f"window {window} shown, titled {title!r}")
        # A few seconds for the web engine's processes to start and load the
        # page (the unreachable page: the real portal is not reachable from
        # here): the program must still be running after them.
        time.sleep(5)
        shot = os.path.join(ARTIFACTS, "debian-window.png")
        os.makedirs(ARTIFACTS, exist_ok=True)
        display.x("import", "-window", "root", shot)
        say(started, f"screenshot in {shot}")
        if title != TITLE:
            return f"the window's title is {title!r}, not {TITLE!r}"
        if program.poll() is not None:
            return f"the program ended with status {program.returncode} with its window open"
        display.x("wmctrl", "-i", "-c", window)
        try:
            status = program.wait(timeout=EXIT_SECONDS)
        except subprocess.TimeoutExpired:
            return f"the program was still running {EXIT_SECONDS} s after its window was closed"
        say(started, f"window closed; the program ended with status {status}")
        return None if status == 0 else f"the program ended with status {status} after its window was closed"
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def end_processes_inside(root):
    """Kills what the program left running in the system (a session bus
    started on demand, the engine's helpers): each would keep a mount busy."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/root") == root:
                os.kill(int(pid), 9)
        except OSError:
            pass


def in_namespace(suite, deb, system, started):
    """Runs in a private mount namespace (see main)."""
    work = tempfile.mkdtemp(prefix=f"sorvel-debian-{suite}-")
    root = os.path.join(work, "root")
    mounts = Mounts()
    display = None
    try:
        # The run's own layer lives in memory: dpkg's many syncs cost
        # nothing there, and unmounting it is the whole clean-up.
        mounts.mount("-t", "tmpfs", "-o", "size=4g,mode=0755", "tmpfs", work)
        for folder in ("upper", "work", "root"):
            os.makedirs(os.path.join(work, folder))
        mounts.mount("-t", "overlay", "overlay", "-o",
                     f"lowerdir={system}/root,upperdir={work}/upper,workdir={work}/work", root)
        mounts.mount("-t", "proc", "proc", f"{root}/proc")
        mounts.mount("-t", "sysfs", "sysfs", f"{root}/sys")
        mounts.mount("--bind", "/dev", f"{root}/dev")
        mounts.mount("-t", "tmpfs", "tmpfs", f"{root}/dev/shm")
        debs = os.path.join(cache_dir(), f"debian-{suite}-debs")
        os.makedirs(os.path.join(debs, "partial"), exist_ok=True)
        mounts.mount("--bind", debs, f"{root}/var/cache/apt/archives")
        shutil.copy("/etc/resolv.conf", f"{root}/etc/resolv.conf")

        install(root, deb, started)

        display = Display()
        os.makedirs(f"{root}/tmp/.X11-unix", exist_ok=True)
        mounts.mount("--bind", "/tmp/.X11-unix", f"{root}/tmp/.X11-unix")
        problem = start_and_close(root, display, os.path.join(work, "program.log"), started)
        if problem:
            print(problem)
            with open(os.path.join(work, "program.log"), "rb") as log:
                print("program output:\n" + log.read().decode("utf-8", "replace")[-4000:])
            return 1
        print(f"installed and started on Debian {suite}")
        return 0
    finally:
        if display:
            display.stop()
        end_processes_inside(root)
        mounts.undo()
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    if len(argv) == 6 and argv[1] == "_in_namespace":
        return in_namespace(argv[2], argv[3], argv[4], time.monotonic() - float(argv[5]))
    if len(argv) != 4:
        raise SystemExit(__doc__)
    suite, deb, program_flag = argv[1], os.path.abspath(argv[2]), argv[3]
    if program_flag != "--with-program":
        print("this build has no program; nothing to install and start")
        return SKIPPED
    if not os.path.exists(deb):
        print(f"{deb} was not built")
        return 1
    if os.geteuid() != 0:
        print("this test needs root (debootstrap, chroot, mounts); run it as root")
        return 1
    for tool in ("unshare", "chroot", "mount", "Xvfb", "openbox", "xdotool", "wmctrl", "xprop"):
        if host_tool(tool) == tool:
            print(f"{tool} is not installed")
            return 1
    started = time.monotonic()
    try:
        system = cached_system(suite, started)
    except subprocess.CalledProcessError:
        print(f"could not make the {suite} system (see above)")
        return 1
    elapsed = time.monotonic() - started
    status = subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable,
                             os.path.abspath(__file__), "_in_namespace", suite, deb, system, str(elapsed)]).returncode
    say(started, "done")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
