/*
 * Builds the chart pane and the table pane and keeps their widgets in step with one held Spectrum.
 * SetSpectrum is the way in for data: it stores a copy, hands it to the chart, measures it, then
 * refreshes tables, summary and readout. SetLiveFrame passes a run's frames through it before
 * feeding the measurements and the waterfall. The readout asks the chart which traces are visible,
 * so chart changes come before UpdateReadout. The run and reset buttons only emit signals; the run
 * state changes when SetRunning is called.
 */
#include "AnalysisPanel.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "AnalysisTables.h"
#include "Export.h"
#include "MeasurementsView.h"
#include "Protocol.h"
#include "TrafficView.h"
#include "Translate.h"
#include "WaterfallView.h"
#include "WindowSettings.h"

namespace quilvane {

namespace {

constexpr int kDefaultPeaks = 5;
constexpr int kReadoutRows = 4;  // cursor, A, B, B - A
constexpr int kHeaderPadding = 6;  // each side of a header's text

// name is a literal marked for translation by the caller. The first arg call fills %1 and %2
// together and the later ones take the lowest number left, so the value count lands in %3 and
// kBinCount in %4. A complete part shows its time alone, without a count.
QString PartSummary(const char* name, const SpectrumPart& part) {
  const QString label = QTr("Quilvane", name);
  if (!part.fetched) return QTr("Quilvane", "%1 not fetched").arg(label);
  const QString at = QDateTime::fromMSecsSinceEpoch(part.fetchedAtMs).toString(QStringLiteral("HH:mm:ss"));
  if (part.Values() == kBinCount) return QTr("Quilvane", "%1 at %2").arg(label, at);
  return QTr("Quilvane", "%1 at %2, %3 of %4 bins").arg(label, at).arg(part.Values()).arg(kBinCount);
}

QString Hz(double hz) { return QStringLiteral("%1 Hz").arg(hz, 0, 'f', 2); }

// The fundamental and the harmonics that have a bin of their own.
std::vector<ChartMark> ToneMarks(const MeasureOutcome& outcome) {
  // An empty list is still handed to the chart by SetSpectrum, so a spectrum that could not be
  // measured does not leave the earlier marks in place by omission.
  if (!outcome.measurement) return {};
  std::vector<ChartMark> marks = {{outcome.measurement->fundamentalBin, QStringLiteral("F")}};
  for (const HarmonicMark& h : outcome.measurement->harmonics) {
    // A harmonic without a finite level is skipped, and the others keep their own order in the
    // label: if the third has none, the marks read F, H2, H4.
    if (std::isfinite(h.levelDbc)) marks.push_back({h.bin, QStringLiteral("H%1").arg(h.order)});
  }
  return marks;
}

// The view belongs to parent, but setModel takes no ownership: the model must be kept alive
// elsewhere, here as a child of the panel.
QTableView* MakeTable(QWidget* parent, QAbstractTableModel* model) {
  auto* view = new QTableView(parent);
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->verticalHeader()->hide();
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  return view;
}

}  // namespace

// The order matters. Both models must exist before BuildTablePane, which attaches them and fills
// them, and that call creates m_tabs, the parent of every page added after it.
AnalysisPanel::AnalysisPanel(QWidget* host, const TrafficLog* traffic) : QObject(host) {
  m_peaks = new PeakTableModel(this);
  m_mismatches = new MismatchTableModel(this);
  m_chartPane = BuildChartPane(host);
  m_tablePane = BuildTablePane(host);
  m_notes = new QListWidget(m_tabs);
  m_notes->setObjectName(QStringLiteral("notes"));
  m_tabs->addTab(m_notes, QTr("Quilvane", "Notes (%1)").arg(0));
  if (traffic != nullptr) {
    m_traffic = new TrafficView(*traffic, m_tabs);
    m_tabs->addTab(m_traffic, QTr("Quilvane", "Traffic"));
  }
  m_measureView = new MeasurementsView(m_tabs);
  m_tabs->addTab(m_measureView, QTr("Quilvane", "Measurements"));
  m_waterfall = new WaterfallView(m_tabs);
  m_tabs->addTab(m_waterfall, QTr("Quilvane", "Waterfall"));
  UpdateSummary();
  // Brings the average and hold traces in line with their controls, which have sent no signal yet,
  // and fills the readout for the first time.
  UpdateLiveTraces();
}

QWidget* AnalysisPanel::BuildChartPane(QWidget* host) {
  auto* pane = new QWidget(host);
  pane->setObjectName(QStringLiteral("chartPane"));
  // The window's own menu belongs to the classic area, not to the chart.
  pane->setContextMenuPolicy(Qt::PreventContextMenu);
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(4);

  m_summary = new QLabel(pane);
  m_summary->setObjectName(QStringLiteral("summary"));
  m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_summary->setWordWrap(true);
  layout->addWidget(m_summary);
  // Filled in by the live row, built below; shown under the summary.
  auto* figuresSlot = new QVBoxLayout;
  layout->addLayout(figuresSlot);

  auto* traces = new QHBoxLayout;
  m_chart = new SpectrumChart(pane);
  // Only the first kPartTraceCount traces get a box; the average and hold traces follow the live
  // controls instead. TraceBox indexes the same array, so it must not be asked for a later trace.
  for (int t = 0; t < kPartTraceCount; ++t) {
    auto* box = new QCheckBox(m_chart->Series(static_cast<Trace>(t))->name(), pane);
    // Checked before the connection is made, so the handler does not run while the readout it
    // refreshes is still unbuilt.
    box->setChecked(true);
    connect(box, &QCheckBox::toggled, this, [this, t](bool on) {
      m_chart->SetTraceVisible(static_cast<Trace>(t), on);
      UpdateReadout();
    });
    m_traceBoxes[static_cast<std::size_t>(t)] = box;
    traces->addWidget(box);
  }
  traces->addStretch(1);
  layout->addLayout(traces);

  auto* options = new QHBoxLayout;
  m_marksBox = new QCheckBox(QTr("Quilvane", "Mismatch marks"), pane);
  m_marksBox->setChecked(true);
  connect(m_marksBox, &QCheckBox::toggled, m_chart, &SpectrumChart::SetMismatchMarksVisible);
  options->addWidget(m_marksBox);
  m_dbfsBox = new QCheckBox(QStringLiteral("dBFS"), pane);
  connect(m_dbfsBox, &QCheckBox::toggled, m_chart, &SpectrumChart::SetDbfs);
  // The box drives both the chart's scale and the readout's figures; UpdateReadout reads the box
  // itself, so it does not depend on which slot runs first.
  connect(m_dbfsBox, &QCheckBox::toggled, this, &AnalysisPanel::UpdateReadout);
  options->addWidget(m_dbfsBox);
  m_allBinsBox = new QCheckBox(QTr("Quilvane", "All 1024 bins"), pane);
  connect(m_allBinsBox, &QCheckBox::toggled, m_chart, &SpectrumChart::SetAllBins);
  options->addWidget(m_allBinsBox);
  auto* home = new QPushButton(QTr("Quilvane", "Full view"), pane);
  home->setToolTip(QTr("Quilvane", "Home or a double click"));
  connect(home, &QPushButton::clicked, m_chart, &SpectrumChart::ShowFullRange);
  options->addWidget(home);
  options->addStretch(1);
  layout->addLayout(options);
  // A push button with a menu sizes itself for its arrow beside the text.
  auto* save = new QPushButton(QTr("Quilvane", "Save"), pane);
  save->setObjectName(QStringLiteral("saveButton"));
  m_saveMenu = new QMenu(QTr("Quilvane", "Save"), save);
  const struct {
    const char* text;
    const char* name;
    const char* filter;
    std::string (AnalysisPanel::*save)(const QString&) const;
  } saves[] = {
      {QT_TRANSLATE_NOOP("Quilvane", "Chart as PNG..."), "spectrum.png",
       QT_TRANSLATE_NOOP("Quilvane", "PNG images (*.png)"), &AnalysisPanel::SaveChartPng},
      {QT_TRANSLATE_NOOP("Quilvane", "Chart as SVG..."), "spectrum.svg",
       QT_TRANSLATE_NOOP("Quilvane", "SVG images (*.svg)"), &AnalysisPanel::SaveChartSvg},
      {QT_TRANSLATE_NOOP("Quilvane", "Spectrum as CSV..."), "spectrum.csv",
       QT_TRANSLATE_NOOP("Quilvane", "CSV files (*.csv)"), &AnalysisPanel::SaveCsv},
  };
  for (const auto& s : saves) {
    // s is captured by value because the saves array is gone once this method returns, while the
    // action can be triggered much later. The literals and the member pointer it holds stay valid.
    connect(m_saveMenu->addAction(QTr("Quilvane", s.text)), &QAction::triggered, this, [this, s] {
      // The menu text serves as the dialog title without its dots: "Chart as PNG..." becomes
      // "Chart as PNG".
      SaveWithDialog(QTr("Quilvane", s.text).remove(QStringLiteral("...")), QString::fromLatin1(s.name),
                     QTr("Quilvane", s.filter), s.save);
    });
  }
  connect(m_saveMenu->addAction(QTr("Quilvane", "Raw blocks...")), &QAction::triggered, this, [this] {
    const QString dir = QFileDialog::getExistingDirectory(
        m_chartPane, QTr("Quilvane", "The folder for real-K.bin and imag-K.bin"));
    if (dir.isEmpty()) return;
    if (const std::string why = SaveRawBlocks(dir); !why.empty()) {
      QMessageBox::warning(m_chartPane, QStringLiteral("Quilvane"),
                           QTr("Quilvane", "Cannot write %1: %2").arg(dir, QString::fromStdString(why)));
    }
  });
  save->setMenu(m_saveMenu);
  auto* copy = new QPushButton(QTr("Quilvane", "Copy"), pane);
  copy->setToolTip(QTr("Quilvane", "The values as tab-separated text"));
  connect(copy, &QPushButton::clicked, this, &AnalysisPanel::CopyValues);
  // The save and copy buttons are passed in to end the second live row. The same call creates
  // m_liveFigures, so the slot reserved under the summary can be filled only after it.
  layout->addLayout(BuildLiveRows(pane, {save, copy}));
  figuresSlot->addWidget(m_liveFigures);

  m_chart->setObjectName(QStringLiteral("chart"));
  m_chart->setMinimumSize(360, 220);
  layout->addWidget(m_chart, 1);

  // The rows are fixed, but there are no columns yet: UpdateReadout sets them from the traces on
  // show.
  m_readout = new QTableWidget(kReadoutRows, 0, pane);
  m_readout->setObjectName(QStringLiteral("readout"));
  m_readout->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_readout->setSelectionMode(QAbstractItemView::NoSelection);
  m_readout->setFocusPolicy(Qt::NoFocus);
  m_readout->setVerticalHeaderLabels({QTr("Quilvane", "Cursor"), QStringLiteral("A"), QStringLiteral("B"),
                                      QStringLiteral("B − A")});
  m_readout->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  const int row = m_readout->fontMetrics().height() + 6;
  m_readout->verticalHeader()->setDefaultSectionSize(row);
  m_readout->setFixedHeight((kReadoutRows + 1) * row + 2 * m_readout->frameWidth() + 8);
  m_readout->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(m_readout);
  auto* hint = new QLabel(
      QTr("Quilvane", "Click: marker A · Shift+click: marker B · drag: zoom · wheel: zoom in frequency · +/−: zoom · "
                      "middle drag, arrows: pan · Home, double click: full view"),
      pane);
  hint->setEnabled(false);
  hint->setWordWrap(true);
  layout->addWidget(hint);

  // The hovered bin is kept, not just displayed, because markers, options and new spectra also
  // redraw the readout and need it again. No bin arrives as nullopt and blanks the cursor row.
  connect(m_chart, &SpectrumChart::HoverChanged, this, [this](std::optional<int> bin) {
    m_hover = bin;
    UpdateReadout();
  });
  connect(m_chart, &SpectrumChart::MarkersChanged, this, &AnalysisPanel::UpdateReadout);
  return pane;
}

QLayout* AnalysisPanel::BuildLiveRows(QWidget* pane, const QList<QWidget*>& trailing) {
  auto* rows = new QVBoxLayout;
  auto* row = new QHBoxLayout;
  m_runButton = new QPushButton(QTr("Quilvane", "Run"), pane);
  m_runButton->setObjectName(QStringLiteral("runButton"));
  m_runButton->setToolTip(QTr("Quilvane", "A live spectrum of the A/D input (F5)"));
  connect(m_runButton, &QPushButton::clicked, this, &AnalysisPanel::RunStopPressed);
  row->addWidget(m_runButton);
  m_averageMode = new QComboBox(pane);
  // Averaging() casts the chosen index straight to AverageMode, and the settings store that index,
  // so the items must stay in the order of the enumerators.
  m_averageMode->addItems({QTr("Quilvane", "No average"), QTr("Quilvane", "Linear average"),
                           QTr("Quilvane", "Exponential average")});
  m_averageMode->setToolTip(QTr("Quilvane", "Average of the magnitude, by power"));
  row->addWidget(m_averageMode);
  m_averageFrames = new QSpinBox(pane);
  m_averageFrames->setRange(kMinAverageFrames, kMaxAverageFrames);
  m_averageFrames->setValue(AverageSettings{}.frames);
  m_averageFrames->setSuffix(QTr("Quilvane", " frames"));
  row->addWidget(m_averageFrames);
  m_averageAlpha = new QDoubleSpinBox(pane);
  m_averageAlpha->setRange(0.01, 1.0);
  m_averageAlpha->setSingleStep(0.05);
  m_averageAlpha->setValue(AverageSettings{}.alpha);
  m_averageAlpha->setPrefix(QStringLiteral("α "));
  row->addWidget(m_averageAlpha);
  row->addStretch(1);
  rows->addLayout(row);
  auto* holdRow = new QHBoxLayout;
  m_maxHoldBox = new QCheckBox(QTr("Quilvane", "Max hold"), pane);
  m_minHoldBox = new QCheckBox(QTr("Quilvane", "Min hold"), pane);
  holdRow->addWidget(m_maxHoldBox);
  holdRow->addWidget(m_minHoldBox);
  auto* reset = new QPushButton(QTr("Quilvane", "Reset"), pane);
  reset->setToolTip(QTr("Quilvane", "Clears the average and the holds"));
  connect(reset, &QPushButton::clicked, this, &AnalysisPanel::ResetPressed);
  holdRow->addWidget(reset);
  holdRow->addStretch(1);
  for (QWidget* w : trailing) holdRow->addWidget(w);
  rows->addLayout(holdRow);

  // Runs on a change of any of the three averaging controls. Frames apply only to the linear mode
  // and alpha only to the exponential one, so the other box is disabled, though its value is still
  // sent and saved.
  const auto averaging = [this] {
    const AverageSettings a = Averaging();
    m_averageFrames->setEnabled(a.mode == AverageMode::Linear);
    m_averageAlpha->setEnabled(a.mode == AverageMode::Exponential);
    UpdateLiveTraces();
    emit AveragingChanged(a);
  };
  connect(m_averageMode, &QComboBox::currentIndexChanged, this, averaging);
  connect(m_averageFrames, &QSpinBox::valueChanged, this, averaging);
  connect(m_averageAlpha, &QDoubleSpinBox::valueChanged, this, averaging);
  const auto holds = [this] {
    UpdateLiveTraces();
    emit HoldsChanged(m_maxHoldBox->isChecked(), m_minHoldBox->isChecked());
  };
  connect(m_maxHoldBox, &QCheckBox::toggled, this, holds);
  connect(m_minHoldBox, &QCheckBox::toggled, this, holds);
  // Set by hand because the handler above runs only on a change, and the mode box starts at its
  // first entry, which needs neither value.
  m_averageFrames->setEnabled(false);
  m_averageAlpha->setEnabled(false);

  m_liveFigures = new QLabel(pane);
  m_liveFigures->setObjectName(QStringLiteral("liveFigures"));
  return rows;
}

AverageSettings AnalysisPanel::Averaging() const {
  AverageSettings a;
  a.mode = static_cast<AverageMode>(m_averageMode->currentIndex());
  a.frames = m_averageFrames->value();
  a.alpha = m_averageAlpha->value();
  return a;
}

// Makes the chart show the average only while a mode is chosen, and each hold only while its box
// is checked. The readout comes last because it builds its columns from the visibility set here.
void AnalysisPanel::UpdateLiveTraces() {
  m_chart->SetTraceVisible(Trace::Average, Averaging().mode != AverageMode::Off);
  m_chart->SetTraceVisible(Trace::MaxHold, m_maxHoldBox->isChecked());
  m_chart->SetTraceVisible(Trace::MinHold, m_minHoldBox->isChecked());
  UpdateReadout();
}

// The button names the action a press would ask for, so it reads Stop during a run. Stopping keeps
// the counters, which the closing line reports; starting clears them along with the waterfall and
// begins a new run in the measurements view.
void AnalysisPanel::SetRunning(bool running) {
  m_running = running;
  m_runButton->setText(running ? QTr("Quilvane", "Stop") : QTr("Quilvane", "Run"));
  if (!running) {
    // The figures were of a run under way; what is left is how it ended.
    m_liveFigures->setText(m_liveFrames > 0 ? QTr("Quilvane", "Live run stopped after frame %1, %2 bad")
                                                  .arg(m_liveFrames)
                                                  .arg(m_liveBadFrames)
                                            : QTr("Quilvane", "Live run stopped before its first frame"));
    return;
  }
  m_liveFrames = 0;
  m_liveBadFrames = 0;
  m_liveFigures->setText(QTr("Quilvane", "Live: waiting for the first frame"));
  m_measureView->StartRun();
  m_waterfall->Clear();
}

void AnalysisPanel::SetLiveFrame(const LiveFrame& frame) {
  // A period of 250 ms gives 4.00 frames/s. A period of zero shows 0.00 instead of dividing by it.
  const double rate = frame.periodMs > 0 ? 1000.0 / static_cast<double>(frame.periodMs) : 0.0;
  m_liveFigures->setText(QTr("Quilvane", "Live: frame %1, period %2 ms, %3 frames/s, %4 bad")
                             .arg(frame.number)
                             .arg(frame.periodMs)
                             .arg(rate, 0, 'f', 2)
                             .arg(frame.badFrames));
  m_liveFrames = frame.number;
  m_liveBadFrames = frame.badFrames;
  // This must come before the two calls below, since it computes the m_measure they take;
  // otherwise they would record the previous frame's measurement.
  SetSpectrum(frame.spectrum);
  m_measureView->AddRunFrame(m_measure);
  m_waterfall->AddFrame(frame.spectrum, m_measure, frame.startMs);
}

// The text lasts only until the next SetRunning or SetLiveFrame, which write to the same label.
void AnalysisPanel::SetLiveMessage(const QString& text) { m_liveFigures->setText(text); }

namespace {
// Indexed by Trace, so the order must follow its enumerators. The words become keys in the saved
// options: renaming one makes an earlier saved choice fall back to its default.
const char* const kTraceKeys[kPartTraceCount] = {"real", "imag", "magnitude", "expectedReal", "expectedImag"};
}  // namespace

// Each key written here is read back under the same name by SetOptions, so a new option has to be
// added to both.
QVariantMap AnalysisPanel::Options() const {
  QVariantMap o;
  for (int t = 0; t < kPartTraceCount; ++t) {
    o[QStringLiteral("trace/") + QLatin1String(kTraceKeys[t])] = m_traceBoxes[static_cast<std::size_t>(t)]->isChecked();
  }
  o[QStringLiteral("mismatchMarks")] = m_marksBox->isChecked();
  o[QStringLiteral("dbfs")] = m_dbfsBox->isChecked();
  o[QStringLiteral("allBins")] = m_allBinsBox->isChecked();
  o[QStringLiteral("peaks")] = m_peakCount->value();
  o[QStringLiteral("average/mode")] = m_averageMode->currentIndex();
  o[QStringLiteral("average/frames")] = m_averageFrames->value();
  o[QStringLiteral("average/alpha")] = m_averageAlpha->value();
  o[QStringLiteral("hold/max")] = m_maxHoldBox->isChecked();
  o[QStringLiteral("hold/min")] = m_minHoldBox->isChecked();
  return o;
}

// Values go in through the widgets' setters, whose change signals update the chart and announce
// averaging and holds. A value equal to the present one sends nothing, and several averaging
// changes send one signal each, with intermediate settings between them.
void AnalysisPanel::SetOptions(const QVariantMap& o) {
  // A value of the wrong kind, or one its box would not take (a hand-edited
  // file), counts as none.
  auto flag = [&](const QString& key, bool fallback) { return SettingFlag(o.value(key)).value_or(fallback); };
  // The limits come from the box itself. A value outside them gives the fallback, not the nearest
  // limit: 500 peaks becomes 5, where setValue alone would have clamped it to 100.
  auto count = [&](const QString& key, const QSpinBox* box, int fallback) {
    return SettingInt(o.value(key), box->minimum(), box->maximum()).value_or(fallback);
  };
  for (int t = 0; t < kPartTraceCount; ++t) {
    m_traceBoxes[static_cast<std::size_t>(t)]->setChecked(flag(QStringLiteral("trace/") + QLatin1String(kTraceKeys[t]), true));
  }
  m_marksBox->setChecked(flag(QStringLiteral("mismatchMarks"), true));
  m_dbfsBox->setChecked(flag(QStringLiteral("dbfs"), false));
  m_allBinsBox->setChecked(flag(QStringLiteral("allBins"), false));
  m_peakCount->setValue(count(QStringLiteral("peaks"), m_peakCount, kDefaultPeaks));
  // Indexes start at zero, hence the minus one: with three modes 0 to 2 are taken, and a stored 3
  // selects the first entry.
  m_averageMode->setCurrentIndex(
      SettingInt(o.value(QStringLiteral("average/mode")), 0, m_averageMode->count() - 1).value_or(0));
  m_averageFrames->setValue(count(QStringLiteral("average/frames"), m_averageFrames, AverageSettings{}.frames));
  m_averageAlpha->setValue(SettingNumber(o.value(QStringLiteral("average/alpha")), m_averageAlpha->minimum(),
                                         m_averageAlpha->maximum())
                               .value_or(AverageSettings{}.alpha));
  m_maxHoldBox->setChecked(flag(QStringLiteral("hold/max"), false));
  m_minHoldBox->setChecked(flag(QStringLiteral("hold/min"), false));
}

QWidget* AnalysisPanel::BuildTablePane(QWidget* host) {
  m_tabs = new QTabWidget(host);
  m_tabs->setObjectName(QStringLiteral("tables"));
  m_tabs->setContextMenuPolicy(Qt::PreventContextMenu);

  auto* peaks = new QWidget(m_tabs);
  auto* layout = new QVBoxLayout(peaks);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QTr("Quilvane", "Largest peaks of the magnitude (bins 1-511):"), peaks));
  m_peakCount = new QSpinBox(peaks);
  m_peakCount->setRange(1, 100);
  // Set before connecting, so that UpdateTables first runs at the end of this method, when both
  // tables and their tabs exist.
  m_peakCount->setValue(kDefaultPeaks);
  connect(m_peakCount, &QSpinBox::valueChanged, this, &AnalysisPanel::UpdateTables);
  row->addWidget(m_peakCount);
  row->addStretch(1);
  layout->addLayout(row);
  m_peakView = MakeTable(peaks, m_peaks);
  m_peakView->setObjectName(QStringLiteral("peakTable"));
  layout->addWidget(m_peakView);
  m_tabs->addTab(peaks, QTr("Quilvane", "Peaks"));

  m_mismatchView = MakeTable(m_tabs, m_mismatches);
  m_mismatchView->setObjectName(QStringLiteral("mismatchTable"));
  // Added without a title because UpdateTables writes it with the count. It must remain the second
  // tab, since that method addresses it by index 1.
  m_tabs->addTab(m_mismatchView, QString());

  // A click on a row moves the chart: the model turns the row into its bin and the chart centres
  // on it. The mismatch table works the same way.
  connect(m_peakView, &QTableView::clicked, this,
          [this](const QModelIndex& i) { m_chart->CentreOn(m_peaks->BinOfRow(i.row())); });
  connect(m_mismatchView, &QTableView::clicked, this,
          [this](const QModelIndex& i) { m_chart->CentreOn(m_mismatches->BinOfRow(i.row())); });
  UpdateTables();
  return m_tabs;
}

