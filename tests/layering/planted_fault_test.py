#!/usr/bin/env python3
"""The layering check must fail on an upward include, an unranked folder, an
event loop run inside a handler and a co_await in a conditional: each is
planted in a copy of the source tree."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CHECK = HERE / "check_layering.py"
PLANTS = [
    ("platform/formats/text.h", '#include "core/program_state.h"\n'),
    ("service/site_url.h", '#include "app/application.h"\n'),
    ("http/http_request.h", '#include "overlay/lyrics_window.h"\n'),
    ("newroom/thing.h", "#pragma once\n"),
    ("app/keyboard.cpp", "void Spin() { QCoreApplication::processEvents(); }\n"),
    ("lyrics/lyric_settings.cpp", "void Ask(QDialog* d) { d->exec(); }\n"),
    ("radio/song_sequencer.cpp",
     "Task<int> F(bool b) { int v = b ? co_await G() : 0; co_return v; }\n"),
    ("app/listener_actions.cpp",
     "Task<int> H() { int v = co_await OnWorker([s = std::string()](std::stop_token) {\n"
     "  return 1; });\n  co_return v; }\n"),
]


def run(src: pathlib.Path) -> int:
    return subprocess.run([sys.executable, str(CHECK), str(src)],
                          capture_output=True, text=True).returncode


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    if run(src) != 0:
        print("the tree itself fails the check")
        return 1
    for relative, line in PLANTS:
        with tempfile.TemporaryDirectory() as tmp:
            copy = pathlib.Path(tmp) / "src"
            shutil.copytree(src, copy)
            target = copy / relative
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text(line + (target.read_text() if target.exists() else ""))
            if run(copy) == 0:
                print(f"planted fault in {relative} went unnoticed")
                return 1
    print(f"{len(PLANTS)} planted faults caught")
    return 0


if __name__ == "__main__":
    sys.exit(main())
