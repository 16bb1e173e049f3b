#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <map>

#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QXmlStreamReader>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTableWidget>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>

#include "AboutDlg.h"
#include "ClassicPlot.h"
#include "BoardId.h"
#include "Encodings.h"
#include "AnalysisPanel.h"
#include "HistoryDialog.h"
#include "SelfTestDialog.h"
#include "Translate.h"
#include "WindowSettings.h"
#include "BoardLink.h"
#include "MainWindow.h"
#include "MeasurementsView.h"
#include "Plot.h"
#include "PlotWidget.h"
#include "PtyBoard.h"
#include "Reference.h"
#include "Store.h"
#include "TestSupport.h"
#include "WindowSupport.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace quilvane;
using namespace quilvane::test;

namespace {

const std::string kId = "TWFFT1024";

// A started window on the given board link, shown once the search is done.
struct StartedWindow {
  StartedWindow(const PortChoice& choice, bool classic = false) {
    std::string error;
    EXPECT_TRUE(link.Prepare(choice, kId, &error)) << error;
    window = std::make_unique<QuilvaneWindow>(link, kId, classic);
    dismisser = std::make_unique<WarningDismisser>(*window);
    QObject::connect(window.get(), &QuilvaneWindow::Ready, window.get(), [this] {
      ready = true;
      window->show();
    });
    window->Start();
    EXPECT_TRUE(WaitFor([this] { return ready; }, 5000));
    EXPECT_TRUE(WaitFor([this] { return States(*window) == Row(ButtonRow::Startup); }, 2000));
  }
  BoardLink link;
  std::unique_ptr<QuilvaneWindow> window;
  std::unique_ptr<WarningDismisser> dismisser;
  bool ready = false;
};

// A timer that records how late it fires: the longest time the GUI thread
// was kept from its events.
class StallMeter {
 public:
  StallMeter() {
    m_clock.start();
    QObject::connect(&m_tick, &QTimer::timeout, [this] {
      const qint64 now = m_clock.elapsed();
      m_worst = std::max(m_worst, now - m_last);
      m_last = now;
    });
    m_tick.start(10);
  }
  qint64 Worst() const { return m_worst; }

 private:
  QElapsedTimer m_clock;
  QTimer m_tick;
  qint64 m_last = 0;
  qint64 m_worst = 0;
};

}  // namespace

TEST(MainWindow, LayoutFollowsTheTemplate) {
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  EXPECT_EQ(w.windowTitle(), QString("Quilvane.exe v0.1"));
  // The classic area at the window's top-left corner; the panel takes the
  // rest of a window that can be resized.
  EXPECT_EQ(w.ClassicArea()->geometry(), QRect(0, 0, 530, 300));
  EXPECT_TRUE(w.Panel()->IsVisible());
  EXPECT_NE(w.minimumSize(), w.maximumSize());
  EXPECT_GT(w.width(), 530);
  EXPECT_GT(w.height(), 300);
  const auto inWindow = [&w](QWidget* child) { return QRect(child->mapTo(&w, QPoint(0, 0)), child->size()); };
  EXPECT_EQ(inWindow(w.Plot()), QRect(26, 23, 480, 160));
  const struct {
    int id;
    const char* text;
    QRect rect;
  } buttons[] = {{1001, "Test Input (from USB)", {30, 243, 149, 33}},
                 {1003, "Normal Input (from A/D)", {30, 204, 149, 33}},
                 {1002, "FFT Execution", {193, 206, 68, 71}},
                 {1004, "Spectrum (Real)", {275, 206, 67, 71}},
                 {1005, "Spectrum (Imag)", {357, 206, 67, 71}},
                 {1006, "Spectrum (Absolute)", {438, 206, 67, 71}}};
  for (const auto& b : buttons) {
    EXPECT_EQ(w.Button(b.id)->text(), QString(b.text));
    EXPECT_EQ(inWindow(w.Button(b.id)), b.rect) << b.id;
  }
  EXPECT_FALSE(w.windowIcon().isNull());
  EXPECT_EQ(w.StatusText(), QString::fromStdString("Board: " + w.BoardPath().toStdString()));
  EXPECT_TRUE(s.dismisser->texts.isEmpty());
  // The empty plot area before any view.
  EXPECT_EQ(w.Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32), EmptyPlotImage());
}

TEST(MainWindow, NoBoardWarnsBeforeTheWindowShowsThenStartsNormally) {
  bool shownAtWarning = true;
  BoardLink link;
  std::string error;
  ASSERT_TRUE(link.Prepare(PortChoice{{"/nonexistent/ttyACM0"}, false}, kId, &error));
  QuilvaneWindow w(link, kId);
  QString text;
  QObject::connect(&w, &QuilvaneWindow::WarningShown, &w, [&](const QString& t) {
    text = t;
    shownAtWarning = w.isVisible();
    QTimer::singleShot(0, [] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), QString("Quilvane"));
      EXPECT_EQ(box->icon(), QMessageBox::Warning);
      EXPECT_EQ(box->buttons().size(), 1);
      box->close();
    });
  });
  bool ready = false;
  QObject::connect(&w, &QuilvaneWindow::Ready, &w, [&] {
    ready = true;
    w.show();
  });
  w.Start();
  ASSERT_TRUE(WaitFor([&] { return ready; }, 5000));
  EXPECT_FALSE(shownAtWarning);
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("ターゲットが見つかりません。 \r\n")));
  EXPECT_TRUE(WaitFor([&] { return States(w) == Row(ButtonRow::Startup); }, 2000));
  // Once the warning is dismissed the window watches for the board.
  EXPECT_TRUE(WaitFor([&] { return w.Watching(); }, 2000));
  EXPECT_EQ(w.StatusText(), QString("Waiting for the board"));
}

// The panel window opens at once, its buttons off, and says that it
// searches; the classic one opens when the search is over, as it always has.
TEST(MainWindow, OpensAtOnceWhileItSearches) {
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "classic" : "panel");
    sim::FirmwareOptions options;
    options.boardId = kId;
    sim::PtyBoard board(options, false);
    std::string error;
    ASSERT_TRUE(board.Start(&error)) << error;
    BoardLink link;
    ASSERT_TRUE(link.Prepare(PortChoice{{board.DevicePath()}, false}, kId, &error)) << error;
    QuilvaneWindow w(link, kId, classic);
    bool ready = false;
    QObject::connect(&w, &QuilvaneWindow::Ready, &w, [&] { ready = true; });
    w.Open();
    EXPECT_EQ(w.isVisible(), !classic);
    for (const int id : kButtonOrder) EXPECT_FALSE(w.Button(id)->isEnabled()) << id;
    if (!classic) {
      EXPECT_EQ(w.StatusText(), QString("Searching 1 port..."));
    }
    ASSERT_TRUE(WaitFor([&] { return ready; }, 10000));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(WaitFor([&] { return States(w) == Row(ButtonRow::Startup); }, 2000));
    EXPECT_TRUE(w.StatusText().startsWith("Board: ")) << w.StatusText().toStdString();
    w.Shutdown();
  }
}

