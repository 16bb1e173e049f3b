// The analysis panel and the resizable window, offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QLegend>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "AnalysisPanel.h"
#include "Faults.h"
#include "BoardLink.h"
#include "MainWindow.h"
#include "Plot.h"
#include "PlotWidget.h"
#include "PtyBoard.h"
#include "SelfTestDialog.h"
#include "Vectors.h"
#include "TestSupport.h"
#include "MeasurementsView.h"
#include "TrafficView.h"
#include "WaterfallView.h"
#include "WindowSettings.h"
#include "WindowSupport.h"

using namespace quilvane;
using namespace quilvane::test;

namespace {

const std::string kId = "TWFFT1024";

double Khz(int bin) { return bin * 95.41015625 / 1000; }

// A spectrum of two fully arrived parts, re(bin) and im(bin).
Spectrum Made(const std::function<int(int)>& re, const std::function<int(int)>& im) {
  Spectrum s;
  for (SpectrumPart* p : {&s.re, &s.im}) {
    p->fetched = true;
    p->arrived = 1024;
  }
  for (int b = 0; b < 1024; ++b) {
    s.re.values[static_cast<std::size_t>(b)] = re(b);
    s.im.values[static_cast<std::size_t>(b)] = im(b);
  }
  s.shown = ShownSpectrum::Magnitude;
  s.port = "/dev/ttyACM7";
  return s;
}

// The panel in a window of its own, shown offscreen.
struct ShownPanel {
  ShownPanel() : panel(&host) {
    auto* layout = new QHBoxLayout(&host);
    layout->addWidget(panel.ChartPane());
    layout->addWidget(panel.TablePane());
    host.resize(1200, 700);
    host.show();
    QApplication::processEvents();
  }
  QWidget host;
  AnalysisPanel panel;
};

// A shown window on the simulated board, the search done.
struct OnSimulator {
  OnSimulator() {
    std::string error;
    EXPECT_TRUE(link.Prepare(PortChoice{{}, true}, kId, &error)) << error;
    window = std::make_unique<QuilvaneWindow>(link, kId);
    QObject::connect(window.get(), &QuilvaneWindow::Ready, window.get(), [this] { ready = true; });
    window->Start();
    EXPECT_TRUE(WaitFor([this] { return ready; }, 5000));
    window->show();
  }
  BoardLink link;
  std::unique_ptr<QuilvaneWindow> window;
  bool ready = false;
};

// A shown window on a simulated board of its own, made with `options`
// (its identification the build's), the search done.
sim::FirmwareOptions WithBuildId(sim::FirmwareOptions options) {
  options.boardId = kId;
  return options;
}
struct OnOwnBoard {
  explicit OnOwnBoard(sim::FirmwareOptions options) : board(WithBuildId(std::move(options)), false) {
    std::string error;
    EXPECT_TRUE(board.Start(&error)) << error;
    EXPECT_TRUE(link.Prepare(PortChoice{{board.DevicePath()}, false}, kId, &error)) << error;
    window = std::make_unique<QuilvaneWindow>(link, kId);
    QObject::connect(window.get(), &QuilvaneWindow::Ready, window.get(), [this] { ready = true; });
    window->Start();
    EXPECT_TRUE(WaitFor([this] { return ready && window->Connected(); }, 5000));
    window->show();
  }
  sim::PtyBoard board;
  BoardLink link;
  std::unique_ptr<QuilvaneWindow> window;
  bool ready = false;
};

// A link to a port that is not there: a window without a board.
struct NoBoard {
  NoBoard() {
    std::string error;
    EXPECT_TRUE(link.Prepare(PortChoice{{"/nonexistent/ttyACM0"}, false}, kId, &error)) << error;
  }
  BoardLink link;
};

// Where a chart value lies in the chart view's viewport.
QPoint ViewPos(SpectrumChart& chart, QPointF value) {
  const QPointF inChart = chart.chart()->mapToPosition(value, chart.Series(Trace::Real));
  return chart.mapFromScene(chart.chart()->mapToScene(inChart));
}

void Mouse(SpectrumChart& chart, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, pos, chart.viewport()->mapToGlobal(pos), button, held, mods);
  QApplication::sendEvent(chart.viewport(), &e);
}

void Key(QWidget* w, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

QString Cell(QTableWidget* t, int row, int column) {
  const QTableWidgetItem* item = t->item(row, column);
  return item == nullptr ? QString() : item->text();
}

}  // namespace

// The window keeps the classic area exact; --classic and the panel toggle
// give exactly the old window, and the choice and size are remembered.
TEST(Window, ClassicStartPanelToggleAndRememberedGeometry) {
  BoardLink none;
  std::string error;
  ASSERT_TRUE(none.Prepare(PortChoice{{"/nonexistent/ttyACM0"}, false}, kId, &error));
  {
    QuilvaneWindow w(none, kId, /*classic=*/true);
    w.show();
    EXPECT_EQ(w.size(), QSize(530, 300));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.Panel()->IsVisible());
    EXPECT_FALSE(w.PanelAction()->isChecked());
    w.close();
  }
  {
    QuilvaneWindow w(none, kId);  // --classic was for that start only
    w.show();
    EXPECT_TRUE(w.Panel()->IsVisible());
    EXPECT_GT(w.width(), 530);
    w.resize(1251, 777);
    QApplication::processEvents();
    w.PanelAction()->trigger();  // hidden: the classic window again
    EXPECT_FALSE(w.Panel()->IsVisible());
    EXPECT_EQ(w.size(), QSize(530, 300));
    EXPECT_EQ(w.ClassicArea()->geometry(), QRect(0, 0, 530, 300));
    w.close();
  }
  {
    QuilvaneWindow w(none, kId);
    w.show();
    EXPECT_FALSE(w.Panel()->IsVisible());
    w.PanelAction()->trigger();  // shown again at the size it had
    EXPECT_TRUE(w.Panel()->IsVisible());
    EXPECT_EQ(w.size(), QSize(1251, 777));
    EXPECT_EQ(w.ClassicArea()->geometry(), QRect(0, 0, 530, 300));
    w.close();
  }
  QuilvaneWindow w(none, kId);
  EXPECT_TRUE(w.Panel()->IsVisible());
  EXPECT_TRUE(w.RestoredGeometry());
  EXPECT_EQ(w.size(), QSize(1251, 777));
}

// The window with the panel fits a 1024 x 768 screen less its bars: the
// panel's rows and tables give way, the classic area keeps its size, and
// each table's column headers are still drawn whole, none cut to an ellipsis.
TEST(Window, PanelWindowFitsA1024By700Screen) {
  NoBoard none;
  for (const std::string language : {"", "ja"}) {
    ASSERT_TRUE(SetLanguage(language));
    QuilvaneWindow w(none.link, kId);
    w.show();
    ASSERT_TRUE(w.Panel()->IsVisible());
    const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
    EXPECT_LE(least.width(), 1024) << language;
    EXPECT_LE(least.height(), 700) << language;
    w.resize(1024, 700);
    QApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(1024, 700)) << language;
    EXPECT_EQ(w.ClassicArea()->geometry(), QRect(0, 0, 530, 300)) << language;
    EXPECT_EQ(w.Plot()->geometry(), QRect(26, 23, 480, 160)) << language;
    QTabWidget* tabs = w.Panel()->Tabs();
    for (int tab = 0; tab < tabs->count(); ++tab) {
      tabs->setCurrentIndex(tab);
      QApplication::processEvents();
      for (const QHeaderView* header : tabs->currentWidget()->findChildren<QHeaderView*>()) {
        if (header->orientation() != Qt::Horizontal || !header->isVisible()) continue;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c < header->count(); ++c) {
          const QString text = header->model()->headerData(c, Qt::Horizontal).toString();
          EXPECT_LE(header->fontMetrics().horizontalAdvance(text) + 2 * margin, header->sectionSize(c))
              << language << ": " << text.toStdString();
        }
      }
    }
    w.close();
  }
  SetLanguage("");
}

