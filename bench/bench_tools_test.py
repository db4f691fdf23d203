#!/usr/bin/env python3
"""Checks of the bench helpers whose mistakes would skew a figure unseen.

    bench/bench_tools_test.py SOUND_SINK

- mpv_options.py: the floor must get every option the program gives libmpv,
  also a value split into pieces over several lines, and nothing the
  program sets only sometimes or computes.
- sound_sink: a sound is named by its tone and stamped when its first
  samples came, also when one song cuts straight into the next.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mpv_options  # noqa: E402

SINK = None


class MpvOptionsTest(unittest.TestCase):
    def run_on(self, source):
        with tempfile.NamedTemporaryFile('w', suffix='.cpp', delete=False) as f:
            f.write(source)
        try:
            done = subprocess.run([sys.executable, os.path.join(HERE, 'mpv_options.py'), f.name],
                                  capture_output=True, text=True)
        finally:
            os.unlink(f.name)
        return done.returncode, done.stdout.splitlines(), done.stderr

    def test_cases(self):
        cases = [
            # (source, options printed, named on standard error)
            ('SetOption(core, "idle", "yes");', ['--idle=yes'], []),
            ('SetOption(core, "demuxer-lavf-o",\n    "a=[x,y],"\n    "b=[z]");',
             ['--demuxer-lavf-o=a=[x,y],b=[z]'], []),
            ('SetOption(core, "q", "say \\"hi\\"");', ['--q=say "hi"'], []),
            ('// SetOption(core, "old", "no");\n/* SetOption(core, "older", "no"); */\n'
             'SetOption(core, "new", "yes");', ['--new=yes'], []),
            ('SetOption(core, "url", "http://a/b");  // a comment', ['--url=http://a/b'], []),
            ('if (settings.nullAudio) SetOption(core, "ao", "null");', [], ['ao=null']),
            ('SetOption(core, "volume", std::to_string(v).c_str());', [], ['volume']),
            ('void SetOption(mpv_handle* mpv, const char* name, const char* value) {}\n'
             'SetOption(core, "vo", "null");', ['--vo=null'], []),
        ]
        for source, printed, named in cases:
            with self.subTest(source=source):
                code, out, err = self.run_on(source)
                self.assertEqual(code, 0, err)
                self.assertEqual(out, printed)
                for name in named:
                    self.assertIn(name, err)

    def test_no_call_is_an_error(self):
        code, out, _ = self.run_on('int main() { return 0; }')
        self.assertNotEqual(code, 0)
        self.assertEqual(out, [])

    def test_the_program_source(self):
        # The option the first floor missed: its value is split over two lines.
        source = os.path.join(HERE, '..', 'src', 'platform', 'media',
                              'mpv_media_control_options.cpp')
        done = subprocess.run([sys.executable, os.path.join(HERE, 'mpv_options.py'), source],
                              capture_output=True, text=True, check=True)
        lavf = [o for o in done.stdout.splitlines() if o.startswith('--demuxer-lavf-o=')]
        self.assertEqual(len(lavf), 1)
        self.assertIn('format_whitelist=', lavf[0])
        self.assertIn('protocol_whitelist=', lavf[0])


RATE = 48000


def tone(hz, seconds, amplitude=0.2):
    n = int(RATE * seconds)
    return b''.join(struct.pack('<ff', v, v) for v in
                    (amplitude * math.sin(2 * math.pi * hz * i / RATE) for i in range(n)))


def silence(seconds):
    return b'\0' * (8 * int(RATE * seconds))


class SoundSinkTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.fifo = os.path.join(self.dir.name, 'sound')
        os.mkfifo(self.fifo)
        self.sink = subprocess.Popen([SINK, self.fifo, '20'], stdout=subprocess.PIPE, text=True)
        self.out = os.open(self.fifo, os.O_WRONLY)

    def tearDown(self):
        os.close(self.out)
        self.sink.kill()
        self.sink.wait()
        self.sink.stdout.close()
        self.dir.cleanup()

    def write(self, data):
        """Writes data; the realtime microsecond before the first byte went."""
        before = time.time_ns() // 1000
        view = memoryview(data)
        while view:
            view = view[os.write(self.out, view):]
        return before

    def sounds(self, count):
        found = []
        while len(found) < count:
            line = self.sink.stdout.readline()
            self.assertTrue(line, f'the sink ended after {found}')
            word, stamp, hz = line.split()
            if word == 'sound':
                found.append((int(stamp), int(hz)))
        return found

    def test_a_sound_after_silence_and_a_cut_between_tones(self):
        self.write(silence(0.1))
        first = self.write(tone(440, 0.3))
        self.write(silence(0.1))
        time.sleep(0.2)
        # 0.205 s: the next tone begins a quarter into a 20 ms block.
        second = self.write(tone(660, 0.205))
        # Straight into the next tone, in a write of its own once the sink
        # has taken the one before (a pause too short to count as one).
        time.sleep(0.06)
        third = self.write(tone(330, 0.3))
        sounds = self.sounds(3)
        self.assertEqual([hz for _, hz in sounds], [440, 660, 330])
        self.assertGreaterEqual(sounds[0][0], first)
        self.assertLess(sounds[0][0], second)
        self.assertGreaterEqual(sounds[1][0], second)
        self.assertLess(sounds[1][0], third)
        # Not stamped with the earlier samples of its block.
        self.assertGreaterEqual(sounds[2][0], third)

    def test_noise_is_no_song(self):
        import random
        rng = random.Random(7)
        noise = b''.join(struct.pack('<ff', v, v) for v in
                         (rng.uniform(-0.2, 0.2) for _ in range(int(RATE * 0.3))))
        self.write(noise)
        self.assertEqual(self.sounds(1)[0][1], 0)


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit('usage: bench_tools_test.py SOUND_SINK')
    SINK = sys.argv.pop(1)
    unittest.main()
