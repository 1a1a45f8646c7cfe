// The scan actions' worker threads and the process-wide registry of running
// workers, through which a cancel stops them all at once.
//
// A worker has one owner, which creates it, starts it (suspended), resumes
// it, waits for it and deletes it. The stop flag is cooperative: procedures
// poll IsStopped between strips or rows; nothing forces a thread to end.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "SimpleSemaphore.h"

namespace tvx::scanlib {

// Thread priority codes.
enum WorkerPriority : int32_t {
  kPriorityLowest = -1,
  kPriorityNormal = 0,
  kPriorityHighest = 1,
  kPriorityTimeCritical = 2,   // the reader and the image workers
};

class CWorkerThread {
 public:
  // A procedure gets its worker (for the stop test) and its argument, and
  // returns its result through a field of the argument.
  using Procedure = void (*)(CWorkerThread* worker, void* argument);

  CWorkerThread();
  // Joins the thread: one never resumed ends without running its
  // procedure; a running one is asked to stop and waited for.
  virtual ~CWorkerThread();
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;

  // Creates the thread suspended and applies the stored priority: 0, or -1
  // when no thread could be made (or one exists already).
  virtual int32_t Start(Procedure procedure, void* argument);
  virtual void Suspend();
  virtual void Resume();
  // Sleeps the calling thread, only when the worker has a thread, and no
  // longer than until the worker is asked to stop: an owner that stops a
  // sleeping worker and joins it does not wait out the sleep.
  virtual void Sleep(DWORD milliseconds);
  // Waits without limit until the thread has ended.
  virtual void Wait();
  virtual void Stop();
  virtual bool IsStopped();
  // Stored, and applied to the thread when there is one.
  virtual void SetPriority(int32_t code);
  virtual int32_t GetPriority();
  virtual Procedure GetProcedure();
  virtual void* GetArgument();

 private:
  static unsigned __stdcall Entry(void* self);
  void ApplyPriority();

  std::atomic<uint8_t> stopped_{0};
  CSimpleSemaphore lock_{1};   // guards the stop flag
  Procedure procedure_ = nullptr;
  void* argument_ = nullptr;
  int32_t priority_ = kPriorityNormal;
  HANDLE thread_ = nullptr;
  HANDLE wake_ = nullptr;      // set by Stop; ends a Sleep (null: Sleep sleeps whole)
  bool resumed_ = false;
  std::atomic<bool> abandoned_{false};  // deleted before it ever ran
};

// The worker whose procedure runs on the calling thread, or null (a
// callback deep in a pass asks its worker whether to stop waiting).
CWorkerThread* CurrentWorker();

// The registry of running workers.
void RegisterWorker(CWorkerThread* worker);
// Removes every entry of the worker.
void UnregisterWorker(CWorkerThread* worker);
// Asks every registered worker to stop and empties the registry.
void StopAllWorkers();
size_t RegisteredWorkers();

// The pattern of every worker of an action: created, registered, started,
// given its priority and resumed; Join (or the end of the owner's scope)
// waits for it and unregisters it.
class RegisteredWorker {
 public:
  // False from started() when no thread could be made.
  RegisteredWorker(CWorkerThread::Procedure procedure, void* argument,
                   int32_t priority = kPriorityNormal);
  ~RegisteredWorker();
  RegisteredWorker(const RegisteredWorker&) = delete;
  RegisteredWorker& operator=(const RegisteredWorker&) = delete;

  bool started() const { return started_; }
  CWorkerThread& worker() { return *worker_; }
  void Join();

 private:
  std::unique_ptr<CWorkerThread> worker_;
  bool started_ = false;
  bool joined_ = false;
};

}  // namespace tvx::scanlib
