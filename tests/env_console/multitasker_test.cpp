// Multitasker detection and time-slice release over a replaced table of answers.
#include <gtest/gtest.h>

#include <vector>

#include "env/multitasker.h"

namespace {

// The registers as they were on entry to an interrupt. The defaulted comparison lets whole call
// lists be checked with EXPECT_EQ.
struct Call {
  std::uint8_t interrupt;
  std::uint16_t ax, bx, cx, dx;
  friend bool operator==(const Call&, const Call&) = default;
};

// An environment: plain DOS, with the listed checks answered as the environment does.
struct Environment {
  // The defaults together are plain DOS, so a case names only what differs, in the order of
  // declaration as designated initializers require.
  bool desqView = false;
  std::uint8_t doubleDosAl = 0;
  std::uint8_t windowsAl = 0;
  std::uint8_t dosMajor = 5;
  bool ipx = false;
};

// Installs itself as the answering table for its lifetime and logs each interrupt. An interrupt
// without a branch below, such as a release call, is logged and its registers are left alone.
class Recorder {
 public:
  explicit Recorder(Environment e) : env_(e) {
    // The handler holds this, so the object must stay where it is until the destructor takes the
    // handler out again.
    env::SetInterruptAnswers([this](std::uint8_t interrupt, env::Registers& r) {
      // Logged before the answer is written: afterwards the first check would show AX as 0x2BFF on
      // plain DOS instead of 0x2B01.
      calls.push_back({interrupt, r.ax, r.bx, r.cx, r.dx});
      auto setAl = [&](std::uint8_t al) { r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | al); };
      if (interrupt == 0x21 && r.ax == 0x2B01) {
        // Both registers must carry the signature, so a check that leaves them unset finds no
        // DesqView even where it is present.
        const bool signature = r.cx == 0x4445 && r.dx == 0x5351;
        setAl(env_.desqView && signature ? 0x00 : 0xFF);
      } else if (interrupt == 0x21 && r.ax == 0xE400) {
        setAl(env_.doubleDosAl);
      } else if (interrupt == 0x2F && r.ax == 0x1600) {
        setAl(env_.windowsAl);
      } else if (interrupt == 0x21 && r.ax == 0x3001) {
        setAl(env_.dosMajor);
      } else if (interrupt == 0x2F && r.ax == 0x7A00) {
        setAl(env_.ipx ? 0xFF : 0x00);
      }
    });
  }
  ~Recorder() { env::SetInterruptAnswers(nullptr); }
  std::vector<Call> calls;

 private:
  Environment env_;
};

TEST(Multitasker, PlainDosAnswersGiveNone) {
  env::SetInterruptAnswers(nullptr);
  EXPECT_EQ(env::DetectMultitasker(), 0);
  EXPECT_EQ(env::Multitasker(), 0);
  // The default table answers as plain DOS does.
  env::Registers r;
  r.ax = 0x2B01;
  r.cx = 0x4445;
  r.dx = 0x5351;
  env::CallInterrupt(0x21, r);
  EXPECT_EQ(r.al(), 0xFF);
  r = {};
  r.ax = 0x3001;
  env::CallInterrupt(0x21, r);
  // 10 and 20 are the major versions that detection takes for OS/2, so the default answer must be
  // neither.
  EXPECT_NE(r.al(), 10);
  EXPECT_NE(r.al(), 20);
}

TEST(Multitasker, EachEnvironmentAndTheFirstSuccessWins) {
  struct Case {
    const char* name;
    Environment env;
    std::uint8_t code;
    // The place of the first check that succeeds. It is 5 both for NetWare, which is checked last,
    // and when nothing is found; only the code tells these apart.
    std::size_t checksMade;
  };
  const Case cases[] = {
      {"plain DOS", {}, 0, 5},
      {"DesqView", {.desqView = true}, 1, 1},
      {"DoubleDOS", {.doubleDosAl = 1}, 2, 2},
      {"Windows", {.windowsAl = 3}, 3, 3},
      {"Windows answer 0x80 is no Windows", {.windowsAl = 0x80}, 0, 5},
      {"Windows answer 0xFF", {.windowsAl = 0xFF}, 3, 3},
      {"OS/2 1.x reports DOS 10", {.dosMajor = 10}, 4, 4},
      {"OS/2 2.x reports DOS 20", {.dosMajor = 20}, 4, 4},
      {"DOS 7 is no OS/2", {.dosMajor = 7}, 0, 5},
      {"NetWare", {.ipx = true}, 5, 5},
      {"DesqView with IPX loaded is DesqView", {.desqView = true, .ipx = true}, 1, 1},
      {"Windows under OS/2 answers is Windows", {.windowsAl = 3, .dosMajor = 20}, 3, 3},
  };
  for (const auto& c : cases) {
    Recorder rec(c.env);
    EXPECT_EQ(env::DetectMultitasker(), c.code) << c.name;
    EXPECT_EQ(env::Multitasker(), c.code) << c.name;
    // Counted after both calls above, so it also shows that Multitasker() returns the stored code
    // without raising an interrupt.
    EXPECT_EQ(rec.calls.size(), c.checksMade) << c.name;
  }
}

TEST(Multitasker, ChecksAreMadeInOrderWithTheirRegisters) {
  Recorder rec({});
  env::DetectMultitasker();
  // The zeros matter too: CX and DX from the first check must not be carried into the later ones.
  const std::vector<Call> expected = {
      {0x21, 0x2B01, 0, 0x4445, 0x5351},
      {0x21, 0xE400, 0, 0, 0},
      {0x2F, 0x1600, 0, 0, 0},
      {0x21, 0x3001, 0, 0, 0},
      {0x2F, 0x7A00, 0, 0, 0},
  };
  EXPECT_EQ(rec.calls, expected);
}

TEST(Multitasker, ReleaseCallOfEachCode) {
  struct Case {
    Environment env;
    std::vector<Call> release;
  };
  // Without a multitasker no call is made at all. Windows and OS/2 have different codes but share
  // one release call.
  const Case cases[] = {
      {{}, {}},
      {{.desqView = true}, {{0x15, 0x1000, 0, 0, 0}}},
      {{.doubleDosAl = 1}, {{0x21, 0xEE01, 0, 0, 0}}},
      {{.windowsAl = 3}, {{0x2F, 0x1680, 0, 0, 0}}},
      {{.dosMajor = 20}, {{0x2F, 0x1680, 0, 0, 0}}},
      {{.ipx = true}, {{0x7A, 0, 0x000A, 0, 0}}},
  };
  for (const auto& c : cases) {
    Recorder rec(c.env);
    // ReleaseTimeSlice takes no argument and goes by the code found here, so detection has to run
    // first; its own calls are then cleared from the log.
    const std::uint8_t code = env::DetectMultitasker();
    rec.calls.clear();
    env::ReleaseTimeSlice();
    EXPECT_EQ(rec.calls, c.release) << "code " << int(code);
  }
}

}  // namespace
