#include "MainWindow.h"

#include "ClassicPlot.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTime>
#include <QFileDialog>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <utility>

#include "AboutDlg.h"
#include "AnalysisPanel.h"
#include "AppIcon.h"
#include "BoardWatcher.h"
#include "ConnectionDialogs.h"
#include "DialogUnits.h"
#include "Encodings.h"
#include "MeasurementsView.h"
#include "MultilineButton.h"
#include "PlotWidget.h"
#include "Protocol.h"
#include "SelfTestDialog.h"
#include "Verify.h"
#include "Translate.h"
#include "HistoryDialog.h"
#include "Resources.h"
#include "WindowRecorder.h"
#include "WindowSettings.h"

namespace quilvane {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

struct ButtonPlace {
  int id;
  QRect rect;
};

// Template positions in dialog units.
const ButtonPlace kPlaces[] = {
    {IDC_TEST_INPUT, DluRect(17, 162, 85, 22)},  {IDC_FFT_EXEC, DluRect(110, 137, 39, 47)},
    {IDC_NORMAL_INPUT, DluRect(17, 136, 85, 22)}, {IDC_SPECTRUM_REAL, DluRect(157, 137, 38, 47)},
    {IDC_SPECTRUM_IMAG, DluRect(204, 137, 38, 47)},  {IDC_SPECTRUM_ABS, DluRect(250, 137, 38, 47)},
};

constexpr int kStatusTop = 278;
constexpr int kStatusHeight = 16;
// The progress line: its text, then the bar, up to the Cancel button.
constexpr int kProgressTextWidth = 150;
constexpr int kProgressBarEnd = 410;
// An idle line is looked at this often, so that a pulled cable shows soon.
constexpr int kLineCheckMs = 1000;
// Long enough to read a sentence that names a port and a reason.
constexpr int kProblemHoldMs = 8000;

QSize DefaultPanelSize() {
  QSize size(1240, 760);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  return size;
}

// How much of the title bar must lie on a screen for the user to take hold of
// the window and drag it back. Before the window is first shown Qt knows no
// frame, and the top of the client area stands for the title bar just above it.
constexpr int kTitleBandHeight = 20;
constexpr int kGrabWidth = 48;
constexpr int kGrabHeight = 10;

bool TitleBarOnAScreen(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const int bandHeight = std::max(window.geometry().top() - frame.top(), kTitleBandHeight);
  const QRect band(frame.left(), frame.top(), frame.width(), bandHeight);
  const QList<QScreen*> screens = QGuiApplication::screens();
  return std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
    const QRect onScreen = band.intersected(screen->availableGeometry());
    return onScreen.width() >= kGrabWidth && onScreen.height() >= kGrabHeight;
  });
}

// A sample or reference file missing from the data folder: the panel window
// names the absolute folder and how to choose another. The classic text (the
// file name and the words the board's users know) is for the classic window.
QString WithDataFolderHint(const QString& text, const QString& dataFolder) {
  for (const char* name : {kTestInputFile, VerifyCaseFor(0).referenceFile, VerifyCaseFor(1).referenceFile}) {
    if (text == FromUtf8(FileNotFoundText(DataFilePath(dataFolder.toStdString(), name)))) {
      return QTr("Quilvane", "%1 not found in %2 (choose the data folder with File > Data folder or --data)")
          .arg(QString::fromLatin1(name), QDir(dataFolder).absolutePath());
    }
  }
  return text;
}

// The test input's upload with the time it has left at the board's pace of
// a line each kTestLinePauseMs.
QString UploadText(int done, int total, int secondsLeft) {
  return QTr("Quilvane", "Uploading: %1 of %2 samples, %3 s left").arg(done).arg(total).arg(secondsLeft);
}

int UploadSecondsLeft(int done, int total) { return ((total - done) * kTestLinePauseMs + 999) / 1000; }

template <typename F>
void OnGuiThread(QObject* target, F&& f) {
  QMetaObject::invokeMethod(target, std::forward<F>(f), Qt::QueuedConnection);
}

}  // namespace

void QtDlgView::EnableButton(int id, bool enabled) {
  OnGuiThread(&m_window, [w = &m_window, id, enabled] { w->SetButtonEnabled(id, enabled); });
}

void QtDlgView::ShowWarning(const std::string& text) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool dismissed = false;
  };
  auto shared = std::make_shared<Shared>();
  OnGuiThread(&m_window, [w = &m_window, shared, t = FromUtf8(text)] {
    w->ShowWarningBox(t);
    {
      std::lock_guard lock(shared->mutex);
      shared->dismissed = true;
    }
    shared->done.notify_all();
  });
  // The handler stays here until the box is dismissed; a closing program
  // does not wait for it.
  std::unique_lock lock(shared->mutex);
  while (!shared->dismissed && !m_closing.load()) {
    shared->done.wait_for(lock, std::chrono::milliseconds(100));
  }
}

void QtDlgView::ShowSpectrum(const Spectrum& spectrum) {
  OnGuiThread(&m_window, [w = &m_window, spectrum] { w->SetSpectrum(spectrum); });
}

void QtDlgView::ShowProgress(const std::string& what, int done, int total) {
  OnGuiThread(&m_window, [w = &m_window, t = FromUtf8(what), done, total] { w->SetProgress(t, done, total); });
}

void QtDlgView::ShowConnection(const std::string& port) {
  OnGuiThread(&m_window, [w = &m_window, p = FromUtf8(port)] { w->SetConnection(p); });
}

void QtDlgView::ShowNote(const NoteText& note) {
  OnGuiThread(&m_window, [w = &m_window, t = FromUtf8(note.translated)] { w->AddNote(t); });
}

void QtDlgView::ShowStatus(const std::string& text) {
  OnGuiThread(&m_window, [w = &m_window, t = FromUtf8(text)] { w->SetStatus(t); });
}

