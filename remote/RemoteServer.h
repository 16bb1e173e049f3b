#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BoardController.h"

class QTcpServer;
class QTcpSocket;

namespace quilvane::remote {

inline constexpr quint16 kDefaultPort = 5025;
inline constexpr int kMaxClients = 4;
// Messages of one client waiting for the board: past this, its socket is
// read no further until some are done, and TCP holds the client back.
inline constexpr int kMaxPendingMessages = 16;
// Answers a client has not read: past this it is disconnected, since it
// would otherwise hold the program's memory.
inline constexpr qint64 kMaxUnreadBytes = 1 << 20;

// "127.0.0.1:5025", "[::1]:5025", ":0": the address and port to listen on;
// false with why for anything else.
bool ParseListenAddress(const QString& text, QHostAddress& address, quint16& port, QString* why);

// The SCPI instrument on TCP ("raw socket"). Lives on the thread that made
// it (the window's or the command-line program's); every message goes to
// the board's thread as one job, in the order received, and its answer
// comes back here. The first client connected is in control; the others
// may ask but not use the board.
class RemoteServer : public QObject {
  Q_OBJECT
 public:
  // dataDir: the folder of the sample and reference files (empty: the
  // working directory).
  RemoteServer(BoardController& board, std::string dataDir, QObject* parent = nullptr);
  ~RemoteServer() override;

  // Each client's work kept as a run of its own: the factory makes its
  // recorder, given the client's address and port as the run's origin.
  using RecorderFactory = std::function<std::unique_ptr<IStepRecorder>(const std::string& origin)>;
  void SetRecorders(RecorderFactory factory) { m_recorders = std::move(factory); }

  // False with why (the system's words) when the port cannot be had.
  bool Listen(const QHostAddress& address, quint16 port, QString* why);
  // Disconnects every client and lets the port go.
  void Close();
  // The port bound, the one the system chose for port 0 included.
  quint16 Port() const;
  int Clients() const { return static_cast<int>(m_clients.size()); }

 signals:
  // A client came or went.
  void ClientsChanged(int count);
  // Something a person watching the server would want to know: a client
  // refused or dropped, and why.
  void Note(const QString& text);

 private:
  struct Client;
  void Accept();
  void Read(Client& client);
  void Answer(Client& client, const std::string& reply);
  void Drop(QTcpSocket* socket, const QString& why);

  BoardController& m_board;
  std::string m_dataDir;
  QTcpServer* m_server;
  // In the order they came: the first is in control.
  std::vector<std::unique_ptr<Client>> m_clients;
  std::uint64_t m_lastClientId = 0;
  RecorderFactory m_recorders;
};

}  // namespace quilvane::remote
