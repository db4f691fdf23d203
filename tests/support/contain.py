"""Runs a test script in a PID namespace of its own where the system allows
it (root, or user namespaces): whatever the script starts, and whatever
those start in turn (a session bus, the services it activates, a keyring),
ends with the script, even when the test runner kills it.

    import contain; contain.reexec()   # first thing in main()
"""
import os
import shutil
import subprocess
import sys

_MARK = "ORVANE_CONTAINED"
_UNSHARE = ["unshare", "--pid", "--fork", "--kill-child", "--mount-proc"]


def available() -> bool:
    if shutil.which("unshare") is None:
        return False
    try:
        return subprocess.run(_UNSHARE + ["true"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def reexec() -> None:
    """Re-runs this process's command inside the namespace and exits with its
    status; returns at once when already inside, or when no namespace can be had."""
    if os.environ.get(_MARK) or not available():
        return
    env = dict(os.environ, **{_MARK: "1"})
    result = subprocess.run(_UNSHARE + [sys.executable] + sys.argv, env=env)
    sys.exit(result.returncode)
