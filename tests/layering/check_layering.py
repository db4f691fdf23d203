#!/usr/bin/env python3
"""Fails when a folder of src/ includes a folder above it.

Each folder has a rank; a file may include headers of its own folder and of
folders of a lower rank, never of its own rank or above. Folders of one rank
(the platform's backend rooms; http, player and overlay) stay out of each
other. A folder that is not in the table is an error too, so a new folder gets
a place in the order when it is made.

    check_layering.py [SRC_DIR]
"""
import pathlib
import re
import sys

RANKS = {
    "platform/async": 0,  # tasks, jobs, the lane: waiting without a nested event loop
    "platform/formats": 0,  # text encodings, the settings file format, pictures
    "platform/toolkit": 1,  # Qt Widgets
    "platform/net": 1,  # libcurl
    "platform/media": 1,  # libmpv
    "platform/desktop": 1,  # screen, pointer, clipboard, browser
    "platform/session": 1,  # MPRIS2 on D-Bus, the single-instance socket, the tray icon
    "core": 2,  # ProgramState, Context, control identifiers, channels
    "http": 3,
    "player": 3,
    "overlay": 3,
    "service": 4,
    "lyrics": 5,
    "app": 6,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(relative: str) -> str | None:
    """The ranked folder a path under src/ belongs to (longest match)."""
    best = None
    for folder in RANKS:
        if relative == folder or relative.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check(src: pathlib.Path) -> list[str]:
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        if "/" not in relative:
            continue
        own = folder_of(relative)
        if own is None:
            faults.append(f"{relative}: folder has no place in the layer order")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for line_no, target in ((text.count("\n", 0, m.start()) + 1, m.group(1))
                                for m in INCLUDE.finditer(text)):
            if not (src / target).exists():
                continue  # a header of a test tree or a generated one
            other = folder_of(target)
            if other is None or other == own:
                continue
            if RANKS[other] >= RANKS[own]:
                faults.append(f"{relative}:{line_no}: {own} includes {target} ({other})")
    return faults


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parents[2] / "src")
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} include(s) against the layer order")
        return 1
    print("layering: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