void QtDlgView::ShowBoardLost(const std::string& port, const std::string& /*text*/) {
  OnGuiThread(&m_window, [w = &m_window, p = FromUtf8(port)] { w->BoardLost(p); });
}

void QtDlgView::ShowPortProblem(const std::string& text) {
  std::cerr << "quilvane: " << text << std::endl;
  OnGuiThread(&m_window, [w = &m_window, t = FromUtf8(text)] { w->ShowProblem(t); });
}

void QtDlgView::RunAboutBox() { m_window.RunAbout(); }

void QtDlgView::DefaultSystemCommand(unsigned command, long /*param*/) {
  m_window.DefaultSystemCommand(command);
}

QuilvaneWindow::QuilvaneWindow(BoardLink& link, std::string boardId, bool classic)
    : m_link(link), m_view(*this), m_classicStart(classic) {
  setWindowTitle(FromUtf8(kMainCaption));
  setWindowIcon(AppIcon());
  // The template's 9-point UI font, from the fonts the package depends on:
  // Liberation Sans for the Latin texts, Motoya L Cedar for the Japanese ones
  // (half-width katakana too), the smallest Debian font that has them all.
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("MotoyaLCedar")});
  font.setPointSize(9);
  setFont(font);
  m_classic = new QWidget(this);
  m_classic->setObjectName("classicArea");
  m_classic->setFixedSize(DluX(303), DluY(200));

  m_plot = new PlotWidget(m_classic);
  m_plot->setObjectName("plot");
  m_plot->move(DluX(15), DluY(15));

  for (const ButtonText& bt : kButtonTexts) {
    auto* button = new MultilineButton(FromUtf8(bt.text), m_classic);
    button->setObjectName(QStringLiteral("button%1").arg(bt.id));
    m_buttons[bt.id] = button;
  }
  // Template order is also the tab order.
  for (const ButtonPlace& place : kPlaces) {
    QPushButton* b = m_buttons[place.id];
    b->setGeometry(place.rect);
    b->setAutoDefault(false);
    b->raise();
    connect(b, &QPushButton::clicked, this, [this, id = place.id] {
      ++m_jobs;
      ++m_handlerJobs;
      emit RequestClick(id);
    });
  }
  for (std::size_t k = 0; k + 1 < std::size(kPlaces); ++k) {
    setTabOrder(m_buttons[kPlaces[k].id], m_buttons[kPlaces[k + 1].id]);
  }
  for (const auto& [id, b] : m_buttons) b->setEnabled(false);
  // Above the Real and Imag buttons, clear of the plot: the judge's word on
  // each part fetched, kept until a new result (FFT Execution, an input).
  for (const bool imag : {false, true}) {
    QPushButton* under = m_buttons[imag ? IDC_SPECTRUM_IMAG : IDC_SPECTRUM_REAL];
    auto* mark = new QLabel(m_classic);
    mark->setObjectName(imag ? "verdictImag" : "verdictReal");
    mark->setAlignment(Qt::AlignCenter);
    mark->setGeometry(under->x(), under->y() - kStatusHeight - 2, under->width(), kStatusHeight);
    mark->hide();
    m_verdictMarks[imag ? 1 : 0] = mark;
  }

  m_portLabel = new QLabel(m_classic);
  // The status line sits between the buttons and the bottom edge, clear of both.
  m_portLabel->setGeometry(DluX(15), kStatusTop, 480, kStatusHeight);
  m_progressLabel = new QLabel(m_classic);
  m_progressLabel->setGeometry(DluX(15), kStatusTop, kProgressTextWidth, kStatusHeight);
  m_progress = new QProgressBar(m_classic);
  m_progress->setGeometry(DluX(15) + kProgressTextWidth + 5, kStatusTop + 2, kProgressBarEnd - kProgressTextWidth - 5,
                          kStatusHeight - 4);
  m_progress->setTextVisible(false);
  m_cancel = new QPushButton(QTr("Quilvane", "Cancel"), m_classic);
  m_cancel->setObjectName("cancelButton");
  m_cancel->setGeometry(DluX(15) + 415, kStatusTop - 1, 65, kStatusHeight + 2);
  m_cancel->setFocusPolicy(Qt::NoFocus);
  connect(m_cancel, &QPushButton::clicked, this, [this] { m_controller->Interrupt(); });
  m_progressLabel->hide();
  m_progress->hide();
  m_cancel->hide();

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QuilvaneWindow::Escape);
  m_panel = new AnalysisPanel(this, &m_traffic);
  BuildMenu();
  // The window manager owns the title bar's menu; the window's own items are
  // on the context menu, on this button in the corner and on Alt+Space.
  auto* menuButton = new QToolButton(m_classic);
  menuButton->setObjectName("menuButton");
  menuButton->setText(QStringLiteral("≡"));
  menuButton->setMenu(m_menu);
  menuButton->setPopupMode(QToolButton::InstantPopup);
  menuButton->setAutoRaise(true);
  menuButton->setFocusPolicy(Qt::NoFocus);
  menuButton->setGeometry(m_classic->width() - 24, 1, 22, 20);
  auto* altSpace = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  connect(altSpace, &QShortcut::activated, this, [this] { m_menu->exec(mapToGlobal(QPoint(0, 0))); });

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->addWidget(m_classic, 0, 0, Qt::AlignTop | Qt::AlignLeft);
  grid->addWidget(m_panel->TablePane(), 1, 0);
  // The menu bar heads the chart's column: above the classic area it would
  // move the template's geometry down.
  auto* chartColumn = new QVBoxLayout;
  chartColumn->setSpacing(0);
  chartColumn->addWidget(m_menuBar);
  chartColumn->addWidget(m_panel->ChartPane(), 1);
  grid->addLayout(chartColumn, 0, 1, 2, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(1, 1);

  m_settingsProblem = SetAsideDamagedSettings();
  m_problemHold.setSingleShot(true);
  m_problemHold.setInterval(kProblemHoldMs);
  connect(&m_problemHold, &QTimer::timeout, this, [this] {
    if (m_heldStatus) ShowStatusText(*std::exchange(m_heldStatus, std::nullopt));
  });
  if (!m_settingsProblem.isEmpty()) {
    std::cerr << "quilvane: " << m_settingsProblem.toStdString() << std::endl;
    ShowProblem(m_settingsProblem);
  }
  const WindowSettings settings = LoadWindowSettings();
  m_panel->SetOptions(settings.panelOptions);
  m_lastPort = settings.lastPort;
  m_dataFolder = settings.dataFolder;
  m_panelGeometry = settings.geometry;
  SetPanelVisible(!classic && settings.panelShown);
  m_restoredGeometry = m_panel->IsVisible() && !m_panelGeometry.isEmpty();

  connect(m_panel, &AnalysisPanel::RunStopPressed, this, &QuilvaneWindow::RunOrStop);
  UpdateRunEnabled();  // until a board is found
  connect(m_panel, &AnalysisPanel::AveragingChanged, this,
          [this](const AverageSettings& a) { m_controller->SetAveraging(a); });
  connect(m_panel, &AnalysisPanel::HoldsChanged, this,
          [this](bool max, bool min) { m_controller->SetHolds(max, min); });
  connect(m_panel, &AnalysisPanel::ResetPressed, this, [this] { m_controller->ResetAverage(); });

  m_storeLocation = settings.storeLocation;
  if (!m_storeLocation.startsWith(QLatin1String("postgresql://"))) {
    QDir().mkpath(QFileInfo(m_storeLocation).absolutePath());
  }
  auto recorder = std::make_unique<WindowRecorder>(m_storeLocation.toStdString(), m_link, StoreProblem());
  recorder->SetKeeping(settings.keepResults);
  m_recorder = recorder.get();
  {
    const QSignalBlocker quiet(m_keepResultsAction);
    m_keepResultsAction->setChecked(settings.keepResults);
  }
  m_controller = new BoardController(
      m_view, m_link, std::move(boardId), PortContext{&m_traffic, nullptr},
      [this](const LiveFrame& frame) {
        OnGuiThread(this, [this, frame] {
          if (m_liveRunning) ShowLiveFrame(frame);
        });
      },
      [this](int index, int count, const std::string& name, const SelfTestResult* result) {
        if (result == nullptr) {
          OnGuiThread(this, [this, index, count, n = FromUtf8(name)] {
            if (m_selfTest != nullptr) m_selfTest->VectorStarted(index, count, n);
          });
        } else {
          OnGuiThread(this, [this, r = *result] {
            if (m_selfTest != nullptr) m_selfTest->VectorDone(r);
            m_panel->SetSpectrum(r.spectrum);
          });
        }
      },
      std::move(recorder));
  // The panel took its averaging and holds from the settings before there
  // was a controller to hand them to.
  m_controller->SetAveraging(m_panel->Averaging());
  m_controller->SetHolds(m_panel->MaxHoldBox()->isChecked(), m_panel->MinHoldBox()->isChecked());
  m_controller->SetStepSink([this](const StepResult& step, const Judgement& judgement) {
    OnGuiThread(this, [this, step, judgement] { ShowStepJudgement(step, judgement); });
  });
  // The window with its panel says a lost board in the status line and the
  // notes; the classic window keeps its boxes.
  m_controller->SetLossWarnings(classic);
  m_controller->moveToThread(&m_thread);
  connect(&m_thread, &QThread::finished, m_controller, &QObject::deleteLater);
  connect(this, &QuilvaneWindow::RequestInit, m_controller, &BoardController::Init);
  connect(this, &QuilvaneWindow::RequestClick, m_controller, &BoardController::Click);
  connect(this, &QuilvaneWindow::RequestLive, m_controller, &BoardController::RunLive);
  connect(this, &QuilvaneWindow::RequestCheckLine, m_controller, &BoardController::CheckLine);
  connect(this, &QuilvaneWindow::RequestReconnect, m_controller, &BoardController::Reconnect);
  connect(this, &QuilvaneWindow::RequestRescan, m_controller, &BoardController::Rescan);
  connect(this, &QuilvaneWindow::RequestConnectTo, m_controller, &BoardController::ConnectTo);
  connect(this, &QuilvaneWindow::RequestFetchBounds, m_controller, &BoardController::SetFetchBounds);
  connect(this, &QuilvaneWindow::RequestDataDir, m_controller, &BoardController::SetDataDir);
  connect(this, &QuilvaneWindow::RequestSelfTest, m_controller, &BoardController::RunSelfTest);
  connect(m_controller, &BoardController::Done, this, &QuilvaneWindow::JobDone);
  connect(m_controller, &BoardController::Started, this, &QuilvaneWindow::JobStarted);

  QStringList folders;
  for (const std::string& f : m_link.WatchedFolders()) folders << QString::fromStdString(f);
  m_watcher = new BoardWatcher(folders, m_link.NamedPorts(), this);
  connect(m_watcher, &BoardWatcher::ScanDue, this, [this] {
    if (!m_connected && m_jobs == 0) Queue(&QuilvaneWindow::RequestReconnect);
  });
  m_lineCheck.setInterval(kLineCheckMs);
  connect(&m_lineCheck, &QTimer::timeout, this, [this] {
    if (m_connected && m_jobs == 0) Queue(&QuilvaneWindow::RequestCheckLine);
  });
  m_fetchBounds = settings.fetchBounds;
  m_thread.start();
  // Queued before any job, so the first one already has them.
  emit RequestDataDir(m_dataFolder);
  emit RequestFetchBounds(m_fetchBounds.idleMs, m_fetchBounds.totalMs);
  if (!settings.limitsFile.isEmpty()) UseLimits(settings.limitsFile, false);
}

