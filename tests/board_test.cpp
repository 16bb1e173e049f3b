#include <gtest/gtest.h>

#include "BlockWait.h"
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