void AnalysisPanel::SetVisible(bool visible) {
  m_chartPane->setVisible(visible);
  m_tablePane->setVisible(visible);
}

// isHidden tells whether the pane itself was hidden, so the answer is right even before the window
// is shown, when isVisible would still be false.
bool AnalysisPanel::IsVisible() const { return !m_chartPane->isHidden(); }

void AnalysisPanel::SetSpectrum(const Spectrum& spectrum) {
  m_spectrum = spectrum;
  // One verified part is enough to enable both boxes for expected values. Disabling a box leaves
  // its check mark alone, so the user's choice survives spectra without verification.
  const bool verified = spectrum.re.verification == Verification::Done || spectrum.im.verification == Verification::Done;
  for (const Trace t : {Trace::ExpectedReal, Trace::ExpectedImag}) TraceBox(t)->setEnabled(verified);
  // The chart goes first because UpdateReadout, last below, drops traces whose series on the chart
  // is empty.
  m_chart->SetSpectrum(spectrum);
  m_measure = Measure(spectrum);
  m_measureView->Show(m_measure);
  m_chart->SetToneMarks(ToneMarks(m_measure));
  UpdateTables();
  UpdateSummary();
  UpdateReadout();
}

void AnalysisPanel::SetStored(const std::optional<Spectrum>& stored, const QString& name) {
  // Reaches only the chart: tables, summary, readout and exports keep to the current spectrum.
  m_chart->SetStored(stored, name);
}