QuilvaneWindow::~QuilvaneWindow() { Shutdown(); }

void QuilvaneWindow::BuildMenu() {
  m_menu = new QMenu(this);
  m_panelAction = m_menu->addAction(QTr("Quilvane", "Analysis panel"));
  m_panelAction->setCheckable(true);
  m_panelAction->setShortcut(QKeySequence(Qt::Key_F9));
  addAction(m_panelAction);  // the shortcut works with the menu closed
  connect(m_panelAction, &QAction::triggered, this, [this](bool on) {
    m_panelChosen = true;
    SetPanelVisible(on);
  });
  m_rescanAction = m_menu->addAction(QTr("Quilvane", "Rescan"));
  m_rescanAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  addAction(m_rescanAction);
  connect(m_rescanAction, &QAction::triggered, this, [this] { Queue(&QuilvaneWindow::RequestRescan); });
  QAction* connectTo = m_menu->addAction(QTr("Quilvane", "Connect to..."));
  connect(connectTo, &QAction::triggered, this, &QuilvaneWindow::ChooseAndConnect);
  QAction* fetchWait = m_menu->addAction(QTr("Quilvane", "Fetch wait..."));
  connect(fetchWait, &QAction::triggered, this, &QuilvaneWindow::EditFetchWait);
  QAction* dataFolder = m_menu->addAction(QTr("Quilvane", "Data folder..."));
  connect(dataFolder, &QAction::triggered, this, &QuilvaneWindow::ChooseDataFolder);
  QAction* limits = m_menu->addAction(QTr("Quilvane", "Limits file..."));
  connect(limits, &QAction::triggered, this, &QuilvaneWindow::ChooseLimits);
  QAction* noLimits = m_menu->addAction(QTr("Quilvane", "No limits"));
  connect(noLimits, &QAction::triggered, this, [this] { UseLimits(QString(), true); });
  QAction* selfTest = m_menu->addAction(QTr("Quilvane", "Self-test..."));
  connect(selfTest, &QAction::triggered, this, [this] { OpenSelfTest()->show(); });
  QAction* history = m_menu->addAction(QTr("Quilvane", "History..."));
  connect(history, &QAction::triggered, this, [this] {
    OpenHistory()->show();
    m_history->raise();
  });
  m_keepResultsAction = m_menu->addAction(QTr("Quilvane", "Keep results"));
  m_keepResultsAction->setCheckable(true);
  connect(m_keepResultsAction, &QAction::toggled, this, [this](bool keep) {
    m_recorder->SetKeeping(keep);
    SaveKeepResults(keep);
  });
  m_remoteAction = m_menu->addAction(QTr("Quilvane", "Remote control"));
  m_remoteAction->setCheckable(true);
  connect(m_remoteAction, &QAction::toggled, this, &QuilvaneWindow::SetRemoteControl);
  QAction* reset = m_menu->addAction(QTr("Quilvane", "Reset settings"));
  connect(reset, &QAction::triggered, this, &QuilvaneWindow::ResetSettings);
  m_menu->addSeparator();
  QAction* close = m_menu->addAction(QTr("Quilvane", "閉じる(&C)"));
  close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  connect(close, &QAction::triggered, this, [this] { SystemCommand(SC_CLOSE); });
  QList<QAction*> about;
  for (const std::string& entry : AboutMenuEntries(Tr("Quilvane", kAboutMenuText.data()))) {
    if (entry == kMenuSeparator) {
      m_menu->addSeparator();
      continue;
    }
    about << m_menu->addAction(FromUtf8(entry));
    connect(about.back(), &QAction::triggered, this, [this] { SystemCommand(IDM_ABOUT); });
  }
  m_runAction = new QAction(QTr("Quilvane", "Run / Stop"), this);
  m_runAction->setShortcut(QKeySequence(Qt::Key_F5));
  addAction(m_runAction);
  connect(m_runAction, &QAction::triggered, this, &QuilvaneWindow::RunOrStop);

  // The bar holds the system menu's own actions, sorted, so that a shortcut
  // or a check is one state wherever it shows. It stays in the window, at
  // the head of the chart's column, even where the desktop has a global menu.
  m_menuBar = new QMenuBar(this);
  m_menuBar->setObjectName("menuBar");
  m_menuBar->setNativeMenuBar(false);
  QMenu* file = m_menuBar->addMenu(QTr("Quilvane", "&File"));
  file->addMenu(m_panel->SaveMenu());
  file->addActions({dataFolder, limits, noLimits});
  file->addSeparator();
  file->addActions({m_keepResultsAction, reset});
  file->addSeparator();
  file->addAction(close);
  QMenu* board = m_menuBar->addMenu(QTr("Quilvane", "&Board"));
  board->addActions({m_rescanAction, connectTo, fetchWait});
  board->addSeparator();
  board->addAction(m_runAction);
  QMenu* tools = m_menuBar->addMenu(QTr("Quilvane", "&Tools"));
  tools->addActions({history, selfTest, m_remoteAction});
  tools->addSeparator();
  tools->addAction(m_panelAction);
  QMenu* help = m_menuBar->addMenu(QTr("Quilvane", "&Help"));
  connect(help->addAction(QTr("Quilvane", "Manual pages...")), &QAction::triggered, this,
          &QuilvaneWindow::ShowManualPages);
  help->addActions(about);
}

