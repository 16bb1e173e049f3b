/*
 * Runs the self-test vectors on a simulated board for each firmware fault and turns the results
 * into a table, JSON or a diagnosis. RunFaultMatrix comes first: it fills the rows, with the
 * faultless model in row 0 and fault k - 1 in row k. DiagnoseMatrix then compares the responses
 * kept in those rows with a dictionary. MatrixLines adds the diagnosis only when that second step
 * succeeded, while MatrixJson leaves it out. Two threads fill the row vector without a lock,
 * because each writes only its own rows.
 */
#include "Matrix.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "BoardId.h"
#include "Faults.h"
#include "PtyBoard.h"
#include "SelfTest.h"
#include "Vectors.h"

namespace quilvane {

namespace {

// The dialog needs a view, but the matrix reads its results from what RunSelfTestVector returns,
// so everything shown is dropped.
class SilentView final : public IDlgView {
 public:
  void EnableButton(int, bool) override {}
  void ShowWarning(const std::string&) override {}
  void ShowSpectrum(const Spectrum&) override {}
  void ShowProgress(const std::string&, int, int) override {}
};

// Builds a board, port and dialog of its own for each call, so two calls can run at once and no
// state carries over from one fault to the next.
MatrixRow RunVariant(const std::string& fault, const dsp::FftVariant& variant, const std::vector<std::string>& vectors,
                     std::string* error) {
  MatrixRow row;
  row.fault = fault;
  sim::FirmwareOptions options;
  options.boardId = std::string(kBoardId);
  options.fft = variant;
  sim::PtyBoard board(options, false);
  CComPort port;
  if (!board.Start(error) || !port.OpenDevice(board.DevicePath(), kBaud)) {
    row.complete = false;
    return row;
  }
  const SerialPortList ports = SerialPortList::FromDevices({board.DevicePath()});
  SilentView view;
  InstantClock clock;
  CQuilvaneDlg dlg(view, clock, ports, options.boardId);
  dlg.UseBoard(port);
  for (const std::string& name : vectors) {
    const std::optional<dsp::FftVector> samples = dsp::MakeVector(name, error);
    if (!samples) {
      row.complete = false;
      // A vector that cannot be made marks the row incomplete, and the remaining vectors still
      // run.
      continue;
    }
    const SelfTestResult r = RunSelfTestVector(dlg, name, *samples, -1);
    row.returned.push_back(ResponseOf(r));
    row.complete = row.complete && r.complete;
    // A single mismatch counts as caught, whatever its size. The tolerance is judged apart, so a
    // row can list vectors here and still pass at 2 LSB.
    if (r.quality.mismatches > 0) row.caughtBy.push_back(name);
    row.maxErrorLsb = std::max(row.maxErrorLsb, r.quality.maxErrorLsb);
    row.passesTolerance2 = row.passesTolerance2 && r.quality.Passes(2);
  }
  return row;
}

}  // namespace

MatrixResult RunFaultMatrix(const std::vector<std::string>& vectors, const std::vector<std::string>& faults,
                            std::string* error) {
  MatrixResult m;
  // Sized before the second thread starts: growing the vector later would move rows the other
  // thread is writing.
  m.rows.resize(faults.size() + 1);
  // One text per worker, so neither needs a lock to report.
  std::string errors[2];
  // Each board is a firmware and a dialog of its own; two at a time.
  const auto work = [&](std::size_t first) {
    // With three faults there are four rows: one worker takes 0 and 2, the other 1 and 3.
    for (std::size_t k = first; k < m.rows.size(); k += 2) {
      std::string& why = errors[first];
      if (k == 0) {
        m.rows[k] = RunVariant("none", dsp::FftVariant{}, vectors, &why);
        continue;
      }
      const std::string& fault = faults[k - 1];
      dsp::FftVariant variant;
      dsp::AddFault(fault, variant, &why);
      m.rows[k] = RunVariant(fault, variant, vectors, &why);
      m.rows[k].equivalence = dsp::EquivalenceReason(fault);
    }
  };
  std::thread second(work, 1);
  work(0);
  // The rows and both error texts may be read only after this join.
  second.join();
  if (error != nullptr) *error = !errors[0].empty() ? errors[0] : errors[1];
  for (std::size_t k = 1; k < m.rows.size(); ++k) {
    // No input can reveal an equivalent fault, so it counts neither as a fault nor as caught. Five
    // faults with one equivalent give a total of four.
    if (!m.rows[k].equivalence.empty()) continue;
    ++m.faults;
    if (!m.rows[k].caughtBy.empty()) ++m.caught;
  }
  // Calculated from the number of vectors, not measured: the simulated boards run without the real
  // pace.
  m.boardSeconds = static_cast<double>(vectors.size()) * VectorBoardSeconds();
  return m;
}

void DiagnoseMatrix(MatrixResult& m, const std::vector<std::string>& vectors, const std::vector<std::string>& faults) {
  dsp::FaultDictionary dictionary;
  // Without a dictionary, diagnosed stays false and MatrixLines stops after its matrix line.
  if (!dsp::BuildDictionary(vectors, faults, dictionary, nullptr)) return;
  m.diagnosed = true;
  for (std::size_t k = 1; k < m.rows.size(); ++k) {
    MatrixRow& row = m.rows[k];
    // Works from the responses RunVariant stored, so no board runs again.
    const dsp::Diagnosis d = dsp::Diagnose(dictionary, row.returned);
    row.naming = dsp::NamingOf(d, row.fault);
    row.classSize = static_cast<int>(d.exact.size());
    row.diagnosis = dsp::DiagnosisLines(d).front();
  }
}

std::vector<std::string> MatrixLines(const MatrixResult& m) {
  std::vector<std::string> lines;
  char buf[512];
  // Room for the longest name; never narrower than the catalogue's column.
  int width = 18;
  // The extra one leaves a gap after the longest name: 20 characters give a width of 21, while 10
  // keep 18.
  for (const MatrixRow& r : m.rows) width = std::max(width, static_cast<int>(r.fault.size()) + 1);
  std::snprintf(buf, sizeof buf, "%-*s %-9s %-11s %s", width, "fault", "max LSB", "tolerance 2",
                "caught by (bit-exact)");
  lines.emplace_back(buf);
  for (const MatrixRow& r : m.rows) {
    std::string caught;
    for (const std::string& v : r.caughtBy) caught += (caught.empty() ? "" : ", ") + v;
    std::snprintf(buf, sizeof buf, "%-*s %-9.1f %-11s %s", width, r.fault.c_str(), r.maxErrorLsb,
                  r.passesTolerance2 ? "passes" : "caught", caught.empty() ? "-" : caught.c_str());
    lines.emplace_back(buf);
  }
  for (const MatrixRow& r : m.rows) {
    if (!r.equivalence.empty()) lines.push_back("equivalent: " + r.fault + " (" + r.equivalence + ")");
  }
  std::snprintf(buf, sizeof buf, "matrix: caught %d of %d faults; battery board time %.1f s", m.caught, m.faults,
                m.boardSeconds);
  lines.emplace_back(buf);
  if (!m.diagnosed) return lines;
  int alone = 0;
  int inClass = 0;
  int largest = 0;
  for (std::size_t k = 1; k < m.rows.size(); ++k) {
    const MatrixRow& r = m.rows[k];
    if (!r.equivalence.empty()) continue;
    std::string how = "not named";
    if (r.naming == dsp::Naming::Alone) {
      ++alone;
      how = "named alone";
    } else if (r.naming == dsp::Naming::InClass) {
      ++inClass;
      // Only faults named within a class count here, so the closing line gives 0 when there are
      // none.
      largest = std::max(largest, r.classSize);
      how = "named in a class of " + std::to_string(r.classSize);
    }
    // Drops the diagnosis line's first word. With no space in it, find returns npos, adding one
    // wraps to 0, and the whole line is kept.
    lines.push_back("diagnosis " + r.fault + ": " + how + " (" + r.diagnosis.substr(r.diagnosis.find(' ') + 1) + ")");
  }
  std::snprintf(buf, sizeof buf, "diagnosis: named %d of %d faults exactly, %d more within a class of %d at most", alone,
                m.faults, inClass, largest);
  lines.emplace_back(buf);
  return lines;
}

QByteArray MatrixJson(const MatrixResult& m) {
  QJsonArray rows;
  for (const MatrixRow& r : m.rows) {
    QJsonArray caught;
    for (const std::string& v : r.caughtBy) caught.append(QString::fromStdString(v));
    // An equivalent fault carries its reason as a string; the others carry null, so a reader can
    // tell them apart without comparing text.
    rows.append(QJsonObject{{QStringLiteral("fault"), QString::fromStdString(r.fault)},
                            {QStringLiteral("caught_by"), caught},
                            {QStringLiteral("max_error_lsb"), r.maxErrorLsb},
                            {QStringLiteral("passes_tolerance_2"), r.passesTolerance2},
                            {QStringLiteral("complete"), r.complete},
                            {QStringLiteral("equivalent"), r.equivalence.empty()
                                                               ? QJsonValue(QJsonValue::Null)
                                                               : QJsonValue(QString::fromStdString(r.equivalence))}});
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows},
                                   {QStringLiteral("caught"), m.caught},
                                   {QStringLiteral("faults"), m.faults},
                                   {QStringLiteral("battery_board_time_s"), m.boardSeconds}})
      .toJson(QJsonDocument::Indented);
}

}  // namespace quilvane
