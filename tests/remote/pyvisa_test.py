"""quilvane-cli serve on a simulated board, driven as a lab bench drives an
instrument: PyVISA over a raw TCP socket.

usage: pyvisa_test.py QUILVANE_CLI DATA_DIR
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

import pyvisa

CLI, DATA = sys.argv[1], sys.argv[2]
# The upload paces 1024 test lines at 50 ms: a timeout for waits that end
# with an answer, never one that the test waits out.
ANSWER_MS = 300_000


def read_samples(name):
    """A sample file's 16-bit two's-complement lines as integers."""
    with open(os.path.join(DATA, name)) as f:
        values = [int(line, 2) for line in f.read().split()]
    return [v - 65536 if v >= 32768 else v for v in values]


def write_samples(path, values):
    with open(path, "w") as f:
        for v in values:
            f.write(format(v & 0xFFFF, "016b") + "\n")


class Server:
    """quilvane-cli serve on a port the system chose, told on its first line."""

    def __init__(self):
        # Its notes go to a file: a pipe nobody reads would fill and stop it.
        self.notes = tempfile.TemporaryFile("w+")
        self.process = subprocess.Popen(
            [CLI, "--simulate", "--data", DATA, "--listen", "127.0.0.1:0", "serve"],
            stdout=subprocess.PIPE, stderr=self.notes, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("listening on 127.0.0.1:"):
            self.process.kill()
            self.process.wait()
            self.notes.seek(0)
            raise RuntimeError("serve said %r, then %r" % (line, self.notes.read()))
        self.port = int(line.rsplit(":", 1)[1])

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait()
        self.process.stdout.close()
        self.notes.seek(0)
        notes = self.notes.read()
        self.notes.close()
        # Under a sanitizer build, what it found is on standard error.
        if "Sanitizer" in notes:
            raise AssertionError(notes)
        return self.process.returncode


class Raw:
    """A client that speaks bytes, for what PyVISA would never send."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.file = self.sock.makefile("rb")

    def send(self, data):
        self.sock.sendall(data)

    def line(self):
        return self.file.readline().decode("ascii")

    def query(self, text):
        self.send(text.encode("ascii") + b"\n")
        return self.line().rstrip("\n")

    def close(self):
        self.file.close()
        self.sock.close()