namespace {
// The labels the chart's legend shows, as drawn.
QStringList LegendLabels(SpectrumChart& chart) {
  QStringList out;
  std::function<void(QGraphicsItem*)> walk = [&](QGraphicsItem* item) {
    for (QGraphicsItem* child : item->childItems()) {
      if (!child->isVisible()) continue;
      if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(child)) out << text->toPlainText();
      walk(child);
    }
  };
  walk(chart.chart()->legend());
  return out;
}
}  // namespace

// The chart's legend names each trace that shows, whole: under the plot
// while one row holds them, beside it when not, and grows with the traces
// at the same size.
TEST(Window, LegendLabelsAreWholeAtAnyWidth) {
  NoBoard none;
  QuilvaneWindow w(none.link, kId);
  // Nothing to name takes no room beside the plot.
  EXPECT_EQ(w.Panel()->Chart()->chart()->legend()->alignment(), Qt::AlignBottom);
  w.show();
  Spectrum plain = Made([](int b) { return b % 50; }, [](int b) { return b % 30; });
  Spectrum tested = plain;
  tested.testMode = true;
  for (SpectrumPart* p : {&tested.re, &tested.im}) {
    p->verification = Verification::Done;
    p->expected = p->values;
    p->expected[7] = 3;
  }
  const QStringList parts = {"Real", "Imag", "Magnitude"};
  const QStringList all = parts + QStringList{"Expected real", "Expected imag", "Mismatch", "Stored: run 1 step 4"};
  const struct {
    QSize window;
    const Spectrum* spectrum;
    bool stored;
    QStringList labels;
    Qt::Alignment side;
  } cases[] = {
      {{1900, 1000}, &plain, false, parts, Qt::AlignBottom},
      {{1900, 1000}, &tested, true, all, Qt::AlignBottom},
      {{1024, 700}, &plain, false, parts, Qt::AlignBottom},
      {{1024, 700}, &tested, true, all, Qt::AlignRight},
  };
  // The first traces come to a chart that is laid out already.
  ShownPanel shown;
  shown.panel.SetSpectrum(plain);
  QApplication::processEvents();
  EXPECT_EQ(LegendLabels(*shown.panel.Chart()), parts);
  for (const auto& c : cases) {
    w.resize(c.window);
    w.Panel()->SetSpectrum(*c.spectrum);
    w.Panel()->SetStored(c.stored ? std::optional<Spectrum>(*c.spectrum) : std::nullopt, "Stored: run 1 step 4");
    QApplication::processEvents();
    SpectrumChart& chart = *w.Panel()->Chart();
    EXPECT_EQ(LegendLabels(chart), c.labels) << c.window.width();
    EXPECT_EQ(chart.chart()->legend()->alignment(), c.side) << c.window.width();
  }
}

// While the test input uploads, the panel window says the time left at the
// board's pace, whole, beside a bar that stands still; the classic window
// keeps its line and its bar.
TEST(Window, UploadSaysItsTimeLeftInThePanelWindow) {
  NoBoard none;
  for (const bool classic : {false, true}) {
    QuilvaneWindow w(none.link, kId, classic);
    w.show();
    const QRect classicBar = w.Progress()->geometry();
    const struct {
      int done;
      const char* panel;
      const char* classic;
    } steps[] = {
        {0, "Uploading: 0 of 1024 samples, 52 s left", "Test Input: 0 / 1024"},
        {304, "Uploading: 304 of 1024 samples, 36 s left", "Test Input: 304 / 1024"},
        {1023, "Uploading: 1023 of 1024 samples, 1 s left", "Test Input: 1023 / 1024"},
    };
    std::optional<QRect> bar;
    for (const auto& step : steps) {
      w.SetProgress("Test Input", step.done, 1024);
      const QLabel& line = *w.ProgressLabel();
      EXPECT_EQ(line.text(), QString(classic ? step.classic : step.panel));
      EXPECT_GE(line.width(), line.sizeHint().width()) << step.done;
      EXPECT_LT(line.geometry().right(), w.Progress()->geometry().left()) << step.done;
      EXPECT_EQ(w.Progress()->geometry(), bar.value_or(w.Progress()->geometry())) << step.done;
      bar = w.Progress()->geometry();
    }
    if (classic) {
      EXPECT_EQ(*bar, classicBar);
    }
    w.SetProgress("Test Input", 0, 0);
    EXPECT_FALSE(w.Progress()->isVisible());
    w.close();
  }
}

// The panel's options, the data folder and the last port come back at the
// next start; "Reset settings" returns every default.
TEST(Window, SettingsKeepThePanelOptionsAndResetForgetsThem) {
  BoardLink none;
  std::string error;
  ASSERT_TRUE(none.Prepare(PortChoice{{"/nonexistent/ttyACM0"}, false}, kId, &error));
  {
    QuilvaneWindow w(none, kId);
    w.show();
    w.Panel()->DbfsBox()->setChecked(true);
    w.Panel()->TraceBox(Trace::Imag)->setChecked(false);
    w.Panel()->PeakCount()->setValue(9);
    w.Panel()->AverageModeBox()->setCurrentIndex(2);
    w.Panel()->MaxHoldBox()->setChecked(true);
    w.UseDataFolder(QStringLiteral("/srv/vectors"), true);
    w.SetConnection(QStringLiteral("/dev/ttyACM3 (FFT board)"));
    w.close();
  }
  QSettings settings(QStringLiteral("Quilvane"), QStringLiteral("quilvane"));
  EXPECT_EQ(settings.value("data/folder").toString(), QStringLiteral("/srv/vectors"));
  EXPECT_EQ(settings.value("board/lastPort").toString(), QStringLiteral("/dev/ttyACM3"));
  QuilvaneWindow w(none, kId);
  EXPECT_TRUE(w.SettingsProblem().isEmpty());
  EXPECT_TRUE(w.Panel()->DbfsBox()->isChecked());
  EXPECT_FALSE(w.Panel()->TraceBox(Trace::Imag)->isChecked());
  EXPECT_TRUE(w.Panel()->TraceBox(Trace::Real)->isChecked());
  EXPECT_EQ(w.Panel()->PeakCount()->value(), 9);
  EXPECT_EQ(w.Panel()->AverageModeBox()->currentIndex(), 2);
  EXPECT_TRUE(w.Panel()->MaxHoldBox()->isChecked());
  EXPECT_EQ(w.DataFolder(), QStringLiteral("/srv/vectors"));

  w.ResetSettings();
  EXPECT_FALSE(w.Panel()->DbfsBox()->isChecked());
  EXPECT_TRUE(w.Panel()->TraceBox(Trace::Imag)->isChecked());
  EXPECT_EQ(w.Panel()->PeakCount()->value(), 5);
  EXPECT_FALSE(w.Panel()->MaxHoldBox()->isChecked());
  EXPECT_EQ(w.DataFolder(), QString());
  settings.sync();
  EXPECT_FALSE(settings.contains("data/folder"));
  EXPECT_FALSE(settings.contains("panel/dbfs"));
}

