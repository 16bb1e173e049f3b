#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <termios.h>
#include <unistd.h>

#include "ComPort.h"
#include "PortList.h"
#include "TrafficLog.h"
#include "TestSupport.h"

using namespace quilvane;
using quilvane::test::PtyPeer;

namespace {

void OpenOn(CComPort& port, const PtyPeer& peer) {
  ASSERT_TRUE(port.OpenDevice(peer.Path(), 115200));
}

}  // namespace

TEST(ComPort, ClosedPortTouchesNothing) {
  CComPort port;
  char buf[8] = {'x'};
  EXPECT_EQ(port.Write("p", 1), 0);
  EXPECT_EQ(port.InputPending(), 0);
  EXPECT_EQ(port.Read(buf, 8), 0);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_TRUE(port.Close());
  EXPECT_TRUE(port.Close());
}

TEST(ComPort, ReadTakesAtMostLimitAndLeavesTheRest) {
  PtyPeer peer;
  CComPort port;
  OpenOn(port, peer);
  char buf[64];
  EXPECT_EQ(port.Read(buf, 30), 0);  // nothing queued
  peer.Send(std::string(50, 'a'));
  port.WaitForInput(500);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(port.InputPending(), 50);
  EXPECT_EQ(port.Read(buf, 30), 30);
  EXPECT_EQ(port.InputPending(), 20);
  EXPECT_EQ(port.Read(buf, 64), 20);  // fewer than asked: returns at once with them
  EXPECT_EQ(port.InputPending(), 0);
}

