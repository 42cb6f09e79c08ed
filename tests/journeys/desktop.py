"""A private desktop for one journey: an X server, a session bus, the accessibility bus and a
Secret Service, all in one throw-away folder and all ended with the journey.

Nothing here is shared with the machine's own session: the bus has no service folders, so only
what this module starts answers on it.
"""

import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path={path}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
"""

KEYRING_PASSWORD = b"journey-login-password"
SCREEN = "1280x900x24"


class DesktopError(Exception):
    """The private desktop could not be started."""


def _find(program, *fallbacks):
    for candidate in (program, *fallbacks):
        found = shutil.which(candidate) or (candidate if os.access(candidate, os.X_OK) else None)
        if found:
            return found
    raise DesktopError(f"{program} is not installed (scripts/setup installs it)")


class Desktop:
    def __init__(self, folder: Path):
        self.folder = folder
        self.processes = []
        self.env = {}

    # ----- start and stop

    def start(self):
        for sub in ("run", "home", "data", "config", "cache", "logs"):
            (self.folder / sub).mkdir(parents=True, exist_ok=True)
        (self.folder / "run").chmod(0o700)
        base = {key: value for key, value in os.environ.items()
                if not key.startswith(("DBUS_", "XDG_", "QT_", "DISPLAY", "WAYLAND", "AT_SPI", "XAUTHORITY"))}
        base.update({
            "HOME": str(self.folder / "home"),
            "XDG_RUNTIME_DIR": str(self.folder / "run"),
            "XDG_DATA_HOME": str(self.folder / "data"),
            "XDG_CONFIG_HOME": str(self.folder / "config"),
            "XDG_CACHE_HOME": str(self.folder / "cache"),
        })
        self.env = base
        self._start_display()
        self._start_session_bus()
        self._start_accessibility_bus()
        self._start_keyring()
        return self

    def stop(self):
        for name, process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + 5
        for name, process in reversed(self.processes):
            try:
                process.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        self.processes.clear()

    def _spawn(self, name, argv, **kwargs):
        log = open(self.folder / "logs" / f"{name}.log", "wb")
        kwargs.setdefault("stdout", log)
        kwargs.setdefault("stderr", log)
        process = subprocess.Popen(argv, env=self.env, start_new_session=True, **kwargs)
        self.processes.append((name, process))
        return process

    def _wait(self, what, condition, timeout=15.0, process=None):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if process is not None and process.poll() is not None:
                raise DesktopError(f"{what}: the process ended with {process.returncode} "
                                   f"(see {self.folder / 'logs'})")
            if condition():
                return
            time.sleep(0.05)
        raise DesktopError(f"{what}: not ready after {timeout:.0f} s (see {self.folder / 'logs'})")

    # ----- the pieces

    def _start_display(self):
        xvfb = _find("Xvfb")
        read_end, write_end = os.pipe()
        process = self._spawn("xvfb", [xvfb, "-displayfd", str(write_end), "-screen", "0", SCREEN,
                                       "-nolisten", "tcp", "-noreset", "+extension", "RANDR"],
                              pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 60
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if process.poll() is not None:
                raise DesktopError(f"Xvfb ended with {process.returncode}")
            try:
                chunk = os.read(read_end, 16)
            except BlockingIOError:
                time.sleep(0.02)
                continue
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise DesktopError(f"Xvfb printed no display number (see {self.folder / 'logs' / 'xvfb.log'})")
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def _start_session_bus(self):
        config = self.folder / "bus.conf"
        config.write_text(BUS_CONFIG.format(path=self.folder / "run" / "bus"))
        process = self._spawn("dbus", [_find("dbus-daemon"), f"--config-file={config}", "--nofork",
                                        "--print-address=1"], stdout=subprocess.PIPE)
        line = process.stdout.readline().decode().strip()
        if not line:
            raise DesktopError("dbus-daemon printed no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = line

    def has_bus_name(self, name):
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
            env=self.env, capture_output=True, text=True, timeout=5)
        return "boolean true" in answer.stdout

    def _start_accessibility_bus(self):
        launcher = _find("at-spi-bus-launcher", "/usr/libexec/at-spi-bus-launcher",
                         "/usr/lib/at-spi2-core/at-spi-bus-launcher")
        process = self._spawn("at-spi-bus", [launcher, "--launch-immediately"])
        self._wait("the accessibility bus", lambda: self.has_bus_name("org.a11y.Bus"), process=process)
        # Qt reports to the bus only when told that assistive technology listens.
        self.env["QT_ACCESSIBILITY"] = "1"
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

    def _start_keyring(self):
        process = self._spawn("keyring", [_find("gnome-keyring-daemon"), "--foreground", "--unlock",
                                          "--components=secrets"], stdin=subprocess.PIPE)
        # --unlock reads the login keyring's password from standard input.
        process.stdin.write(KEYRING_PASSWORD)
        process.stdin.close()
        self._wait("the Secret Service", lambda: self.has_bus_name("org.freedesktop.secrets"), process=process)
