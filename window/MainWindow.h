#pragma once

#include <QImage>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <map>
#include <optional>
#include <memory>

#include "BlockWait.h"
#include "BoardController.h"
#include "BoardLink.h"
#include "DlgView.h"
#include "RemoteServer.h"
#include "TrafficLog.h"
#include "WindowRecorder.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;

namespace quilvane {

class AnalysisPanel;
class BoardWatcher;
class PlotWidget;
class QuilvaneWindow;
class SelfTestDialog;
class HistoryDialog;
class WindowRecorder;

// Carries the handlers' calls to the window: each becomes a queued call on
// the GUI thread. A warning waits for its box to be dismissed, or for the
// program to close.
class QtDlgView final : public IDlgView {
 public:
  explicit QtDlgView(QuilvaneWindow& window) : m_window(window) {}
  // From any thread: the program is closing; warnings no longer wait.
  void Close() { m_closing.store(true); }
  void EnableButton(int id, bool enabled) override;
  void ShowWarning(const std::string& text) override;
  void ShowSpectrum(const Spectrum& spectrum) override;
  void ShowStatus(const std::string& text) override;
  void ShowBoardLost(const std::string& port, const std::string& text) override;
  void ShowPortProblem(const std::string& text) override;
  void ShowProgress(const std::string& what, int done, int total) override;
  void ShowNote(const NoteText& note) override;
  void ShowConnection(const std::string& port) override;
  void RunAboutBox() override;
  void DefaultSystemCommand(unsigned command, long param) override;

 private:
  QuilvaneWindow& m_window;
  std::atomic<bool> m_closing{false};
};

// The main window: a thin view over CQuilvaneDlg. The classic area keeps the
// template's geometry at the top-left corner; the analysis panel takes the
// rest of a resizable window, or is hidden and the window is exactly the
// classic area.
class QuilvaneWindow : public QWidget {
  Q_OBJECT
 public:
  // classic: start with the panel hidden, whatever was remembered, without
  // remembering it.
  QuilvaneWindow(BoardLink& link, std::string boardId, bool classic = false);
  ~QuilvaneWindow() override;

  // Runs the board search on the worker; Ready follows, then show the window.
  void Start();
  // Shows the window and starts the search, as the program does: the panel
  // window at once, its buttons off and the search on the status line; the
  // classic one, as it always has, once the search is over.
  void Open();
  // Ends running handlers and the worker; the port closes. Idempotent.
  void Shutdown();

