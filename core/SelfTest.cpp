/*
 * Runs one vector on the board and turns the outcome into a text line, an input for a diagnosis
 * and a step for the judge. RunSelfTestVector drives the dialog in a fixed order, upload, FFT,
 * real part, imaginary part, and fills the SelfTestResult that the other functions only read. A
 * run that came short still gets the model's expected values, but it cannot pass.
 */
#include "SelfTest.h"

#include <cmath>
#include <cstdio>

namespace quilvane {

std::string SelfTestLine(const SelfTestResult& r) {
  char figures[96];
  if (std::isinf(r.quality.snrDb)) {
    std::snprintf(figures, sizeof figures, "max %.1f LSB, SNR inf dB", r.quality.maxErrorLsb);
  } else {
    std::snprintf(figures, sizeof figures, "max %.1f LSB, SNR %.1f dB", r.quality.maxErrorLsb, r.quality.snrDb);
  }
  const int n = r.quality.mismatches;
  const std::string head = n == 0 ? std::string("bit-exact") : std::to_string(n) + (n == 1 ? " mismatch" : " mismatches");
  return "selftest " + r.vector + ": " + head + ", " + figures;
}

SelfTestResult RunSelfTestVector(CQuilvaneDlg& dlg, const std::string& name, const dsp::FftVector& samples,
                                 double toleranceLsb) {
  SelfTestResult r;
  r.vector = name;
  r.startMs = WallClockMs();
  SampleArray wide{};
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = samples[i];
  // The reference files take no part: the model gives the expected values.
  dlg.LeaveTestMode();
  bool whole = dlg.UploadSamples(wide).upload->end == UploadEnd::Done;
  if (whole) {
    dlg.OnFftExecution();
    // Every fetch of the vector counts, not only the last.
    whole = dlg.OnSpectrumReal().block->Complete();
    // The imaginary part is fetched even when the real one came short. As the last fetch, its step
    // supplies the spectrum kept for both parts.
    const StepResult imag = dlg.OnSpectrumImag();
    whole = whole && imag.block->Complete();
    r.spectrum = *imag.spectrum;
  } else {
    r.spectrum = dlg.LastSpectrum();
  }
  r.complete = whole && r.spectrum.re.Values() == kBinCount && r.spectrum.im.Values() == kBinCount;
  // A short run hands Judge a count of zero for both parts, even where one of them arrived whole.
  const int re = r.complete ? r.spectrum.re.arrived : 0;
  const int im = r.complete ? r.spectrum.im.arrived : 0;
  r.quality = dsp::Judge(samples, r.spectrum.re.values, re, r.spectrum.im.values, im);
  r.passed = r.complete && r.quality.Passes(toleranceLsb);
  dsp::FftVector modelRe{};
  dsp::FftVector modelIm{};
  dsp::FixedPointFft(samples, modelRe, modelIm);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    r.spectrum.re.expected[i] = modelRe[i];
    r.spectrum.im.expected[i] = modelIm[i];
  }
  r.spectrum.re.verification = Verification::Done;
  r.spectrum.im.verification = Verification::Done;
  r.spectrum.re.reference = r.spectrum.im.reference = "model of " + name;
  r.spectrum.testMode = true;
  r.spectrum.shown = ShownSpectrum::Imag;
  r.endMs = WallClockMs();
  return r;
}

// Values are copied from a short run too; the complete flag is what makes Diagnose leave them out.
dsp::BoardResponse ResponseOf(const SelfTestResult& r) {
  dsp::BoardResponse out;
  out.vector = r.vector;
  out.complete = r.complete;
  for (std::size_t k = 0; k < out.re.size(); ++k) {
    out.re[k] = static_cast<std::int16_t>(r.spectrum.re.values[k]);
    out.im[k] = static_cast<std::int16_t>(r.spectrum.im.values[k]);
  }
  return out;
}

StepResult VectorStep(const SelfTestResult& r, bool stopped) {
  StepResult step;
  step.command = "selftest " + r.vector;
  step.startMs = r.startMs;
  step.endMs = r.endMs;
  step.spectrum = std::make_shared<const Spectrum>(r.spectrum);
  // A vector that finished before the stop keeps its verdict. A cut step carries the spectrum but
  // no vector record.
  if (!r.complete && stopped) {
    step.cut = true;
    step.cutWhat = "the vector";
    return step;
  }
  // Mismatches are listed only for a failure, so a vector that passed within the tolerance lists
  // none.
  step.vector = StepResult::Vector{r.complete, r.passed, SelfTestLine(r), r.passed ? std::vector<Mismatch>{}
                                                                                   : Mismatches(r.spectrum)};
  return step;
}

}  // namespace quilvane