void AnalysisPanel::UpdateTables() {
  // The magnitude shown: a live run's average when it keeps one.
  const std::vector<double> magnitude = m_spectrum.average.empty() ? MagnitudeBins(m_spectrum) : m_spectrum.average;
  m_peaks->SetPeaks(FindPeaks(magnitude, m_peakCount->value()));
  std::vector<Mismatch> mismatches = Mismatches(m_spectrum);
  // The count is taken before the vector is moved into the model on the next line; after that its
  // size would no longer be reliable.
  m_tabs->setTabText(1, QTr("Quilvane", "Mismatches (%1)").arg(mismatches.size()));
  m_mismatches->SetMismatches(std::move(mismatches));
}

void AnalysisPanel::UpdateSummary() {
  // One fetched part is enough for the full line; the other is then given as not fetched.
  if (!m_spectrum.re.fetched && !m_spectrum.im.fetched) {
    m_summary->setText(QTr("Quilvane", "No spectrum fetched yet."));
    return;
  }
  const char* summary =
      m_spectrum.testMode ? QT_TRANSLATE_NOOP("Quilvane", "%1; %2 — from %3 — test mode") : QT_TRANSLATE_NOOP("Quilvane", "%1; %2 — from %3");
  // All three texts go in by one arg call, so a percent sign and digit inside a port name cannot
  // be taken for a later placeholder.
  m_summary->setText(QTr("Quilvane", summary)
                         .arg(PartSummary(QT_TRANSLATE_NOOP("Quilvane", "Real"), m_spectrum.re),
                              PartSummary(QT_TRANSLATE_NOOP("Quilvane", "Imag"), m_spectrum.im),
                              QString::fromStdString(m_spectrum.port)));
}

