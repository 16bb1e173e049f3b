/*
 * Feeds hand-built step results to Judge and checks the outcome, message and flags that come back.
 * The helpers fabricate uploads, fetches and spectra in which bin b holds the value b, so a
 * reference or golden shifted in its first few bins gives a known number of mismatches. A table
 * covers how steps end, and two further tests combine a file verdict with a golden and hold
 * measured figures against limits. JudgeRules points at goldens and limit sets instead of owning
 * them, so those locals have to outlive the Judge calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "Judge.h"
#include "TestSupport.h"
#include "Verify.h"

using namespace quilvane;

namespace {

// A spectrum whose real part came whole, with values 0..1023 and, in test
// mode, a reference that differs in `wrongBins` bins (from bin 0).
std::shared_ptr<const Spectrum> RealPart(int arrived, bool testMode, Verification verification, int wrongBins = 0) {
  // The imaginary part is left unfetched. The limits test relies on this to get a spectrum that
  // cannot be measured.
  auto s = std::make_shared<Spectrum>();
  s->testMode = testMode;
  SpectrumPart& p = s->re;
  p.fetched = true;
  p.arrived = arrived;
  // The values are filled in for the whole part even when arrived is smaller, so a short part is
  // told by its arrived count and not by its data.
  for (int b = 0; b < kBinCount; ++b) p.values[static_cast<std::size_t>(b)] = static_cast<std::int32_t>(b);
  p.verification = verification;
  p.expected = p.values;
  // Raises the reference, not the fetched data. With wrongBins 3, bins 0 to 2 expect 1, 2 and 3
  // where 0, 1 and 2 were fetched.
  for (int b = 0; b < wrongBins; ++b) p.expected[static_cast<std::size_t>(b)] += 1;
  p.mismatchCount = wrongBins;
  const VerifyCase& c = VerifyCaseFor(0);
  // The verdict text comes from the same functions the expected messages are checked against. With
  // Verification::None no branch runs and the verdict keeps its initial state.
  if (verification == Verification::Done) {
    SampleArray marks{};
    // Marks have to cover the same bins that were shifted above, because the verdict names a line
    // from them: a first mark at index 0 reads as line number 1.
    for (int b = 0; b < wrongBins; ++b) marks[static_cast<std::size_t>(b)] = kMismatchMark;
    p.verdict = VerdictText(c, wrongBins, marks);
  } else if (verification == Verification::ReferenceUnreadable) {
    p.verdict = NotVerifiedText(c, "ram_0_real.txt");
  } else if (verification == Verification::Incomplete) {
    p.verdict = IncompleteText(c, arrived);
  }
  return s;
}

// An upload step with nothing but its upload result filled in. The samples sent appear in the
// message of a stalled upload, such as 304 of 1024.
StepResult Upload(UploadEnd end, int sent) {
  StepResult s;
  s.command = "test-input";
  // The result must be in place before its fields are set through the arrow below; the same holds
  // for the block in Fetch.
  s.upload = UploadResult{};
  s.upload->end = end;
  s.upload->samplesSent = sent;
  return s;
}

// The byte count and the spectrum are given separately, so the caller has to keep them in step. A
// bin takes 5 bytes: 3000 bytes go with 600 bins, and the full 5120 with 1024.
StepResult Fetch(int bytes, BlockWaitEnd end, std::shared_ptr<const Spectrum> spectrum) {
  StepResult s;
  s.command = "real";
  s.block = BlockResult{};
  s.block->command = 'r';
  // Filler characters: the spectrum is not parsed from them, and the length is what shows up in
  // the messages of short fetches.
  s.block->bytes.assign(static_cast<std::size_t>(bytes), '0');
  s.block->end = end;
  s.spectrum = std::move(spectrum);
  return s;
}

// A golden to compare with RealPart, whose bin b holds b. The first wrongBins bins are 5 higher,
// so they differ at tolerance 0 and agree at tolerance 5. Without the real part it stays an empty
// spectrum, as for a golden run that kept none.
Spectrum Golden(int wrongBins, bool withReal = true) {
  Spectrum g;
  if (!withReal) return g;
  g.re.fetched = true;
  g.re.arrived = kBinCount;
  for (int b = 0; b < kBinCount; ++b) g.re.values[static_cast<std::size_t>(b)] = b + (b < wrongBins ? 5 : 0);
  return g;
}

}  // namespace

TEST(Judge, EachStepResultComesToOneOutcome) {
  const Spectrum differing = Golden(1024);
  const Spectrum same = Golden(0);
  const Spectrum noReal = Golden(0, false);
  struct Case {
    const char* name;
    // A function instead of a stored result, so every call builds a fresh step; the loop below
    // calls it more than once per case.
    std::function<StepResult()> step;
    const Spectrum* golden;
    StepOutcome outcome;
    const char* message;
    bool mismatch, incomplete, noInput;
  };
  const Case cases[] = {
      {"whole upload", [] { return Upload(UploadEnd::Done, kSampleCount); }, nullptr, StepOutcome::Passed, "", false,
       false, false},
      {"upload with no board", [] { return Upload(UploadEnd::NotOpen, 0); }, nullptr, StepOutcome::Error,
       "no board is connected: no sample was sent", false, true, false},
      {"cancelled upload", [] { return Upload(UploadEnd::Cancelled, 304); }, nullptr, StepOutcome::Cut,
       "the upload was cut by a stop", false, false, false},
      {"stalled upload", [] { return Upload(UploadEnd::Stalled, 304); }, nullptr, StepOutcome::Error,
       "the upload ended after 304 of 1024 samples", false, true, false},
      {"unreadable sample file",
       [] {
         StepResult s;
         // No upload result is set here, so this flag alone has to lead to the error, reported as
         // missing input and not as an incomplete transfer.
         s.sampleFileUnreadable = true;
         return s;
       },
       nullptr, StepOutcome::Error, "the sample file cannot be read", false, false, true},
      {"cancelled fetch", [] { return Fetch(100, BlockWaitEnd::Cancelled, nullptr); }, nullptr, StepOutcome::Cut,
       "the fetch was cut by a stop", false, false, false},
      {"short fetch",
       [] { return Fetch(3000, BlockWaitEnd::Idle, RealPart(600, true, Verification::Incomplete)); }, nullptr,
       StepOutcome::Error, "the fetch ended after 3000 of 5120 bytes", false, true, false},
      {"matching part",
       [] { return Fetch(kBlockSize, BlockWaitEnd::Full, RealPart(kBinCount, true, Verification::Done)); }, nullptr,
       StepOutcome::Passed, "", false, false, false},
      {"mismatching part",
       [] { return Fetch(kBlockSize, BlockWaitEnd::Full, RealPart(kBinCount, true, Verification::Done, 3)); },
       nullptr, StepOutcome::Failed, "FFT result (real part) does not match at the line number 1", true, false,
       false},
      {"unreadable reference",
       [] {
         // The block itself came whole, so the step is neither incomplete nor a mismatch: without
         // a reference nothing could be compared, which makes it an Error and not Failed.
         return Fetch(kBlockSize, BlockWaitEnd::Full, RealPart(kBinCount, true, Verification::ReferenceUnreadable));
       },
       nullptr, StepOutcome::Error, "FFT result (real part) not verified: ram_0_real.txt cannot be read", false,
       false, true},
      {"golden differs where the file matches",
       [] { return Fetch(kBlockSize, BlockWaitEnd::Full, RealPart(kBinCount, true, Verification::Done)); },
       &differing, StepOutcome::Failed,
       "golden: real differs from run 5 step 3 in 1024 of 1024 bins (tolerance 0 LSB)", true, false, false},
      {"golden matches where the file differs",
       [] { return Fetch(kBlockSize, BlockWaitEnd::Full, RealPart(kBinCount, true, Verification::Done, 2)); }, &same,
       StepOutcome::Failed, "FFT result (real part) does not match at the line number 1", true, false, false},
      {"golden without the part",
       [] { return Fetch(kBlockSize, BlockWaitEnd::Full, RealPart(kBinCount, false, Verification::None)); }, &noReal,
       StepOutcome::Error, "golden: run 5 step 3 kept no real part to compare with", false, false, true},
      {"short part against a golden",
       [] { return Fetch(2000, BlockWaitEnd::Idle, RealPart(400, false, Verification::None)); }, &differing,
       StepOutcome::Error, "the fetch ended after 2000 of 5120 bytes", false, true, false},
      {"frame with a short block",
       [] {
         StepResult s;
         // The first flag alone gives the short-block message. The next case sets the second as
         // well, and the lost line then takes precedence in the message.
         s.frame = StepResult::Frame{true, false};
         return s;
       },
       nullptr, StepOutcome::Error, "a block of the frame ended short", false, true, false},
      {"frame the line was lost in",
       [] {
         StepResult s;
         s.frame = StepResult::Frame{true, true};
         return s;
       },
       nullptr, StepOutcome::Error, "the line to the board was lost during the frame", false, true, false},
      {"failing vector",
       [] {
         StepResult s;
         // The first flag separates this from the next case: true gives Failed with a mismatch,
         // while false gives Error with incomplete. The text is passed through as the message in
         // both.
         s.vector = StepResult::Vector{true, false, "selftest impulse:0: 3 mismatches", {}};
         return s;
       },
       nullptr, StepOutcome::Failed, "selftest impulse:0: 3 mismatches", true, false, false},
      {"vector that came short",
       [] {
         StepResult s;
         // A count of 0 mismatches does not make this a pass, because the vector did not come
         // whole.
         s.vector = StepResult::Vector{false, false, "selftest impulse:0: 0 mismatches", {}};
         return s;
       },
       nullptr, StepOutcome::Error, "selftest impulse:0: 0 mismatches", false, true, false},
      {"vector cut by a stop",
       [] {
         StepResult s;
         // A cut is an outcome of its own and sets none of the three flags. The message is cutWhat
         // followed by the words about the stop.
         s.cut = true;
         s.cutWhat = "the vector";
         return s;
       },
       nullptr, StepOutcome::Cut, "the vector was cut by a stop", false, false, false},
      {"run that checked nothing",
       [] {
         StepResult s;
         s.skipped = true;
         // The reason becomes the message unchanged.
         s.skippedWhy = "stopped before any whole frame";
         return s;
       },
       nullptr, StepOutcome::Skipped, "stopped before any whole frame", false, false, false},
  };
  for (const Case& c : cases) {
    JudgeRules rules;
    // Null in most cases, which leaves the golden comparison out. The tolerance is not set, and
    // the expected golden message shows it as 0 LSB.
    rules.golden = c.golden;
    rules.goldenName = "run 5 step 3";
    const Judgement j = Judge(c.step(), rules);
    // Comparing names makes a failing case print readable outcomes, and the std::string makes it a
    // comparison of text.
    EXPECT_EQ(StepOutcomeName(j.outcome), std::string(StepOutcomeName(c.outcome))) << c.name;
    EXPECT_EQ(j.message, c.message) << c.name;
    EXPECT_EQ(j.mismatch, c.mismatch) << c.name;
    EXPECT_EQ(j.incomplete, c.incomplete) << c.name;
    EXPECT_EQ(j.noInput, c.noInput) << c.name;
    // A failure always names what differs; nothing else carries a list.
    EXPECT_EQ(!j.mismatches.empty(), j.outcome == StepOutcome::Failed && c.step().vector == std::nullopt) << c.name;
  }
}

// The file reference matches while the golden does not, so a pass from one check must not hide the
// failure of the other.
TEST(Judge, BothVerdictsOfAPartAreKeptAndTheWorseDecides) {
  const Spectrum differing = Golden(4);
  JudgeRules rules{&differing, "run 5 step 3", 0};
  const Judgement j =
      Judge(Fetch(kBlockSize, BlockWaitEnd::Full, RealPart(kBinCount, true, Verification::Done)), rules);
  EXPECT_EQ(j.outcome, StepOutcome::Failed);
  // The file verdict comes first, then the golden's, joined by a semicolon.
  EXPECT_EQ(j.Verdicts().value(),
            "Congratulation!! FFT result (real part) matches.; golden: real differs from run 5 step 3 in 4 of 1024 "
            "bins (tolerance 0 LSB)");
  ASSERT_EQ(j.goldenMismatches.size(), 4u);
  // Expected is the golden's side: bin 0 holds 0 + 5 there, against the fetched 0.
  EXPECT_EQ(j.goldenMismatches.front().expected, 5);
  EXPECT_EQ(j.goldenMismatches.front().fetched, 0);

  // Within the tolerance the golden agrees, and says so.
  rules.toleranceLsb = 5;
  // The difference is exactly 5, so this also pins that the tolerance is inclusive.
  const Judgement within =
      Judge(Fetch(kBlockSize, BlockWaitEnd::Full, RealPart(kBinCount, true, Verification::Done)), rules);
  EXPECT_EQ(within.outcome, StepOutcome::Passed);
  EXPECT_EQ(within.golden.value(), "golden: real matches run 5 step 3 (tolerance 5 LSB)");
}

// Limits judge the magnitude's figures, and only a step that showed one.
TEST(Judge, LimitsPassFailOrMarkTheMeasuredStep) {
  StepResult abs;
  abs.command = "abs";
  abs.measured = true;
  abs.spectrum = std::make_shared<const Spectrum>(test::Tone().spectrum);
  // The tone has to be measurable, since the measurement is dereferenced directly.
  const Measurement measured = *Measure(*abs.spectrum).measurement;
  const double snr = measured.snrDb;
  // With an infinite SNR, adding or subtracting 1 would change nothing and the limits below would
  // no longer lie on either side of it.
  ASSERT_TRUE(std::isfinite(snr)) << snr;
  const auto limitsOf = [](FigureLimit limit) {
    LimitSet set;
    set.figures = {std::move(limit)};
    return set;
  };
  // Limits are set relative to the measured SNR, so the cases hold whatever its exact value. If it
  // were 60 dB, the low limit would be 61 here and 59 in the next two sets.
  const LimitSet failing = limitsOf({"snr_db", snr + 1.0, std::nullopt, std::nullopt, std::nullopt});
  // The low limit lies below the measured value and the marginal edge above it. At 60 dB, with 59
  // and 61, the step passes but is marked marginal.
  const LimitSet marginal = limitsOf({"snr_db", snr - 1.0, std::nullopt, snr + 1.0, std::nullopt});
  const LimitSet passing = limitsOf({"snr_db", snr - 1.0, std::nullopt, std::nullopt, std::nullopt});
  const LimitSet far = limitsOf({"fundamental_hz", 5000.0, 6000.0, std::nullopt, std::nullopt});
  const struct {
    const LimitSet* limits;
    StepOutcome outcome;
    bool marginal;
    std::string message;
  } cases[] = {
      {&failing, StepOutcome::Failed, false, "SNR " + Figure(snr) + " dB below its low limit " + LimitNumber(snr + 1.0) + " dB"},
      {&marginal, StepOutcome::Passed, true,
       "SNR " + Figure(snr) + " dB within its marginal band below " + LimitNumber(snr + 1.0) + " dB"},
      {&passing, StepOutcome::Passed, false, ""},
      {&far, StepOutcome::Failed, false, "fundamental " + Figure(measured.fundamentalHz, 2) + " Hz below its low limit 5000 Hz"},
  };
  for (const auto& c : cases) {
    JudgeRules rules;
    rules.limits = c.limits;
    const Judgement j = Judge(abs, rules);
    EXPECT_EQ(j.outcome, c.outcome) << c.message;
    EXPECT_EQ(j.message, c.message);
    EXPECT_EQ(j.marginal, c.marginal) << c.message;
    // A marginal step is still inside its limits, so this flag goes with Failed alone.
    EXPECT_EQ(j.outsideLimits, c.outcome == StepOutcome::Failed) << c.message;
    ASSERT_TRUE(j.measure && j.measure->measurement) << c.message;
    EXPECT_EQ(j.measure->limits.size(), 1u);
  }
  // A magnitude with no tone to measure meets no limit.
  StepResult silent = abs;
  // A real part without an imaginary one cannot be measured, which replaces the tone of the copied
  // step.
  silent.spectrum = std::make_shared<const Spectrum>(*RealPart(kBinCount, false, Verification::None));
  JudgeRules rules;
  // The tone meets this set, so the failure below comes from the absent measurement and not from a
  // figure out of range.
  rules.limits = &passing;
  const Judgement none = Judge(silent, rules);
  EXPECT_EQ(none.outcome, StepOutcome::Failed);
  EXPECT_EQ(none.message, "no measurement to hold against the limits: the imaginary part was not fetched");
  EXPECT_TRUE(none.measure && none.measure->limitsUnmet);
  // A fetched part is not a magnitude: limits leave it as it was.
  StepResult real = Fetch(kBlockSize, BlockWaitEnd::Full, abs.spectrum);
  // The rules still carry the limits, and the spectrum is the measurable tone. What differs is
  // that a fetch step does not set measured, so no figures are taken.
  EXPECT_EQ(Judge(real, rules).outcome, StepOutcome::Passed);
  EXPECT_FALSE(Judge(real, rules).measure);
  // Without limits, figures are taken only when asked for.
  EXPECT_FALSE(Judge(abs).measure);
  // Clears the limits left from above, so that the measurement below comes from the measure flag
  // alone.
  rules = {};
  rules.measure = true;
  EXPECT_TRUE(Judge(abs, rules).measure);
  // Figures taken without limits are informative and do not change the outcome.
  EXPECT_EQ(Judge(abs, rules).outcome, StepOutcome::Passed);
}
