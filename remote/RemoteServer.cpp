/*
 * Serves SCPI clients over TCP on one thread and hands their messages to the board's thread. Read
 * frames a socket's bytes and posts each message as a job; the job runs the client's Instrument
 * and queues the reply back to this thread, where Answer writes it and reads on. The jobs hold
 * ClientShared too, so it can outlive its Client. Drop is the way out for an accepted client,
 * whatever ended it.
 */
#include "RemoteServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <mutex>

#include "Instrument.h"

namespace quilvane::remote {

namespace {

QString Peer(const QTcpSocket& socket) {
  return socket.peerAddress().toString() + ":" + QString::number(socket.peerPort());
}

}  // namespace

// What a client's jobs share between this thread and the board's.
struct ClientShared {
  explicit ClientShared(std::string dataDir) : instrument(std::move(dataDir)) {}
  Instrument instrument;  // the board's thread alone uses it
  std::atomic<bool> gone{false};
  std::uint64_t id = 0;  // its jobs' owner on the board's thread
  // Guards receiver: a job tests it and posts to it under this lock, so Drop cannot retire the
  // socket in between.
  std::mutex mutex;
  // The socket while it lives: answers are posted to it, and so are dropped
  // with it when the client has gone.
  QObject* receiver = nullptr;
};

struct RemoteServer::Client {
  QTcpSocket* socket = nullptr;
  MessageFramer framer;
  int pending = 0;  // messages sent to the board and not answered yet
  std::shared_ptr<ClientShared> shared;
};

bool ParseListenAddress(const QString& text, QHostAddress& address, quint16& port, QString* why) {
  const auto fail = [&](const QString& what) {
    if (why != nullptr) *why = what;
    return false;
  };
  // The last colon, since an IPv6 host has its own: "[::1]:5025" gives "[::1]" and "5025".
  const qsizetype colon = text.lastIndexOf(':');
  if (colon < 0) return fail(QStringLiteral("ADDR:PORT expected, got '%1'").arg(text));
  QString host = text.left(colon);
  if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
  bool ok = false;
  const uint number = text.mid(colon + 1).toUInt(&ok);
  if (!ok || number > 65535) return fail(QStringLiteral("'%1' is not a port number (0-65535)").arg(text.mid(colon + 1)));
  // No host means loopback, so ":0" listens on this machine alone, on a port the system picks.
  if (host.isEmpty() || host == QLatin1String("localhost")) {
    address = QHostAddress(QHostAddress::LocalHost);
  } else if (!address.setAddress(host)) {
    return fail(QStringLiteral("'%1' is not an IP address").arg(host));
  }
  port = static_cast<quint16>(number);
  return true;
}

RemoteServer::RemoteServer(BoardController& board, std::string dataDir, QObject* parent)
    : QObject(parent), m_board(board), m_dataDir(std::move(dataDir)), m_server(new QTcpServer(this)) {
  connect(m_server, &QTcpServer::newConnection, this, &RemoteServer::Accept);
}

RemoteServer::~RemoteServer() { Close(); }

bool RemoteServer::Listen(const QHostAddress& address, quint16 port, QString* why) {
  if (m_server->listen(address, port)) return true;
  if (why != nullptr) *why = m_server->errorString();
  return false;
}

// Ends because Drop removes the client it is given. Going from the back leaves the client in
// control until last.
void RemoteServer::Close() {
  while (!m_clients.empty()) Drop(m_clients.back()->socket, {});
  m_server->close();
}

quint16 RemoteServer::Port() const { return m_server->serverPort(); }

void RemoteServer::Accept() {
  while (QTcpSocket* socket = m_server->nextPendingConnection()) {
    if (static_cast<int>(m_clients.size()) >= kMaxClients) {
      emit Note(QStringLiteral("client %1 refused: %2 clients already connected").arg(Peer(*socket)).arg(kMaxClients));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Qt reads no further than this ahead of the messages taken: a client
    // that sends faster than the board works is held back by TCP.
    socket->setReadBufferSize(static_cast<qint64>(kMaxMessageBytes));
    auto client = std::make_unique<Client>();
    client->socket = socket;
    // The shared part is filled in before the first Read, since from the first job on the board's
    // thread uses it too.
    client->shared = std::make_shared<ClientShared>(m_dataDir);
    client->shared->id = ++m_lastClientId;
    if (m_recorders) client->shared->instrument.SetRecorder(m_recorders("scpi " + Peer(*socket).toStdString()));
    client->shared->receiver = socket;
    // Stays valid as m_clients grows or shrinks around it: the vector moves the pointers, not the
    // Client.
    Client& c = *client;
    m_clients.push_back(std::move(client));
    connect(socket, &QTcpSocket::readyRead, this, [this, &c] { Read(c); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Drop(socket, {}); });
    emit Note(QStringLiteral("client %1 connected%2").arg(Peer(*socket), m_clients.size() == 1 ? QStringLiteral(", in control") : QString()));
    emit ClientsChanged(Clients());
    // Bytes may have come before readyRead was connected, and no signal would tell of them.
    Read(c);
  }
}

void RemoteServer::Read(Client& client) {
  constexpr qint64 kChunk = 4096;
  // The limit is tested between chunks: with 15 pending, a chunk that completes 10 messages makes
  // 25, and reading rests until fewer than 16 are left.
  while (client.pending < kMaxPendingMessages && client.socket->bytesAvailable() > 0) {
    const QByteArray bytes = client.socket->read(kChunk);
    for (Message& message : client.framer.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
      // Settled when the message is read: if the first client leaves, the next gains control for
      // messages read after that, not for those already posted.
      const bool inControl = m_clients.front().get() == &client;
      ++client.pending;
      m_board.Post([this, shared = client.shared, message = std::move(message), inControl](CQuilvaneDlg& dlg,
                                                                                           PortSource& ports) {
        // A client that has gone asked for nothing more.
        if (shared->gone) return;
        // Runs outside the lock, so that Drop need not wait for the board's work.
        const std::string reply = shared->instrument.Execute(message, dlg, ports, inControl);
        std::lock_guard lock(shared->mutex);
        if (shared->receiver == nullptr) return;
        QMetaObject::invokeMethod(
            shared->receiver,
            [this, socket = shared->receiver, reply] {
              // Looked up again, since the Client may have been erased meanwhile; the socket
              // pointer is only compared.
              for (const std::unique_ptr<Client>& c : m_clients) {
                if (c->socket == socket) Answer(*c, reply);
              }
            },
            Qt::QueuedConnection);
      }, client.shared->id);
    }
  }
}

// Called for an empty reply as well, so that a message without a query still gives back its place
// in pending.
void RemoteServer::Answer(Client& client, const std::string& reply) {
  --client.pending;
  client.socket->write(reply.data(), static_cast<qint64>(reply.size()));
  if (client.socket->bytesToWrite() > kMaxUnreadBytes) {
    Drop(client.socket, QStringLiteral("client %1 dropped: it left more than %2 bytes of answers unread")
                            .arg(Peer(*client.socket))
                            .arg(kMaxUnreadBytes));
    // Drop has destroyed the client, so nothing may touch it from here.
    return;
  }
  // Bytes left in the socket's buffer at the limit raise no new readyRead; without this call the
  // client would stall.
  Read(client);
}

void RemoteServer::Drop(QTcpSocket* socket, const QString& why) {
  const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                               [socket](const std::unique_ptr<Client>& c) { return c->socket == socket; });
  // A second call for the same socket ends here.
  if (it == m_clients.end()) return;
  ClientShared& shared = *(*it)->shared;
  // Set before the interrupt, so that a job starting right after the one cut short already sees
  // it.
  shared.gone = true;
  // What the board does for it now is cut short, and nobody else's work;
  // what it queued is skipped.
  m_board.InterruptOwner(shared.id);
  {
    std::lock_guard lock(shared.mutex);
    shared.receiver = nullptr;
  }
  emit Note(why.isEmpty() ? QStringLiteral("client %1 left").arg(Peer(*socket)) : why);
  m_clients.erase(it);
  // Before abort, which emits disconnected at once and would enter Drop again; the readyRead
  // handler also refers to the Client just erased.
  socket->disconnect(this);
  socket->abort();
  // Not deleted directly, since Drop may be running inside one of this socket's own signals.
  socket->deleteLater();
  emit ClientsChanged(Clients());
}

}  // namespace quilvane::remote