TEST(MainWindow, PlotIsKeptThroughRepaints) {
  PlotWidget plot;
  QImage picture(480, 160, QImage::Format_RGB32);
  picture.fill(Qt::red);
  plot.SetImage(picture);
  plot.show();
  plot.repaint();
  plot.hide();
  plot.show();
  EXPECT_EQ(plot.grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
}

TEST(MainWindow, ButtonsDriveTheBoardAndTheWindowKeepsPainting) {
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  StallMeter stalls;
  const QImage empty = w.Plot()->Image();
  // Two clicks in a row: the second waits for the first and runs after it.
  w.Button(IDC_NORMAL_INPUT)->click();
  w.Button(IDC_NORMAL_INPUT)->click();
  ASSERT_TRUE(WaitFor([&] { return States(w) == Row(ButtonRow::NormalInput); }, 5000));
  for (const auto& [id, row] : {std::pair{IDC_FFT_EXEC, ButtonRow::FftExecution},
                                {IDC_SPECTRUM_REAL, ButtonRow::SpectrumReal},
                                {IDC_SPECTRUM_IMAG, ButtonRow::SpectrumImag},
                                {IDC_SPECTRUM_ABS, ButtonRow::SpectrumAbsolute}}) {
    w.Button(id)->click();
    ASSERT_TRUE(WaitFor([&, r = row] { return States(w) == Row(r); }, 10000)) << id;
  }
  EXPECT_NE(w.Plot()->Image(), empty);
  EXPECT_TRUE(s.dismisser->texts.isEmpty());
  EXPECT_TRUE(w.Connected());
  std::printf("longest GUI-thread gap during the run: %lld ms\n", static_cast<long long>(stalls.Worst()));
}

// Limits chosen in the window judge each magnitude: the Measurements tab
// colours each limited figure by its outcome; the file is remembered, and
// one that is not limits is said while those in force stay.
TEST(MainWindow, LimitsColourTheMeasurementsAndAreRemembered) {
  TempDir dir;
  dir.Write("limits.json", R"({"name": "line 2", "version": "3",
    "limits": {"snr_db": {"low": 200}, "thd_dbc": {"high": 0}, "enob_bits": {"low": 1, "marginal_low": 100}}})");
  dir.Write("bad.json", R"({"name": "line 2", "version": "3", "limits": {"snr_db": {"low": "200"}}})");
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  w.UseLimits(QString::fromStdString(dir.Path() + "/limits.json"), true);
  EXPECT_EQ(w.StatusText(), QStringLiteral("Limits: line 2, version 3"));
  w.UseLimits(QString::fromStdString(dir.Path() + "/bad.json"), true);
  EXPECT_TRUE(w.StatusText().contains(QStringLiteral("bad.json: limits.snr_db.low: not a number")))
      << w.StatusText().toStdString();
  EXPECT_EQ(LoadWindowSettings().limitsFile, QString::fromStdString(dir.Path() + "/limits.json"));
  for (const auto& [id, row] : {std::pair{IDC_NORMAL_INPUT, ButtonRow::NormalInput},
                                {IDC_FFT_EXEC, ButtonRow::FftExecution},
                                {IDC_SPECTRUM_REAL, ButtonRow::SpectrumReal},
                                {IDC_SPECTRUM_IMAG, ButtonRow::SpectrumImag},
                                {IDC_SPECTRUM_ABS, ButtonRow::SpectrumAbsolute}}) {
    ASSERT_TRUE(WaitFor([&, i = id] { return w.Button(i)->isEnabled(); }, 10000)) << id;
    w.Button(id)->click();
    ASSERT_TRUE(WaitFor([&, r = row] { return States(w) == Row(r); }, 10000)) << id;
  }
  QTableWidget& table = *w.Panel()->Measurements()->Table();
  const auto outcome = [&](int row) {
    const QTableWidgetItem* item = table.item(row, 0);
    return item != nullptr ? item->data(Qt::UserRole).toString() : QString();
  };
  // Rows in the order of the figures: level 1, SNR 2, THD 4, ENOB 6.
  ASSERT_TRUE(WaitFor([&] { return !outcome(2).isEmpty(); }, 20000));
  EXPECT_EQ(outcome(2), QStringLiteral("failed"));
  EXPECT_EQ(outcome(4), QStringLiteral("passed"));
  EXPECT_EQ(outcome(6), QStringLiteral("marginal"));
  EXPECT_EQ(outcome(1), QString());
  EXPECT_GT(table.item(2, 0)->background().color().red(), table.item(2, 0)->background().color().green());
  EXPECT_TRUE(table.item(2, 0)->toolTip().startsWith(QStringLiteral("limit: snr_db "))) << table.item(2, 0)->toolTip().toStdString();
  // The window's run names the limits it met, and its station.
  const auto keptLimits = [&] {
    QString kept;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("limits-check"));
      db.setDatabaseName(w.StoreLocation());
      QSqlQuery q(db);
      if (db.open() && q.exec(QStringLiteral("SELECT limits_name, limits_version, station FROM runs")) && q.next()) {
        kept = q.value(0).toString() + QLatin1Char('/') + q.value(1).toString() + QLatin1Char('/') +
               q.value(2).toString();
      }
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("limits-check"));
    return kept;
  };
  EXPECT_TRUE(WaitFor([&] { return !keptLimits().isEmpty(); }, 10000));
  EXPECT_EQ(keptLimits(), QStringLiteral("line 2/3/") + QSysInfo::machineHostName());
  w.UseLimits(QString(), true);
  EXPECT_EQ(LoadWindowSettings().limitsFile, QString());
}

TEST(MainWindow, RemoteControlServesTheWindowsBoardWhileSwitchedOn) {
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  // A port someone else holds: the switch stays off and says why.
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
  w.SetRemotePort(taken.serverPort());
  w.RemoteAction()->trigger();
  EXPECT_FALSE(w.RemoteAction()->isChecked());
  EXPECT_EQ(w.Remote(), nullptr);
  EXPECT_TRUE(w.StatusText().startsWith("Remote control: cannot listen on 127.0.0.1:")) << w.StatusText().toStdString();

  w.SetRemotePort(0);
  w.RemoteAction()->trigger();
  ASSERT_TRUE(w.RemoteAction()->isChecked());
  ASSERT_NE(w.Remote(), nullptr);
  const quint16 port = w.Remote()->Port();
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(WaitFor([&] { return w.Remote()->Clients() == 1; }, 5000));
  EXPECT_EQ(w.StatusText(), QString("Remote control on 127.0.0.1:%1, 1 of 4 clients").arg(port));
  client.write("INP:SOUR ADC;INIT;FETC:REAL?;*OPC?\n");
  ASSERT_TRUE(WaitFor([&] { return client.canReadLine(); }, 10000));
  const QList<QByteArray> answers = client.readLine().trimmed().split(';');
  ASSERT_EQ(answers.size(), 2);
  EXPECT_EQ(answers[0].split(',').size(), 1024);
  EXPECT_EQ(answers[1], "1");
  // The window is a view of the same board: its buttons follow the handlers
  // the client drove.
  EXPECT_TRUE(WaitFor([&] { return States(w) == Row(ButtonRow::SpectrumReal); }, 5000));

  w.RemoteAction()->trigger();
  EXPECT_EQ(w.Remote(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 5000));
  QTcpSocket late;
  late.connectToHost(QHostAddress::LocalHost, port);
  EXPECT_FALSE(late.waitForConnected(5000));
  EXPECT_EQ(late.error(), QAbstractSocket::ConnectionRefusedError);
  EXPECT_TRUE(s.dismisser->texts.isEmpty());
}

TEST(MainWindow, ClosingDuringTheUploadStopsItPromptlyAndClosesThePort) {
  TempDir dir;
  ScopedChdir cd(dir.Path());
  std::string samples;
  for (int i = 0; i < 1024; ++i) samples += sim::BinaryDigits(static_cast<std::int16_t>(i)) + "\n";
  dir.Write("FixedIn.txt", samples);
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  const std::string device = w.BoardPath().toStdString();
  w.Button(IDC_TEST_INPUT)->click();
  ASSERT_TRUE(WaitFor([&] { return !w.Button(IDC_TEST_INPUT)->isEnabled(); }, 2000));
  ASSERT_TRUE(WaitFor([&] { return w.Progress()->isVisible() && w.Progress()->value() > 3; }, 3000));
  QElapsedTimer t;
  t.start();
  w.close();
  EXPECT_LT(t.elapsed(), 1000);
  CComPort again;
  EXPECT_TRUE(again.OpenDevice(device, 115200));
}