void QuilvaneWindow::SetPanelVisible(bool visible) {
  if (!visible) {
    if (m_panel->IsVisible() && isVisible()) m_panelGeometry = saveGeometry();
    m_panel->SetVisible(false);
    m_menuBar->hide();
    setFixedSize(m_classic->size());
  } else {
    m_panel->SetVisible(true);
    m_menuBar->show();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const bool kept = !m_panelGeometry.isEmpty() && restoreGeometry(m_panelGeometry) && TitleBarOnAScreen(*this);
    if (!kept) {
      resize(DefaultPanelSize());
      // A geometry Qt cannot read, or one that leaves the window where no
      // screen is now (a monitor gone, a hand-edited file), is forgotten.
      if (!m_panelGeometry.isEmpty()) PlaceByDefault();
      m_panelGeometry.clear();
    }
  }
  m_panelAction->setChecked(visible);
  // The marks belong to the window with its panel; the classic window is the
  // template's alone.
  for (QLabel* mark : m_verdictMarks) mark->setVisible(visible && !mark->text().isEmpty());
}

void QuilvaneWindow::PlaceByDefault() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void QuilvaneWindow::SaveSettings() {
  // A --classic start hides the panel for that start only.
  const bool shown = m_panel->IsVisible();
  SaveWindowLayout(shown ? saveGeometry() : m_panelGeometry, !m_classicStart || m_panelChosen ? &shown : nullptr,
                   m_panel->Options(), m_lastPort);
}