// A settings file that cannot be read is set aside with a message and the
// window starts with the defaults; values of the wrong kind count as none.
TEST(Window, DamagedSettingsAreSetAsideNotTrusted) {
  BoardLink none;
  std::string error;
  ASSERT_TRUE(none.Prepare(PortChoice{{"/nonexistent/ttyACM0"}, false}, kId, &error));
  const QString path = QSettings(QStringLiteral("Quilvane"), QStringLiteral("quilvane")).fileName();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  const struct {
    const char* what;
    QByteArray contents;
    bool setAside;
  } cases[] = {
      {"unreadable", QByteArray("[window\ngeometry=\x01\x02\n[panel]\ndbfs=true\n", 36), true},
      {"wrong kinds", "[panel]\npeaks=lots\naverage%2Fmode=99\n[fetch]\nidleMs=-5\ntimeoutMs=soon\n", false},
  };
  for (const auto& c : cases) {
    QFile::remove(path + ".damaged");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.contents);
    file.close();
    QuilvaneWindow w(none, kId);
    EXPECT_EQ(!w.SettingsProblem().isEmpty(), c.setAside) << c.what;
    EXPECT_EQ(QFile::exists(path + ".damaged"), c.setAside) << c.what;
    if (c.setAside) {
      EXPECT_TRUE(w.SettingsProblem().contains(path)) << w.SettingsProblem().toStdString();
      EXPECT_EQ(w.StatusText(), w.SettingsProblem());
      // Longer than the line: cut there with "…", whole in its tooltip and the notes.
      EXPECT_TRUE(w.PortLabel()->text().endsWith(QStringLiteral("…"))) << w.PortLabel()->text().toStdString();
      EXPECT_EQ(w.PortLabel()->toolTip(), w.SettingsProblem());
      EXPECT_EQ(w.Panel()->Notes()->count(), 1);
      QFile kept(path + ".damaged");
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_EQ(kept.readAll(), c.contents);  // nothing of it is lost
    }
    EXPECT_FALSE(w.Panel()->DbfsBox()->isChecked()) << c.what;
    EXPECT_EQ(w.Panel()->PeakCount()->value(), 5) << c.what;
    EXPECT_EQ(w.Panel()->AverageModeBox()->currentIndex(), 0) << c.what;
    EXPECT_EQ(w.FetchWait().idleMs, BlockWaitBounds{}.idleMs) << c.what;
    EXPECT_EQ(w.FetchWait().totalMs, BlockWaitBounds{}.totalMs) << c.what;
  }
  QFile::remove(path);
}

namespace {

// What a window made from the settings shows of each of them, by its key in
// the settings file.
std::map<QString, QString> Observed(const QuilvaneWindow& w) {
  std::map<QString, QString> seen;
  const QVariantMap options = w.Panel()->Options();
  for (auto it = options.begin(); it != options.end(); ++it) seen["panel/" + it.key()] = it.value().toString();
  seen["window/panel"] = w.Panel()->IsVisible() ? "true" : "false";
  seen["window/geometry"] = w.RestoredGeometry() ? "restored" : "default";
  seen["fetch/idleMs"] = QString::number(w.FetchWait().idleMs);
  seen["fetch/timeoutMs"] = QString::number(w.FetchWait().totalMs);
  seen["data/folder"] = w.DataFolder();
  seen["board/lastPort"] = LoadWindowSettings().lastPort;
  return seen;
}

}  // namespace

// A value of the wrong kind or out of its range, one at a time as a
// hand-edited file would have it, reads as that key's default; the same key
// with a value at the edge of its range is taken.
TEST(Window, SettingsOfTheWrongKindOrOutOfRangeReadAsTheDefaults) {
  BoardLink none;
  std::string error;
  ASSERT_TRUE(none.Prepare(PortChoice{{"/nonexistent/ttyACM0"}, false}, kId, &error));
  QSettings settings(QStringLiteral("Quilvane"), QStringLiteral("quilvane"));
  settings.clear();
  std::map<QString, QString> defaults;
  {
    QuilvaneWindow w(none, kId);
    defaults = Observed(w);
  }
  const QStringList list{"1", "2"};
  const struct {
    const char* key;
    QVariant value;  // as the settings file gives it: text, a list or bytes
    const char* taken;  // what the window shows of it; null: the default
  } cases[] = {
      {"window/panel", list, nullptr},
      {"window/panel", "", nullptr},
      {"window/panel", "false", "false"},
      {"window/geometry", "abc", nullptr},
      {"window/geometry", QByteArray("abc"), nullptr},
      {"fetch/idleMs", "abc", nullptr},
      {"fetch/idleMs", "99", nullptr},
      {"fetch/idleMs", "600001", nullptr},
      {"fetch/idleMs", "2500.5", nullptr},
      {"fetch/idleMs", "100", "100"},
      {"fetch/timeoutMs", list, nullptr},
      {"fetch/timeoutMs", "-5", nullptr},
      {"fetch/timeoutMs", "nan", nullptr},
      {"fetch/timeoutMs", "600000", "600000"},
      {"data/folder", list, nullptr},
      {"data/folder", "/srv/vectors", "/srv/vectors"},
      {"board/lastPort", list, nullptr},
      {"board/lastPort", QByteArray("/dev/ttyACM1"), nullptr},
      {"panel/dbfs", "abc", nullptr},
      {"panel/dbfs", "2", nullptr},
      {"panel/dbfs", "true", "true"},
      {"panel/mismatchMarks", list, nullptr},
      {"panel/trace/real", "", nullptr},
      {"panel/hold/max", QByteArray("true"), nullptr},
      {"panel/peaks", "lots", nullptr},
      {"panel/peaks", "0", nullptr},
      {"panel/peaks", "101", nullptr},
      {"panel/peaks", "2.5", nullptr},
      {"panel/peaks", "100", "100"},
      {"panel/average/mode", "3", nullptr},
      {"panel/average/mode", "-1", nullptr},
      {"panel/average/mode", "2", "2"},
      {"panel/average/frames", "1", nullptr},
      {"panel/average/frames", "257", nullptr},
      {"panel/average/alpha", "0", nullptr},
      {"panel/average/alpha", "1.5", nullptr},
      {"panel/average/alpha", "inf", nullptr},
      {"panel/average/alpha", "nan", nullptr},
      {"panel/average/alpha", "1", "1"},
  };
  for (const auto& c : cases) {
    settings.clear();
    settings.setValue(c.key, c.value);
    settings.sync();
    std::map<QString, QString> expected = defaults;
    if (c.taken != nullptr) expected[c.key] = c.taken;
    QuilvaneWindow w(none, kId);
    const std::map<QString, QString> seen = Observed(w);
    QString written;
    QDebug(&written) << c.value;
    for (const auto& [key, value] : expected) {
      EXPECT_EQ(seen.at(key).toStdString(), value.toStdString()) << c.key << ": " << written.toStdString();
    }
  }
  settings.clear();
}

// A window left where no screen is now (a monitor unplugged, a hand-edited
// file), or with too little of its title bar on one to take hold of, opens
// with its title bar on the primary screen; one on the screen stays put.
TEST(Window, GeometryOffEveryScreenOpensOnTheScreen) {
  BoardLink none;
  std::string error;
  ASSERT_TRUE(none.Prepare(PortChoice{{"/nonexistent/ttyACM0"}, false}, kId, &error));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize size(screen.width() / 2, screen.height() / 2);
  const struct {
    const char* what;
    QRect saved;
    std::optional<bool> restored;  // none: Qt's own restoring may bring it back
  } cases[] = {
      {"far off", QRect(screen.topLeft() + QPoint(40000, 30000), size), std::nullopt},
      {"a sliver past the right edge", QRect(QPoint(screen.right() - 10, screen.top() + 50), size), false},
      {"the title bar below the bottom", QRect(QPoint(screen.left() + 50, screen.bottom() - 4), size), false},
      {"on the screen", QRect(screen.topLeft() + QPoint(30, 40), size), true},
  };
  QSettings settings(QStringLiteral("Quilvane"), QStringLiteral("quilvane"));
  for (const auto& c : cases) {
    QWidget placed;
    placed.setGeometry(c.saved);
    settings.clear();
    settings.setValue("window/geometry", placed.saveGeometry());
    settings.sync();
    QuilvaneWindow w(none, kId);
    if (c.restored) {
      EXPECT_EQ(w.RestoredGeometry(), *c.restored) << c.what;
    }
    w.show();
    QApplication::processEvents();
    // The left end of the title bar, enough of it to take hold of.
    EXPECT_TRUE(screen.contains(QRect(w.frameGeometry().topLeft(), QSize(100, 20)))) << c.what;
    if (c.restored.value_or(false)) {
      EXPECT_EQ(w.geometry().topLeft(), c.saved.topLeft()) << c.what;
    }
    w.close();
  }
  settings.clear();
}