// A missing FixedIn.txt: the panel window names the absolute folder and how
// to choose another; --classic keeps the classic text.
TEST(MainWindow, MissingSampleFileNamesTheDataFolderInThePanelWindowOnly) {
  TempDir dir;
  TempDir other;
  ScopedChdir cd(dir.Path());
  const auto expected = [](const std::string& folder) {
    return QString::fromStdString("FixedIn.txt not found in " + folder) +
           " (choose the data folder with File > Data folder or --data)";
  };
  const auto clickTestInput = [](StartedWindow& s, qsizetype warnings) {
    s.window->Button(IDC_TEST_INPUT)->click();
    return WaitFor([&] { return s.dismisser->texts.size() > warnings; }, 5000) &&
           WaitFor([&] { return States(*s.window) == Row(ButtonRow::Startup); }, 2000);
  };
  {
    StartedWindow s(PortChoice{{}, true});
    ASSERT_TRUE(s.window->Panel()->IsVisible());
    ASSERT_TRUE(clickTestInput(s, 0));
    EXPECT_EQ(s.dismisser->texts.back(), expected(QDir(QString::fromStdString(dir.Path())).canonicalPath().toStdString()));
    s.window->UseDataFolder(QString::fromStdString(other.Path()), false);
    ASSERT_TRUE(clickTestInput(s, 1));
    EXPECT_EQ(s.dismisser->texts.back(), expected(other.Path()));
  }
  StartedWindow classic(PortChoice{{}, true}, true);
  ASSERT_FALSE(classic.window->Panel()->IsVisible());
  ASSERT_TRUE(clickTestInput(classic, 0));
  EXPECT_EQ(classic.dismisser->texts, QStringList{QString::fromStdString(FileNotFoundText("FixedIn.txt"))});
}

class AboutBoxTest : public ::testing::TestWithParam<int> {};

TEST_P(AboutBoxTest, EveryWayOfClosingLeavesTheWindowAsItWas) {
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  const auto before = States(w);
  const QImage plot = w.Plot()->Image();
  const int way = GetParam();
  bool seen = false;
  QTimer::singleShot(50, [&] {
    auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(about, nullptr);
    seen = true;
    EXPECT_EQ(about->windowTitle(), QString::fromUtf8("バージョン情報 Quilvane"));
    EXPECT_EQ(about->size(), QSize(298, 93));
    // The version that --version prints, not one written into the box.
    EXPECT_EQ(about->findChild<QLabel*>("aboutText")->text().toStdString(),
              "Quilvane, Version " + std::string(kPackageVersion));
    auto* ok = about->findChild<QPushButton*>("aboutOk");
    EXPECT_TRUE(ok->isDefault());
    switch (way) {
      case 0: ok->click(); break;
      case 1: {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(about, &enter);
        break;
      }
      case 2: {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(about, &esc);
        break;
      }
      default: about->close(); break;
    }
  });
  w.SystemCommand(0x0013);  // low four bits are ignored
  EXPECT_TRUE(seen);
  EXPECT_EQ(States(w), before);
  EXPECT_EQ(w.Plot()->Image(), plot);
  EXPECT_TRUE(w.Connected());
  EXPECT_TRUE(w.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutBoxTest, ::testing::Values(0, 1, 2, 3));

// Every text of the Japanese catalogue and each classic Japanese text, laid
// out in the window's font, takes its glyphs from the two fonts the package
// depends on and has one for every character: many Japanese fonts lack the
// half-width katakana of the classic warnings, and a font the package does
// not bring is not there on a user's machine.
TEST(MainWindow, FontDrawsEveryJapaneseTextFromThePackagesFonts) {
  StartedWindow s(PortChoice{{}, true});
  QStringList texts = {FromUtf8(kBoardNotFoundText), FromUtf8(kAboutCaption), FromUtf8(kAboutMenuText),
                       QString::fromUtf8("閉じる(&C)")};
  QFile catalogue(QStringLiteral(QUILVANE_SOURCE_DIR "/i18n/quilvane_ja.ts"));
  ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
  QXmlStreamReader ts(&catalogue);
  while (!ts.atEnd()) {
    if (ts.readNext() == QXmlStreamReader::StartElement && (ts.name() == u"source" || ts.name() == u"translation")) {
      texts.append(ts.readElementText(QXmlStreamReader::IncludeChildElements));
    }
  }
  ASSERT_FALSE(ts.hasError()) << ts.errorString().toStdString();
  ASSERT_GT(texts.size(), 100);
  const QStringList packaged = {QStringLiteral("Liberation Sans"), QStringLiteral("MotoyaLCedar")};
  for (const QString& text : texts) {
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts)) {
      QTextLayout layout(line, s.window->font());
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString family = run.rawFont().familyName();
        EXPECT_TRUE(packaged.contains(family)) << family.toStdString() << ": " << line.toStdString();
        EXPECT_FALSE(run.glyphIndexes().contains(0)) << family.toStdString() << ": " << line.toStdString();
      }
    }
  }
}

TEST(MainWindow, MenuOffersCloseAndTheAboutItemAfterASeparator) {
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  EXPECT_EQ(w.findChild<QToolButton*>("menuButton")->menu(), w.SystemMenu());
  const auto actions = w.SystemMenu()->actions();
  ASSERT_EQ(actions.size(), 16);
  EXPECT_EQ(actions[0], w.PanelAction());
  EXPECT_EQ(actions[1], w.RescanAction());
  EXPECT_EQ(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
  EXPECT_EQ(actions[2]->text(), QString("Connect to..."));
  EXPECT_EQ(actions[3]->text(), QString("Fetch wait..."));
  EXPECT_EQ(actions[4]->text(), QString("Data folder..."));
  EXPECT_EQ(actions[5]->text(), QString("Limits file..."));
  EXPECT_EQ(actions[6]->text(), QString("No limits"));
  EXPECT_EQ(actions[7]->text(), QString("Self-test..."));
  EXPECT_EQ(actions[8]->text(), QString("History..."));
  EXPECT_EQ(actions[9], w.KeepResultsAction());
  EXPECT_EQ(actions[10], w.RemoteAction());
  EXPECT_EQ(actions[10]->text(), QString("Remote control"));
  EXPECT_TRUE(actions[10]->isCheckable());
  EXPECT_FALSE(actions[10]->isChecked());
  EXPECT_EQ(actions[11]->text(), QString("Reset settings"));
  EXPECT_TRUE(actions[12]->isSeparator());
  EXPECT_EQ(actions[13]->text(), QString::fromUtf8("閉じる(&C)"));
  EXPECT_TRUE(actions[14]->isSeparator());
  EXPECT_EQ(actions[15]->text(), QString::fromUtf8("バージョン情報 Quilvane(&A)..."));
  actions[13]->trigger();  // Close ends the window as Escape does
  EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }, 2000));
  EXPECT_TRUE(PortReleased(w.BoardPath()));
}

namespace {
// The menu of the bar with that title, or null.
QMenu* BarMenu(const QMenuBar& bar, const QString& title) {
  for (QAction* a : bar.actions()) {
    if (a->text() == title) return a->menu();
  }
  return nullptr;
}

// The item of that text in a menu, or null.
QAction* Item(const QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}
}  // namespace

