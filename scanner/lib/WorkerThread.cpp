/*
 * Runs procedures on Windows threads that end by cooperation, and keeps a process-wide list
 * through which they can all be asked to stop. Start creates a suspended thread, Resume lets Entry
 * call the procedure, and Stop sets a flag and an event that cuts Sleep short. The list holds
 * plain pointers, so a worker must be unregistered before it is deleted; RegisteredWorker keeps
 * that order.
 */
#include "WorkerThread.h"

#include <process.h>

#include <algorithm>
#include <iterator>
#include <list>

namespace tvx::scanlib {
namespace {

struct PriorityRow {
  int32_t code;
  int priority;
};
const PriorityRow kPriorities[] = {
    {kPriorityHighest, THREAD_PRIORITY_HIGHEST},
    {kPriorityTimeCritical, THREAD_PRIORITY_TIME_CRITICAL},
    {kPriorityLowest, THREAD_PRIORITY_LOWEST},
};

// Codes without a row, kPriorityNormal among them, map to normal priority.
int SystemPriority(int32_t code) {
  const auto it = std::find_if(std::begin(kPriorities), std::end(kPriorities),
                               [code](const PriorityRow& r) { return r.code == code; });
  return it == std::end(kPriorities) ? THREAD_PRIORITY_NORMAL : it->priority;
}

// The worker whose procedure runs on this thread.
thread_local CWorkerThread* t_current = nullptr;

// The registry: guarded by the worker-list lock.
std::list<CWorkerThread*>& Registry() {
  static std::list<CWorkerThread*> registry;
  return registry;
}

}  // namespace

CWorkerThread* CurrentWorker() { return t_current; }

CWorkerThread::CWorkerThread() = default;

CWorkerThread::~CWorkerThread() {
  // The event is created only after the thread, so without a thread there is nothing to close.
  if (!thread_) return;
  if (!resumed_) {
    // Set before resuming, so that Entry sees it and skips the procedure.
    abandoned_ = true;
    ResumeThread(thread_);
  } else {
    Stop();
  }
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  if (wake_) CloseHandle(wake_);
}

unsigned __stdcall CWorkerThread::Entry(void* self) {
  auto* worker = static_cast<CWorkerThread*>(self);
  t_current = worker;
  if (!worker->abandoned_) worker->procedure_(worker, worker->argument_);
  t_current = nullptr;
  return 0;
}

int32_t CWorkerThread::Start(Procedure procedure, void* argument) {
  if (thread_ || !procedure) return -1;
  procedure_ = procedure;
  argument_ = argument;
  // Suspended, so the procedure cannot run before the wake event and priority are in place. On
  // failure the call returns 0, which leaves thread_ null.
  thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Entry, this, CREATE_SUSPENDED, nullptr));
  if (!thread_) return -1;
  {
    // Under the stop flag's lock: a Stop from another thread (a cancel
    // through the registry) either finds the event or is seen by it.
    SemaphoreLock hold(lock_);
    // Manual reset: once set it stays set, so each later Sleep returns at once too. It starts
    // signalled if Stop came first.
    wake_ = CreateEventA(nullptr, TRUE, stopped_.load() != 0, nullptr);
  }
  ApplyPriority();
  return 0;
}

void CWorkerThread::Suspend() {
  if (thread_) SuspendThread(thread_);
}

void CWorkerThread::Resume() {
  if (!thread_) return;
  resumed_ = true;
  ResumeThread(thread_);
}

void CWorkerThread::Sleep(DWORD milliseconds) {
  if (!thread_) return;
  if (wake_) WaitForSingleObject(wake_, milliseconds);
  else ::Sleep(milliseconds);
}

void CWorkerThread::Wait() {
  if (thread_) WaitForSingleObject(thread_, INFINITE);
}

void CWorkerThread::Stop() {
  SemaphoreLock hold(lock_);
  stopped_ = 1;
  if (wake_) SetEvent(wake_);
}

// The flag is an atomic: a read needs no lock (the reader asks once a line,
// and every lock is a call into the system).
bool CWorkerThread::IsStopped() { return stopped_.load(std::memory_order_acquire) != 0; }

void CWorkerThread::SetPriority(int32_t code) {
  priority_ = code;
  ApplyPriority();
}

void CWorkerThread::ApplyPriority() {
  if (thread_) SetThreadPriority(thread_, SystemPriority(priority_));
}

int32_t CWorkerThread::GetPriority() { return priority_; }
CWorkerThread::Procedure CWorkerThread::GetProcedure() { return procedure_; }
void* CWorkerThread::GetArgument() { return argument_; }

void RegisterWorker(CWorkerThread* worker) {
  SemaphoreLock hold(WorkerListLock());
  Registry().push_back(worker);
}

void UnregisterWorker(CWorkerThread* worker) {
  SemaphoreLock hold(WorkerListLock());
  Registry().remove(worker);
}

void StopAllWorkers() {
  // Held throughout, so a Join on another thread waits in UnregisterWorker and cannot go on to
  // delete a worker while it is being stopped.
  SemaphoreLock hold(WorkerListLock());
  std::list<CWorkerThread*>& registry = Registry();
  while (!registry.empty()) {
    registry.front()->Stop();
    registry.pop_front();
  }
}

size_t RegisteredWorkers() {
  SemaphoreLock hold(WorkerListLock());
  return Registry().size();
}

RegisteredWorker::RegisteredWorker(CWorkerThread::Procedure procedure, void* argument,
                                   int32_t priority)
    : worker_(std::make_unique<CWorkerThread>()) {
  // Registered before starting, so a cancel arriving in between still reaches it. A worker that
  // fails to start stays listed until Join.
  RegisterWorker(worker_.get());
  started_ = worker_->Start(procedure, argument) == 0;
  if (!started_) return;
  worker_->SetPriority(priority);
  worker_->Resume();
}

RegisteredWorker::~RegisteredWorker() { Join(); }

// Does not ask the worker to stop; it waits for the procedure to return. A second call, such as
// the destructor's after an explicit Join, does nothing.
void RegisteredWorker::Join() {
  if (joined_) return;
  joined_ = true;
  worker_->Wait();
  UnregisterWorker(worker_.get());
}

}  // namespace tvx::scanlib