// A board that sends a byte before its id and 7 after each block: the notes
// name both, the Traffic tab shows every write and burst with the notes
// among them, filters, pauses, clears and saves; the raw block is the
// board's 5120 bytes.
TEST(Panel, TrafficAndNotesOfAnOddBoard) {
  sim::FirmwareOptions options;
  options.idPrefix = "Z";
  options.blockFault = sim::BlockFault::Extra;
  options.faultBytes = 7;
  OnOwnBoard s(options);
  ASSERT_TRUE(s.ready);
  QuilvaneWindow& w = *s.window;
  AnalysisPanel& panel = *w.Panel();
  for (const int id : {IDC_NORMAL_INPUT, IDC_FFT_EXEC, IDC_SPECTRUM_REAL}) {
    ASSERT_TRUE(WaitFor([&] { return w.Button(id)->isEnabled(); }, 10000)) << id;
    w.Button(id)->click();
  }
  ASSERT_TRUE(WaitFor([&] { return panel.Notes()->count() == 2; }, 10000));
  EXPECT_TRUE(panel.Notes()->item(0)->text().endsWith("identification reply: 1 byte before the id: 5A"));
  EXPECT_TRUE(panel.Notes()->item(1)->text().endsWith("real: 7 trailing bytes drained after the block"));
  EXPECT_EQ(panel.Tabs()->tabText(panel.Tabs()->indexOf(panel.Notes())), QStringLiteral("Notes (2)"));

  TrafficView& traffic = *panel.Traffic();
  traffic.Poll();
  const QAbstractItemModel& rows = *traffic.Model();
  const QString path = QString::fromStdString(s.board.DevicePath());
  auto column = [&](int row, int c) { return rows.index(row, c).data().toString(); };
  ASSERT_GE(rows.rowCount(), 6);
  EXPECT_EQ(column(0, 1), ">");
  EXPECT_EQ(column(0, 2), path);
  EXPECT_EQ(column(0, 3), "70");
  EXPECT_EQ(column(1, 3), "5A 54 57 46 46 54 31 30 32 34");
  EXPECT_EQ(column(1, 4), "ZTWFFT1024");
  QString received;
  int notes = 0;
  for (int r = 0; r < rows.rowCount(); ++r) {
    if (column(r, 1) == "<" && r > 1) received += column(r, 3) + " ";
    notes += column(r, 1) == "!";
  }
  EXPECT_EQ(notes, 2);
  EXPECT_EQ(received.count(' '), 5120 + 7);

  traffic.Filter()->setCurrentIndex(1);  // sent only, and the notes
  for (int r = 0; r < rows.rowCount(); ++r) EXPECT_NE(column(r, 1), "<") << r;
  traffic.Filter()->setCurrentIndex(0);

  const int before = rows.rowCount();
  traffic.PauseBox()->setChecked(true);
  ASSERT_TRUE(WaitFor([&] { return w.Button(IDC_SPECTRUM_IMAG)->isEnabled(); }, 10000));
  w.Button(IDC_SPECTRUM_IMAG)->click();
  ASSERT_TRUE(WaitFor([&] { return panel.Current().im.fetched && panel.Notes()->count() == 3; }, 10000));
  traffic.Poll();
  EXPECT_EQ(rows.rowCount(), before);  // the view stands still
  traffic.PauseBox()->setChecked(false);
  traffic.Poll();
  EXPECT_GT(rows.rowCount(), before + 2);  // the write, the bursts and the note, in order
  EXPECT_EQ(column(rows.rowCount() - 1, 1), "!");

  TempDir dir;
  const QString saved = QString::fromStdString(dir.Path() + "/traffic.txt");
  ASSERT_EQ(traffic.SaveText(saved), "");
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  EXPECT_TRUE(lines[0].endsWith(" > " + path.toUtf8() + " 70")) << lines[0].toStdString();

  ASSERT_EQ(panel.SaveRawBlocks(QString::fromStdString(dir.Path())), "");
  for (const char* name : {"/real-1.bin", "/imag-1.bin"}) {
    QFile raw(QString::fromStdString(dir.Path() + name));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly)) << name;
    const QByteArray bytes = raw.readAll();
    EXPECT_EQ(bytes.size(), 5120) << name;
    EXPECT_EQ(bytes.at(4), '\r') << name;
  }

  traffic.findChild<QPushButton*>("trafficClear")->click();
  EXPECT_EQ(rows.rowCount(), 0);
  traffic.Poll();
  EXPECT_EQ(rows.rowCount(), 0);  // what was cleared does not come back
  w.close();
}

// After a run on the simulated board the panel shows the whole band, the
// peaks of the board's tones and where it came from.
TEST(Panel, FillsAfterAFetchWithThePeaksOfTheBoardsTones) {
  OnSimulator s;
  ASSERT_TRUE(s.ready);
  QuilvaneWindow& w = *s.window;
  AnalysisPanel& panel = *w.Panel();
  for (const int id : {IDC_NORMAL_INPUT, IDC_FFT_EXEC, IDC_SPECTRUM_REAL, IDC_SPECTRUM_IMAG, IDC_SPECTRUM_ABS}) {
    ASSERT_TRUE(WaitFor([&] { return w.Button(id)->isEnabled(); }, 10000)) << id;
    w.Button(id)->click();
  }
  ASSERT_TRUE(WaitFor([&] { return panel.Current().shown == ShownSpectrum::Magnitude; }, 10000));
  SpectrumChart& chart = *panel.Chart();
  for (const Trace t : {Trace::Real, Trace::Imag, Trace::Magnitude}) EXPECT_EQ(chart.Series(t)->count(), 512);
  EXPECT_EQ(chart.Series(Trace::ExpectedReal)->count(), 0);
  const Spectrum& shown = w.LastSpectrum();
  EXPECT_EQ(chart.Series(Trace::Magnitude)->at(10).y(), Magnitude(shown.re.values[10], shown.im.values[10]));
  EXPECT_TRUE(panel.Summary()->text().contains(w.BoardPath()));

  // The simulator's coherent tone, 11 cycles in the window, is the largest
  // peak, on its bin; the others are its small harmonics and the noise, of
  // which the board's rounding may leave fewer than the five asked for.
  const QAbstractItemModel& peaks = *panel.PeakTable()->model();
  ASSERT_GE(peaks.rowCount(), 1);
  EXPECT_LE(peaks.rowCount(), 5);
  EXPECT_NEAR(peaks.index(0, 2).data().toString().toDouble(), 11 * 95.41015625, 0.05 * 95.41015625);
  panel.PeakCount()->setValue(1);
  EXPECT_EQ(peaks.rowCount(), 1);

  panel.AllBinsBox()->setChecked(true);
  EXPECT_EQ(chart.Series(Trace::Magnitude)->count(), 1024);
  EXPECT_DOUBLE_EQ(chart.Range().x1, Khz(1023));
  panel.TraceBox(Trace::Imag)->setChecked(false);
  EXPECT_FALSE(chart.Series(Trace::Imag)->isVisible());
  w.close();
}