// The kernel's own count stops at 4095; the port's queue shows the whole block.
TEST(ComPort, WholeSpectrumBlockIsSeenAsPending) {
  PtyPeer peer;
  CComPort port;
  OpenOn(port, peer);
  std::string block;
  for (int i = 0; i < 5120; ++i) block += static_cast<char>('0' + i % 10);
  std::thread writer([&] { peer.Send(block); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (port.InputPending() < 5120 && std::chrono::steady_clock::now() < deadline) {
    port.WaitForInput(100);
  }
  writer.join();
  EXPECT_EQ(port.InputPending(), 5120);
  std::string got(5120, '\0');
  EXPECT_EQ(port.Read(got.data(), 5120), 5120);
  EXPECT_EQ(got, block);
}

// Raw mode: no echo back to the board, no CR/NL translation either way.
TEST(ComPort, BytesPassUnchangedAndAreNotEchoed) {
  PtyPeer peer;
  CComPort port;
  OpenOn(port, peer);
  const std::string wire = std::string("t00A\r\n\x03\x7f\x11\x13", 10) + std::string(1, '\0');
  peer.Send(wire);
  port.WaitForInput(500);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string got(32, '\0');
  got.resize(static_cast<std::size_t>(port.Read(got.data(), 32)));
  EXPECT_EQ(got, wire);
  EXPECT_EQ(peer.Received(), "");  // nothing echoed
  EXPECT_EQ(port.Write("r\r\n", 3), 3);
  EXPECT_EQ(peer.ReceivedAtLeast(3), "r\r\n");
}

TEST(ComPort, OpenSetsRawEightBitsAndTheRateAndKeepsDtrUpOnClose) {
  PtyPeer peer;
  CComPort port;
  OpenOn(port, peer);
  const termios tio = peer.LineSettings();
  EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | IXON), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & HUPCL, 0u);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST(ComPort, WriteOfNothingSendsNothing) {
  PtyPeer peer;
  CComPort port;
  OpenOn(port, peer);
  EXPECT_EQ(port.Write("abc", 0), 0);
  EXPECT_EQ(port.Write("abc", -5), 0);
  EXPECT_EQ(peer.Received(), "");
  EXPECT_EQ(port.Write("z", 1), 1);
  EXPECT_EQ(peer.ReceivedAtLeast(1), "z");
}

// A peer that reads nothing: the line fills up, and a byte that cannot go out
// ends the write after the write wait instead of blocking the caller; the
// count says what went, and the traffic log holds exactly that.
TEST(ComPort, WriteToAFullLineSaysWhatWent) {
  PtyPeer peer;
  TrafficLog log;
  CComPort port(PortContext{&log, nullptr});
  OpenOn(port, peer);
  peer.FillLine();  // in raw mode, as the port left the line
  // The kernel may still move some of the filler on; far more than any
  // room it can make does not go out whole, and the count says how much did.
  const std::string lots(1024 * 1024, 'x');
  const int sent = port.Write(lots.data(), static_cast<int>(lots.size()));
  EXPECT_LT(sent, static_cast<int>(lots.size()));
  std::size_t logged = 0;
  for (const TrafficEntry& e : log.Entries()) logged += e.bytes.size();
  EXPECT_EQ(logged, static_cast<std::size_t>(sent));
  EXPECT_FALSE(port.LineLost());

  // A closing program does not wait for the line: a writer's port, taken
  // over on the writer's own thread, gives up when told from this one.
  CComPort held;
  std::thread writer([&] {
    held.TakeOver(port);
    held.Write("abcdef", 6);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto abortAt = std::chrono::steady_clock::now();
  held.AbortWrites();
  writer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - abortAt, std::chrono::milliseconds(500));
}

TEST(ComPort, ReopenKeepsTheFirstDeviceUntilClosed) {
  PtyPeer a;
  PtyPeer b;
  CComPort port;
  ASSERT_TRUE(port.OpenDevice(b.Path(), 115200));
  EXPECT_TRUE(port.OpenDevice(a.Path(), 9600));  // already open: keeps its device
  EXPECT_EQ(port.DevicePath(), b.Path());
  EXPECT_TRUE(port.Close());
  EXPECT_TRUE(port.Close());
  ASSERT_TRUE(port.OpenDevice(a.Path(), 115200));
  EXPECT_EQ(port.DevicePath(), a.Path());
}

TEST(ComPort, SecondOpenerIsRefusedWhileHeld) {
  PtyPeer peer;
  CComPort first;
  CComPort second;
  OpenOn(first, peer);
  EXPECT_FALSE(second.OpenDevice(peer.Path(), 115200));
  EXPECT_EQ(second.LastOpenError(), OpenError::InUse);
  first.Close();
  EXPECT_TRUE(second.OpenDevice(peer.Path(), 115200));
}

TEST(ComPort, MissingDeviceOrBadRateFailsCleanly) {
  CComPort port;
  EXPECT_FALSE(port.OpenDevice("/nonexistent/ttyACM0", 115200));
  EXPECT_FALSE(port.OpenDevice("/dev/null", 115200));  // not a tty
  PtyPeer peer;
  EXPECT_FALSE(port.OpenDevice(peer.Path(), 12345));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(port.OpenDevice(peer.Path(), 115200));  // nothing was left held
  EXPECT_EQ(port.LastOpenError(), OpenError::None);
}

// Root passes file modes, so the refusals come through the open seam; the
// texts name the port, the reason and, for a permission, the fix.
TEST(ComPort, OpenFailuresSayWhy) {
  const struct {
    int error;
    OpenError reason;
    const char* text;
  } cases[] = {{EACCES, OpenError::PermissionDenied, ": permission denied"},
               {EBUSY, OpenError::InUse, ": in use by another program"},
               {ENOENT, OpenError::NotFound, ": no such device"},
               {EIO, OpenError::Other, ": cannot be opened"}};
  quilvane::test::TempDir dir;
  const std::string device = dir.Path() + "/ttyACM0";
  dir.Write("ttyACM0", "");
  const group* dialout = ::getgrnam("dialout");
  ASSERT_NE(dialout, nullptr);
  ASSERT_EQ(::chown(device.c_str(), static_cast<uid_t>(-1), dialout->gr_gid), 0);
  static int s_errno = 0;
  for (const auto& c : cases) {
    s_errno = c.error;
    CComPort port(PortContext{nullptr, [](const char*, int) {
                                 errno = s_errno;
                                 return -1;
                               }});
    EXPECT_FALSE(port.OpenDevice(device, 115200));
    EXPECT_EQ(port.LastOpenError(), c.reason) << c.error;
    EXPECT_EQ(OpenErrorText(device, port.LastOpenError()).rfind(device + c.text, 0), 0u) << c.error;
  }
  EXPECT_EQ(OpenErrorText(device, OpenError::PermissionDenied),
            device + ": permission denied; the device belongs to the group dialout: add your account to it "
                     "(sudo usermod -aG dialout $USER) and log in again");
  PtyPeer peer;
  CComPort port;
  EXPECT_TRUE(port.OpenDevice(peer.Path(), 115200));  // open(2) again
}

TEST(ComPort, HangUpKeepsQueuedBytesAndNeverGoesNegative) {
  PtyPeer peer;
  CComPort port;
  OpenOn(port, peer);
  peer.Send("abc");
  port.WaitForInput(500);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  peer.HangUp();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.InputPending(), 3);
  char buf[8];
  EXPECT_EQ(port.Read(buf, 8), 3);
  EXPECT_EQ(port.InputPending(), 0);
  EXPECT_TRUE(port.LineLost());
  EXPECT_FALSE(port.WaitForInput(2000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  // A lost line takes nothing, and says so at once.
  EXPECT_EQ(port.Write("xyz", 3), 0);
}

TEST(ComPort, WaitForInputWakesOnNewBytesOnly) {
  PtyPeer peer;
  CComPort port;
  OpenOn(port, peer);
  EXPECT_FALSE(port.WaitForInput(30));
  peer.Send("x");
  EXPECT_TRUE(port.WaitForInput(1000));
  EXPECT_FALSE(port.WaitForInput(30));  // the byte already queued is not news
  EXPECT_EQ(port.InputPending(), 1);
}

TEST(PortNumberFromText, ReadsWhatIsLeftAfterEveryComIsRemoved) {
  const struct {
    const char* text;
    int number;
  } cases[] = {{"COM7", 7},    {"COM12", 12},  {"COM", 0},      {"XCOM3", 0},  {"COMCOM5", 5},
               {"CO M5", 0},   {"com5", 0},    {" COM 42x", 42}, {"COM-3", -3}, {"C0M9", 0},
               {"COM1COM2", 12}, {"COM+8", 8}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(PortNumberFromText(c.text), c.number) << c.text;
}

TEST(SerialPortList, NumbersEveryEntryFromOne) {
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) paths.push_back("/dev/ttyUSB" + std::to_string(i));
  const SerialPortList list = SerialPortList::FromDevices(paths);
  ASSERT_EQ(list.Entries().size(), 300u);
  EXPECT_EQ(list.Entries()[0].text, "COM1");
  EXPECT_EQ(list.Entries()[299].text, "COM300");
  EXPECT_EQ(list.DevicePath(1), "/dev/ttyUSB0");
  EXPECT_EQ(list.DevicePath(256), "/dev/ttyUSB255");
  EXPECT_EQ(list.DevicePath(300), "/dev/ttyUSB299");
  EXPECT_EQ(list.DevicePath(0), "");
  EXPECT_EQ(list.DevicePath(301), "");
}

TEST(SerialPortList, FirstEntryNamingANumberWinsAndOtherTypesAreSkipped) {
  const SerialPortList list({{"/dev/a", kEntryTypeBinary, "COM3", "", ""},
                             {"/dev/b", kEntryTypeText, "COM3", "", ""},
                             {"/dev/c", kEntryTypeText, "COM3", "", ""}});
  EXPECT_EQ(list.DevicePath(3), "/dev/b");
}

TEST(SerialPortList, SystemListSkipsPhantomsAndSortsNaturally) {
  quilvane::test::TempDir sys;
  quilvane::test::TempDir dev;
  namespace fs = std::filesystem;
  for (const char* name : {"ttyACM10", "ttyACM2", "ttyUSB0", "ttyS0", "ttyS1", "tty0", "ttyACM1"}) {
    fs::create_directories(fs::path(sys.Path()) / name);
  }
  fs::create_directories(fs::path(sys.Path()) / "usbdev" / "1-1:1.0");
  std::ofstream(fs::path(sys.Path()) / "usbdev" / "product") << "FFT Analyser\n";
  std::ofstream(fs::path(sys.Path()) / "usbdev" / "serial") << "TW-0042\n";
  for (const char* name : {"ttyACM10", "ttyACM2", "ttyUSB0", "ttyS0", "ttyS1", "ttyACM1"}) {
    fs::create_directory_symlink(fs::path(sys.Path()) / "usbdev" / "1-1:1.0",
                                 fs::path(sys.Path()) / name / "device");
  }
  // ttyS0 and ttyS1 have no real UART behind them (their device nodes do not even open).
  const SerialPortList list = SerialPortList::FromSystem(sys.Path(), dev.Path());
  std::vector<std::string> names;
  for (const auto& e : list.Entries()) names.push_back(fs::path(e.name).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"ttyACM1", "ttyACM2", "ttyACM10", "ttyUSB0"}));
  EXPECT_EQ(list.Entries()[2].text, "COM3");
  EXPECT_EQ(list.Describe(list.Entries()[0].name), dev.Path() + "/ttyACM1 (FFT Analyser)");
  EXPECT_EQ(list.Entries()[0].serialNumber, "TW-0042");
}

TEST(NaturalLess, OrdersEmbeddedNumbersByValue) {
  EXPECT_TRUE(NaturalLess("ttyACM2", "ttyACM10"));
  EXPECT_FALSE(NaturalLess("ttyACM10", "ttyACM2"));
  EXPECT_TRUE(NaturalLess("ttyACM9", "ttyUSB0"));
  EXPECT_TRUE(NaturalLess("ttyS", "ttyS0"));
  EXPECT_FALSE(NaturalLess("ttyS1", "ttyS1"));
}

// A write is one entry however it goes out; what one look at the line finds
// is one; the trace line is exact upper-case hex.
TEST(TrafficLog, EntriesFollowTheWritesAndReadsOnTheLine) {
  PtyPeer peer;
  TrafficLog log;
  CComPort port(PortContext{&log, nullptr});
  OpenOn(port, peer);
  port.Write("t00FF\r", 6);
  EXPECT_EQ(peer.ReceivedAtLeast(6), "t00FF\r");
  peer.Send(std::string("\x01\xab\r\nOK", 6));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  char buf[16];
  EXPECT_EQ(port.Read(buf, 2), 2);  // one look takes all six into the queue
  EXPECT_EQ(port.Read(buf, 16), 4);
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].direction, TrafficDirection::Sent);
  EXPECT_EQ(entries[0].port, peer.Path());
  const std::string sent = TraceLine(entries[0]);
  EXPECT_EQ(sent.substr(sent.find(' ')), " > " + peer.Path() + " 74 30 30 46 46 0D");
  const std::string received = TraceLine(entries[1]);
  EXPECT_EQ(received.substr(received.find(' ')), " < " + peer.Path() + " 01 AB 0D 0A 4F 4B");
  EXPECT_LE(entries[0].timeMs, entries[1].timeMs);
  EXPECT_EQ(TrafficText(entries[1].bytes), "\u00B7\u00B7\u2190\u2193OK");
}