void QuilvaneWindow::UseDataFolder(const QString& dir, bool remember) {
  m_dataFolder = dir;
  emit RequestDataDir(dir);
  if (remember) SaveDataFolder(dir);
}

void QuilvaneWindow::ChooseDataFolder() {
  const QString dir = QFileDialog::getExistingDirectory(
      this, QTr("Quilvane", "The folder of FixedIn.txt, ram_0_real.txt and ram_0_imag.txt"),
      m_dataFolder);
  if (!dir.isEmpty()) UseDataFolder(dir, true);
}

void QuilvaneWindow::UseLimits(const QString& path, bool remember) {
  std::shared_ptr<const LimitSet> limits;
  if (!path.isEmpty()) {
    std::string why;
    std::optional<LimitSet> read = LoadLimits(path.toStdString(), &why);
    if (!read) {
      ShowProblem(QTr("Quilvane", "Cannot use the limits %1").arg(QString::fromStdString(why)));
      return;
    }
    limits = std::make_shared<const LimitSet>(std::move(*read));
    SetStatus(QTr("Quilvane", "Limits: %1, version %2").arg(QString::fromStdString(limits->name),
                                                             QString::fromStdString(limits->version)));
  } else {
    SetStatus(QTr("Quilvane", "No limits"));
  }
  m_recorder->SetLimits(limits);
  m_controller->SetLimits(std::move(limits));
  if (remember) SaveLimitsFile(path);
}

void QuilvaneWindow::ChooseLimits() {
  const QString path = QFileDialog::getOpenFileName(this, QTr("Quilvane", "Limits file..."), m_dataFolder,
                                                    QTr("Quilvane", "Limits (*.json)"));
  if (!path.isEmpty()) UseLimits(path, true);
}

