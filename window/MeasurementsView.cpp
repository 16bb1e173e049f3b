/*
 * Fills a table with one row per measured figure: the latest value, and the mean and spread over a
 * run, with harmonics and a coherence hint in labels beneath. Show writes the Now column and wipes
 * earlier limit colours, so ShowLimits has to come after the Show of the same spectrum. StartRun
 * and AddRunFrame touch the two run columns only, and the accumulators in m_run carry the run
 * between calls. kNamedFigures ties it together: its index is the row, and its entries give the
 * value, key, decimals and unit.
 */
#include "MeasurementsView.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <string_view>

#include "Analysis.h"
#include "AnalysisTables.h"
#include "Limits.h"
#include "Translate.h"

namespace quilvane {

namespace {

// The rows' names, in the order of kNamedFigures.
constexpr const char* kRowNames[] = {
    QT_TRANSLATE_NOOP("Quilvane", "Fundamental"), QT_TRANSLATE_NOOP("Quilvane", "Level"), "SNR", "SINAD", "THD", "SFDR",
    "ENOB", QT_TRANSLATE_NOOP("Quilvane", "Noise floor")};
// Names and figures are paired by index alone. These checks catch a missing or extra row, but not
// two names swapped.
static_assert(std::size(kRowNames) == std::size(kNamedFigures));
static_assert(std::size(kRowNames) == MeasurementsView::kFigureCount);

// kColumns is the count, not a column, so a new column goes before it.
enum Column { kNow, kMean, kSpread, kColumns };

// Of the units only the bits have a word that a language translates; dB,
// dBc, dBFS and Hz read the same everywhere.
QString UnitText(const char* unit) {
  // The string_view makes this compare the characters; two plain char pointers would compare
  // addresses.
  return std::string_view(unit) == "bits" ? QTr("Quilvane", "bits") : QString::fromLatin1(unit);
}

QString FigureText(double v, const NamedFigure& figure) {
  return QString::fromStdString(Figure(v, figure.decimals)) + QLatin1Char(' ') + UnitText(figure.unit);
}

}  // namespace

MeasurementsView::MeasurementsView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("measurements"));
  auto* layout = new QVBoxLayout(this);
  m_table = new QTableWidget(kFigureCount, kColumns, this);
  m_table->setObjectName(QStringLiteral("measureTable"));
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->setHorizontalHeaderLabels(
      {QTr("Quilvane", "Now"), QTr("Quilvane", "Run mean"), QTr("Quilvane", "Run spread (±1 sd)")});
  QStringList names;
  for (const char* name : kRowNames) names << QTr("Quilvane", name);
  m_table->setVerticalHeaderLabels(names);
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Has to follow the header labels, since the size hints are taken from their text.
  FitHeaders();
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
  layout->addWidget(m_table, 1);
  m_harmonics = new QLabel(this);
  m_harmonics->setObjectName(QStringLiteral("harmonics"));
  m_harmonics->setWordWrap(true);
  m_harmonics->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(m_harmonics);
  m_hint = new QLabel(this);
  m_hint->setObjectName(QStringLiteral("coherenceHint"));
  m_hint->setWordWrap(true);
  m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(m_hint);
  // Show writes to the table and both labels, so it runs only once all three exist.
  Show({std::nullopt, MakeNote(QT_TRANSLATE_NOOP("Quilvane", "no spectrum yet"), {})});
  StartRun();
}

// The columns share the width, none narrower than the widest header needs
// in the font in force: a narrow panel scrolls the table rather than cut a
// header short.
void MeasurementsView::FitHeaders() {
  QHeaderView* header = m_table->horizontalHeader();
  int widest = 0;
  for (int c = 0; c < kColumns; ++c) widest = std::max(widest, header->sectionSizeHint(c));
  // Hints of 40, 80 and 130 pixels give a minimum of 130, so the three columns together take at
  // least 390.
  header->setMinimumSectionSize(widest);
}

void MeasurementsView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitHeaders();
}

