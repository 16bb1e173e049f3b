#include "CliRunner.h"

#include <cstdio>

#include "BoardId.h"
#include "Clock.h"
#include "Export.h"
#include "QuilvaneDlg.h"
#include "Resources.h"
#include "SpectrumMath.h"

namespace quilvane {

namespace {

class CliView final : public IDlgView {
 public:
  explicit CliView(std::ostream& err) : m_err(err) {}
  void EnableButton(int, bool) override {}
  // One line of output per line of the warning's text.
  void ShowWarning(const std::string& text) override {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      m_err << text.substr(start, end - start) << "\n";
      start = end + 2;
    }
    m_err.flush();
  }
  void ShowPlot(const QImage&) override { m_drew = true; }
  void ShowProgress(const std::string&, int, int) override {}
  bool Drew() const { return m_drew; }

 private:
  std::ostream& m_err;
  bool m_drew = false;
};

std::string Fixed1(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

void PrintPeaks(const Spectrum& spectrum, int n, std::ostream& out) {
  const std::vector<double> magnitude = MagnitudeBins(spectrum);
  for (const Peak& p : FindPeaks(magnitude, n)) {
    out << "peak: bin " << p.bin << ", " << FormatNumber(p.hz) << " Hz (interpolated " << Fixed1(p.interpolatedHz)
        << " Hz), " << Fixed1(p.levelDbfs) << " dBFS\n";
  }
}

void PrintMismatches(const Spectrum& spectrum, bool imag, std::ostream& out) {
  for (const Mismatch& m : Mismatches(spectrum, imag)) {
    out << "mismatch: " << (m.imag ? "imag" : "real") << " bin " << m.bin << " (" << FormatNumber(BinHz(m.bin))
        << " Hz): expected " << m.expected << ", fetched "
        << (m.fetched ? std::to_string(*m.fetched) : std::string("missing")) << "\n";
  }
}

}  // namespace

int RunCli(const ProgramArgs& args, IClock& clock, std::ostream& out, std::ostream& err) {
  BoardLink link;
  std::string error;
  if (!link.Prepare(args.ports, std::string(kBoardId), &error)) {
    err << "quilvane-cli: simulated board: " << error << "\n";
    return kExitIoError;
  }
  CliView view(err);
  CQuilvaneDlg dlg(view, clock, link.Ports(), std::string(kBoardId));
  dlg.InitMainWindow();
  if (!dlg.m_port.IsOpen()) return kExitNoBoard;
  if (args.commands.empty()) {
    out << dlg.m_port.DevicePath() << "\n";
    return kExitOk;
  }

  bool mismatch = false;
  bool shortFetch = false;
  for (const std::string& command : args.commands) {
    if (command == "test-input") {
      dlg.OnTestInput();
      out << "test-input: 1024 samples sent\n";
    } else if (command == "normal-input") {
      dlg.OnNormalInput();
      out << "normal-input: A/D input selected\n";
    } else if (command == "fft") {
      dlg.OnFftExecution();
      out << "fft: started\n";
    } else if (command == "real" || command == "imag") {
      if (command == "real") {
        dlg.OnSpectrumReal();
      } else {
        dlg.OnSpectrumImag();
      }
      out << command << ": " << dlg.LastFetch().bytes << " of " << kBlockSize << " bytes\n";
      if (dlg.LastFetch().bytes < kBlockSize) shortFetch = true;
      if (dlg.m_bTestMode != 0) {
        out << dlg.LastTitle() << "\n";
        if (dlg.m_nMismatchCount != 0) mismatch = true;
        if (args.mismatches) PrintMismatches(dlg.LastSpectrum(), command == "imag", out);
      }
    } else if (command == "abs") {
      dlg.OnSpectrumAbsolute();
      out << "abs: magnitude shown\n";
      if (args.peaks > 0) PrintPeaks(dlg.LastSpectrum(), args.peaks, out);
    }
    out.flush();
  }

  int rc = shortFetch                    ? kExitShortFetch
           : dlg.UnreadableFiles() != 0 ? kExitNoInput
           : mismatch                   ? kExitMismatch
                                        : kExitOk;
  const bool drew = view.Drew();
  if (!args.png.empty()) {
    if (!drew) {
      err << "quilvane-cli: no command drew a plot; " << args.png << " not written\n";
    } else if (!SavePlotPng(dlg.PlotImage(), args.png)) {
      err << "quilvane-cli: cannot write " << args.png << "\n";
      rc = rc == kExitOk ? kExitIoError : rc;
    }
  }
  if (!args.csv.empty()) {
    if (!drew) {
      err << "quilvane-cli: no spectrum was shown; " << args.csv << " not written\n";
    } else if (!SaveTextFile(args.csv, SpectrumTable(dlg.LastSpectrum(), ','))) {
      err << "quilvane-cli: cannot write " << args.csv << "\n";
      rc = rc == kExitOk ? kExitIoError : rc;
    }
  }
  return rc;
}

}  // namespace quilvane