// With the panel, a menu bar beside the classic area sorts the system menu's
// own actions (the same objects, so their shortcuts and checks are shared)
// into File, Board, Tools and Help; what the user picks there opens what it
// should, and F9 takes the bar away with the panel.
TEST(MainWindow, MenuBarSortsTheSystemMenu) {
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  QMenuBar& bar = *w.MenuBar();
  ASSERT_TRUE(bar.isVisible());
  EXPECT_EQ(w.ClassicArea()->geometry(), QRect(0, 0, 530, 300));
  EXPECT_EQ(bar.y(), 0);
  EXPECT_GE(bar.x(), 530);
  const struct {
    const char* title;
    QStringList items;
  } menus[] = {
      {"&File",
       {"Save", "Data folder...", "Limits file...", "No limits", "Keep results", "Reset settings",
        QString::fromUtf8("閉じる(&C)")}},
      {"&Board", {"Rescan", "Connect to...", "Fetch wait...", "Run / Stop"}},
      {"&Tools", {"History...", "Self-test...", "Remote control", "Analysis panel"}},
      {"&Help", {"Manual pages...", QString::fromUtf8("バージョン情報 Quilvane(&A)...")}},
  };
  ASSERT_EQ(bar.actions().size(), static_cast<qsizetype>(std::size(menus)));
  QSet<QAction*> inBar;
  for (const auto& m : menus) {
    const QMenu* menu = BarMenu(bar, m.title);
    ASSERT_NE(menu, nullptr) << m.title;
    QStringList items;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      items << a->text();
      inBar << a;
    }
    EXPECT_EQ(items, m.items) << m.title;
  }
  for (QAction* a : w.SystemMenu()->actions()) {
    if (!a->isSeparator()) {
      EXPECT_TRUE(inBar.contains(a)) << a->text().toStdString();
    }
  }
  EXPECT_TRUE(inBar.contains(w.RunAction()));
  EXPECT_TRUE(inBar.contains(w.Panel()->SaveMenu()->menuAction()));

  const QMenu& tools = *BarMenu(bar, "&Tools");
  Item(tools, "History...")->trigger();
  const auto* history = w.findChild<HistoryDialog*>();
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(history->isVisible());
  Item(tools, "Self-test...")->trigger();
  const auto* selfTest = w.findChild<SelfTestDialog*>();
  ASSERT_NE(selfTest, nullptr);
  EXPECT_TRUE(selfTest->isVisible());
  w.SetRemotePort(0);
  Item(tools, "Remote control")->trigger();
  EXPECT_NE(w.Remote(), nullptr);
  Item(tools, "Remote control")->trigger();
  EXPECT_EQ(w.Remote(), nullptr);

  Item(*BarMenu(bar, "&Help"), "Manual pages...")->trigger();
  const auto* manuals = w.findChild<QMessageBox*>("manualPages");
  ASSERT_NE(manuals, nullptr);
  EXPECT_TRUE(manuals->isVisible());
  EXPECT_TRUE(manuals->text().contains("man quilvane-cli")) << manuals->text().toStdString();

  Item(tools, "Analysis panel")->trigger();
  EXPECT_FALSE(bar.isVisible());
  EXPECT_EQ(w.size(), QSize(530, 300));
  w.PanelAction()->trigger();
  EXPECT_TRUE(bar.isVisible());
  EXPECT_EQ(w.ClassicArea()->geometry(), QRect(0, 0, 530, 300));
}

// --classic: no bar, and the window is the classic area, pixel for pixel.
TEST(MainWindow, ClassicWindowHasNoMenuBar) {
  StartedWindow s(PortChoice{{}, true}, /*classic=*/true);
  QuilvaneWindow& w = *s.window;
  EXPECT_FALSE(w.MenuBar()->isVisible());
  EXPECT_EQ(w.size(), QSize(530, 300));
  EXPECT_EQ(w.ClassicArea()->geometry(), QRect(0, 0, 530, 300));
  const auto pixels = [](QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  EXPECT_EQ(pixels(&w), pixels(w.ClassicArea()));
}

// With the window against the screen's right and bottom edges, the corner
// button's menu still opens wholly on the screen.
TEST(MainWindow, MenuOpensInsideTheScreen) {
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  const QRect screen = w.screen()->availableGeometry();
  w.move(screen.right() - w.frameGeometry().width() + 1, screen.bottom() - w.frameGeometry().height() + 1);
  QRect opened;
  QTimer::singleShot(100, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      opened = popup->geometry();
      popup->close();
    }
  });
  w.findChild<QToolButton*>("menuButton")->showMenu();
  ASSERT_FALSE(opened.isEmpty());
  EXPECT_TRUE(screen.contains(opened)) << opened.x() << "," << opened.y() << " " << opened.width() << "x"
                                       << opened.height();
}

TEST(MainWindow, EscapeClosesTheWindowAndThePort) {
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  w.activateWindow();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w.Button(IDC_TEST_INPUT), &esc);
  EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }, 2000));
  EXPECT_TRUE(PortReleased(w.BoardPath()));
}