// A board that never stops sending: the ring keeps the newest bytes and never
// more than its size.
TEST(TrafficLog, RingStaysBoundedUnderAStreamingBoard) {
  PtyPeer peer;
  TrafficLog log(64 * 1024);
  CComPort port(PortContext{&log, nullptr});
  OpenOn(port, peer);
  const std::string chunk(4096, 'S');
  char buf[8192];
  for (int k = 0; k < 256; ++k) {  // 1 MiB through a 64 KiB ring
    peer.Send(chunk);
    while (port.Read(buf, sizeof buf) > 0) {
    }
    EXPECT_LE(log.Bytes(), 64u * 1024u);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  while (port.Read(buf, sizeof buf) > 0) {
  }
  std::size_t kept = 0;
  for (const TrafficEntry& e : log.Entries()) kept += e.bytes.size();
  EXPECT_EQ(kept, log.Bytes());
  EXPECT_GT(kept, 60u * 1024u);  // whole entries up to the size
  std::uint64_t last = 0;
  EXPECT_EQ(log.EntriesAfter(0, &last).size(), log.Entries().size());
  EXPECT_EQ(last, log.Added());
  EXPECT_GT(last, log.Entries().size());  // the oldest have gone
  EXPECT_TRUE(log.EntriesAfter(last, &last).empty());
}