void MeasurementsView::Show(const MeasureOutcome& outcome) {
  const Measurement* m = outcome.measurement ? &*outcome.measurement : nullptr;
  for (int r = 0; r < kFigureCount; ++r) {
    // The table entry holds a pointer to member, applied to the measurement. Without a measurement
    // the cell is emptied, so no figure of the previous spectrum stays.
    SetFigureCell(m_table, r, kNow, m != nullptr ? FigureText(m->*kNamedFigures[r].value, kNamedFigures[r]) : QString());
    // A new spectrum has not been held against any limits yet.
    QTableWidgetItem* item = m_table->item(r, kNow);
    item->setBackground(QBrush());
    item->setData(Qt::UserRole, QVariant());
  }
  // The reason takes the place of the harmonics, and the hint goes because it would describe an
  // earlier tone.
  if (m == nullptr) {
    m_harmonics->setText(QTr("Quilvane", "No measurement: %1").arg(QString::fromStdString(outcome.missing.translated)));
    m_hint->clear();
    return;
  }
  QStringList harmonics;
  for (const HarmonicMark& h : m->harmonics) {
    harmonics << QTr("Quilvane", "H%1 at %2 Hz: %3 dBc")
                     .arg(h.order)
                     .arg(BinHz(h.bin), 0, 'f', 2)
                     .arg(QString::fromStdString(Figure(h.levelDbc)));
  }
  m_harmonics->setText(QTr("Quilvane", "Harmonics: %1").arg(harmonics.join(QStringLiteral("; "))));
  m_hint->setText(m->coherent ? QTr("Quilvane", "Coherent: the tone sits on bin %1.").arg(m->fundamentalBin)
                              : QString::fromStdString(CoherenceHint(*m)));
}

// Checks are matched to rows by key; one whose key has no row is passed over. When two checks
// share a key, the later one decides the cell. An empty list leaves the cells as Show left them.
void MeasurementsView::ShowLimits(const std::vector<LimitCheck>& checks) {
  for (const LimitCheck& c : checks) {
    for (int r = 0; r < kFigureCount; ++r) {
      if (c.limit.key != kNamedFigures[r].key) continue;
      QTableWidgetItem* item = m_table->item(r, kNow);
      if (item == nullptr) continue;
      // Light enough that the figure's text reads on it in every style.
      const QColor colour = c.outcome == LimitOutcome::Failed     ? QColor(0xF4, 0xC7, 0xC3)
                            : c.outcome == LimitOutcome::Marginal ? QColor(0xFC, 0xE8, 0xB2)
                                                                  : QColor(0xC8, 0xE6, 0xC9);
      // Whatever is neither failed nor marginal gets the green. The outcome's name goes into the
      // item's data too, so it can be read without going by colour.
      item->setBackground(colour);
      item->setData(Qt::UserRole, QString::fromLatin1(LimitOutcomeName(c.outcome)));
      item->setToolTip(QString::fromStdString(LimitLine(c)));
    }
  }
}

void MeasurementsView::StartRun() {
  // Without this reset the next run's mean would still include the last run's frames.
  m_run = {};
  for (int r = 0; r < kFigureCount; ++r) {
    SetFigureCell(m_table, r, kMean, QString());
    SetFigureCell(m_table, r, kSpread, QString());
  }
}

void MeasurementsView::AddRunFrame(const MeasureOutcome& outcome) {
  // A frame without a measurement does not count: after 60, none and 64 the mean is 62, over two
  // frames.
  if (!outcome.measurement) return;
  for (int r = 0; r < kFigureCount; ++r) {
    RunningSpread& run = m_run[static_cast<std::size_t>(r)];
    // The optional is dereferenced first, then the member pointer is applied: the same field Show
    // puts in this row.
    run.Add(*outcome.measurement.*kNamedFigures[r].value);
    const Spread s = run.Value();
    SetFigureCell(m_table, r, kMean, FigureText(s.mean, kNamedFigures[r]));
    SetFigureCell(m_table, r, kSpread, QStringLiteral("± ") + FigureText(s.sd, kNamedFigures[r]));
  }
}

}  // namespace quilvane