// A whole test-mode run through the buttons, measuring how long the GUI thread
// was ever kept from its events; the imaginary reference differs from the
// board in two chosen bins, which the panel lists and marks.
TEST(MainWindow, TestModeRunVerifiesBothPartsAndNeverBlocksTheWindow) {
  TempDir dir;
  ScopedChdir cd(dir.Path());
  std::string error;
  ASSERT_TRUE(sim::WriteReference(dir.Path(), &error)) << error;
  QFile imagFile(QString::fromStdString(dir.Path() + "/ram_0_imag.txt"));
  ASSERT_TRUE(imagFile.open(QIODevice::ReadOnly));
  QList<QByteArray> imagLines = imagFile.readAll().split('\n');
  imagFile.close();
  for (const int bin : {76, 300}) imagLines[bin] = QByteArray::fromStdString(sim::BinaryDigits(1234));
  dir.Write("ram_0_imag.txt", imagLines.join('\n').toStdString());
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  StallMeter stalls;
  int progressSeen = 0;
  QObject::connect(w.Progress(), &QProgressBar::valueChanged, [&](int) { ++progressSeen; });
  std::vector<std::string> titles;
  for (const auto& [id, row] : {std::pair{IDC_TEST_INPUT, ButtonRow::TestInput},
                                {IDC_FFT_EXEC, ButtonRow::FftExecution},
                                {IDC_SPECTRUM_REAL, ButtonRow::SpectrumReal},
                                {IDC_SPECTRUM_IMAG, ButtonRow::SpectrumImag},
                                {IDC_SPECTRUM_ABS, ButtonRow::SpectrumAbsolute}}) {
    w.Button(id)->click();
    // The judge's word follows the handler's end, after the buttons.
    ASSERT_TRUE(WaitFor([&, r = row] { return States(w) == Row(r) && w.JobsPending() == 0; }, 90000)) << id;
    if (id == IDC_SPECTRUM_REAL || id == IDC_SPECTRUM_IMAG) titles.push_back(w.LastSpectrum().Part(id == IDC_SPECTRUM_IMAG).verdict);
    // Each part's verdict beside its button, from the judge, kept through
    // the next steps and the Absolute view.
    if (id == IDC_SPECTRUM_REAL) {
      EXPECT_TRUE(w.VerdictMark(false)->isVisible());
      EXPECT_EQ(w.VerdictMark(false)->text(), QString("pass"));
      EXPECT_FALSE(w.VerdictMark(true)->isVisible());
    }
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Congratulation!! FFT result (real part) matches.",
                                              "FFT result (imag part) does not match at the line number 77"}));
  for (const bool imag : {false, true}) {
    EXPECT_TRUE(w.VerdictMark(imag)->isVisible()) << imag;
    EXPECT_EQ(w.VerdictMark(imag)->text(), QString(imag ? "fail" : "pass"));
    EXPECT_EQ(w.VerdictMark(imag)->toolTip().toStdString(), titles[imag ? 1 : 0]);
  }
  // The Absolute view is untitled, as the classic plot always was.
  EXPECT_EQ(w.Plot()->Image(), ClassicPlotImage(w.LastSpectrum()));
  AnalysisPanel& panel = *w.Panel();
  EXPECT_EQ(panel.Tabs()->tabText(1), QString("Mismatches (2)"));
  const QAbstractItemModel& table = *panel.MismatchTable()->model();
  ASSERT_EQ(table.rowCount(), 2);
  const std::vector<int> fetched = {w.LastSpectrum().im.values[76], w.LastSpectrum().im.values[300]};
  for (int row = 0; row < 2; ++row) {
    const int bin = row == 0 ? 76 : 300;
    EXPECT_EQ(table.index(row, 0).data().toString(), QString("imag"));
    EXPECT_EQ(table.index(row, 1).data().toInt(), bin);
    EXPECT_EQ(table.index(row, 3).data().toInt(), 1234);
    EXPECT_EQ(table.index(row, 4).data().toInt(), fetched[static_cast<std::size_t>(row)]);
    EXPECT_EQ(table.index(row, 5).data().toInt(), fetched[static_cast<std::size_t>(row)] - 1234);
  }
  // A mark at each failing bin's fetched value, and the expected traces.
  const QList<QPointF> marks = panel.Chart()->MismatchMarks()->points();
  ASSERT_EQ(marks.size(), 2);
  EXPECT_DOUBLE_EQ(marks[0].x(), 76 * 95.41015625 / 1000);
  EXPECT_EQ(marks[0].y(), fetched[0]);
  EXPECT_EQ(panel.Chart()->Series(Trace::ExpectedImag)->count(), 512);
  EXPECT_TRUE(panel.Summary()->text().contains("test mode"));
  // A row click centres the chart on its bin.
  panel.MismatchTable()->clicked(table.index(1, 0));
  const ChartRange r = panel.Chart()->Range();
  EXPECT_NEAR((r.x0 + r.x1) / 2, 300 * 95.41015625 / 1000, 1e-9);
  EXPECT_TRUE(s.dismisser->texts.isEmpty());
  EXPECT_GT(progressSeen, 1000);  // the upload showed its progress line by line
  // A new input is for a new result: the verdicts were of the parts before it.
  w.Button(IDC_NORMAL_INPUT)->click();
  ASSERT_TRUE(WaitFor([&] { return States(w) == Row(ButtonRow::NormalInput) && w.JobsPending() == 0; }, 5000));
  EXPECT_FALSE(w.VerdictMark(false)->isVisible());
  EXPECT_FALSE(w.VerdictMark(true)->isVisible());
  std::printf("longest GUI-thread gap during the test-mode run: %lld ms\n", static_cast<long long>(stalls.Worst()));
}

// Clicks made while a handler runs are carried out after it, in order.
TEST(MainWindow, ClicksDuringAHandlerRunAfterItInOrder) {
  PtyPeer peer;
  peer.Send(kId);
  ScriptedBoard board(peer);
  board.On('r', SpectrumBlock(std::vector<int>(1024, 100)));
  StartedWindow s(PortChoice{{peer.Path()}, false});
  QuilvaneWindow& w = *s.window;
  w.Button(IDC_NORMAL_INPUT)->click();
  ASSERT_TRUE(WaitFor([&] { return States(w) == Row(ButtonRow::NormalInput); }, 5000));
  w.Button(IDC_FFT_EXEC)->click();
  ASSERT_TRUE(WaitFor([&] { return States(w) == Row(ButtonRow::FftExecution); }, 5000));
  w.Button(IDC_SPECTRUM_REAL)->click();
  w.Button(IDC_NORMAL_INPUT)->click();  // while the fetch is still running
  w.Button(IDC_FFT_EXEC)->click();
  ASSERT_TRUE(WaitFor([&] { return board.Wire().size() >= 6; }, 5000));
  EXPECT_EQ(board.Wire(), "pcfrcf");
  EXPECT_TRUE(WaitFor([&] { return States(w) == Row(ButtonRow::FftExecution); }, 5000));
  EXPECT_EQ(w.LastSpectrum().re.values[3], 100);
}