void QuilvaneWindow::ShowManualPages() {
  auto* box = new QMessageBox(QMessageBox::Information, QTr("Quilvane", "Manual pages...").remove(QStringLiteral("...")),
                              QTr("Quilvane", "Manual pages: man quilvane, man quilvane-cli, man quilvane-board-sim"),
                              QMessageBox::Close, this);
  box->setObjectName("manualPages");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void QuilvaneWindow::ResetSettings() {
  ClearWindowSettings();
  m_settingsProblem.clear();
  m_panel->SetOptions({});
  m_panelGeometry.clear();
  m_lastPort.clear();
  m_fetchBounds = BlockWaitBounds{};
  emit RequestFetchBounds(m_fetchBounds.idleMs, m_fetchBounds.totalMs);
  UseDataFolder(QString(), false);
  UseLimits(QString(), false);
  m_keepResultsAction->setChecked(true);
  SetPanelVisible(true);
  resize(DefaultPanelSize());
  SetStatus(QTr("Quilvane", "Settings reset to the defaults"));
}

void QuilvaneWindow::Start() { Queue(&QuilvaneWindow::RequestInit); }

void QuilvaneWindow::Open() {
  const auto appear = [this] {
    // A window without an owner opens centred on the screen, unless it
    // comes back where the user left it.
    if (!RestoredGeometry()) PlaceByDefault();
    show();
  };
  connect(this, &QuilvaneWindow::Ready, this, [this, appear] {
    if (!isVisible()) appear();
    Button(IDC_TEST_INPUT)->setFocus();
  });
  if (!m_classicStart) {
    appear();
    const auto ports = static_cast<long long>(m_link.Ports().Entries().size());
    SetStatus(QTr("Quilvane", "Searching %n port(s)...", nullptr, ports));
  }
  Start();
}

void QuilvaneWindow::Queue(void (QuilvaneWindow::*request)(), bool handler) {
  ++m_jobs;
  if (handler) ++m_handlerJobs;
  emit(this->*request)();
}

void QuilvaneWindow::ConnectTo(const QString& path) {
  ++m_jobs;
  emit RequestConnectTo(path);
}

void QuilvaneWindow::JobDone(BoardController::Job job, bool connected) {
  // A remote client's jobs are the server's to count.
  if (job != BoardController::Job::Remote) --m_jobs;
  if (job == BoardController::Job::Init) emit Ready();
  if (job == BoardController::Job::Live) {
    m_liveJob = false;
    SetLiveRunning(false);
  }
  if (job == BoardController::Job::SelfTest && m_selfTest != nullptr) m_selfTest->Finished();
  m_connected = connected;
  UpdateRunEnabled();
  if (m_handlerJobs > 0 && m_jobs < m_handlerJobs) m_handlerJobs = m_jobs;
  if (m_handlerJobs == 0) m_escapeCancelled = false;
  if (m_shutDown) return;
  if (connected) {
    m_watcher->Stop();
    m_lineCheck.start();
  } else {
    m_lineCheck.stop();
    if (!m_watcher->Active()) {
      // What was said last (the board lost, a port refused) stays in view.
      const QString said = m_heldStatus.value_or(m_statusText);
      const bool plain = said.isEmpty() || said == QTr("Quilvane", "No board") ||
                         said.startsWith(QTr("Quilvane", "Board: %1").remove(QStringLiteral("%1")));
      SetStatus(plain ? QTr("Quilvane", "Waiting for the board") : said + QTr("Quilvane", "; waiting for the board"));
      m_watcher->Start();
    }
  }
}

bool QuilvaneWindow::Watching() const { return m_watcher->Active(); }

QString QuilvaneWindow::PresentLine() const {
  QString line = m_connectionLine;
  if (m_remote != nullptr) line += QStringLiteral("; ") + m_remoteAction->toolTip();
  return line;
}

void QuilvaneWindow::JobStarted(BoardController::Job job) {
  if (job == BoardController::Job::Live) m_liveJob = true;
  // The self-test's vectors are uploads and FFTs of their own.
  if (job == BoardController::Job::SelfTest) ClearVerdictMarks();
  // What the last step said (a cancel, a golden comparison, a stall) was of
  // that step: the new one starts from the present, the board and its port.
  // A problem held for reading keeps its turn and gives way to this line.
  if (m_shutDown || !m_connected) return;
  SetStatus(PresentLine());
}

HistoryDialog* QuilvaneWindow::OpenHistory() {
  if (m_history == nullptr) {
    m_history = new HistoryDialog(m_storeLocation, this);
    connect(m_history, &HistoryDialog::Overlay, this, [this](const Spectrum& s, const QString&, const QString& shown) {
      if (!m_panel->IsVisible()) SetPanelVisible(true);
      m_panel->SetStored(s, QTr("Quilvane", "Stored: %1").arg(shown));
    });
    connect(m_history, &HistoryDialog::Replay, this, [this](const Spectrum& s, const QString&, const QString& shown) {
      if (!m_panel->IsVisible()) SetPanelVisible(true);
      m_panel->SetSpectrum(s);
      SetStatus(QTr("Quilvane", "Showing the stored %1").arg(shown));
    });
    connect(m_history, &HistoryDialog::UseAsGolden, this, &QuilvaneWindow::UseAsGolden);
  } else {
    m_history->Refresh();
  }
  return m_history;
}

WindowRecorder::Problem QuilvaneWindow::StoreProblem() {
  return [this](const std::string& why) {
    OnGuiThread(this, [this, text = QTr("Quilvane", "Results are not being kept: %1").arg(FromUtf8(why))] {
      ShowProblem(text);
    });
  };
}

void QuilvaneWindow::UseAsGolden(const Spectrum& spectrum, const QString& name, const QString& shown) {
  m_golden = spectrum;
  m_goldenName = shown;
  // The board's thread judges each fetched part against it, so that what the
  // store keeps and what the window says are one verdict.
  m_controller->SetGolden(spectrum, name.toStdString());
  SetStatus(QTr("Quilvane", "Golden: %1; each fetched part is held against it").arg(shown));
}

void QuilvaneWindow::ShowStepJudgement(const StepResult& step, const Judgement& judgement) {
  if (step.command == "real" || step.command == "imag") {
    if (!step.block) return;
    SetVerdictMark(step.imag, &judgement);
    if (judgement.golden) ShowGoldenJudgement(step.imag, judgement);
  } else if (judgement.measure && !judgement.measure->limits.empty()) {
    m_panel->Measurements()->ShowLimits(judgement.measure->limits);
  } else if (step.command == "fft" || step.command == "test-input" || step.command == "normal-input") {
    // A new result, or a new input to make one of: the parts judged are gone.
    ClearVerdictMarks();
  }
}

void QuilvaneWindow::ClearVerdictMarks() {
  SetVerdictMark(false, nullptr);
  SetVerdictMark(true, nullptr);
}

void QuilvaneWindow::SetVerdictMark(bool imag, const Judgement* judgement) {
  QLabel* mark = m_verdictMarks[imag ? 1 : 0];
  // Only a part held against something (a reference file in test mode, a
  // golden spectrum) has a verdict to show.
  if (judgement == nullptr || (!judgement->verdict && !judgement->golden)) {
    mark->clear();
    mark->setToolTip(QString());
    mark->hide();
    return;
  }
  QString text;
  QString colour;
  switch (judgement->outcome) {
    case StepOutcome::Passed:
      text = QTr("Quilvane", "pass");
      colour = QStringLiteral("#1a7f37");
      break;
    case StepOutcome::Failed:
      text = QTr("Quilvane", "fail");
      colour = QStringLiteral("#cf222e");
      break;
    default:
      text = StepOutcomeText(judgement->outcome);
      colour = QStringLiteral("#9a6700");
      break;
  }
  mark->setText(text);
  mark->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(colour));
  const std::optional<std::string> verdicts = judgement->Verdicts();
  mark->setToolTip(FromUtf8(verdicts ? *verdicts : judgement->message));
  mark->setVisible(m_panel->IsVisible());
}

void QuilvaneWindow::UpdateRunEnabled() {
  const bool can = m_liveRunning || (m_connected && !m_shutDown);
  m_runAction->setEnabled(can);
  m_panel->RunButton()->setEnabled(can);
}

void QuilvaneWindow::ShowGoldenJudgement(bool imag, const Judgement& judgement) {
  const QString part = imag ? QTr("Quilvane", "imag") : QTr("Quilvane", "real");
  if (!m_golden->Part(imag).fetched) {
    SetStatus(QTr("Quilvane", "Golden %1 kept no %2 part").arg(m_goldenName, part));
    return;
  }
  const std::vector<Mismatch>& diffs = judgement.goldenMismatches;
  if (diffs.empty()) {
    SetStatus(QTr("Quilvane", "Golden %1: %2 matches").arg(m_goldenName, part));
    return;
  }
  QStringList shown;
  for (std::size_t k = 0; k < diffs.size() && k < 5; ++k) {
    const Mismatch& m = diffs[k];
    shown << QStringLiteral("%1: %2 → %3")
                 .arg(m.bin)
                 .arg(m.expected)
                 .arg(m.fetched ? QString::number(*m.fetched) : QTr("Quilvane", "missing"));
  }
  const QString text = QTr("Quilvane", "Golden %1: %2 differs in %3 bins (%4)")
                           .arg(m_goldenName, part)
                           .arg(diffs.size())
                           .arg(shown.join(QStringLiteral(", ")) + (diffs.size() > 5 ? QStringLiteral(", ...") : QString()));
  SetStatus(text);
  AddNote(text);
}