void AnalysisPanel::UpdateReadout() {
  // Columns for the traces that are shown and hold something. A cell holds
  // the figure on the chart's scale (its unit is the chart's level axis),
  // and both scales in its tooltip: eight traces of "-32768 (-0.0 dBFS)"
  // would not fit beside each other.
  std::vector<Trace> shown;
  for (int t = 0; t < kTraceCount; ++t) {
    const auto trace = static_cast<Trace>(t);
    // Both conditions are needed: a visible trace can have an empty series, as before the first
    // fetch, and would only take up a column.
    if (m_chart->TraceVisible(trace) && m_chart->Series(trace)->count() > 0) shown.push_back(trace);
  }
  const bool dbfs = m_dbfsBox->isChecked();
  QStringList headers = {QTr("Quilvane", "Bin"), QTr("Quilvane", "Frequency")};
  for (const Trace t : shown) {
    // "Expected real" on two lines: eight columns in a narrow window would
    // otherwise cut it to "xpected re".
    QString name = m_chart->Series(t)->name();
    // Only the first space is replaced, and one at the very start is left alone, since it would
    // put an empty line above the name.
    if (const qsizetype space = name.indexOf(QLatin1Char(' ')); space > 0) name[space] = QLatin1Char('\n');
    headers << name;
  }
  m_readout->setColumnCount(static_cast<int>(headers.size()));
  m_readout->setHorizontalHeaderLabels(headers);
  // No column narrower than its header's widest line: past that the table
  // scrolls rather than cut a name.
  QHeaderView* header = m_readout->horizontalHeader();
  // A floor of 40 pixels for short names. A longest line of 50 pixels gives 50 + 2 * 6 = 62, and
  // that minimum holds for all columns.
  int widest = 40;
  for (const QString& text : headers) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      widest = std::max(widest, header->fontMetrics().horizontalAdvance(line) + 2 * kHeaderPadding);
    }
  }
  header->setMinimumSectionSize(widest);
  // Repeated on each refresh because the readout starts without columns and a mode can be set only
  // for a section that exists. The trace columns keep the stretch mode.
  for (const int c : {0, 1}) m_readout->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  const auto set = [this](int r, int c, const std::string& text, const std::string& tip = {}) {
    SetFigureCell(m_readout, r, c, QString::fromStdString(text), QString::fromStdString(tip));
  };
  // In the order of the first three rows: cursor, marker A, marker B. Any of them may be unset.
  const std::array<std::optional<int>, 3> bins = {m_hover, m_chart->Marker(0), m_chart->Marker(1)};
  for (int r = 0; r < 3; ++r) {
    const auto& bin = bins[static_cast<std::size_t>(r)];
    SetFigureCell(m_readout, r, 0, bin ? QString::number(*bin) : QString());
    SetFigureCell(m_readout, r, 1, bin ? Hz(BinHz(*bin)) : QString());
    for (std::size_t k = 0; k < shown.size(); ++k) {
      // Without a bin the cell gets empty text. With a bin but no value for this trace,
      // ReadingText still runs and receives the nullopt, so the two cases stay apart.
      const auto value = bin ? TraceValue(m_spectrum, shown[k], *bin) : std::nullopt;
      set(r, static_cast<int>(k) + 2, bin ? ReadingText(value, dbfs) : std::string(), bin ? ReadingText(value) : std::string());
    }
  }
  const auto& a = bins[1];
  const auto& b = bins[2];
  // The difference row needs both markers and is signed, B minus A: A at bin 100 and B at 130 give
  // 30, and swapped they give -30.
  const bool both = a && b;
  SetFigureCell(m_readout, 3, 0, both ? QString::number(*b - *a) : QString());
  SetFigureCell(m_readout, 3, 1, both ? Hz(BinHz(*b) - BinHz(*a)) : QString());
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const auto va = both ? TraceValue(m_spectrum, shown[k], *a) : std::nullopt;
    const auto vb = both ? TraceValue(m_spectrum, shown[k], *b) : std::nullopt;
    set(3, static_cast<int>(k) + 2, both ? DeltaText(va, vb, dbfs) : std::string(), both ? DeltaText(va, vb) : std::string());
  }
}