// The window keeps its work in the results store; History lists it, and a
// stored spectrum comes back beside the live one, into the panel, and as
// the golden one each fetched part is held against.
TEST(MainWindow, HistoryKeepsTheWorkAndBringsItBack) {
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  EXPECT_TRUE(w.KeepResultsAction()->isChecked());
  EXPECT_EQ(w.StoreLocation(), DefaultStoreLocation());
  const auto press = [&](int id, ButtonRow row) {
    w.Button(id)->click();
    ASSERT_TRUE(WaitFor([&] { return States(w) == Row(row) && w.JobsPending() == 0; }, 10000)) << id;
  };
  press(IDC_NORMAL_INPUT, ButtonRow::NormalInput);
  press(IDC_FFT_EXEC, ButtonRow::FftExecution);
  const std::int64_t beforeFetches = QDateTime::currentMSecsSinceEpoch();
  press(IDC_SPECTRUM_REAL, ButtonRow::SpectrumReal);
  press(IDC_SPECTRUM_IMAG, ButtonRow::SpectrumImag);
  const Spectrum fetched = w.LastSpectrum();

  HistoryDialog* h = w.OpenHistory();
  const auto answered = [&] { return WaitFor([&] { return !h->Reading(); }, 10000); };
  // The store's writer keeps the rows on its own thread: the dialog reads
  // again until they are all there.
  const auto shows = [&](int steps) {
    return WaitFor(
        [&] {
          if (h->Reading()) return false;
          if (h->Steps()->rowCount() == steps) return true;
          h->Refresh();
          return false;
        },
        10000);
  };
  ASSERT_TRUE(shows(4)) << h->Problem()->text().toStdString();
  ASSERT_EQ(h->Runs()->rowCount(), 1) << h->Problem()->text().toStdString();
  EXPECT_EQ(h->Runs()->item(0, 3)->text(), w.BoardPath());
  EXPECT_EQ(h->Runs()->item(0, 5)->text(), "unfinished");  // the board is still there
  ASSERT_EQ(h->Steps()->rowCount(), 4);
  const std::vector<std::pair<QString, QString>> steps = {
      {"normal-input", ""}, {"fft", ""}, {"real", "5120"}, {"imag", "5120"}};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(h->Steps()->item(row, 1)->text(), steps[static_cast<std::size_t>(row)].first);
    EXPECT_EQ(h->Steps()->item(row, 2)->text(), "passed");
    EXPECT_EQ(h->Steps()->item(row, 4)->text(), steps[static_cast<std::size_t>(row)].second);
  }

  h->OverlayButton()->click();
  ASSERT_TRUE(answered());
  const QLineSeries* stored = w.Panel()->Chart()->StoredSeries();
  EXPECT_TRUE(stored->isVisible());
  EXPECT_EQ(stored->name(), "Stored: run 1 step 4");
  EXPECT_GT(stored->count(), 0);

  h->ReplayButton()->click();
  ASSERT_TRUE(answered());
  EXPECT_EQ(w.Panel()->Current().re.values, fetched.re.values);
  EXPECT_EQ(w.Panel()->Current().im.values, fetched.im.values);
  EXPECT_EQ(w.StatusText(), "Showing the stored run 1 step 4");
  // Headed with where and when it came from: the run's port, each part at
  // the start of the step that fetched it (just before the fetch ended).
  const Spectrum& replayed = w.Panel()->Current();
  EXPECT_EQ(replayed.port, w.BoardPath().toStdString());
  EXPECT_LE(beforeFetches, replayed.re.fetchedAtMs);
  EXPECT_LE(replayed.re.fetchedAtMs, fetched.re.fetchedAtMs);
  EXPECT_LT(replayed.re.fetchedAtMs, replayed.im.fetchedAtMs);
  EXPECT_LE(replayed.im.fetchedAtMs, fetched.im.fetchedAtMs);
  const auto clock = [](std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm:ss"); };
  EXPECT_EQ(w.Panel()->Summary()->text(), QString("Real at %1; Imag at %2 — from %3")
                                              .arg(clock(replayed.re.fetchedAtMs), clock(replayed.im.fetchedAtMs),
                                                   w.BoardPath()));

  // The same result fetched again matches the golden run bin for bin; one
  // bin changed in the golden spectrum is named.
  h->GoldenButton()->click();
  ASSERT_TRUE(answered());
  EXPECT_EQ(w.StatusText(), "Golden: run 1 step 4; each fetched part is held against it");
  press(IDC_SPECTRUM_REAL, ButtonRow::SpectrumReal);
  EXPECT_EQ(w.StatusText(), "Golden run 1 step 4: real matches");
  // The judge's word beside the button; the imaginary part, fetched with
  // nothing to hold it against, has none.
  EXPECT_EQ(w.VerdictMark(false)->text(), "pass");
  EXPECT_TRUE(w.VerdictMark(false)->isVisible());
  EXPECT_FALSE(w.VerdictMark(true)->isVisible());
  Spectrum changed = *w.Golden();
  changed.re.values[10] = static_cast<std::int16_t>(changed.re.values[10] + 7);
  w.UseAsGolden(changed, "edited", "edited");
  press(IDC_SPECTRUM_REAL, ButtonRow::SpectrumReal);
  EXPECT_EQ(w.StatusText(), QStringLiteral("Golden edited: real differs in 1 bins (10: %1 → %2)")
                                       .arg(changed.re.values[10])
                                       .arg(fetched.re.values[10]));
  EXPECT_EQ(w.VerdictMark(false)->text(), "fail");

  // The store keeps the golden's verdict as the window said it: the part
  // that differs failed, and so did its run.
  h->OutcomeFilter()->setCurrentIndex(h->OutcomeFilter()->findData(QStringLiteral("failed")));
  ASSERT_TRUE(shows(6));
  ASSERT_EQ(h->Runs()->rowCount(), 1);
  EXPECT_EQ(h->Steps()->item(4, 2)->text(), "passed");
  EXPECT_EQ(h->Steps()->item(5, 2)->text(), "failed");
  EXPECT_EQ(h->Steps()->item(5, 5)->text(), "golden: real differs from edited in 1 of 1024 bins (tolerance 0 LSB)");
  // Filters that match nothing, and steps not kept while keeping is off.
  h->OutcomeFilter()->setCurrentIndex(h->OutcomeFilter()->findData(QStringLiteral("error")));
  ASSERT_TRUE(answered());
  EXPECT_EQ(h->Runs()->rowCount(), 0);
  h->OutcomeFilter()->setCurrentIndex(0);
  h->BoardFilter()->setText("/dev/no-such-board");
  h->Refresh();
  ASSERT_TRUE(answered());
  EXPECT_EQ(h->Runs()->rowCount(), 0);
  h->BoardFilter()->clear();
  w.KeepResultsAction()->setChecked(false);
  press(IDC_SPECTRUM_IMAG, ButtonRow::SpectrumImag);
  h->Refresh();
  ASSERT_TRUE(answered());
  ASSERT_EQ(h->Runs()->rowCount(), 1);
  EXPECT_EQ(h->Steps()->rowCount(), 6);  // the two fetches before keeping was turned off, not the one after
}

namespace {

// Another program's write lock on an SQLite store, in the journal mode in
// which it keeps readers out as well, so that a read waits until it lets go.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
    db.setDatabaseName(QString::fromStdString(path));
    QSqlQuery q(db);
    m_held = db.open() && q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) &&
             q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
  }
  ~HeldFile() {
    QSqlDatabase::database(kName, false).close();
    QSqlDatabase::removeDatabase(kName);
  }
  bool Held() const { return m_held; }
  bool LetGo() { return QSqlQuery(QSqlDatabase::database(kName, false)).exec(QStringLiteral("COMMIT")); }

 private:
  static inline const QString kName = QStringLiteral("gui-test-held");
  bool m_held = false;
};

// A store at `where` with a run begun on /dev/ttyACM0 and the steps given,
// each an "fft" that ended as said and kept `spectrum` when there is one.
void StoreRun(const std::string& where, const std::vector<StepOutcome>& steps, bool ended,
              const Spectrum* spectrum = nullptr) {
  std::string error;
  const std::unique_ptr<ResultStore> store = ResultStore::Open(where, &error);
  ASSERT_TRUE(store) << error;
  BoardRecord board;
  board.port = "/dev/ttyACM0";
  board.start = "2026-12-17T10:00:00.000Z";
  const std::optional<std::int64_t> run = store->BeginRun(board, "bench", "quilvane", &error);
  ASSERT_TRUE(run) << error;
  int seq = 0;
  for (const StepOutcome outcome : steps) {
    CommandRecord step;
    step.command = "fft";
    step.outcome = outcome;
    ASSERT_TRUE(store->AddStep(*run, ++seq, step, spectrum, &error)) << error;
  }
  if (ended) {
    ASSERT_TRUE(store->EndRun(*run, 1, &error)) << error;
  }
}

// A small line's runs under a low limit on the SNR (marginal below 70 dB),
// each run one measured step: SN1 passes, SN2 fails and passes its retest,
// SN3 is marginal, SN4 fails, and SN5 passes a day later at station B.
void StoreLine(const std::string& where) {
  const struct {
    const char* dut;
    const char* station;
    const char* start;
    double snr;
  } visits[] = {{"SN1", "A", "2026-12-17T09:00:00.000Z", 75}, {"SN2", "A", "2026-12-17T09:10:00.000Z", 55},
                {"SN2", "A", "2026-12-17T09:20:00.000Z", 72}, {"SN3", "A", "2026-12-17T09:30:00.000Z", 65},
                {"SN4", "A", "2026-12-17T09:40:00.000Z", 50}, {"SN5", "B", "2026-12-18T09:00:00.000Z", 80}};
  std::string error;
  const std::unique_ptr<ResultStore> store = ResultStore::Open(where, &error);
  ASSERT_TRUE(store) << error;
  const FigureLimit limit{"snr_db", 60.0, std::nullopt, 70.0, std::nullopt};
  for (const auto& v : visits) {
    BoardRecord board;
    board.port = "/dev/ttyACM0";
    board.start = v.start;
    board.dut = v.dut;
    board.station = v.station;
    board.limitsName = "line 2";
    const std::optional<std::int64_t> run = store->BeginRun(board, "bench", "quilvane-cli abs", &error);
    ASSERT_TRUE(run) << error;
    const LimitOutcome outcome = v.snr < 60 ? LimitOutcome::Failed
                                 : v.snr < 70 ? LimitOutcome::Marginal
                                              : LimitOutcome::Passed;
    CommandRecord step;
    step.command = "abs";
    step.start = v.start;
    step.outcome = outcome == LimitOutcome::Failed ? StepOutcome::Failed : StepOutcome::Passed;
    step.marginal = outcome == LimitOutcome::Marginal;
    Measurement m;
    m.snrDb = v.snr;
    step.measures.push_back(MeasureOutcome{m, {}, {LimitCheck{limit, v.snr, outcome}}});
    ASSERT_TRUE(store->AddStep(*run, 1, step, nullptr, &error)) << error;
    ASSERT_TRUE(store->EndRun(*run, outcome == LimitOutcome::Failed ? 1 : 0, &error)) << error;
  }
}