class RemoteControl(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.rm = pyvisa.ResourceManager("@py")
        # The first client is the one in control.
        cls.inst = cls.open()

    @classmethod
    def tearDownClass(cls):
        cls.inst.close()
        cls.rm.close()
        cls.server.stop()

    @classmethod
    def open(cls):
        inst = cls.rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % cls.server.port,
                                    read_termination="\n", write_termination="\n")
        inst.timeout = ANSWER_MS
        return inst

    def errors(self, inst=None):
        """The error queue walked to its end."""
        inst = inst or self.inst
        found = []
        while True:
            entry = inst.query("SYST:ERR?")
            if entry == '0,"No error"':
                return found
            found.append(entry)

    def test_1_test_mode_session_with_an_uploaded_block(self):
        inst = self.inst
        self.assertEqual(inst.query("*IDN?").split(",")[:2], ["Quilvane", "FFT board monitor"])
        self.assertTrue(inst.query("SYST:PORT?").startswith('"/dev/'))
        inst.write("*RST;*CLS")
        inst.write_binary_values("INP:TEST:DATA ", read_samples("FixedIn.txt"), datatype="h", is_big_endian=True)
        self.assertEqual(inst.query("*OPC?"), "1")
        self.assertEqual(inst.query("INP:SOUR?"), "TEST")
        real, imag = read_samples("ram_0_real.txt"), read_samples("ram_0_imag.txt")

        self.assertEqual(inst.query("INIT;*OPC?"), "1")
        self.assertEqual([int(v) for v in inst.query("FETCh:REAL?").split(",")], real)
        self.assertEqual([int(v) for v in inst.query("fetc:imag?").split(",")], imag)
        self.assertEqual(inst.query("VER:REAL?;IMAG?"), "1;1")

        inst.write("FORM INT,16")
        self.assertEqual(inst.query_binary_values("FETC:REAL?", datatype="h", is_big_endian=True), real)
        self.assertEqual(inst.query_binary_values("FETC:IMAG?", datatype="h", is_big_endian=True), imag)
        inst.write("FORM:BORD SWAP")
        self.assertEqual(inst.query_binary_values("FETC:IMAG?", datatype="h", is_big_endian=False), imag)
        inst.write("FORM ASC;BORD NORM")

        magnitude = [float(v) for v in inst.query("FETC:MAG?").split(",")]
        self.assertEqual(len(magnitude), 1024)
        self.assertAlmostEqual(magnitude[7], (real[7] ** 2 + imag[7] ** 2) ** 0.5, places=9)
        freq, level = (float(v) for v in inst.query("MEAS:PEAK?").split(","))
        self.assertTrue(0 < freq < 48850 and -120 <= level <= 6, (freq, level))

        # A reference that differs in two bins fails with their count and the first.
        with tempfile.TemporaryDirectory() as tmp:
            wrong = list(real)
            wrong[5] += 1
            wrong[900] -= 1
            write_samples(os.path.join(tmp, "real.txt"), wrong)
            wrong = list(imag)
            wrong[5] += 1
            write_samples(os.path.join(tmp, "imag.txt"), wrong)
            inst.write('VER:REF:FILE "%s","%s"' % (os.path.join(tmp, "real.txt"), os.path.join(DATA, "ram_0_imag.txt")))
            self.assertEqual(inst.query("VER:REAL?;IMAG?"), "0,2,5;1")
            inst.write('VER:REF:FILE "%s","%s"' % (os.path.join(tmp, "none.txt"), os.path.join(tmp, "imag.txt")))
            self.assertEqual(inst.query("VER:IMAG?"), "0,1,5")
            self.assertEqual(inst.query("VER:REAL?;*OPC?"), "1")
            missing = self.errors()
            self.assertEqual(len(missing), 1, missing)
            self.assertTrue(missing[0].startswith('-256,"File name not found;'), missing)
        self.assertEqual(self.errors(), [])

    def test_2_error_queue_holds_sixteen_then_overflows(self):
        inst = self.inst
        inst.write(";".join("NOSUCH%d" % k for k in range(20)))
        found = self.errors()
        self.assertEqual(found[:15], ['-113,"Undefined header; NOSUCH%d"' % k for k in range(15)])
        self.assertEqual(found[15:], ['-350,"Queue overflow"'])
        inst.write("NOSUCH;*CLS")
        self.assertEqual(self.errors(), [])
        inst.write("FOO")
        self.assertEqual(inst.query("*ESR?;*ESR?"), "32;0")
        self.assertEqual(len(self.errors()), 1)

    def test_3_bad_inputs_each_said_and_nothing_lost(self):
        cases = [
            ("a line over 64 KiB", b"*IDN?" + b" " * 70_000 + b"\n", "-363,"),
            ("a byte outside ASCII", "INP:SOUR \u00c4DC\n".encode("utf-8"), "-101,"),
            ("a NUL byte", b"*I\x00DN?\n", "-101,"),
            ("an undefined header", b"FETCh:PHASe?\n", '-113,"Undefined header; FETCh:PHASe?"'),
            ("a short form cut too short", b"FET:REAL?\n", "-113,"),
            ("a syntax error", b"FORM ASC,\n", "-102,"),
            ("an unclosed string", b'INP:TEST:FILE "x\n', "-102,"),
            ("a value out of range", b"FORM INT,32\n", "-222,"),
            ("an unknown input", b"INP:SOUR MIC\n", "-222,"),
            ("a block of the wrong size", b"INP:TEST:DATA #14abcd\n", "-161,"),
            ("a missing parameter", b"FORM:BORD\n", "-109,"),
            ("a parameter too many", b"INIT 1\n", "-108,"),
            ("an unknown self-test vector", b'SELF:RUN? "nosuch"\n', "-222,"),
            ("a device that is no board", b'SYST:CONN "/dev/null"\n', '-240,"Hardware error; no board answered on /dev/null"'),
            ("no board to start", b"INIT\n", '-240,"Hardware error; no board connected"'),
        ]
        # A server of its own, whose first client is in control.
        server = Server()
        raw = Raw(server.port)
        for what, data, error in cases:
            with self.subTest(what):
                raw.send(data)
                entry = raw.query("SYST:ERR?")
                self.assertTrue(entry.startswith(error), entry)
                self.assertEqual(raw.query("SYST:ERR?"), '0,"No error"')
        # The search finds the board again.
        self.assertTrue(raw.query("SYST:CONN;SYST:PORT?").startswith('"/dev/'))
        raw.close()
        self.assertEqual(server.stop(), -signal.SIGTERM)

    def test_4_one_client_in_control_the_others_may_ask(self):
        other = self.open()
        self.assertEqual(self.inst.query("SYST:LOCK?"), "1")
        self.assertEqual(other.query("SYST:LOCK?"), "0")
        other.write("INIT")
        self.assertEqual(self.errors(other), ['-240,"Hardware error; locked: another client is in control"'])
        self.assertEqual(other.query("*IDN?"), self.inst.query("*IDN?"))
        other.close()

    def test_5_clients_that_vanish_or_never_read_hang_nobody(self):
        source = self.inst.query("INP:SOUR?")
        half = Raw(self.server.port)
        half.send(b"FETC:RE")  # and gone before the line ends
        half.close()
        gone = Raw(self.server.port)
        gone.send(b"INP:SOUR ADC;INIT;FETC:REAL?;IMAG?\n")
        gone.close()
        deaf = Raw(self.server.port)
        deaf.send(b"*IDN?\n" * 2000)
        self.assertEqual(self.inst.query("*IDN?").split(",")[0], "Quilvane")
        # What clients not in control asked of the board was refused.
        self.assertEqual(self.inst.query("INP:SOUR?"), source)
        deaf.close()

    def test_6_a_fifth_client_is_turned_away(self):
        server = Server()
        clients = [Raw(server.port) for _ in range(4)]
        self.assertEqual([c.query("SYST:LOCK?") for c in clients], ["1", "0", "0", "0"])
        fifth = Raw(server.port)
        self.assertEqual(fifth.file.read(), b"")  # closed by the server
        fifth.close()
        # The one in control leaves: the next in line takes over.
        clients[0].close()
        while clients[1].query("SYST:LOCK?") != "1":
            pass
        for c in clients[1:]:
            c.close()
        server.stop()

    def test_7_sigterm_ends_serve_and_lets_the_port_go(self):
        server = Server()
        with socket.create_connection(("127.0.0.1", server.port)):
            status = server.stop()
        self.assertEqual(status, -signal.SIGTERM)
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", server.port)).close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
