"""The installer's tests' view of the Wine session: where an install puts its
files, shortcuts and registry entry in the prefix, for the user alone or for
everyone on the computer, and the installer's dialogs as installer_probe.exe
reads them."""
import glob
import json
import os
import shutil
import subprocess
import time

import wine
import wine_session

INSTALLER = os.environ.get("SORVEL_INSTALLER", "")
STAGE = os.environ.get("SORVEL_INSTALLER_STAGE", "")
PROBE = os.environ.get("SORVEL_INSTALLER_PROBE", "")
DIALOG_PROBE = os.environ.get("SORVEL_DIALOG_PROBE", "")
PROGRAM_NAME = "sorvel_desktop.exe"
IDENTIFIER = "com.tavrinai.sorvel"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + IDENTIFIER
MACHINE_UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + IDENTIFIER
# A folder of an administrator's choosing for everyone's install.
LAB_FOLDER = r"C:\Lab\Sorvel"
RUNTIME_CLIENT = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
RUNTIME_KEYS = {
    "machine": r"HKLM\SOFTWARE\WOW6432Node" + "\\" + RUNTIME_CLIENT,
    "user": r"HKCU\Software" + "\\" + RUNTIME_CLIENT,
}
# Microsoft's direct link to the Evergreen Bootstrapper, the one small
# download a student needs ("Distribute your app and the WebView2 Runtime").
RUNTIME_PAGE = "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
# Dialog box button ids.
IDOK, IDCANCEL, IDRETRY, IDYES, IDNO = 1, 2, 4, 6, 7
# The installer's and uninstaller's exit statuses.
STATUS_PROGRAM_RUNNING, STATUS_FILES_IN_USE, STATUS_NOT_ADMINISTRATOR, STATUS_BAD_SWITCHES, STATUS_OTHER_INSTALL = \
    2, 3, 4, 5, 6
# What the program's files are called in the install folder.
LOADER_NAME = "WebView2Loader.dll"


class Profile:
    """The session user's folders, in the prefix and as Windows names them,
    and where the user's own install puts the program, its shortcuts and its
    entry."""

    all_users = False
    entry_key = UNINSTALL_KEY
    switches = ()

    def __init__(self):
        self.drive_c = os.path.join(wine_session.session_env(wine.SESSION)["WINEPREFIX"], "drive_c")
        users = [path for path in glob.glob(os.path.join(self.drive_c, "users", "*"))
                 if os.path.basename(path) != "Public"]
        assert len(users) == 1, users
        self.user = os.path.basename(users[0])
        self.unix_home = users[0]
        self.windows_home = "C:\\users\\" + self.user

    def unix(self, windows_path):
        assert windows_path.lower().startswith("c:\\"), windows_path
        return os.path.join(self.drive_c, *windows_path[3:].split("\\"))

    @property
    def install_dir(self):
        return self.windows_home + r"\AppData\Local\Programs\Sorvel"

    @property
    def data_dir(self):
        return self.windows_home + r"\AppData\Local" + "\\" + IDENTIFIER

    @property
    def start_menu_shortcut(self):
        return self.windows_home + r"\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Sorvel.lnk"

    @property
    def desktop_shortcut(self):
        return self.windows_home + r"\Desktop\Sorvel.lnk"


class EveryonesInstall:
    """Where an install for everyone on the computer (/ALLUSERS) puts the
    program, its shortcuts and its entry; the user's data stays theirs."""

    all_users = True
    entry_key = MACHINE_UNINSTALL_KEY
    start_menu_shortcut = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Sorvel.lnk"
    desktop_shortcut = r"C:\users\Public\Desktop\Sorvel.lnk"

    def __init__(self, profile, folder=None):
        self.profile = profile
        self.install_dir = folder or r"C:\Program Files\Sorvel"
        self.switches = ("/ALLUSERS",) + ((f"/D={folder}",) if folder else ())
        self.data_dir = profile.data_dir

    def unix(self, windows_path):
        return self.profile.unix(windows_path)