std::vector<QStringList> Rows(const QTableWidget* table) {
  std::vector<QStringList> rows;
  for (int row = 0; row < table->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column) {
      const QTableWidgetItem* item = table->item(row, column);
      cells << (item != nullptr ? item->text() : QString());
    }
    rows.push_back(cells);
  }
  return rows;
}

// The count a row of the Yield tab's summary gives; empty without that row.
QString Summary(const HistoryDialog& h, const QString& what) {
  for (const QStringList& row : Rows(h.YieldSummary())) {
    if (row[0] == what) return row[1];
  }
  return QString();
}

// The points the trend chart shows, by series name.
std::map<QString, int> ChartPoints(const HistoryDialog& h) {
  std::map<QString, int> points;
  for (QAbstractSeries* series : h.TrendView()->chart()->series()) {
    if (auto* scatter = qobject_cast<QScatterSeries*>(series)) points[scatter->name()] = scatter->count();
  }
  return points;
}

int PointCount(const HistoryDialog& h) {
  int all = 0;
  for (const auto& [name, count] : ChartPoints(h)) all += count;
  return all;
}

}  // namespace

// History reads the store on a thread of its own: while another program
// holds the store the window's events go on and the dialog says it is
// reading, closing it then does not wait out the store, and the runs come
// once the store lets go. A store that is not there is named, not made.
TEST(HistoryDialog, ReadsWithoutHoldingUpTheWindow) {
  TempDir dir;
  const std::string missing = dir.Path() + "/none.sqlite";
  {
    HistoryDialog h(QString::fromStdString(missing), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !h.Reading(); }, 10000));
    EXPECT_EQ(h.Problem()->text().toStdString(), "No results kept yet in " + missing);
    EXPECT_EQ(h.Runs()->rowCount(), 0);
  }
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(missing)));

  const std::string where = dir.Path() + "/held.sqlite";
  StoreRun(where, {StepOutcome::Passed}, false);
  if (HasFatalFailure()) return;
  HeldFile held(where);
  ASSERT_TRUE(held.Held());
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(1);
  auto closed = std::make_unique<HistoryDialog>(QString::fromStdString(where), nullptr);
  HistoryDialog h(QString::fromStdString(where), nullptr);
  EXPECT_TRUE(WaitFor([&] { return ticks >= 20; }, 10000));
  EXPECT_TRUE(h.Reading());
  EXPECT_EQ(h.Runs()->rowCount(), 0);
  // The Yield tab asks the same thread, and waits its turn the same way.
  h.Tabs()->setCurrentWidget(h.YieldTab());
  const int shown = ticks;
  EXPECT_TRUE(WaitFor([&] { return ticks >= shown + 20; }, 10000));
  EXPECT_EQ(h.YieldSummary()->rowCount(), 0);
  const QPointer<QThread> left = closed->ReaderThread();
  QElapsedTimer closing;
  closing.start();
  closed.reset();
  // The store would keep a reader waiting for 30 s before it gave up.
  EXPECT_LT(closing.elapsed(), 10000);
  EXPECT_FALSE(left.isNull());

  ASSERT_TRUE(held.LetGo());
  ASSERT_TRUE(WaitFor([&] { return !h.Reading(); }, 30000));
  EXPECT_EQ(h.Problem()->text().toStdString(), "");
  ASSERT_EQ(h.Runs()->rowCount(), 1);
  EXPECT_EQ(h.Runs()->item(0, 3)->text(), "/dev/ttyACM0");
  ASSERT_EQ(h.Steps()->rowCount(), 1);
  EXPECT_EQ(h.Steps()->item(0, 1)->text(), "fft");
  EXPECT_EQ(Summary(h, "Runs"), "1");
  EXPECT_EQ(Summary(h, "Boards tested"), "0");  // a run that names no unit is no board

  // The thread left behind asks to be deleted once it ends, which the
  // window's event loop does. Here the deferred deletes are sent by hand:
  // Qt keeps one posted during a nested wait for that wait's own loop
  // level, which a new loop of the test's need not reach.
  EXPECT_TRUE(WaitFor(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return left.isNull();
      },
      30000));
}

// The store keeps outcomes in the program's words; the dialog shows them,
// and offers them as a filter, in the reader's language.
TEST(HistoryDialog, ShowsOutcomesInTheReadersLanguage) {
  TempDir dir;
  const std::string where = dir.Path() + "/outcomes.sqlite";
  const struct {
    StepOutcome outcome;
    const char* japanese;
  } outcomes[] = {{StepOutcome::Passed, "合格"}, {StepOutcome::Failed, "不合格"}, {StepOutcome::Error, "エラー"},
                  {StepOutcome::Cut, "中断"},    {StepOutcome::Skipped, "スキップ"}};
  std::vector<StepOutcome> steps;
  for (const auto& o : outcomes) steps.push_back(o.outcome);
  Spectrum kept;
  kept.re.fetched = kept.im.fetched = true;
  kept.re.arrived = kept.im.arrived = kBinCount;
  StoreRun(where, steps, true, &kept);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(SetLanguage("ja"));
  struct Restore {
    ~Restore() { SetLanguage(""); }
  } restore;
  HistoryDialog h(QString::fromStdString(where), nullptr);
  ASSERT_TRUE(WaitFor([&] { return !h.Reading() && h.Steps()->rowCount() > 0; }, 10000))
      << h.Problem()->text().toStdString();
  ASSERT_EQ(h.Runs()->rowCount(), 1);
  EXPECT_EQ(h.Runs()->item(0, 5)->text(), "エラー");  // the run's worst
  ASSERT_EQ(h.Steps()->rowCount(), static_cast<int>(std::size(outcomes)));
  for (int row = 0; row < h.Steps()->rowCount(); ++row) {
    EXPECT_EQ(h.Steps()->item(row, 2)->text(), outcomes[row].japanese) << row;
  }
  // The filter shows the same words and still asks the store in its own.
  const int error = h.OutcomeFilter()->findText("エラー");
  ASSERT_GE(error, 0);
  EXPECT_EQ(h.OutcomeFilter()->itemData(error).toString(), "error");
  h.OutcomeFilter()->setCurrentIndex(h.OutcomeFilter()->findText("合格"));
  ASSERT_TRUE(WaitFor([&] { return !h.Reading(); }, 10000));
  EXPECT_EQ(h.Runs()->rowCount(), 0);
  h.OutcomeFilter()->setCurrentIndex(error);
  ASSERT_TRUE(WaitFor([&] { return !h.Reading() && h.Runs()->rowCount() == 1; }, 10000))
      << h.Problem()->text().toStdString();

  // A stored spectrum's name: the program's words for the judge's lines and
  // the store, the reader's for what the window says.
  QString name;
  QString shown;
  QObject::connect(&h, &HistoryDialog::Replay, [&](const Spectrum&, const QString& n, const QString& s) {
    name = n;
    shown = s;
  });
  h.ReplayButton()->click();
  ASSERT_TRUE(WaitFor([&] { return !h.Reading() && !name.isEmpty(); }, 10000)) << h.Problem()->text().toStdString();
  EXPECT_EQ(name, "run 1 step 5");
  EXPECT_EQ(shown, "実行 1 のステップ 5");
}

