#!/usr/bin/env python3
"""Fails when a folder of src/ includes a folder above it, or when product
code waits on the user-interface thread by running events inside a handler.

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
    "service": 4,  # URLs, extraction and requests: no window, no files
    "radio": 5,  # the song sequencer, the retry, the song-end tick
    "lyrics": 6,
    "app": 7,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

# A handler that waits suspends (a coroutine) and returns to the one event
# loop; nothing in the product runs events inside itself or blocks on Qt's
# own waits. The one event loop is Application::Run's QApplication::exec().
NESTED_WAIT = re.compile(
    r"\bQEventLoop\b|\bprocessEvents\b|\bWaitForMoreEvents\b|(?:\.|->)exec\s*\(|"
    r"\bwaitForFinished\b|\bwaitFor(?:ReadyRead|BytesWritten|Connected|Disconnected)\b|"
    r"\bQDBus::Block(?:WithGui)?\b")
ONE_LOOP = "app/application.cpp"

# Above the player's room the player is Playback (player/playback.h): its
# states by name, never the control's integer play-state codes.
PLAYER_CODES = re.compile(r"\bkPlayState\w*|\bGetPlayState\b")
ABOVE_PLAYER = ("service", "radio", "lyrics", "app")

# The rooms of the program's own logic reach the outside only through the
# interfaces platform/ declares (Ui, HttpGetter, RequestComponent,
# MediaControl, Screen): no Qt header of their own. overlay/ (the lyrics
# window itself) and app/ (the process and its own windows) use Qt directly.
NO_QT = ("core", "http", "player", "service", "radio", "lyrics")
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+<(Q\w+|qt\w*/[^>]+)>', re.MULTILINE)

# GCC 12 miscompiles co_await inside a conditional or a short-circuit
# expression (a value destroyed twice): await in a statement of its own.
# ... and a lambda made inside a co_await's expression (its captures freed
# twice): make the task first, then await it.
AWAIT_LAMBDA = re.compile(r"\bco_await\b[^;]*?\[[^\]\[;]*\]\s*(?:\(|\{|mutable)", re.S)
CONDITIONAL_AWAIT = re.compile(r"(?:\?|&&|\|\|)[^;\n]*\bco_await\b|\bco_await\b[^;\n]*(?:\?|&&|\|\|)")


def folder_of(relative: str) -> str | None:
    """The ranked folder a path under src/ belongs to (longest match)."""
    best = None
    for folder in RANKS:
        if relative == folder or relative.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def strip_comments(text: str) -> str:
    """The text with // and /* */ comments blanked, lines kept in place."""
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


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
        code = strip_comments(text)
        for m in NESTED_WAIT.finditer(code):
            line_no = code.count("\n", 0, m.start()) + 1
            if relative == ONE_LOOP and "QApplication::exec" in code.splitlines()[line_no - 1]:
                continue
            faults.append(f"{relative}:{line_no}: a wait that runs events or blocks ({m.group(0)})")
        if own in NO_QT:
            for m in QT_INCLUDE.finditer(code):
                line_no = code.count("\n", 0, m.start()) + 1
                faults.append(f"{relative}:{line_no}: Qt in a room that reaches the outside "
                              f"through platform/ ({m.group(1)})")
        if own in ABOVE_PLAYER:
            for m in PLAYER_CODES.finditer(code):
                line_no = code.count("\n", 0, m.start()) + 1
                faults.append(f"{relative}:{line_no}: the player's integer codes above "
                              f"its room ({m.group(0)}): use Playback")
        for m in CONDITIONAL_AWAIT.finditer(code):
            line_no = code.count("\n", 0, m.start()) + 1
            faults.append(f"{relative}:{line_no}: co_await inside a conditional expression")
        for m in AWAIT_LAMBDA.finditer(code):
            line_no = code.count("\n", 0, m.start()) + 1
            faults.append(f"{relative}:{line_no}: a lambda made inside a co_await expression")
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
    print("layering: every include points down, and nothing waits inside a handler")
    return 0


if __name__ == "__main__":
    sys.exit(main())