def query_key(key):
    """The values of a registry key as {name: (type, data)}, or None when the
    key does not exist."""
    result = subprocess.run(["wine", "reg", "query", key], env=wine.env(), capture_output=True, timeout=120)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.decode("utf-8", errors="replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) == 3 else "")
    return values


def delete_key(key):
    subprocess.run(["wine", "reg", "delete", key, "/f"], env=wine.env(), capture_output=True, timeout=120)


def probe(*args):
    # Now and then a program started at the very moment another one starts
    # in the session waits for a long time before it runs; a fresh start
    # does not.
    for attempt in range(3):
        try:
            result = wine.run(PROBE, *args, timeout=15)
        except subprocess.TimeoutExpired:
            if attempt == 2:
                raise
            continue
        # A dialog that closes while it is read can end the probe with
        # nothing said; read again, the windows are seen as they are then.
        if result.returncode == 0 or args[0] != "dialogs":
            break
    if result.returncode != 0:
        raise AssertionError(f"installer_probe {' '.join(args)} failed: {result.stderr!r}")
    return result.stdout.decode("utf-8")


def dialogs():
    return [json.loads(line) for line in probe("dialogs").splitlines() if line.strip()]


def control(dialog, control_id):
    return next((c for c in dialog["controls"] if c["id"] == control_id and c["visible"]), None)


def click(dialog, control_id):
    probe("click", str(control(dialog, control_id)["handle"]))


def processes():
    return json.loads(probe("processes"))


def shortcut(profile, windows_path):
    return json.loads(probe("shortcut", windows_path))


def wait_for_dialog(predicate, what, timeout=60.0):
    return wine.wait_until(lambda: next((d for d in dialogs() if predicate(d)), None), timeout, what=what)


def start_installed_program(profile):
    """Starts the installed program and waits for its window. The installed
    one is the real program, which shows only an error without a WebView2
    Runtime; the same program with the fake engine is put in its place, so
    that it runs with its window open as a student's would."""
    program = os.path.join(profile.unix(profile.install_dir), PROGRAM_NAME)
    shutil.copyfile(wine.PROGRAM, program)
    process = wine.start(profile.install_dir + "\\" + PROGRAM_NAME)
    wine.inspect()
    return process


def end(process, timeout=60):
    """Waits for a started program to end, and ends it after `timeout`
    seconds; answers its status. Only the process is waited for, not the end
    of its output: a Wine service it happened to start (its desktop, a device
    driver) inherits that output and keeps it open for the session's life."""
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    for stream in (process.stdout, process.stderr):
        if stream:
            stream.close()
    return process.returncode


def run_for_status(program, *args, timeout=120):
    """Runs a program and answers its exit status alone, with no output
    kept, so that nothing it leaves running can hold the run open."""
    process = subprocess.Popen(["wine", program, *args], env=wine.env(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return process.wait(timeout=timeout)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def run_line(line, timeout=120, limited=False):
    """Runs a command line as written, unquoted (a folder with spaces after
    `/D=` or `_?=` is seen whole only so), and answers its exit status;
    `limited`, without administrator rights, as an administrator's programs
    run until Windows is asked for them."""
    command = "run-limited" if limited else "run"
    result = wine.run(PROBE, command, line, timeout=timeout)
    if result.returncode != 0:
        raise AssertionError(f"installer_probe {command} {line} failed: {result.stderr!r}")
    return int(result.stdout.decode().strip())


def installer_line(*switches):
    """The installer's command line, as Windows names it."""
    return " ".join(['"Z:' + INSTALLER.replace("/", "\\") + '"', *switches])


def uninstall_in_place_line(where):
    """The uninstaller run in its folder, so that its own status is the one
    seen: the plain /S form hands over to a copy of itself and ends at once."""
    return f'"{where.install_dir}\\uninstall.exe" /S _?={where.install_dir}'


def close_program(process):
    wine.close()
    assert end(process) == 0


def leftovers(profile):
    """Files in the install folder that no install leaves behind."""
    folder = profile.unix(profile.install_dir)
    if not os.path.isdir(folder):
        return []
    kept = set(os.listdir(STAGE)) | {"uninstall.exe"}
    return sorted(name for name in os.listdir(folder) if name not in kept)


def install_silently(where, *extra):
    """Installs silently for the user or for everyone, as `where` says; answers
    the installer's exit status."""
    return wine.run(INSTALLER, "/S", *where.switches, *extra).returncode


def uninstall_silently(profile):
    """Runs the uninstall command Windows runs for a quiet uninstall and waits
    for its work to end. The uninstaller copies itself into the temporary
    folder and runs from there, so the process that starts ends at once."""
    command = query_key(profile.entry_key)["QuietUninstallString"][1]
    program, _, argument = command.rpartition(" ")
    result = wine.run(program.strip('"'), argument)
    assert result.returncode == 0, result
    wait_for_uninstaller_end()


def wait_for_uninstaller_end():
    # The copy runs as Un.exe.
    time.sleep(0.5)
    wine.wait_until(lambda: "un.exe" not in (name.lower() for name in processes()), 120,
                    what="the uninstaller to end")


def remove_installation(profile):
    """Leaves the prefix as if nothing had ever been installed, for the user
    or for everyone."""
    for where in (profile, EveryonesInstall(profile), EveryonesInstall(profile, LAB_FOLDER)):
        for path in (where.install_dir, where.data_dir):
            shutil.rmtree(profile.unix(path), ignore_errors=True)
        for path in (where.start_menu_shortcut, where.desktop_shortcut):
            if os.path.exists(profile.unix(path)):
                os.remove(profile.unix(path))
        delete_key(where.entry_key)
    for key in RUNTIME_KEYS.values():
        delete_key(key)
