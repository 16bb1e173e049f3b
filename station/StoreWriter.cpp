#include "StoreWriter.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "Store.h"

namespace quilvane {

// What the writer's thread and the callers share. The thread holds it too,
// so that a writer given up on at exit (a database that never answers)
// leaves the thread nothing freed under it.
struct StoreWriter::Shared {
  struct Begin {
    BoardRecord board;
    std::string host;
    std::string origin;
  };
  struct Step {
    CommandRecord record;
    std::shared_ptr<const Spectrum> spectrum;
  };
  struct Diagnosis {
    std::vector<std::string> lines;
  };
  struct End {
    int status = 0;
  };
  struct Request {
    std::uint64_t run = 0;
    std::variant<Begin, Step, Diagnosis, End> what;
  };

  std::string where;
  Problem problem;
  std::size_t capacity = 0;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Request> queue;
  std::uint64_t queued = 0;  // requests ever queued
  std::uint64_t done = 0;    // requests taken and done with
  std::size_t lost = 0;
  bool failed = false;
  bool saidLost = false;
  bool stopping = false;
  bool abandoned = false;  // the owner has gone: say nothing more
  std::uint64_t lastRun = 0;

  void Queue(Request request) {
    std::lock_guard lock(mutex);
    if (stopping) return;
    if (queue.size() >= capacity) {
      ++lost;
      if (!saidLost) {
        saidLost = true;
        failed = true;
        // Said from here: the writer may be stuck in the database, which is
        // why the queue is full.
        if (problem) problem("the store falls behind; steps are not being kept");
      }
      return;
    }
    queue.push_back(std::move(request));
    ++queued;
    changed.notify_all();
  }

  void Say(const std::string& why) {
    std::lock_guard lock(mutex);
    if (failed || abandoned) return;
    failed = true;
    if (problem) problem(why);
  }

  // The writer's thread: the store is opened, used and closed here alone.
  void Work() {
    std::unique_ptr<ResultStore> store;
    std::string why;
    store = ResultStore::Open(where, &why);
    if (!store) Say(why);
    std::map<std::uint64_t, std::pair<std::optional<std::int64_t>, int>> runs;  // id in the store, last seq
    for (;;) {
      Request request;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !queue.empty() || stopping; });
        if (queue.empty()) break;
        request = std::move(queue.front());
        queue.pop_front();
      }
      if (store) Write(*store, runs, request);
      std::lock_guard lock(mutex);
      ++done;
      changed.notify_all();
    }
  }

  void Write(ResultStore& store, std::map<std::uint64_t, std::pair<std::optional<std::int64_t>, int>>& runs,
             const Request& request) {
    std::string why;
    auto& [id, seq] = runs[request.run];
    if (const auto* begin = std::get_if<Begin>(&request.what)) {
      id = store.BeginRun(begin->board, begin->host, begin->origin, &why);
      if (!id) Say(why);
    } else if (const auto* step = std::get_if<Step>(&request.what)) {
      if (id && !store.AddStep(*id, ++seq, step->record, step->spectrum.get(), &why)) Say(why);
    } else if (const auto* diagnosis = std::get_if<Diagnosis>(&request.what)) {
      if (id && !store.AddDiagnosis(*id, diagnosis->lines, &why)) Say(why);
    } else if (const auto* end = std::get_if<End>(&request.what)) {
      if (id && !store.EndRun(*id, end->status, &why)) Say(why);
      runs.erase(request.run);
    }
  }
};

StoreWriter::StoreWriter(std::string where, Problem problem, std::size_t capacity)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->where = std::move(where);
  m_shared->problem = std::move(problem);
  m_shared->capacity = capacity;
  m_thread = std::thread([shared = m_shared] { shared->Work(); });
}

StoreWriter::~StoreWriter() {
  const bool all = Flush(kExitFlushMs);
  if (!all) {
    std::lock_guard lock(m_shared->mutex);
    const std::size_t left = m_shared->queue.size();
    m_shared->lost += left;
    if (m_shared->problem) {
      m_shared->problem("the store did not answer; " + std::to_string(left) + " requests not kept");
    }
  }
  {
    std::lock_guard lock(m_shared->mutex);
    m_shared->abandoned = !all;
    m_shared->queue.clear();
    m_shared->stopping = true;
    m_shared->changed.notify_all();
  }
  // A writer stuck in a database call that never returns is left to it;
  // one that is done closes its connection before the program goes on.
  if (all) {
    m_thread.join();
  } else {
    m_thread.detach();
  }
}

std::uint64_t StoreWriter::BeginRun(const BoardRecord& board, const std::string& host, const std::string& origin) {
  std::uint64_t run = 0;
  {
    std::lock_guard lock(m_shared->mutex);
    run = ++m_shared->lastRun;
  }
  m_shared->Queue({run, Shared::Begin{board, host, origin}});
  return run;
}

void StoreWriter::AddStep(std::uint64_t run, const CommandRecord& step, std::shared_ptr<const Spectrum> spectrum) {
  m_shared->Queue({run, Shared::Step{step, std::move(spectrum)}});
}

void StoreWriter::AddDiagnosis(std::uint64_t run, std::vector<std::string> lines) {
  m_shared->Queue({run, Shared::Diagnosis{std::move(lines)}});
}

void StoreWriter::EndRun(std::uint64_t run, int exitStatus) { m_shared->Queue({run, Shared::End{exitStatus}}); }

bool StoreWriter::Flush(int ms) {
  std::unique_lock lock(m_shared->mutex);
  const std::uint64_t target = m_shared->queued;
  return m_shared->changed.wait_for(lock, std::chrono::milliseconds(ms),
                                    [&] { return m_shared->done >= target; });
}

bool StoreWriter::Failed() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->failed;
}

std::size_t StoreWriter::Lost() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->lost;
}

}  // namespace quilvane