  QPushButton* Button(int id) const;
  PlotWidget* Plot() const { return m_plot; }
  QMenu* SystemMenu() const { return m_menu; }
  // File, Board, Tools and Help: the system menu's actions, shown with the
  // panel only, beside the classic area so that it keeps its place.
  QMenuBar* MenuBar() const { return m_menuBar; }
  QProgressBar* Progress() const { return m_progress; }
  QLabel* ProgressLabel() const { return m_progressLabel; }
  QLabel* PortLabel() const { return m_portLabel; }
  QWidget* ClassicArea() const { return m_classic; }
  AnalysisPanel* Panel() const { return m_panel; }
  QAction* PanelAction() const { return m_panelAction; }
  QAction* RunAction() const { return m_runAction; }
  QAction* RescanAction() const { return m_rescanAction; }
  // The "Remote control" switch: the SCPI server on the window's board,
  // on 127.0.0.1 at the port set here (5025; 0: any free one).
  QAction* RemoteAction() const { return m_remoteAction; }
  void SetRemotePort(quint16 port) { m_remotePort = port; }
  // The limits file each measured spectrum is held against (empty: none),
  // remembered for the next start; one that cannot be read is said and the
  // limits in force stay.
  void UseLimits(const QString& path, bool remember);
  // What the status line under the buttons says.
  QString StatusText() const;
  // The server while the switch is on, else null.
  const remote::RemoteServer* Remote() const { return m_remote; }
  QPushButton* CancelButton() const { return m_cancel; }
  bool Connected() const { return m_connected; }
  // Jobs handed to the board's thread whose end has not come back yet.
  int JobsPending() const { return m_jobs; }
  // The port the board was last found on, as the status line names it.
  const QString& BoardPath() const { return m_boardPath; }
  // The record behind the view shown last.
  const Spectrum& LastSpectrum() const { return m_lastSpectrum; }
  // The system menu's commands, routed as the classic window routed them.
  void SystemCommand(unsigned id) { RouteSystemCommand(m_view, id, 0); }
  bool Watching() const;
  // Probes one device and uses it when it is the board, as "Connect to..." does.
  void ConnectTo(const QString& path);
  // "Self-test...": the dialog, made on first use.
  SelfTestDialog* OpenSelfTest();
  // "History...": the runs kept, made on first use and read again each time.
  HistoryDialog* OpenHistory();
  QAction* KeepResultsAction() const { return m_keepResultsAction; }
  const QString& StoreLocation() const { return m_storeLocation; }
  // The golden spectrum each fetched part is held against, and its name.
  const std::optional<Spectrum>& Golden() const { return m_golden; }
  // name goes into the judge's lines and the store; shown, the same in the
  // reader's language, into what the window says.
  void UseAsGolden(const Spectrum& spectrum, const QString& name, const QString& shown);
  bool LiveRunning() const { return m_liveRunning; }
  // Starts a live run, or asks the running one to stop.
  void RunOrStop();
  // True when the window took its place and size from the settings.
  bool RestoredGeometry() const { return m_restoredGeometry; }
  // Centred on the primary screen: where a window opens that has no place of
  // its own to come back to.
  void PlaceByDefault();
  // The folder of the sample and reference files; remember: keep it for the
  // next start (not for --data).
  void UseDataFolder(const QString& dir, bool remember);
  // "Reset settings": forgets the settings file and goes back to every default.
  void ResetSettings();
  const QString& DataFolder() const { return m_dataFolder; }
  const BlockWaitBounds& FetchWait() const { return m_fetchBounds; }
  // Why the settings file was not used, or empty.
  const QString& SettingsProblem() const { return m_settingsProblem; }
  void SetPanelVisible(bool visible);

  // Called on the GUI thread by QtDlgView.
  void SetButtonEnabled(int id, bool enabled);
  void ShowWarningBox(const QString& text);
  void SetSpectrum(const Spectrum& spectrum);
  void SetProgress(const QString& what, int done, int total);
  void SetConnection(const QString& port);
  // The line to the board was lost: said with its time in the status line
  // and the notes, never in a box; its return is said the same way.
  void BoardLost(const QString& port);
  // The judge's word on the last fetch of each part (pass, fail...) beside
  // its button, while the panel is shown; hidden when none is in force.
  QLabel* VerdictMark(bool imag) const { return m_verdictMarks[imag ? 1 : 0]; }
  // A routine line; one that comes while a problem is held waits its turn.
  void SetStatus(const QString& text);
  // A problem (a port refused, damaged settings, results not kept): in the
  // notes, and in the status line for eight seconds before what came after
  // it, so that it can be read.
  void ShowProblem(const QString& text);
  void SetRemoteControl(bool on);
  void ShowRemoteStatus();
  void AddNote(const QString& text);
  void RunAbout();
  void DefaultSystemCommand(unsigned command);

