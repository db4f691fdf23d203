#!/usr/bin/env python3
"""The options the program gives libmpv, as mpv's command line takes them.

    bench/mpv_options.py [SOURCE]
        SOURCE: src/platform/media/mpv_media_control_options.cpp by default

Prints one --name=value a line for every SetOption(core, "name", "value") of
the source whose name and value are string literals, in the source's order.
A literal may be split into adjacent pieces over several lines ("a" "b" is
"ab", as the compiler reads it), and comments are no code. Calls that are not
made every time (under an `if`) or whose value is computed are named on
standard error and left to the bench, which sets them as the program does in
the case it measures (e.g. ao=null only without sound).
"""
import re
import sys

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {'n': '\n', 't': '\t', '"': '"', "'": "'", '\\': '\\', '?': '?'}


def without_comments(text):
    """The source with its comments blanked out, string literals kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            out.append(' ')
            i = n if j < 0 else j + 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def unescape(piece):
    return re.sub(r'\\(.)', lambda m: ESCAPES.get(m.group(1), m.group(1)), piece)


def literal(argument):
    """The value of an argument made only of adjacent string literals, else None."""
    argument = argument.strip()
    pieces, pos = [], 0
    for m in LITERAL.finditer(argument):
        if argument[pos:m.start()].strip():
            return None
        pieces.append(unescape(m.group(1)))
        pos = m.end()
    if not pieces or argument[pos:].strip():
        return None
    return ''.join(pieces)


def split_arguments(text, start):
    """The arguments of the call whose '(' is at text[start], and where it ends."""
    args, depth, i, piece = [], 0, start, []
    while i < len(text):
        c = text[i]
        if c == '"':
            j = i + 1
            while text[j] != '"':
                j += 2 if text[j] == '\\' else 1
            piece.append(text[i:j + 1])
            i = j + 1
            continue
        if c in '([{':
            depth += 1
            if depth == 1:
                i += 1
                continue
        elif c in ')]}':
            depth -= 1
            if depth == 0:
                args.append(''.join(piece))
                return args, i + 1
        elif c == ',' and depth == 1:
            args.append(''.join(piece))
            piece = []
            i += 1
            continue
        piece.append(c)
        i += 1
    raise ValueError('unbalanced call')


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else 'src/platform/media/mpv_media_control_options.cpp'
    code = without_comments(open(path, encoding='utf-8').read())
    found = 0
    for m in re.finditer(r'\bSetOption\s*\(', code):
        # The helper's own definition takes a handle named otherwise.
        args, _ = split_arguments(code, m.end() - 1)
        if len(args) != 3 or args[0].strip() != 'core':
            continue
        found += 1
        name, value = literal(args[1]), literal(args[2])
        # The statement it belongs to: from the end of the one before.
        before = code[max(code.rfind(';', 0, m.start()), code.rfind('{', 0, m.start()),
                          code.rfind('}', 0, m.start())) + 1:m.start()]
        if name is None:
            print(f'mpv_options: not a literal name: {args[1].strip()}', file=sys.stderr)
        elif value is None:
            print(f'mpv_options: computed, left to the bench: {name} = {args[2].strip()}',
                  file=sys.stderr)
        elif re.search(r'\bif\s*\(', before):
            print(f'mpv_options: only under a condition, left to the bench: {name}={value}',
                  file=sys.stderr)
        else:
            print(f'--{name}={value}')
    if found == 0:
        sys.exit(f'mpv_options: no SetOption(core, ...) in {path}')


if __name__ == '__main__':
    main()