std::string AnalysisPanel::SaveChartPng(const QString& path) const {
  // The image holds the chart as it looks now, zoom and markers included. It is encoded in memory
  // first, so a failed encoding never touches the file at path.
  const QByteArray png = EncodedImage(m_chart->grab().toImage(), "PNG");
  if (png.isEmpty()) return "the chart could not be encoded as PNG";
  return WriteWholeFile(LocalFileName(path), png);
}

std::string AnalysisPanel::SaveChartSvg(const QString& path) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(m_chart->size());
  svg.setViewBox(QRect(QPoint(0, 0), m_chart->size()));
  svg.setTitle(QTr("Quilvane", "Quilvane spectrum"));
  QPainter painter;
  if (!painter.begin(&svg)) return "the chart could not be drawn as SVG";
  m_chart->render(&painter);
  // The generator writes out its document when painting ends, so bytes is complete only after this
  // call and must not be saved earlier.
  if (!painter.end()) return "the chart could not be drawn as SVG";
  return WriteWholeFile(LocalFileName(path), bytes);
}

std::string AnalysisPanel::SaveCsv(const QString& path) const {
  // Uses the same table as CopyValues with another separator, so file and clipboard carry the same
  // values, whatever the chart shows.
  return WriteWholeFile(LocalFileName(path), SpectrumTable(m_spectrum, ','));
}