// The Yield tab gives what `yield` gives over the runs its filters pick,
// and the figure chosen over time as `trend` draws it, read each time the
// tab is shown on History's own thread; a filter the store cannot take is
// said on the problem line.
TEST(HistoryDialog, YieldTabCountsTheBoardsAndDrawsTheTrend) {
  TempDir dir;
  {
    const std::string missing = dir.Path() + "/none.sqlite";
    HistoryDialog h(QString::fromStdString(missing), nullptr);
    h.Tabs()->setCurrentWidget(h.YieldTab());
    ASSERT_TRUE(WaitFor([&] { return !h.Reading(); }, 10000));
    EXPECT_EQ(h.Problem()->text().toStdString(), "No results kept yet in " + missing);
    EXPECT_EQ(h.YieldSummary()->rowCount(), 0);
    EXPECT_EQ(PointCount(h), 0);
  }
  const std::string where = dir.Path() + "/line.sqlite";
  StoreLine(where);
  if (HasFatalFailure()) return;
  HistoryDialog h(QString::fromStdString(where), nullptr);
  ASSERT_TRUE(WaitFor([&] { return !h.Reading(); }, 10000));
  EXPECT_EQ(h.YieldSummary()->rowCount(), 0);  // not asked for until the tab is shown
  h.Tabs()->setCurrentWidget(h.YieldTab());
  EXPECT_TRUE(h.Reading());
  ASSERT_TRUE(WaitFor([&] { return !h.Reading(); }, 10000));
  EXPECT_EQ(h.Problem()->text(), "");
  const std::vector<QStringList> summary = {{"Boards tested", "5"},
                                            {"Passed first time", "3"},
                                            {"Passed after retest", "1"},
                                            {"Failed", "1"},
                                            {"First-pass yield", "60.0%"},
                                            {"Final yield", "80.0%"},
                                            {"Retests (runs)", "1"},
                                            {"Retested boards", "1"},
                                            {"Runs", "6"},
                                            {"Failed runs", "2"},
                                            {"Runs without a DUT", "0"}};
  EXPECT_EQ(Rows(h.YieldSummary()), summary);
  EXPECT_EQ(Rows(h.Retested()), (std::vector<QStringList>{{"SN2", "2", "Passed after retest"}}));
  EXPECT_EQ(Rows(h.Causes()), (std::vector<QStringList>{{"snr_db below low", "2", "100.0%"}}));
  // 66.167 the mean of the six values, 11.754 their sample sd, Cpk (66.167 - 60) / (3 sd).
  EXPECT_EQ(Rows(h.Figures()),
            (std::vector<QStringList>{{"snr_db", ">= 60 dB", "6", "66.167", "11.754", "0.17", "2", "1"}}));

  EXPECT_EQ(h.TrendFigure()->currentText(), "snr_db");
  EXPECT_EQ(h.TrendView()->chart()->title(), "snr_db trend");
  EXPECT_EQ(ChartPoints(h), (std::map<QString, int>{{"passed", 3}, {"marginal", 1}, {"failed", 2}}));
  h.HistogramToggle()->setChecked(true);
  EXPECT_EQ(h.TrendView()->chart()->title(), "snr_db histogram");
  QStringList names;
  for (const QAbstractSeries* series : h.TrendView()->chart()->series()) names << series->name();
  EXPECT_EQ(names, (QStringList{"steps", "low limit"}));
  h.HistogramToggle()->setChecked(false);
  // Every measured step keeps each figure: THD, with no limits, is grey.
  h.TrendFigure()->setCurrentIndex(h.TrendFigure()->findData(QStringLiteral("thd_dbc")));
  ASSERT_TRUE(WaitFor([&] { return !h.Reading(); }, 10000));
  EXPECT_EQ(ChartPoints(h), (std::map<QString, int>{{"no limits", 6}}));
  h.TrendFigure()->setCurrentIndex(h.TrendFigure()->findData(QStringLiteral("snr_db")));

  const struct {
    const char *since, *until, *station, *limits;
    const char* boards;
    int points;
    const char* problem;
  } filters[] = {{"", "", "A", "", "4", 5, ""},
                 {"2026-12-18T00:00:00Z", "", "", "", "1", 1, ""},
                 {"", "2026-12-17T09:15:00Z", "", "line 2", "2", 2, ""},
                 {"", "", "", "line 3", "0", 0, ""},
                 {"yesterday", "", "", "", "", 0, "not an ISO 8601 date or time: yesterday"}};
  for (const auto& f : filters) {
    h.YieldSince()->setText(f.since);
    h.YieldUntil()->setText(f.until);
    h.YieldStation()->setText(f.station);
    h.YieldLimits()->setText(f.limits);
    h.RefreshYield();
    ASSERT_TRUE(WaitFor([&] { return !h.Reading(); }, 10000)) << f.since;
    EXPECT_EQ(Summary(h, "Boards tested"), f.boards) << f.since << f.station << f.limits;
    EXPECT_EQ(PointCount(h), f.points) << f.since << f.station << f.limits;
    EXPECT_EQ(h.Problem()->text(), f.problem);
  }
}

// The status line says the present: a cancel is said until the next step
// starts, and the live run's figures give way to how it ended at Stop.
TEST(MainWindow, StatusLineGivesWayToEachNewStep) {
  TempDir dir;
  ScopedChdir cd(dir.Path());
  std::string error;
  ASSERT_TRUE(sim::WriteReference(dir.Path(), &error)) << error;
  StartedWindow s(PortChoice{{}, true});
  QuilvaneWindow& w = *s.window;
  const QString board = w.StatusText();
  ASSERT_TRUE(board.startsWith("Board: ")) << board.toStdString();
  w.Button(IDC_TEST_INPUT)->click();
  ASSERT_TRUE(WaitFor([&] { return w.Progress()->isVisible() && w.Progress()->value() > 3; }, 3000));
  w.CancelButton()->click();
  ASSERT_TRUE(WaitFor([&] { return States(w) == Row(ButtonRow::Startup); }, 2000));
  EXPECT_TRUE(w.StatusText().startsWith("Test Input cancelled: ")) << w.StatusText().toStdString();
  // A new step: the cancel is no longer the present.
  w.Button(IDC_NORMAL_INPUT)->click();
  ASSERT_TRUE(WaitFor([&] { return States(w) == Row(ButtonRow::NormalInput); }, 3000));
  EXPECT_EQ(w.StatusText().toStdString(), board.toStdString());
  for (const auto& [id, row] : {std::pair{IDC_FFT_EXEC, ButtonRow::FftExecution}, {IDC_SPECTRUM_REAL, ButtonRow::SpectrumReal}}) {
    w.Button(id)->click();
    ASSERT_TRUE(WaitFor([&, r = row] { return States(w) == Row(r); }, 5000)) << id;
    EXPECT_EQ(w.StatusText().toStdString(), board.toStdString()) << id;
  }
  // A live run's figures are of the run under way; Stop leaves how it ended.
  w.RunOrStop();
  QLabel* figures = w.Panel()->LiveFigures();
  ASSERT_TRUE(WaitFor([&] { return figures->text().startsWith("Live: frame 2,"); }, 10000)) << figures->text().toStdString();
  EXPECT_EQ(w.StatusText().toStdString(), board.toStdString());
  w.RunOrStop();
  ASSERT_TRUE(WaitFor([&] { return !w.LiveRunning(); }, 5000));
  EXPECT_TRUE(figures->text().startsWith("Live run stopped after frame ")) << figures->text().toStdString();
  EXPECT_FALSE(figures->text().startsWith("Live: frame"));
  EXPECT_TRUE(s.dismisser->texts.isEmpty());
}