SelfTestDialog* QuilvaneWindow::OpenSelfTest() {
  if (m_selfTest != nullptr) return m_selfTest;
  m_selfTest = new SelfTestDialog(this);
  connect(m_selfTest, &SelfTestDialog::StartPressed, this, [this](const QStringList& vectors, double tolerance) {
    ++m_jobs;
    ++m_handlerJobs;
    emit RequestSelfTest(vectors, tolerance);
  });
  connect(m_selfTest, &SelfTestDialog::CancelPressed, this, [this] { m_controller->Interrupt(); });
  connect(m_selfTest, &SelfTestDialog::ShowSpectrum, m_panel, &AnalysisPanel::SetSpectrum);
  return m_selfTest;
}

void QuilvaneWindow::Escape() {
  // The first Escape cancels what runs; the next one, or one with nothing
  // running, closes the window.
  if (m_handlerJobs > 0 && !m_escapeCancelled) {
    m_escapeCancelled = true;
    if (m_liveRunning) {
      m_controller->StopLive();
    } else {
      m_controller->Interrupt();
    }
    return;
  }
  close();
}

void QuilvaneWindow::ChooseAndConnect() {
  const SerialPortList system = SerialPortList::FromSystem();
  std::vector<SerialPortEntry> entries = system.Entries();
  // The ports named on the command line (or the simulated board) too.
  for (const std::string& named : m_link.NamedPortPaths()) {
    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const SerialPortEntry& e) { return e.name == named; });
    if (!listed) entries.push_back({named, kEntryTypeText, {}, {}, {}});
  }
  if (const auto path = ChoosePort(this, SerialPortList(entries), m_boardPath, m_lastPort)) ConnectTo(*path);
}

void QuilvaneWindow::EditFetchWait() {
  if (!EditFetchBounds(this, m_fetchBounds)) return;
  SaveFetchBounds(m_fetchBounds);
  emit RequestFetchBounds(m_fetchBounds.idleMs, m_fetchBounds.totalMs);
}

void QuilvaneWindow::Shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  // The clients go first: nothing of theirs is left for the board to do.
  delete m_remote;
  m_remote = nullptr;
  m_view.Close();
  m_controller->Close();
  // The controller goes with its thread, and the port with it.
  m_thread.quit();
  m_thread.wait();
}

