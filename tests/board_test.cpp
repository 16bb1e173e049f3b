#include <gtest/gtest.h>

#include "BlockWait.h"
#include "Identify.h"
#include "ComPort.h"
#include "Protocol.h"
#include "TestSupport.h"

using namespace quilvane;
using quilvane::test::FakeClock;
using quilvane::test::PtyPeer;

TEST(MakeTestLine, FourUpperCaseDigitsOfTheLow16BitsThenCr) {
  const struct {
    std::int32_t sample;
    const char* line;
  } cases[] = {{0, "t0000\r"},     {10, "t000A\r"},    {-1, "tFFFF\r"},   {-32768, "t8000\r"},
               {32767, "t7FFF\r"}, {65536 + 171, "t00AB\r"}, {INT32_MIN, "t0000\r"}};
  for (const auto& c : cases) {
    const auto line = MakeTestLine(c.sample);
    EXPECT_EQ(std::string(line.begin(), line.end()), c.line) << c.sample;
  }
}

class WaitForBlockTest : public ::testing::Test {
 protected:
  WaitForBlockTest() { EXPECT_TRUE(m_port.OpenDevice(m_peer.Path(), 115200)); }

  BlockWaitResult Wait(BlockWaitBounds bounds = {}) {
    return WaitForBlock(m_port, m_clock, kBlockSize, bounds, [this](int n) { m_seen.push_back(n); });
  }

  PtyPeer m_peer;
  CComPort m_port;
  FakeClock m_clock;
  std::vector<int> m_seen;
};

TEST_F(WaitForBlockTest, EndsAsSoonAsTheBlockIsQueued) {
  m_peer.Send(std::string(5120, 'A'));
  const BlockWaitResult r = Wait();
  EXPECT_EQ(r.end, BlockWaitEnd::Full);
  EXPECT_EQ(r.pending, 5120);
  EXPECT_EQ(m_seen.back(), 5120);
  EXPECT_LT(m_clock.m_now, 2000);
}

TEST_F(WaitForBlockTest, MoreThanTheBlockAlsoEndsIt) {
  m_peer.Send(std::string(5200, 'A'));
  const BlockWaitResult r = Wait();
  EXPECT_EQ(r.end, BlockWaitEnd::Full);
  EXPECT_GE(r.pending, 5120);
}

TEST_F(WaitForBlockTest, SilenceEndsItAtTheIdleBound) {
  m_peer.Send(std::string(3000, 'A'));
  const BlockWaitResult r = Wait({2000, 10000});
  EXPECT_EQ(r.end, BlockWaitEnd::Idle);
  EXPECT_EQ(r.pending, 3000);
  EXPECT_GE(m_clock.m_now, 2000);
  EXPECT_LT(m_clock.m_now, 2100);
}

TEST_F(WaitForBlockTest, NothingAtAllEndsAtTheIdleBoundToo) {
  const BlockWaitResult r = Wait({2000, 10000});
  EXPECT_EQ(r.end, BlockWaitEnd::Idle);
  EXPECT_EQ(r.pending, 0);
}

TEST_F(WaitForBlockTest, ATrickleEndsAtTheOverallBound) {
  // A clock whose every wait sees one more byte arrive: never idle, never full.
  struct TrickleClock final : public IClock {
    explicit TrickleClock(PtyPeer& peer) : m_peer(peer) {}
    void Sleep(int ms) override { m_now += ms; }
    std::int64_t NowMs() override { return m_now; }
    bool WaitForInput(CComPort& port, int) override {
      m_now += 500;
      m_peer.Send("x");
      return port.WaitForInput(1000);
    }
    bool Cancelled() const override { return false; }
    PtyPeer& m_peer;
    std::int64_t m_now = 0;
  } trickle(m_peer);
  const BlockWaitResult r = WaitForBlock(m_port, trickle, kBlockSize, {2000, 10000}, nullptr);
  EXPECT_EQ(r.end, BlockWaitEnd::Timeout);
  EXPECT_EQ(trickle.m_now, 10000);
  EXPECT_EQ(r.pending, 20);
}

TEST_F(WaitForBlockTest, LostLineClosedPortAndCancelEndItAtOnce) {
  m_peer.Send("12345");
  m_port.WaitForInput(500);
  m_peer.HangUp();
  BlockWaitResult r = Wait();
  EXPECT_EQ(r.end, BlockWaitEnd::LineLost);
  EXPECT_EQ(r.pending, 5);

  CComPort closed;
  r = WaitForBlock(closed, m_clock, kBlockSize, {}, nullptr);
  EXPECT_EQ(r.end, BlockWaitEnd::NotOpen);

  PtyPeer other;
  CComPort port;
  ASSERT_TRUE(port.OpenDevice(other.Path(), 115200));
  m_clock.m_cancelled = true;
  const std::int64_t before = m_clock.m_now;
  r = WaitForBlock(port, m_clock, kBlockSize, {}, nullptr);
  EXPECT_EQ(r.end, BlockWaitEnd::Cancelled);
  EXPECT_EQ(m_clock.m_now, before);
}

TEST(IdentifyReply, AcceptsTheIdentificationOnlyWhereTheRuleFindsIt) {
  const std::string id = "TWFFT1024";
  const struct {
    std::string reply;
    int count;  // -1: all of reply
    bool accepted;
    int start;  // where the identification starts, for an accepted reply
  } cases[] = {
      {"TWFFT1024", -1, true, 0},
      {"xTWFFT1024", -1, true, 1},
      {"xxTWFFT1024\r\n", -1, true, 2},
      {"xxxTWFFT1024", -1, true, 3},     // behind three other bytes: 4..11 decide
      {"xxxQWFFT1024", -1, true, 3},     // byte 3 is never compared
      {"TxTWFFT1024", -1, false, -1},    // a stray first character sets the start too early
      {"xxxxTWFFT1024", -1, false, -1},  // too far in
      {"TWFFT102", -1, false, -1},       // short
      {"TWFFT1024", 8, false, -1},       // only delivered bytes count
      {std::string(9, '\0'), -1, false, -1},
      {"TWFfT1024", -1, false, -1},      // garbled
      {"", -1, false, -1},
  };
  for (const auto& c : cases) {
    unsigned char buf[kReplyBufferSize] = {};
    const int count = c.count < 0 ? static_cast<int>(c.reply.size()) : c.count;
    std::copy(c.reply.begin(), c.reply.begin() + std::min<std::ptrdiff_t>(count, kReplyBufferSize), buf);
    EXPECT_EQ(IdentifyReply(buf, std::min(count, kReplyBufferSize), id), c.accepted) << c.reply;
    EXPECT_EQ(IdentifyStart(buf, std::min(count, kReplyBufferSize), id), c.start) << c.reply;
  }
}
