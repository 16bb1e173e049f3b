#include "WindowRecorder.h"

#include <QSysInfo>
#include <algorithm>

#include "CommandLine.h"
#include "Resources.h"
#include "Session.h"
#include "Store.h"

namespace quilvane {

namespace {

void Fail(CommandRecord& r, CommandRecord::Outcome outcome, const std::string& message) {
  if (r.outcome == CommandRecord::Outcome::Error) return;
  r.outcome = outcome;
  r.message = message;
}

const char* CommandOf(int id) {
  switch (id) {
    case IDC_TEST_INPUT: return "test-input";
    case IDC_NORMAL_INPUT: return "normal-input";
    case IDC_FFT_EXEC: return "fft";
    case IDC_SPECTRUM_REAL: return "real";
    case IDC_SPECTRUM_IMAG: return "imag";
    case IDC_SPECTRUM_ABS: return "abs";
    default: return nullptr;
  }
}

}  // namespace

CommandRecord ClickRecord(int id, const CQuilvaneDlg& dlg, double seconds) {
  CommandRecord r;
  const char* command = CommandOf(id);
  r.command = command != nullptr ? command : "button " + std::to_string(id);
  r.start = NowIso8601();
  r.seconds = seconds;
  if (id == IDC_TEST_INPUT) {
    const UploadResult& upload = dlg.LastUpload();
    if (dlg.LastSampleFileUnreadable()) {
      Fail(r, CommandRecord::Outcome::Error, "the sample file cannot be read");
    } else if (upload.end == UploadEnd::Cancelled) {
      r.stopped = true;
      r.message = "the upload was cut by a stop";
    } else if (upload.end != UploadEnd::Done) {
      Fail(r, CommandRecord::Outcome::Error,
           "the upload ended after " + std::to_string(upload.samplesSent) + " of " + std::to_string(kSampleCount) +
               " samples");
    }
  } else if (id == IDC_SPECTRUM_REAL || id == IDC_SPECTRUM_IMAG) {
    const BlockResult& block = dlg.LastBlock();
    const int bytes = static_cast<int>(block.bytes.size());
    r.bytes = bytes;
    if (block.end == BlockWaitEnd::Cancelled) {
      r.stopped = true;
      r.message = "the fetch was cut by a stop";
      return r;
    }
    if (bytes < kBlockSize) {
      Fail(r, CommandRecord::Outcome::Error,
           "the fetch ended after " + std::to_string(bytes) + " of " + std::to_string(kBlockSize) + " bytes");
    }
    const SpectrumPart& part = dlg.LastSpectrum().Part(id == IDC_SPECTRUM_IMAG);
    if (dlg.LastSpectrum().testMode) {
      r.verdict = part.verdict;
      if (part.verification == Verification::ReferenceUnreadable || part.verification == Verification::Incomplete) {
        Fail(r, CommandRecord::Outcome::Error, part.verdict);
      } else if (part.mismatchCount != 0) {
        r.mismatches = Mismatches(dlg.LastSpectrum(), id == IDC_SPECTRUM_IMAG);
        Fail(r, CommandRecord::Outcome::Failure, part.verdict);
      }
    }
  }
  return r;
}

WindowRecorder::WindowRecorder(std::string where, PortSource& ports, Problem problem)
    : m_where(std::move(where)), m_ports(ports), m_problem(std::move(problem)) {}

WindowRecorder::~WindowRecorder() { EndRun(kExitOk); }

void WindowRecorder::Clicked(int id, const CQuilvaneDlg& dlg, double seconds) {
  if (CommandOf(id) == nullptr) return;
  const bool shows = id == IDC_SPECTRUM_REAL || id == IDC_SPECTRUM_IMAG || id == IDC_SPECTRUM_ABS;
  Keep(dlg, ClickRecord(id, dlg, seconds), shows ? &dlg.LastSpectrum() : nullptr);
}

void WindowRecorder::Frame(const CQuilvaneDlg& dlg, const LiveFrame& frame) {
  CommandRecord step;
  step.command = "frame " + std::to_string(frame.number);
  step.start = NowIso8601();
  step.seconds = static_cast<double>(frame.periodMs) / 1000.0;
  step.bytes = frame.realBytes + frame.imagBytes;
  if (frame.bad) Fail(step, CommandRecord::Outcome::Error, "a block of the frame ended short");
  Keep(dlg, step, &frame.spectrum);
}

void WindowRecorder::Vector(const CQuilvaneDlg& dlg, const SelfTestResult& result, double seconds) {
  CommandRecord step;
  step.command = "selftest " + result.vector;
  step.start = NowIso8601();
  step.seconds = seconds;
  step.verdict = SelfTestLine(result);
  step.bytes = std::min(result.spectrum.re.arrived, result.spectrum.im.arrived) * kRecordSize;
  if (!result.complete) {
    Fail(step, CommandRecord::Outcome::Error, *step.verdict);
  } else if (!result.passed) {
    step.mismatches = Mismatches(result.spectrum);
    Fail(step, CommandRecord::Outcome::Failure, *step.verdict);
  }
  Keep(dlg, step, &result.spectrum);
}

void WindowRecorder::JobEnded(const CQuilvaneDlg& dlg) {
  if (!m_run) return;
  if (!dlg.Connected()) {
    EndRun(kExitNoBoard);
  } else if (dlg.PortPath() != m_runPort) {
    EndRun(kExitOk);
  }
}

void WindowRecorder::Keep(const CQuilvaneDlg& dlg, const CommandRecord& step, const Spectrum* spectrum) {
  // A step the board was lost in belongs to the board's run, which its job's
  // end then closes; without a board nothing was done to record.
  if (m_failed || !m_keeping.load() || (!m_run && !dlg.Connected())) return;
  std::string why;
  if (!m_store) {
    m_store = ResultStore::Open(m_where, &why);
    if (!m_store) return Say(why);
  }
  if (m_run && dlg.Connected() && dlg.PortPath() != m_runPort) EndRun(kExitOk);
  if (!m_run) {
    const BoardRecord board = BoardOnPort(dlg.PortPath(), m_ports.Ports());
    m_run = m_store->BeginRun(board, QSysInfo::machineHostName().toStdString(), "quilvane (window)", &why);
    if (!m_run) return Say(why);
    m_runPort = board.port;
    m_seq = 0;
  }
  if (!m_store->AddStep(*m_run, ++m_seq, step, spectrum, &why)) Say(why);
}

void WindowRecorder::EndRun(int status) {
  if (!m_run) return;
  std::string why;
  if (!m_store->EndRun(*m_run, status, &why)) Say(why);
  m_run.reset();
}

void WindowRecorder::Say(const std::string& why) {
  if (m_failed) return;
  m_failed = true;
  m_problem(ShownLocation(m_where) + ": " + why);
}

}  // namespace quilvane