void AnalysisPanel::CopyValues() const {
  QApplication::clipboard()->setText(QString::fromStdString(SpectrumTable(m_spectrum, '\t')));
}

std::string AnalysisPanel::SaveRawBlocks(const QString& dir) const {
  bool any = false;
  // The pairs hold pointers, so no part is copied. A part that was not fetched is skipped, and one
  // fetched part is enough for success.
  for (const auto& [part, command] : {std::pair{&m_spectrum.re, kCmdReal}, std::pair{&m_spectrum.im, kCmdImag}}) {
    if (!part->fetched) continue;
    const std::string path = LocalFileName(dir) + "/" + RawBlockFileName(command, part->fetchNumber);
    // The first failure ends the save; a real block already written stays in the folder when the
    // imag block fails.
    if (std::string why = WriteWholeFile(path, part->block); !why.empty()) return why;
    any = true;
  }
  return any ? std::string() : "no block was fetched";
}

void AnalysisPanel::AddNote(const QString& text) {
  m_notes->addItem(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss  ")) + text);
  m_notes->scrollToBottom();
  // The tab is looked up by its widget, so the title stays right wherever the tab sits. The number
  // is the count of all notes in the list.
  m_tabs->setTabText(m_tabs->indexOf(m_notes), QTr("Quilvane", "Notes (%1)").arg(m_notes->count()));
  // There is no traffic view when the panel was built without a log.
  if (m_traffic != nullptr) m_traffic->AddNote(text);
}

void AnalysisPanel::SaveWithDialog(const QString& title, const QString& name, const QString& filter,
                                   std::string (AnalysisPanel::*save)(const QString&) const) {
  const QString path = QFileDialog::getSaveFileName(m_chartPane, title, name, filter);
  // An empty path means the dialog was cancelled, which is no error and shows no message.
  if (path.isEmpty()) return;
  // save is one of the panel's const save methods, called through its member pointer; any text it
  // returns is the reason shown in the warning.
  if (const std::string why = (this->*save)(path); !why.empty()) {
    QMessageBox::warning(m_chartPane, QStringLiteral("Quilvane"),
                         QTr("Quilvane", "Cannot write %1: %2").arg(path, QString::fromStdString(why)));
  }
}

}  // namespace quilvane
