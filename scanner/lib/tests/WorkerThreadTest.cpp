// The workers, the registry, the progress delivery and the progress watch
// with real threads: cancels reach every registered worker, the program's
// callback is called one call at a time, and nothing is left behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Progress.h"
#include "SimpleSemaphore.h"
#include "TestHost.h"
#include "Ticks.h"
#include "WorkerThread.h"

namespace tvx::scanlib {
namespace {

using testing::HandleCount;
using testing::ThreadCount;

// What the program's callback saw.
struct Seen {
  std::vector<TVXStatusRecord> records;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  int32_t answer = 0;
};

int32_t TVX_CDECL Record(int32_t abortFlag, void* record, intptr_t user) {
  EXPECT_EQ(abortFlag, 0);
  auto* seen = reinterpret_cast<Seen*>(user);
  if (seen->inside.fetch_add(1) != 0) ++seen->overlaps;
  seen->records.push_back(*static_cast<TVXStatusRecord*>(record));
  Sleep(0);
  seen->inside.fetch_sub(1);
  return seen->answer;
}

TVXStatusRecord Status(int32_t state, uint8_t percent, uint8_t lastBlock = 0) {
  TVXStatusRecord r{};
  r.state = state;
  r.percent = percent;
  r.totalCount = 6;
  r.currentCount = 2;
  r.lastBlock = lastBlock;
  return r;
}

// Loops until its worker is asked to stop; counts its rounds.
struct Spinner {
  std::atomic<int> rounds{0};
  std::atomic<bool> sawStop{false};
  static void Run(CWorkerThread* worker, void* self) {
    auto* s = static_cast<Spinner*>(self);
    while (!worker->IsStopped()) {
      ++s->rounds;
      worker->Sleep(1);
    }
    s->sawStop = true;
  }
};

TEST(SimpleSemaphore, ALockAndACounter) {
  CSimpleSemaphore counter(0);
  EXPECT_EQ(counter.Wait(0), -1);
  const DWORD start = GetTickCount();
  EXPECT_EQ(counter.Wait(100), -1);
  EXPECT_GE(GetTickCount() - start, 90u);
  counter.Release();
  counter.Release();
  EXPECT_EQ(counter.Wait(0), 0);
  EXPECT_EQ(counter.Wait(0), 0);
  EXPECT_EQ(counter.Wait(0), -1);
  CSimpleSemaphore lock(1);
  EXPECT_EQ(lock.Wait(INFINITE), 0);
  EXPECT_EQ(lock.Wait(0), -1);
  lock.Release();
  EXPECT_EQ(lock.Wait(0), 0);
}

TEST(WorkerThread, StartsSuspendedWithItsStoredPriority) {
  struct Probe {
    std::atomic<bool> ran{false};
    int priority = 0;
    CWorkerThread* worker = nullptr;
    static void Run(CWorkerThread* w, void* self) {
      auto* p = static_cast<Probe*>(self);
      p->worker = w;
      p->priority = GetThreadPriority(GetCurrentThread());
      p->ran = true;
    }
  } probe;
  CWorkerThread worker;
  worker.SetPriority(kPriorityLowest);   // before Start: stored, applied at Start
  EXPECT_EQ(worker.GetPriority(), kPriorityLowest);
  ASSERT_EQ(worker.Start(Probe::Run, &probe), 0);
  EXPECT_EQ(worker.GetProcedure(), &Probe::Run);
  EXPECT_EQ(worker.GetArgument(), &probe);
  EXPECT_EQ(worker.Start(Probe::Run, &probe), -1) << "one thread per worker";
  Sleep(50);
  EXPECT_FALSE(probe.ran) << "created suspended";
  worker.Resume();
  worker.Wait();
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(probe.worker, &worker);
  EXPECT_EQ(probe.priority, THREAD_PRIORITY_LOWEST);
  EXPECT_FALSE(worker.IsStopped());
  worker.Stop();
  EXPECT_TRUE(worker.IsStopped());
}

TEST(WorkerThread, AWorkerWithoutAThreadDoesNothing) {
  CWorkerThread worker;
  worker.Resume();
  worker.Suspend();
  worker.Wait();
  const DWORD start = GetTickCount();
  worker.Sleep(500);
  EXPECT_LT(GetTickCount() - start, 100u) << "no thread: no sleep";
}

// A worker's sleep ends when it is asked to stop: an owner that stops a
// sleeping worker (the progress watch at an action's end) and joins it does
// not wait out the sleep.
TEST(WorkerThread, AStopEndsTheWorkersSleep) {
  for (const bool stopFirst : {false, true}) {
    SCOPED_TRACE(stopFirst ? "stopped before it ran" : "stopped while asleep");
    std::atomic<bool> asleep{false};
    CWorkerThread worker;
    ASSERT_EQ(worker.Start(
                  [](CWorkerThread* self, void* flag) {
                    *static_cast<std::atomic<bool>*>(flag) = true;
                    self->Sleep(20000);
                  },
                  &asleep),
              0);
    if (stopFirst) worker.Stop();
    worker.Resume();
    for (const DWORD begun = GetTickCount(); !stopFirst && !asleep && GetTickCount() - begun < 10000;) Sleep(1);
    const DWORD start = GetTickCount();
    worker.Stop();
    worker.Wait();
    EXPECT_LT(GetTickCount() - start, 10000u);
  }
}

TEST(WorkerThread, DeletingANeverResumedWorkerRunsNothingAndLeavesNoThread) {
  const int threads = ThreadCount();
  std::atomic<bool> ran{false};
  {
    CWorkerThread worker;
    ASSERT_EQ(worker.Start([](CWorkerThread*, void* ran) { *static_cast<std::atomic<bool>*>(ran) = true; },
                           &ran),
              0);
    EXPECT_EQ(ThreadCount(), threads + 1);
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(ThreadCount(), threads);
}

TEST(WorkerRegistry, StopAllReachesEveryRegisteredWorkerAndEmptiesTheList) {
  StopAllWorkers();   // with an empty registry: nothing
  EXPECT_EQ(RegisteredWorkers(), 0u);
  Spinner spinners[3];
  {
    RegisteredWorker a(Spinner::Run, &spinners[0], kPriorityTimeCritical);
    RegisteredWorker b(Spinner::Run, &spinners[1]);
    RegisteredWorker c(Spinner::Run, &spinners[2]);
    ASSERT_TRUE(a.started() && b.started() && c.started());
    EXPECT_EQ(RegisteredWorkers(), 3u);
    StopAllWorkers();
    EXPECT_EQ(RegisteredWorkers(), 0u);
  }
  for (Spinner& s : spinners) EXPECT_TRUE(s.sawStop);

  // Unregistering removes every entry of a worker, and only of it.
  CWorkerThread x, y;
  RegisterWorker(&x);
  RegisterWorker(&y);
  RegisterWorker(&x);
  UnregisterWorker(&x);
  EXPECT_EQ(RegisteredWorkers(), 1u);
  StopAllWorkers();
  EXPECT_TRUE(y.IsStopped());
  EXPECT_FALSE(x.IsStopped());
}

TEST(ProgressDelivery, PercentUnchangedHandsOnTheLastPercent) {
  Seen seen;
  StartProgress(1, 6, Record, reinterpret_cast<intptr_t>(&seen));
  EXPECT_EQ(GetProgressState(), TVX_STATE_SCANNING);
  EXPECT_EQ(DeliverStatus(Status(TVX_STATE_SCANNING, 40)), 0);
  EXPECT_EQ(DeliverStatus(Status(TVX_STATE_EXPOSURE, kPercentUnchanged)), 0);
  ASSERT_EQ(seen.records.size(), 2u);
  EXPECT_EQ(seen.records[1].percent, 40);
  EXPECT_EQ(seen.records[1].state, TVX_STATE_EXPOSURE);
  EXPECT_EQ(GetProgressPercent(), 40);
  // A poll tells the state as it stands, without data.
  EXPECT_EQ(PollProgress(), 0);
  ASSERT_EQ(seen.records.size(), 3u);
  const TVXStatusRecord& poll = seen.records[2];
  EXPECT_EQ(poll.state, TVX_STATE_EXPOSURE);
  EXPECT_EQ(poll.percent, 40);
  EXPECT_EQ(poll.totalCount, 6);
  EXPECT_EQ(poll.currentCount, 2);
  EXPECT_EQ(poll.hasData, 0);
  EXPECT_EQ(poll.lastBlock, 0);
  // Any non-zero answer cancels.
  seen.answer = -5;
  EXPECT_EQ(DeliverStatus(Status(TVX_STATE_SCANNING, 50)), TVX_CANCELLED);
  // The answer stands: the program is not called again in this action.
  seen.answer = 0;
  EXPECT_EQ(PollProgress(), TVX_CANCELLED);
  EXPECT_EQ(DeliverStatus(Status(TVX_STATE_SCANNING, 60)), TVX_CANCELLED);
  EXPECT_EQ(seen.records.size(), 4u);
}

TEST(ProgressDelivery, NothingIsPolledAfterTheLastBlock) {
  Seen seen;
  StartProgress(0, 1, Record, reinterpret_cast<intptr_t>(&seen));
  EXPECT_EQ(DeliverStatus(Status(TVX_STATE_SCANNING, 100, 1)), 0);
  seen.answer = 1;
  EXPECT_EQ(PollProgress(), 0);
  EXPECT_EQ(seen.records.size(), 1u);
  // The next action starts afresh.
  StartProgress(0, 1, Record, reinterpret_cast<intptr_t>(&seen));
  EXPECT_EQ(GetProgressPercent(), 0);
  EXPECT_EQ(PollProgress(), TVX_CANCELLED);
  EXPECT_EQ(seen.records.size(), 2u);
}

TEST(ProgressDelivery, TheCallbackIsCalledOneCallAtATime) {
  Seen seen;
  seen.records.reserve(4000);
  StartProgress(0, 1, Record, reinterpret_cast<intptr_t>(&seen));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) {
        if (t % 2) PollProgress();
        else DeliverStatus(Status(TVX_STATE_SCANNING, uint8_t(i % 100)));
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(seen.overlaps, 0);
  EXPECT_EQ(seen.records.size(), 2000u);
}

TEST(ProgressWatch, AsksTheProgramEveryTwelveTicks) {
  Seen seen;
  StartProgress(0, 1, Record, reinterpret_cast<intptr_t>(&seen));
  ProgressWatchJob job;
  {
    RegisteredWorker watch(ProgressWatch, &job);
    ASSERT_TRUE(watch.started());
    Sleep(1000);
    watch.worker().Stop();
  }
  // 200 ms apart: about five polls in a second.
  EXPECT_GE(seen.records.size(), 4u);
  EXPECT_LE(seen.records.size(), 7u);
  EXPECT_EQ(job.result, 0);
}

TEST(ProgressWatch, ACancelAtTheFirstPollStopsEveryRegisteredWorker) {
  Seen seen;
  seen.answer = 1;
  StartProgress(0, 1, Record, reinterpret_cast<intptr_t>(&seen));
  Spinner spinners[3];
  ProgressWatchJob job;
  const DWORD start = GetTickCount();
  {
    RegisteredWorker reader(Spinner::Run, &spinners[0], kPriorityTimeCritical);
    RegisteredWorker processor(Spinner::Run, &spinners[1], kPriorityTimeCritical);
    RegisteredWorker other(Spinner::Run, &spinners[2]);
    RegisteredWorker watch(ProgressWatch, &job);
    watch.Join();
    EXPECT_EQ(job.result, TVX_CANCELLED);
    EXPECT_EQ(seen.records.size(), 1u) << "the first poll cancels";
  }
  EXPECT_LT(GetTickCount() - start, 1000u);
  for (Spinner& s : spinners) EXPECT_TRUE(s.sawStop);
  EXPECT_EQ(RegisteredWorkers(), 0u);
}

TEST(WorkerThread, ManyStartsAndStopsLeaveNoThreadOrHandle) {
  Spinner warm;
  { RegisteredWorker w(Spinner::Run, &warm); StopAllWorkers(); }
  auto round = [](Spinner& spinner) {
    CSimpleSemaphore queue(0);
    RegisteredWorker a(Spinner::Run, &spinner, kPriorityTimeCritical);
    auto never = std::make_unique<CWorkerThread>();
    ASSERT_EQ(never->Start(Spinner::Run, &spinner), 0);
    never.reset();
    queue.Release();
    a.worker().Stop();
  };
  // One whole round first, so that what is made once on first use (the
  // locks, the queues' shared signal) exists before the counts are taken.
  Spinner first;
  round(first);
  ASSERT_TRUE(first.sawStop);
  const int threads = ThreadCount();
  const unsigned long handles = HandleCount();
  constexpr unsigned long kRounds = 100;
  for (unsigned long n = 0; n < kRounds; ++n) {
    Spinner spinner;
    round(spinner);
    ASSERT_TRUE(spinner.sawStop) << n;
  }
  EXPECT_EQ(ThreadCount(), threads);
  // The count is the whole process's: what the system or another test's
  // ending thread opens or closes meanwhile moves it by one or two. A
  // worker that kept a handle would keep one every round.
  const unsigned long after = HandleCount();
  EXPECT_LT(after > handles ? after - handles : 0, kRounds / 2) << handles << " handles before, " << after << " after";
  EXPECT_EQ(RegisteredWorkers(), 0u);
}

TEST(Ticks, SixtiethsOfASecond) {
  const uint32_t before = TickCount();
  const DWORD start = GetTickCount();
  uint32_t after = 0;
  SleepTicks(6, &after);   // 100 ms
  const DWORD took = GetTickCount() - start;
  EXPECT_GE(took, 80u) << "the system's millisecond counter moves in steps";
  // However long a loaded machine lets the sleep last, the ticks counted
  // are sixtieths of the time that passed (a few ticks of rounding), and
  // the sleep is no second-sized wait.
  EXPECT_LT(took, 5000u);
  EXPECT_GE(after - before, 5u);
  EXPECT_LE(after - before, took * 60 / 1000 + 3);
}

}  // namespace
}  // namespace tvx::scanlib