QPushButton* QuilvaneWindow::Button(int id) const {
  const auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

void QuilvaneWindow::SetButtonEnabled(int id, bool enabled) {
  m_wantEnabled[id] = enabled;
  if (QPushButton* b = Button(id)) b->setEnabled(enabled && !m_liveRunning);
}

void QuilvaneWindow::RunOrStop() {
  if (m_liveRunning) {
    m_controller->StopLive();
    return;
  }
  // A run queued behind a long step would start long after the press, on
  // what that step left; the status line is the progress bar meanwhile.
  if (!m_progressWhat.isEmpty()) {
    const QString text =
        QTr("Quilvane", "Run refused: %1 is under way; cancel it or wait for it to end").arg(m_progressWhat);
    m_panel->SetLiveMessage(text);
    AddNote(text);
    return;
  }
  SetLiveRunning(true);
  Queue(&QuilvaneWindow::RequestLive, true);
}

void QuilvaneWindow::SetLiveRunning(bool running) {
  m_liveRunning = running;
  m_panel->SetRunning(running);
  UpdateRunEnabled();
  // The run executes FFT after FFT: the parts judged before are gone.
  if (running) ClearVerdictMarks();
  for (const auto& [id, button] : m_buttons) button->setEnabled(!running && m_wantEnabled[id]);
}

void QuilvaneWindow::ShowWarningBox(const QString& classicText) {
  const QString text = m_panel->IsVisible() ? WithDataFolderHint(classicText, m_dataFolder) : classicText;
  emit WarningShown(text);
  // Qt breaks lines at LF; the CR of each CR LF would show as a stray glyph.
  QString shown = text;
  shown.remove(QLatin1Char('\r'));
  QMessageBox box(QMessageBox::Warning, FromUtf8(kAppTitle), shown, QMessageBox::Ok,
                  isVisible() ? this : nullptr);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QuilvaneWindow::SetSpectrum(const Spectrum& spectrum) {
  // A live run's views are its whole frames (ShowLiveFrame): the parts of a
  // frame under way, or of the one a Stop cut (the real part in, the
  // imaginary not), are no picture to keep.
  if (m_liveJob) return;
  m_lastSpectrum = spectrum;
  m_plot->SetImage(ClassicPlotImage(spectrum));
  if (!m_liveRunning) m_panel->SetSpectrum(spectrum);
}

void QuilvaneWindow::ShowLiveFrame(const LiveFrame& frame) {
  m_lastSpectrum = frame.spectrum;
  m_plot->SetImage(ClassicPlotImage(frame.spectrum));
  // The panel takes it with its average and holds.
  m_panel->SetLiveFrame(frame);
}

void QuilvaneWindow::SetConnection(const QString& port) {
  m_boardPath = port.section(QLatin1Char(' '), 0, 0);
  if (!m_boardPath.isEmpty()) m_lastPort = m_boardPath;
  m_connectionLine = port.isEmpty() ? QTr("Quilvane", "No board") : QTr("Quilvane", "Board: %1").arg(port);
  if (!m_lostPort.isEmpty() && !port.isEmpty()) {
    // The board lost is back (on its port or another): said with its time.
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    AddNote(QTr("Quilvane", "board back on %1").arg(m_boardPath));
    m_lostPort.clear();
    SetStatus(QTr("Quilvane", "%1, back at %2").arg(m_connectionLine, time));
    return;
  }
  SetStatus(m_connectionLine);
}

void QuilvaneWindow::BoardLost(const QString& port) {
  m_lostPort = port;
  const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
  // The notes give each line its time of their own.
  AddNote(QTr("Quilvane", "board lost on %1").arg(port));
  SetStatus(QTr("Quilvane", "%1 board lost on %2").arg(time, port));
}

void QuilvaneWindow::SetStatus(const QString& text) {
  if (m_problemHold.isActive()) {
    m_heldStatus = text;
    return;
  }
  ShowStatusText(text);
}

void QuilvaneWindow::ShowProblem(const QString& text) {
  ShowStatusText(text);
  m_heldStatus.reset();
  m_problemHold.start();
  AddNote(text);
}

QString QuilvaneWindow::StatusText() const { return m_statusText; }

void QuilvaneWindow::ShowStatusText(const QString& text) {
  m_statusText = text;
  // The line is as wide as the classic window: a longer text ends in "…"
  // there and is whole in the tooltip (and a problem in the notes too).
  const QString shown = m_portLabel->fontMetrics().elidedText(text, Qt::ElideRight, m_portLabel->width());
  m_portLabel->setText(shown);
  m_portLabel->setToolTip(shown == text ? QString() : text);
}

void QuilvaneWindow::AddNote(const QString& text) { m_panel->AddNote(text); }

void QuilvaneWindow::SetRemoteControl(bool on) {
  // The answer to the switch replaces a problem held in the status line (the
  // switch's own last refusal, say); the notes keep it.
  m_problemHold.stop();
  m_heldStatus.reset();
  delete m_remote;
  m_remote = nullptr;
  if (!on) {
    SetStatus(QTr("Quilvane", "Remote control off"));
    return;
  }
  m_remote = new remote::RemoteServer(*m_controller, m_dataFolder.toStdString(), this);
  connect(m_remote, &remote::RemoteServer::ClientsChanged, this, &QuilvaneWindow::ShowRemoteStatus);
  connect(m_remote, &remote::RemoteServer::Note, this, &QuilvaneWindow::AddNote);
  // A client's work goes into the window's store, as a run of its own.
  m_remote->SetRecorders([this](const std::string& origin) -> std::unique_ptr<IStepRecorder> {
    auto recorder = std::make_unique<WindowRecorder>(m_storeLocation.toStdString(), m_link, StoreProblem(), origin);
    recorder->SetKeeping(m_keepResultsAction->isChecked());
    return recorder;
  });
  QString why;
  if (!m_remote->Listen(QHostAddress(QHostAddress::LocalHost), m_remotePort, &why)) {
    delete m_remote;
    m_remote = nullptr;
    const QSignalBlocker quiet(m_remoteAction);
    m_remoteAction->setChecked(false);
    ShowProblem(QTr("Quilvane", "Remote control: cannot listen on 127.0.0.1:%1: %2").arg(m_remotePort).arg(why));
    return;
  }
  ShowRemoteStatus();
}

void QuilvaneWindow::ShowRemoteStatus() {
  if (m_remote == nullptr) return;
  const QString text = QTr("Quilvane", "Remote control on 127.0.0.1:%1, %2 of %3 clients")
                           .arg(m_remote->Port())
                           .arg(m_remote->Clients())
                           .arg(remote::kMaxClients);
  m_remoteAction->setToolTip(text);
  SetStatus(text);
}

void QuilvaneWindow::SetProgress(const QString& what, int done, int total) {
  const bool on = total > 0;
  m_progressWhat = on ? what : QString();
  m_portLabel->setVisible(!on);
  m_progressLabel->setVisible(on);
  m_progress->setVisible(on);
  m_cancel->setVisible(on);
  if (m_selfTest != nullptr && what == QLatin1String("Test Input")) m_selfTest->UploadProgress(done, total);
  if (!on) return;
  // The panel window says the upload's time left; the longer line takes its
  // room from the bar, as wide as the widest figures, so that the bar stands
  // still. The classic window keeps its line.
  const bool upload = what == QLatin1String("Test Input") && m_panel->IsVisible();
  m_progressLabel->setText(upload ? UploadText(done, total, UploadSecondsLeft(done, total))
                                  : QStringLiteral("%1: %2 / %3").arg(what).arg(done).arg(total));
  const int textWidth =
      upload ? std::max(kProgressTextWidth,
                        m_progressLabel->fontMetrics().horizontalAdvance(UploadText(total, total, 88)) + 4)
             : kProgressTextWidth;
  m_progressLabel->resize(textWidth, kStatusHeight);
  m_progress->setGeometry(DluX(15) + textWidth + 5, kStatusTop + 2, kProgressBarEnd - textWidth - 5, kStatusHeight - 4);
  m_progress->setRange(0, total);
  m_progress->setValue(done);
}

void QuilvaneWindow::RunAbout() {
  CAboutDlg about(this);
  about.exec();
}

void QuilvaneWindow::DefaultSystemCommand(unsigned command) {
  if ((command & kSysCommandMask) == SC_CLOSE) close();
}

void QuilvaneWindow::closeEvent(QCloseEvent* event) {
  if (!m_shutDown) SaveSettings();
  Shutdown();
  event->accept();
  emit Closed();
}

void QuilvaneWindow::contextMenuEvent(QContextMenuEvent* event) { m_menu->exec(event->globalPos()); }

}  // namespace quilvane