TEST(Panel, DbScaleZoomPanAndHome) {
  ShownPanel s;
  s.panel.SetSpectrum(Made([](int b) { return b == 20 ? 16384 : 1; }, [](int) { return 0; }));
  SpectrumChart& chart = *s.panel.Chart();
  const ChartRange full = chart.Range();
  EXPECT_DOUBLE_EQ(full.x0, 0);
  EXPECT_DOUBLE_EQ(full.x1, Khz(511));
  EXPECT_LE(full.y1, 16384 * 1.2);
  EXPECT_GE(full.y1, 16384);

  s.panel.DbfsBox()->setChecked(true);
  const auto* yAxis = qobject_cast<QValueAxis*>(chart.chart()->axes(Qt::Vertical).first());
  EXPECT_EQ(yAxis->titleText(), QString("dBFS"));
  EXPECT_DOUBLE_EQ(chart.Series(Trace::Magnitude)->at(20).y(), 20 * std::log10(0.5));
  EXPECT_DOUBLE_EQ(chart.Series(Trace::Imag)->at(3).y(), -120.0);  // 0 sits on the floor
  const ChartRange dbFull = chart.Range();
  EXPECT_LE(dbFull.y0, -120);

  // Keyboard: + zooms about the middle, the arrows pan, Home restores.
  Key(&chart, Qt::Key_Plus);
  ChartRange r = chart.Range();
  EXPECT_NEAR(r.x1 - r.x0, 0.8 * (dbFull.x1 - dbFull.x0), 1e-9);
  EXPECT_NEAR(r.x0 + r.x1, dbFull.x0 + dbFull.x1, 1e-9);
  Key(&chart, Qt::Key_Right);
  EXPECT_GT(chart.Range().x0, r.x0);
  Key(&chart, Qt::Key_Home);
  EXPECT_EQ(chart.Range(), dbFull);

  // The wheel zooms about the point under the cursor, which stays put.
  const QPointF at(Khz(100), -60);
  const QPoint pos = ViewPos(chart, at);
  QWheelEvent wheel(pos, chart.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(chart.viewport(), &wheel);
  r = chart.Range();
  EXPECT_LT(r.x1 - r.x0, dbFull.x1 - dbFull.x0);
  // (within the pixel that the point was rounded to)
  EXPECT_NEAR((at.x() - r.x0) / (r.x1 - r.x0), (at.x() - dbFull.x0) / (dbFull.x1 - dbFull.x0), 0.01);
  EXPECT_EQ(r.y0, dbFull.y0);  // in frequency only
  EXPECT_EQ(r.y1, dbFull.y1);

  // A rubber band from bin 50 to bin 150 zooms to it; a double click is Home.
  const QPoint a = ViewPos(chart, {Khz(50), -20});
  const QPoint b = ViewPos(chart, {Khz(150), -100});
  Mouse(chart, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
  Mouse(chart, QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
  Mouse(chart, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
  Mouse(chart, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
  r = chart.Range();
  EXPECT_NEAR(r.x0, Khz(50), Khz(1));
  EXPECT_NEAR(r.x1, Khz(150), Khz(1));
  EXPECT_NEAR(r.y1, -20, 1);
  EXPECT_FALSE(chart.Marker(0));  // a drag places no marker
  // A middle-button drag pans by what it moved.
  const QPoint m = ViewPos(chart, {Khz(100), -60});
  Mouse(chart, QEvent::MouseButtonPress, m, Qt::MiddleButton, Qt::MiddleButton);
  Mouse(chart, QEvent::MouseMove, m + QPoint(40, 0), Qt::NoButton, Qt::MiddleButton);
  Mouse(chart, QEvent::MouseButtonRelease, m + QPoint(40, 0), Qt::MiddleButton, Qt::NoButton);
  EXPECT_LT(chart.Range().x0, r.x0);
  Mouse(chart, QEvent::MouseButtonDblClick, m, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(chart.Range(), dbFull);
}

// A peak's row shows a span of 40 bins around it, inside the bins there are
// and with every level in view, whatever the zoom was.
TEST(Panel, ARowClickedZoomsAroundItsBin) {
  ShownPanel s;
  s.panel.SetSpectrum(Made([](int b) { return b == 2 ? 9000 : b == 300 ? 8000 : b == 509 ? 7000 : 1; },
                           [](int) { return 0; }));
  SpectrumChart& chart = *s.panel.Chart();
  const ChartRange full = chart.Range();
  QTableView* peaks = s.panel.PeakTable();
  const auto click = [&](int bin) {
    for (int row = 0; row < peaks->model()->rowCount(); ++row) {
      if (peaks->model()->index(row, 0).data().toInt() != bin) continue;
      const QPoint at = peaks->visualRect(peaks->model()->index(row, 1)).center();
      QMouseEvent press(QEvent::MouseButtonPress, at, peaks->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, at, peaks->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(peaks->viewport(), &press);
      QApplication::sendEvent(peaks->viewport(), &release);
      return chart.Range();
    }
    ADD_FAILURE() << "no row for bin " << bin;
    return ChartRange{};
  };
  const struct {
    int bin;
    double x0;
  } cases[] = {{300, Khz(280)}, {2, 0}, {509, Khz(511) - Khz(40)}};
  for (const auto& c : cases) {
    chart.ZoomTo({Khz(100), Khz(101), 5, 6});  // a zoom that shows none of the peaks
    const ChartRange r = click(c.bin);
    EXPECT_NEAR(r.x0, c.x0, 1e-9) << c.bin;
    EXPECT_NEAR(r.x1 - r.x0, Khz(40), 1e-9) << c.bin;
    EXPECT_EQ(r.y0, full.y0) << c.bin;
    EXPECT_EQ(r.y1, full.y1) << c.bin;
  }
}

// A test-mode spectrum has seven traces beside the bin and the frequency;
// in a window as narrow as it may be, every header is still whole.
TEST(Panel, ReadoutHeadersFitANarrowWindow) {
  ShownPanel s;
  Spectrum verified = Made([](int b) { return b; }, [](int b) { return -b; });
  for (SpectrumPart* part : {&verified.re, &verified.im}) {
    part->verification = Verification::Done;
    part->expected = part->values;
  }
  s.panel.SetSpectrum(verified);
  s.host.resize(s.host.minimumSizeHint().width(), 700);
  QApplication::processEvents();
  QTableWidget* readout = s.panel.Readout();
  ASSERT_GE(readout->columnCount(), 2 + 4);
  const QHeaderView* header = readout->horizontalHeader();
  const QFontMetrics metrics(header->font());
  for (int c = 0; c < readout->columnCount(); ++c) {
    const QString text = readout->horizontalHeaderItem(c)->text();
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    EXPECT_GE(header->sectionSize(c), widest) << text.toStdString();
  }
}

TEST(Panel, HoverAndTwoMarkersReadValuesAndDifferences) {
  ShownPanel s;
  s.panel.SetSpectrum(Made([](int b) { return b == 20 ? 3000 : b == 50 ? 1500 : 0; },
                           [](int b) { return b == 20 ? 4000 : 0; }));
  SpectrumChart& chart = *s.panel.Chart();
  QTableWidget* readout = s.panel.Readout();
  ASSERT_EQ(readout->columnCount(), 2 + 3);  // bin, frequency and every trace shown that holds data
  const QPoint at20 = ViewPos(chart, {Khz(20), 0});
  Mouse(chart, QEvent::MouseMove, at20, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Cell(readout, 0, 0), QString("20"));
  EXPECT_EQ(Cell(readout, 0, 1), QString("1908.20 Hz"));
  EXPECT_EQ(Cell(readout, 0, 4), QString("5000"));  // magnitude, on the chart's scale
  EXPECT_EQ(readout->item(0, 4)->toolTip(), QString("5000 (-16.3 dBFS)"));

  Mouse(chart, QEvent::MouseButtonPress, at20, Qt::LeftButton, Qt::LeftButton);
  Mouse(chart, QEvent::MouseButtonRelease, at20, Qt::LeftButton, Qt::NoButton);
  const QPoint at50 = ViewPos(chart, {Khz(50), 0});
  Mouse(chart, QEvent::MouseButtonPress, at50, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  Mouse(chart, QEvent::MouseButtonRelease, at50, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_EQ(chart.Marker(0), 20);
  EXPECT_EQ(chart.Marker(1), 50);
  EXPECT_EQ(Cell(readout, 1, 2), QString("3000"));
  EXPECT_EQ(Cell(readout, 2, 2), QString("1500"));
  EXPECT_EQ(Cell(readout, 3, 0), QString("30"));
  EXPECT_EQ(Cell(readout, 3, 1), QString("2862.30 Hz"));
  EXPECT_EQ(Cell(readout, 3, 2), QString("-1500"));
  EXPECT_EQ(readout->item(3, 4)->toolTip(), QString("-3500 (-10.5 dB)"));
  s.panel.DbfsBox()->setChecked(true);
  EXPECT_EQ(Cell(readout, 1, 2), QString("-20.8"));
  EXPECT_EQ(Cell(readout, 3, 4), QString("-10.5 dB"));
  EXPECT_EQ(readout->item(1, 2)->toolTip(), QString("3000 (-20.8 dBFS)"));
  s.panel.DbfsBox()->setChecked(false);

  // Hiding a trace takes its column away.
  s.panel.TraceBox(Trace::Imag)->setChecked(false);
  EXPECT_EQ(readout->columnCount(), 2 + 2);
  EXPECT_EQ(readout->horizontalHeaderItem(3)->text(), QString("Magnitude"));
}

// Bins that never arrived are a gap, not zeros: the traces end where the
// fetch did, and the magnitude where either part does.
TEST(Panel, MissingBinsLeaveAGap) {
  ShownPanel s;
  Spectrum spectrum = Made([](int) { return 5; }, [](int) { return 7; });
  spectrum.im.arrived = 100;
  s.panel.SetSpectrum(spectrum);
  SpectrumChart& chart = *s.panel.Chart();
  EXPECT_EQ(chart.Series(Trace::Real)->count(), 512);
  EXPECT_EQ(chart.Series(Trace::Imag)->count(), 100);
  EXPECT_EQ(chart.Series(Trace::Magnitude)->count(), 100);
  EXPECT_TRUE(s.panel.Summary()->text().contains("100 of 1024 bins"));
  spectrum.re.fetched = false;
  s.panel.SetSpectrum(spectrum);
  EXPECT_EQ(chart.Series(Trace::Real)->count(), 0);
  EXPECT_EQ(chart.Series(Trace::Magnitude)->count(), 0);
  EXPECT_TRUE(s.panel.Summary()->text().contains("Real not fetched"));
}

TEST(Panel, SavesChartAndSpectrumAndCopiesTheValues) {
  ShownPanel s;
  s.panel.SetSpectrum(Made([](int b) { return b; }, [](int) { return -3; }));
  TempDir dir;
  const QString base = QString::fromStdString(dir.Path());
  ASSERT_EQ(s.panel.SaveChartPng(base + "/c.png"), "");
  EXPECT_EQ(QImage(base + "/c.png").size(), s.panel.Chart()->grab().size());
  ASSERT_EQ(s.panel.SaveChartSvg(base + "/c.svg"), "");
  QFile svg(base + "/c.svg");
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  const QByteArray svgText = svg.readAll();
  EXPECT_TRUE(svgText.contains("<svg"));
  EXPECT_TRUE(svgText.contains("Frequency (kHz)"));
  ASSERT_EQ(s.panel.SaveCsv(base + "/s.csv"), "");
  QFile csv(base + "/s.csv");
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_TRUE(csv.readAll().startsWith("bin,frequency_hz,magnitude,re,im,mag,dbfs\n0,0,3,0,-3,3,"));
  // What the system said is what the dialog shows.
  EXPECT_EQ(s.panel.SaveCsv(base + "/missing/s.csv"), "No such file or directory");
  EXPECT_EQ(s.panel.SaveChartPng(base + "/missing/c.png"), "No such file or directory");
  EXPECT_EQ(s.panel.SaveRawBlocks(base + "/missing"), "No such file or directory");
  s.panel.CopyValues();
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("bin\tfrequency_hz\tmagnitude\tre\tim\tmag\tdbfs\n"));
}

// Each pixel of the classic plot becomes a whole block of device pixels.
TEST(ClassicPlot, WholeFactorScalingWithoutBlur) {
  const struct {
    double ratio;
    int factor;
  } cases[] = {{1.0, 1}, {1.25, 1}, {1.5, 1}, {2.0, 2}, {2.5, 2}, {3.0, 3}, {0.5, 1}};
  for (const auto& c : cases) EXPECT_EQ(WholePixelFactor(c.ratio), c.factor) << c.ratio;
}

// The Measurements tab reads in the window's language: the units that have
// a word, and why a spectrum gives no measurement.
TEST(Panel, MeasurementsReadInTheWindowsLanguage) {
  const Spectrum tone = Made([](int b) { return b == 50 ? 20000 : 1 + b % 3; }, [](int b) { return b % 2; });
  Spectrum silent = Made([](int) { return 0; }, [](int) { return 0; });
  for (const std::string language : {"", "ja"}) {
    ASSERT_TRUE(SetLanguage(language));
    MeasurementsView view;
    view.Show(Measure(tone));
    const QTableWidgetItem* enob = view.Table()->item(6, 0);
    ASSERT_NE(enob, nullptr);
    EXPECT_TRUE(enob->text().endsWith(language == "ja" ? "ビット" : " bits")) << enob->text().toStdString();
    view.Show(Measure(silent));
    EXPECT_TRUE(view.Harmonics()->text().endsWith(language == "ja" ? "基本波 (ビン 2) に信号がありません"
                                                                   : "nothing at the fundamental, bin 2"))
        << view.Harmonics()->text().toStdString();
  }
  SetLanguage("");
}

// Run starts a live spectrum of the A/D input with the buttons off; frames
// arrive with their figures and average; Stop ends in the Absolute row.
TEST(Panel, LiveRunFramesArriveAndStopEndsInTheAbsoluteRow) {
  OnSimulator s;
  ASSERT_TRUE(s.ready);
  QuilvaneWindow& w = *s.window;
  AnalysisPanel& panel = *w.Panel();
  // The first Nyquist zone, whatever an earlier window in this process kept.
  panel.AllBinsBox()->setChecked(false);
  panel.AverageModeBox()->setCurrentIndex(static_cast<int>(AverageMode::Linear));
  panel.MaxHoldBox()->setChecked(true);
  w.RunAction()->trigger();  // F5
  EXPECT_TRUE(w.LiveRunning());
  EXPECT_EQ(panel.RunButton()->text(), QString("Stop"));
  ASSERT_TRUE(WaitFor([&] { return panel.LiveFigures()->text().startsWith("Live: frame 2,"); }, 10000))
      << panel.LiveFigures()->text().toStdString();
  for (const int id : kButtonOrder) EXPECT_FALSE(w.Button(id)->isEnabled()) << id;
  EXPECT_EQ(panel.Current().average.size(), 1024u);
  EXPECT_EQ(panel.Current().maxHold.size(), 1024u);
  EXPECT_TRUE(panel.Current().minHold.empty());
  EXPECT_EQ(panel.Chart()->Series(Trace::Average)->count(), 512);
  EXPECT_TRUE(panel.Chart()->TraceVisible(Trace::MaxHold));
  EXPECT_FALSE(panel.Chart()->TraceVisible(Trace::MinHold));
  EXPECT_TRUE(panel.LiveFigures()->text().contains("0 bad"));

  panel.RunButton()->click();  // Stop
  ASSERT_TRUE(WaitFor([&] { return !w.LiveRunning(); }, 5000));
  EXPECT_EQ(panel.RunButton()->text(), QString("Run"));
  EXPECT_EQ(States(w), Row(ButtonRow::SpectrumAbsolute));
  w.close();
}

// Averaging and holds restored from the settings shape the next run's frames
// without being touched again.
TEST(Panel, AveragingAndHoldsFromTheSettingsTakeEffect) {
  {
    BoardLink none;
    std::string error;
    ASSERT_TRUE(none.Prepare(PortChoice{{"/nonexistent/ttyACM0"}, false}, kId, &error));
    QuilvaneWindow w(none, kId);
    w.Panel()->AverageModeBox()->setCurrentIndex(static_cast<int>(AverageMode::Exponential));
    w.Panel()->MinHoldBox()->setChecked(true);
    w.Panel()->MaxHoldBox()->setChecked(false);
    w.close();
  }
  OnSimulator s;
  ASSERT_TRUE(s.ready);
  AnalysisPanel& panel = *s.window->Panel();
  s.window->RunAction()->trigger();
  ASSERT_TRUE(WaitFor([&] { return panel.LiveFigures()->text().startsWith("Live: frame 2,"); }, 10000))
      << panel.LiveFigures()->text().toStdString();
  EXPECT_EQ(panel.Current().average.size(), 1024u);
  EXPECT_EQ(panel.Current().minHold.size(), 1024u);
  EXPECT_TRUE(panel.Current().maxHold.empty());
  panel.RunButton()->click();
  ASSERT_TRUE(WaitFor([&] { return !s.window->LiveRunning(); }, 5000));
  s.window->ResetSettings();
  s.window->close();
}

// The self-test dialog: the battery to choose, progress with the time left, a
// row per vector, and a row chosen shows its spectra with the mismatches.
TEST(SelfTestDialog, ProgressRowsAndTheChosenVectorsSpectra) {
  SelfTestDialog dialog;
  const auto battery = static_cast<qsizetype>(dsp::DefaultBattery().size());
  EXPECT_EQ(dialog.Chosen().size(), battery);
  dialog.Vectors()->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(dialog.Chosen().size(), battery - 1);
  QStringList started;
  QObject::connect(&dialog, &SelfTestDialog::StartPressed, [&](const QStringList& v, double) { started = v; });
  dialog.StartButton()->click();
  EXPECT_EQ(started.first().toStdString(), dsp::DefaultBattery()[1]);
  EXPECT_FALSE(dialog.StartButton()->isEnabled());
  EXPECT_TRUE(dialog.CancelButton()->isEnabled());

  dialog.VectorStarted(1, 2, "tone:8");
  dialog.UploadProgress(512, 1024);
  EXPECT_EQ(dialog.ProgressText()->text().toStdString(),
            "Vector 2 of 2 (tone:8): sample line 512 of 1024, about 0 min 26 s left");
  SelfTestResult pass;
  pass.vector = "impulse:1";
  pass.complete = pass.passed = true;
  pass.quality = {0, 0.5, 90.3};
  SelfTestResult fail = pass;
  fail.vector = "tone:8";
  fail.passed = false;
  fail.quality = {2, 1.1, 64.0};
  fail.spectrum.re.fetched = true;
  fail.spectrum.re.arrived = 1024;
  fail.spectrum.re.verification = Verification::Done;
  fail.spectrum.re.expected[8] = 5;
  dialog.VectorDone(pass);
  dialog.VectorDone(fail);
  dialog.Finished();
  ASSERT_EQ(dialog.Results()->rowCount(), 2);
  EXPECT_EQ(dialog.Results()->item(0, 1)->text(), QString("bit-exact"));
  EXPECT_EQ(dialog.Results()->item(1, 1)->text(), QString("FAIL"));
  EXPECT_EQ(dialog.Results()->item(1, 2)->text(), QString("2"));
  EXPECT_EQ(dialog.Results()->item(1, 4)->text(), QString("64.0 dB"));
  // The largest error to 0.1 LSB: half an LSB is not one.
  EXPECT_EQ(dialog.Results()->item(0, 3)->text(), QString("0.5 LSB"));
  EXPECT_EQ(dialog.Results()->item(1, 3)->text(), QString("1.1 LSB"));
  EXPECT_TRUE(dialog.ProgressText()->text().startsWith("1 of 2 vectors passed"));
  std::optional<Spectrum> shown;
  QObject::connect(&dialog, &SelfTestDialog::ShowSpectrum, [&](const Spectrum& s) { shown = s; });
  dialog.Results()->setCurrentCell(1, 0);
  ASSERT_TRUE(shown);
  EXPECT_EQ(Mismatches(*shown).size(), 1u);
  EXPECT_EQ(Mismatches(*shown)[0].bin, 8);
  // Close hides the dialog and keeps its rows.
  dialog.show();
  ASSERT_TRUE(dialog.CloseButton()->isVisible());
  dialog.CloseButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.Results()->rowCount(), 2);
}

// A battery that fails on a board with a firmware fault is diagnosed off the
// GUI thread: "Diagnosing..." at once, then the lines, which name the fault;
// without Diagnose, or after a battery that passed, there is none.
TEST(SelfTestDialog, AFailingBatteryIsDiagnosedNamingTheFault) {
  const auto runBattery = [](const std::vector<std::string>& faults, SelfTestDialog& dialog) {
    sim::FirmwareOptions o;
    o.boardId = kId;
    std::string error;
    for (const std::string& fault : faults) ASSERT_TRUE(dsp::AddFault(fault, o.fft, &error)) << error;
    sim::PtyBoard board(o, false);
    ASSERT_TRUE(board.Start(&error)) << error;
    const SerialPortList ports = SerialPortList::FromDevices({board.DevicePath()});
    RecordingView view;
    FakeClock clock;
    CQuilvaneDlg dlg(view, clock, ports, kId);
    CComPort port;
    ASSERT_TRUE(port.OpenDevice(board.DevicePath(), 115200));
    dlg.UseBoard(port);
    dialog.StartButton()->click();
    for (const QString& name : dialog.Chosen()) {
      const std::string vector = name.toStdString();
      dialog.VectorDone(RunSelfTestVector(dlg, vector, *dsp::MakeVector(vector, nullptr), -1));
    }
    dialog.Finished();
  };
  SelfTestDialog dialog;
  int diagnosed = 0;
  QObject::connect(&dialog, &SelfTestDialog::Diagnosed, [&] { ++diagnosed; });
  const struct {
    std::vector<std::string> faults;
    bool diagnose;
    QString first;  // the diagnosis's first line; empty: no diagnosis shown
    bool alone;     // the first line is the only one
  } cases[] = {
      {{"stage-truncate:3"}, false, "", false},
      {{}, true, "", false},
      {{"stage-truncate:3"}, true, "diagnosis: stage-truncate:3 explains every vector exactly", true},
      {{"twiddle-entry:4"}, true, "diagnosis: twiddle-entry:4 explains every vector exactly", true},
      // Two faults at once are outside the universe: never an exact explanation.
      {{"stage-truncate:3", "twiddle-entry:4"}, true, "diagnosis: no fault of the universe explains the board", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.faults.empty() ? std::string("no fault") : c.faults.front()) + (c.diagnose ? " diagnosed" : ""));
    dialog.DiagnoseBox()->setChecked(c.diagnose);
    const int before = diagnosed;
    runBattery(c.faults, dialog);
    if (c.first.isEmpty()) {
      EXPECT_TRUE(dialog.DiagnosisBox()->isHidden());
      EXPECT_TRUE(dialog.StartButton()->isEnabled());
      continue;
    }
    // The battery's rows are there while the diagnosis is under way.
    EXPECT_EQ(dialog.Results()->rowCount(), static_cast<int>(dsp::DefaultBattery().size()));
    EXPECT_FALSE(dialog.DiagnosisBox()->isHidden());
    EXPECT_EQ(dialog.DiagnosisText()->toPlainText(), QString("Diagnosing..."));
    EXPECT_FALSE(dialog.StartButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return diagnosed > before; }, 30000));
    const QStringList lines = dialog.DiagnosisText()->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), c.first);
    EXPECT_EQ(lines.size() == 1, c.alone) << dialog.DiagnosisText()->toPlainText().toStdString();
    EXPECT_TRUE(dialog.StartButton()->isEnabled());
  }
}

// A tone at bin 40 with its third harmonic 50 dB down over a floor of +-1
// count that changes with the frame.
Spectrum ToneFrame(int frame) {
  const auto floor = [frame](int b) { return (b * 7 + frame * 13) % 3 - 1; };
  return Made([&](int b) { return b == 40 ? 8000 : b == 120 ? 25 : floor(b); },
              [&](int b) { return floor(b + 1); });
}

TEST(Panel, MeasurementsAndWaterfallFollowARun) {
  ShownPanel s;
  AnalysisPanel& panel = s.panel;
  panel.SetSpectrum(ToneFrame(0));
  const QTableWidget* table = panel.Measurements()->Table();
  ASSERT_TRUE(panel.Measured().measurement);
  const Measurement& m = *panel.Measured().measurement;
  EXPECT_EQ(m.fundamentalBin, 40);
  // Rows: fundamental, level, SNR, SINAD, THD...; the table says what the
  // measurement says.
  EXPECT_EQ(table->item(2, 0)->text().toStdString(), Figure(m.snrDb) + " dB");
  EXPECT_EQ(table->item(4, 0)->text().toStdString(), Figure(m.thdDbc) + " dBc");
  EXPECT_NEAR(m.thdDbc, 20 * std::log10(25.0 / 8000), 0.5);
  EXPECT_TRUE(table->item(2, 1)->text().isEmpty());
  std::vector<std::pair<int, QString>> marks;
  for (const ChartMark& k : panel.Chart()->ToneMarks()) marks.emplace_back(k.bin, k.label);
  EXPECT_EQ(marks, (std::vector<std::pair<int, QString>>{
                       {40, "F"}, {80, "H2"}, {120, "H3"}, {160, "H4"}, {200, "H5"}}));
  EXPECT_TRUE(panel.Measurements()->Hint()->text().startsWith("Coherent"));

  panel.SetRunning(true);
  std::vector<double> snr;
  for (int k = 1; k <= 3; ++k) {
    LiveFrame f;
    f.number = k;
    f.spectrum = ToneFrame(k);
    f.startMs = 1'700'000'000'000 + 1500 * (k - 1);
    panel.SetLiveFrame(f);
    snr.push_back(panel.Measured().measurement->snrDb);
  }
  const RunningSpread expected = [&] {
    RunningSpread r;
    for (const double v : snr) r.Add(v);
    return r;
  }();
  EXPECT_EQ(table->item(2, 1)->text().toStdString(), Figure(expected.Value().mean) + " dB");
  EXPECT_EQ(table->item(2, 2)->text().toStdString(), "± " + Figure(expected.Value().sd) + " dB");
  const WaterfallView& fall = *panel.Waterfall();
  EXPECT_EQ(fall.Frames(), 3);
  EXPECT_EQ(fall.SnrTrend(), snr);
  // The trend over the run's time, SNR on a dB axis and the fundamental's
  // level on a dBFS axis of its own.
  QChart& trend = *fall.Trend();
  const auto title = [](const QList<QAbstractAxis*>& axes) {
    QStringList titles;
    for (const QAbstractAxis* a : axes) titles << a->titleText();
    return titles;
  };
  EXPECT_EQ(title(trend.axes(Qt::Horizontal)), QStringList{"Time since the run's start (s)"});
  EXPECT_EQ(title(trend.axes(Qt::Vertical)), (QStringList{"dB", "dBFS"}));
  auto* snrLine = qobject_cast<QLineSeries*>(trend.series().at(0));
  auto* levelLine = qobject_cast<QLineSeries*>(trend.series().at(1));
  ASSERT_TRUE(snrLine && levelLine);
  EXPECT_EQ(title(snrLine->attachedAxes()), (QStringList{"Time since the run's start (s)", "dB"}));
  EXPECT_EQ(title(levelLine->attachedAxes()), (QStringList{"Time since the run's start (s)", "dBFS"}));
  ASSERT_EQ(snrLine->count(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(snrLine->at(k), QPointF(1.5 * k, snr[static_cast<std::size_t>(k)]));
    EXPECT_EQ(levelLine->at(k), QPointF(1.5 * k, fall.LevelTrend()[static_cast<std::size_t>(k)]));
  }
  EXPECT_EQ(snrLine->name().toStdString(), "SNR " + Figure(snr.back()) + " dB");
  // The newest frame on top: the tone bright, the floor dark, rows below
  // the run's frames still empty.
  const QImage& picture = fall.Picture();
  EXPECT_EQ(picture.pixel(40, 0), fall.ColourOf(Dbfs(8000)));
  EXPECT_NE(picture.pixel(40, 0), picture.pixel(300, 0));
  EXPECT_NE(picture.pixel(40, 2), picture.pixel(40, 3));

  // A new run starts its figures afresh.
  panel.SetRunning(false);
  panel.SetRunning(true);
  EXPECT_EQ(fall.Frames(), 0);
  EXPECT_TRUE(table->item(2, 1)->text().isEmpty());
}

// Stop during a frame's imaginary fetch (its real part already in) leaves the
// classic plot on the last whole frame, not on the cut one's half: the board
// waits a second before each block, so that the stop falls in that fetch.
TEST(Panel, StopInAFrameKeepsTheLastWholeFrameOnTheClassicPlot) {
  sim::FirmwareOptions options;
  options.latencyMs = 1000;
  OnOwnBoard s(options);
  ASSERT_TRUE(s.ready);
  QuilvaneWindow& w = *s.window;
  QLabel* figures = w.Panel()->LiveFigures();
  w.RunOrStop();
  ASSERT_TRUE(WaitFor([&] { return figures->text().startsWith("Live: frame 1,"); }, 10000)) << figures->text().toStdString();
  const QImage whole = w.Plot()->Image();
  ASSERT_NE(whole, EmptyPlotImage());
  // Frame 2's "i" goes out once its real block is in; its block comes a
  // second later, and the stop falls in that second.
  const QString imagAsked = QString::fromStdString(" > " + s.board.DevicePath() + " 69");
  const auto imagRequests = [&] {
    w.Panel()->Traffic()->Poll();
    const QString trace = QString::fromStdString(w.Panel()->Traffic()->Model()->Text());
    return trace.split('\n').filter(QRegularExpression(QRegularExpression::escape(imagAsked) + "$")).size();
  };
  ASSERT_TRUE(WaitFor([&] { return imagRequests() == 2; }, 5000)) << imagRequests();
  w.RunOrStop();
  ASSERT_TRUE(WaitFor([&] { return !w.LiveRunning(); }, 5000));
  EXPECT_TRUE(figures->text().startsWith("Live run stopped after frame 1,")) << figures->text().toStdString();
  EXPECT_EQ(w.Plot()->Image(), whole);
  EXPECT_EQ(States(w), Row(ButtonRow::SpectrumAbsolute));
  w.close();
}