 signals:
  void Ready();
  // Requests to the board's thread, one job each, carried out in order.
  void RequestInit();
  void RequestClick(int id);
  void RequestLive();
  void RequestCheckLine();
  void RequestReconnect();
  void RequestRescan();
  void RequestConnectTo(const QString& path);
  void RequestSelfTest(const QStringList& vectors, double toleranceLsb);
  void RequestFetchBounds(int idleMs, int totalMs);
  void RequestDataDir(const QString& dir);
  void Closed();
  void WarningShown(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void ShowStatusText(const QString& text);
  void BuildMenu();
  void SaveSettings();
  void SetLiveRunning(bool running);
  // Hands a job to the board's thread; `handler` for the buttons' and the live run's.
  void Queue(void (QuilvaneWindow::*request)(), bool handler = false);
  void JobDone(BoardController::Job job, bool connected);
  void JobStarted(BoardController::Job job);
  // A whole frame of the live run: the classic plot, the panel, the record.
  void ShowLiveFrame(const LiveFrame& frame);
  // The line that says the present when no step has anything to say: the
  // board's port, and the remote control while it is on.
  QString PresentLine() const;
  void Escape();
  void ChooseAndConnect();
  void EditFetchWait();
  void ChooseDataFolder();
  void ChooseLimits();
  // Help's "Manual pages...": where the documentation of the installed
  // programs is.
  void ShowManualPages();
  // A fetched part held against the golden spectrum, said in the status line
  // and the panel's notes.
  void ShowGoldenJudgement(bool imag, const Judgement& judgement);
  // Each button's step as the judge ended it.
  void ShowStepJudgement(const StepResult& step, const Judgement& judgement);
  void SetVerdictMark(bool imag, const Judgement* judgement);
  void ClearVerdictMarks();
  // Run (the panel's button and F5) needs a board, except to stop a run.
  void UpdateRunEnabled();
  WindowRecorder::Problem StoreProblem();

  BoardLink& m_link;
  // Every byte on the lines while the window is open, for the Traffic tab.
  TrafficLog m_traffic;
  QtDlgView m_view;
  QThread m_thread;
  // Lives on m_thread; the window only sends it requests.
  BoardController* m_controller = nullptr;
  std::map<int, QPushButton*> m_buttons;
  PlotWidget* m_plot = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_progressLabel = nullptr;
  QLabel* m_portLabel = nullptr;
  QMenu* m_menu = nullptr;
  QMenuBar* m_menuBar = nullptr;
  QAction* m_panelAction = nullptr;
  QAction* m_runAction = nullptr;
  QAction* m_rescanAction = nullptr;
  QAction* m_remoteAction = nullptr;
  remote::RemoteServer* m_remote = nullptr;
  quint16 m_remotePort = remote::kDefaultPort;
  QPushButton* m_cancel = nullptr;
  QAction* m_keepResultsAction = nullptr;
  SelfTestDialog* m_selfTest = nullptr;
  HistoryDialog* m_history = nullptr;
  // Owned by the controller and used on its thread; the window only turns it
  // on and off.
  WindowRecorder* m_recorder = nullptr;
  QString m_storeLocation;
  std::optional<Spectrum> m_golden;
  QString m_goldenName;
  // The buttons handed to the board's thread, in order, until their job ends.
  BoardWatcher* m_watcher = nullptr;
  QTimer m_lineCheck;
  QTimer m_problemHold;
  QString m_statusText;  // whole, where the line may show it cut
  QString m_connectionLine;  // "Board: PORT" or "No board", as last said
  QString m_lostPort;  // the port of a board lost and not back yet
  QLabel* m_verdictMarks[2] = {nullptr, nullptr};
  std::optional<QString> m_heldStatus;
  // The long step under way (the progress bar's), or empty.
  QString m_progressWhat;
  int m_jobs = 0;          // handed to the worker and not yet done
  int m_handlerJobs = 0;   // of them, the buttons' and the live run's
  bool m_connected = false;
  bool m_escapeCancelled = false;
  QString m_boardPath;
  Spectrum m_lastSpectrum;
  BlockWaitBounds m_fetchBounds;
  // What the handlers asked of each button; a live run keeps them all off.
  std::map<int, bool> m_wantEnabled;
  bool m_liveRunning = false;
  // From the live run's start on the board's thread to its end: the views
  // take whole frames only.
  bool m_liveJob = false;
  QWidget* m_classic = nullptr;
  AnalysisPanel* m_panel = nullptr;
  // The window's geometry with the panel shown, kept while it is hidden.
  QByteArray m_panelGeometry;
  bool m_classicStart = false;
  bool m_panelChosen = false;
  bool m_restoredGeometry = false;
  bool m_shutDown = false;
  QString m_lastPort;
  QString m_dataFolder;  // the GUI's copy; the worker has its own
  QString m_settingsProblem;
};

QString FromUtf8(std::string_view text);

}  // namespace quilvane
