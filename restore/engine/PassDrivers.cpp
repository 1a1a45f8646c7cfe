// The resumable pass drivers: they walk the bands tile row by tile row, hand
// every tile to MORVCore, and return to the session's Run loop when the time
// budget is spent or input is missing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "BlobScrambler.h"
#include "EngineState.h"
#include "MarginMirror.h"
#include "MorvClock.h"
#include "MorvSession.h"
#include "PassTiming.h"
#include "PhaseDispatcher.h"
#include "SessionSetup.h"

namespace morv {

namespace {

constexpr int32_t kPassChannels = 3;
// A worked tile's result: three float channels.
constexpr size_t kResultFloats = static_cast<size_t>(kMaxChannels) * kTileSamples;
// Rows of the margin image made at a time after its top margin: few host
// calls (each may move the host's view of its file), each a short while.
constexpr int32_t kMarginStripRows = 128;
// Rows of a half left behind that the pass's thread moves at a time while
// tile rows run beside it: an output band's pieces.
constexpr int32_t kServiceRows = CMorvBand::kWriteRows;

int32_t PassRows(const MORVImageDesc& d) { return d.bottom - d.top; }
int32_t PassColumns(const MORVImageDesc& d) { return d.right - d.left; }

void Widen(MORVImageDesc& d, int32_t by) {
  d.left -= by;
  d.top -= by;
  d.right += by;
  d.bottom += by;
}

}  // namespace

int32_t CMorvSession::AllocateBlock(void** block, uint32_t size) {
  *block = nullptr;
  const int32_t result = settings_.allocProc(block, size);
  if (result != 0) {
    *block = nullptr;
    return result;
  }
  ClearBlock(static_cast<uint8_t*>(*block), size);
  return 0;
}

void CMorvSession::ClearBlock(uint8_t* block, size_t size) {
  // A fresh block's first touch costs far more than its clearing: a large
  // one is cleared on the workers, when the pass has them.
  constexpr size_t kPiece = size_t{256} << 10;
  if (!workers_ || size < 4 * kPiece) {
    std::memset(block, 0, size);
    return;
  }
  clearing_ = ClearPieces{block, size, kPiece};
  const auto clear = [](void* context, int32_t, int32_t item) {
    const ClearPieces& c = *static_cast<const ClearPieces*>(context);
    const size_t at = static_cast<size_t>(item) * c.piece;
    std::memset(c.block + at, 0, std::min(c.piece, c.size - at));
  };
  const int32_t pieces = static_cast<int32_t>((size + kPiece - 1) / kPiece);
  workers_->Run(clear, &clearing_, pieces);
}

int32_t CMorvSession::AllocatePhaseBuffers(MORVPhaseEntry& entry) {
  if (!entry.hasBuffers) return 0;
  for (int b = 0; b < entry.bufferCount && b < kMorvMaxPhaseBuffers; ++b) {
    if (entry.buffers[b]) continue;
    if (const int32_t result = AllocateBlock(&entry.buffers[b], entry.bufferSizes[b])) {
      return result;
    }
  }
  return 0;
}

void CMorvSession::FreePhaseBuffers(MORVPhaseEntry& entry, bool keptToo) {
  for (int b = 0; b < kMorvMaxPhaseBuffers; ++b) {
    if (entry.buffers[b] && (keptToo || !entry.keep[b])) FreeBlock(entry.buffers[b]);
  }
}

// Rows done in a pass of n phases, after tile row j (0-based) of J in phase
// p; integer arithmetic, so that the end of the last phase gives exactly the
// last row + 1.
void CMorvSession::UpdateProgress(int32_t phase, int32_t phases, int32_t tileRow,
                                  int32_t tileRows) {
  if (phases <= 0) return;
  const int64_t J = tileRows > 0 ? tileRows : 1;
  const int64_t done = std::min<int64_t>(tileRow + 1, J) + static_cast<int64_t>(phase) * J;
  const int64_t whole = static_cast<int64_t>(phases) * J;
  currentInputRow_ = static_cast<int32_t>((static_cast<int64_t>(lastInputRow_) + 1) * done / whole);
  currentOutputRow_ =
      static_cast<int32_t>((static_cast<int64_t>(lastOutputRow_) + 1) * done / whole);
}

int32_t CMorvSession::RunTileRow(CMorvBand& input, CMorvBand* output, MORVPhaseEntry& entry,
                                 bool writes) {
  ResumeState& r = resume_;
  InitMORVRow(r.tilesInRow, r.tileRow);
  uint16_t* in[CMorvBand::kRowPointers];
  uint16_t* out[CMorvBand::kRowPointers];
  std::memcpy(in, input.InputRows(), sizeof in);
  if (output) {
    std::memcpy(out, output->OutputRows(), sizeof out);
  } else {
    std::memcpy(out, input.OutputRows(), sizeof out);
  }
  for (int32_t i = 0; i < r.tilesInRow; ++i) {
    InitMORVBlock(i);
    MORVCore(in, out, &entry, r.firstTile ? 1 : 0);
    r.firstTile = false;
    const int32_t step = TileStep(i, r.tilesInRow);
    for (int k = 0; k < CMorvBand::kRowPointers; ++k) {
      if (in[k]) in[k] += step;
      if (writes && out[k]) out[k] += step;
    }
  }
  return AdvanceTileRow(input, output, entry, writes);
}

int32_t CMorvSession::AdvanceTileRow(CMorvBand& input, CMorvBand* output,
                                     const MORVPhaseEntry& entry, bool writes) {
  ResumeState& r = resume_;
  if (entry.overlapped) {
    r.oddRow = !r.oddRow;
    r.tilesInRow = r.oddRow ? r.grid.tilesOddRow : r.grid.tilesEvenRow;
  }
  const int32_t step = NextRowStep();
  if (const int32_t result = input.Advance(step, r.oddRow, false, false)) return result;
  if (output && writes) {
    output->MarkDirty();
    if (const int32_t result = output->Advance(step, r.oddRow, true, r.finalOutput)) {
      return result;
    }
  }
  return 0;
}

bool CMorvSession::PrepareMeasuringApart(const MORVPhaseEntry& entry) {
  if (workerCount_ <= 1 || !StatisticsTilesApart(entry)) return false;
  const size_t tiles =
      static_cast<size_t>(std::max(resume_.grid.tilesEvenRow, resume_.grid.tilesOddRow));
  MeasuredRow& m = measuredRow_;
  try {
    StartWorkers();
    if (!workers_) return false;
    scratch_.resize(static_cast<size_t>(workers_->Count()));
    m.entry = &entry;
    m.scratch = scratch_.data();
    m.tiles.reserve(tiles);
    m.offsets.reserve(tiles);
    m.stride = StatisticsFoundFloats(entry);
    m.found.reset(new float[tiles * m.stride]);
  } catch (const std::exception&) {
    // No memory for it: the caller's thread measures alone.
    m.found.reset();
    return false;
  }
  return true;
}

int32_t CMorvSession::MeasureTileRowApart(CMorvBand& band, MORVPhaseEntry& entry) {
  ResumeState& r = resume_;
  MeasuredRow& m = measuredRow_;
  CoreState& core = Core();
  const int32_t firstCounter = core.tileCounter;
  InitMORVRow(r.tilesInRow, r.tileRow);
  m.tiles.clear();
  m.offsets.clear();
  int32_t offset = 0;
  for (int32_t i = 0; i < r.tilesInRow; ++i) {
    InitMORVBlock(i);
    core.tileCounter = firstCounter + i;
    if (!IsSkippedTile(entry, false)) {
      // Reserved for the widest row: no allocation here.
      m.tiles.push_back(i);
      m.offsets.push_back(offset);
    }
    offset += TileStep(i, r.tilesInRow);
  }
  const int32_t count = static_cast<int32_t>(m.tiles.size());
  if (count > 0) {
    std::memcpy(m.rows, band.InputRows(), sizeof m.rows);
    // Few long tiles (a sub-sampled phase) go one at a time.
    const int32_t chunk = count >= 8 * workerCount_ ? kTileChunk : 1;
    workers_->Run(&CMorvSession::MeasuredRowItem, &m, count, chunk);
    for (int32_t k = 0; k < count; ++k) {
      InitMORVBlock(m.tiles[static_cast<size_t>(k)]);
      core.tileCounter = firstCounter + m.tiles[static_cast<size_t>(k)];
      MeasureWorkedTile(m.found.get() + static_cast<size_t>(k) * m.stride, entry);
    }
  }
  core.tileCounter = firstCounter + r.tilesInRow;
  return AdvanceTileRow(band, nullptr, entry, false);
}

void CMorvSession::MeasuredRowItem(void* context, int32_t worker, int32_t item) {
  const MeasuredRow& m = *static_cast<const MeasuredRow*>(context);
  uint16_t* rows[CMorvBand::kRowPointers];
  const int32_t offset = m.offsets[static_cast<size_t>(item)];
  for (int k = 0; k < CMorvBand::kRowPointers; ++k) {
    rows[k] = m.rows[k] ? m.rows[k] + offset : nullptr;
  }
  WorkStatisticsTile(rows, *m.entry, m.scratch[worker],
                     m.found.get() + static_cast<size_t>(item) * m.stride);
}

void CMorvSession::RoundItem(void* context, int32_t worker, int32_t item) {
  const RowRound& round = *static_cast<const RowRound*>(context);
  // The stores first: each takes as long as several tiles, and the round
  // ends sooner with the short items last.
  if (round.store) {
    if (item < CMorvBand::kRowPointers) {
      StoreRowLine(*round.store, round.storeRows[item], item);
      return;
    }
    item -= CMorvBand::kRowPointers;
  }
  WorkRowTile(*round.work, worker, item);
}

void CMorvSession::StoreRowLine(const RowWork& work, uint16_t* row, int32_t line) {
  if (!row) return;
  for (int32_t i = 0; i < work.tiles; ++i) {
    StoreWorkedTileLine(tileInLineRuns(work.results.get(), work.lineStride, line, i),
                        row + work.offsets[static_cast<size_t>(i)], line, *work.entry);
  }
}

void CMorvSession::WorkRowTile(RowWork& work, int32_t worker, int32_t item) {
  uint16_t* rows[CMorvBand::kRowPointers];
  const int32_t offset = work.offsets[static_cast<size_t>(item)];
  for (int k = 0; k < CMorvBand::kRowPointers; ++k) {
    rows[k] = work.rows[k] ? work.rows[k] + offset : nullptr;
  }
  TileScratch& scratch = work.scratch[worker];
  WorkTile(rows, *work.entry, scratch, scratch.result);
  spreadTileLines(scratch.result, work.results.get(), work.lineStride, item);
}

void CMorvSession::TouchBandsAhead(int32_t keepRows) {
  // Bands too small for it need no help.
  for (const CMorvBand* band : {inputBand_.get(), outputBand_.get()}) {
    if (band->halfRows() < 2 * keepRows) return;
  }
  StartWorkers();
  if (!workers_) return;
  CMorvBand::Span spans[2 * CMorvBand::kMostSpans];
  int count = inputBand_->SpansInLine(keepRows, spans);
  count += outputBand_->SpansInLine(keepRows, spans + count);
  // Pieces of 256 KB: a few hundred items for a large frame's bands.
  constexpr size_t kPieceSamples = size_t{128} << 10;
  touchChunks_.clear();
  try {
    for (int i = 0; i < count; ++i) {
      for (size_t at = 0; at < spans[i].samples; at += kPieceSamples) {
        touchChunks_.push_back(
            CMorvBand::Span{spans[i].first + at, std::min(kPieceSamples, spans[i].samples - at)});
      }
    }
  } catch (const std::exception&) {
    return;
  }
  if (touchChunks_.empty()) return;
  workers_->Offer(&CMorvSession::TouchItem, this, static_cast<int32_t>(touchChunks_.size()), 1);
  touching_ = true;
}

void CMorvSession::TouchItem(void* context, int32_t, int32_t item) {
  const CMorvBand::Span& piece =
      static_cast<const CMorvSession*>(context)->touchChunks_[static_cast<size_t>(item)];
  // One store a page: the rows are read or cleared before anything uses them.
  constexpr size_t kPageSamples = 4096 / sizeof(uint16_t);
  for (size_t i = 0; i < piece.samples; i += kPageSamples) piece.first[i] = 0;
}

void CMorvSession::FinishTouch() {
  if (!touching_) return;
  touching_ = false;
  workers_->Finish();
}

bool CMorvSession::MayWorkApart(uint32_t type, bool statistics) const {
  MORVProcessInstructions planned{};
  GetMORVProcessInstructions(type, &planned);
  for (int32_t p = 0; p < planned.phaseCount; ++p) {
    const MORVPhaseEntry& entry = planned.phases[p];
    if (statistics ? MayMeasureTilesApart(entry) : MayWorkTilesApart(entry)) {
      return workerCount_ > 1;
    }
  }
  return false;
}

bool CMorvSession::PrepareRowsApart(const MORVPhaseEntry& entry) {
  if (workerCount_ <= 1 || !WorksTilesApart(entry)) return false;
  const int32_t tiles = std::max(resume_.grid.tilesEvenRow, resume_.grid.tilesOddRow);
  try {
    StartWorkers();
    if (!workers_) return false;
    scratch_.resize(static_cast<size_t>(workers_->Count()));
    for (RowWork& work : rowWork_) {
      work.entry = &entry;
      work.scratch = scratch_.data();
      work.offsets.resize(static_cast<size_t>(tiles));
      work.lineStride = static_cast<size_t>(tiles) * kTileSide;
      const size_t results = static_cast<size_t>(tiles) * kResultFloats;
      if (work.resultsSize < results) {
        work.results.reset(new float[results]);
        work.resultsSize = results;
      }
      work.pending = false;
    }
  } catch (const std::exception&) {
    // No memory for the rows apart: the caller's thread works them alone.
    StopWorkers();
    return false;
  }
  inputBand_->SetStreamed(true);
  outputBand_->SetStreamed(true);
  return true;
}

int32_t CMorvSession::RunTileRowApart(CMorvBand& input, CMorvBand& output,
                                      MORVPhaseEntry& entry, bool within) {
  ResumeState& r = resume_;
  const int32_t slot = r.tileRow & 1;
  RowWork& work = rowWork_[slot];
  work.tiles = r.tilesInRow;
  work.tileRow = r.tileRow;
  std::memcpy(work.rows, input.InputRows(), sizeof work.rows);
  int32_t offset = 0;
  for (int32_t i = 0; i < work.tiles; ++i) {
    work.offsets[static_cast<size_t>(i)] = offset;
    offset += TileStep(i, work.tiles);
  }
  // The row before is stored while this one is worked.
  TakePendingRow(output);
  round_.work = &work;
  // Only the pass's own thread adds to the timings.
  PassTimer roundTimer(within ? -1 : kTimeRowRounds);
  workers_->Run(&CMorvSession::RoundItem, &round_,
                work.tiles + (round_.store ? CMorvBand::kRowPointers : 0), kTileChunk);
  roundTimer.Stop();
  if (const int32_t stored = FinishStoredRow(output, within)) return stored;
  work.pending = true;
  pendingSlot_ = slot;
  if (entry.overlapped) {
    r.oddRow = !r.oddRow;
    r.tilesInRow = r.oddRow ? r.grid.tilesOddRow : r.grid.tilesEvenRow;
  }
  work.step = NextRowStep();
  work.oddRow = r.oddRow;
  if (within) {
    input.MoveWithinHalf(work.step, r.oddRow);
    return 0;
  }
  return input.Advance(work.step, r.oddRow, false, false);
}

int32_t CMorvSession::TileStep(int32_t tile, int32_t tiles) const {
  const TileGrid& g = resume_.grid;
  return (tile == tiles - 2 && g.lastTileStep) ? g.lastTileStep : g.tileStep;
}

int32_t CMorvSession::NextRowStep() const {
  const ResumeState& r = resume_;
  return (r.tileRow == r.grid.tileRows - 2 && r.grid.lastBandStep) ? r.grid.lastBandStep
                                                                   : r.grid.bandStep;
}

bool CMorvSession::NextRowLeavesHalves(const CMorvBand& input, const CMorvBand& output) const {
  const RowWork& stored = rowWork_[pendingSlot_];
  return input.LeavesHalf(NextRowStep()) || (stored.pending && output.LeavesHalf(stored.step));
}

int32_t CMorvSession::RunRowsApart(CMorvBand& input, CMorvBand& output, MORVPhaseEntry& entry,
                                   uint32_t budget, int32_t* ran,
                                   const std::atomic<bool>* servicing) {
  ResumeState& r = resume_;
  while (r.tileRow < r.grid.tileRows) {
    const int32_t step = NextRowStep();
    const RowWork& stored = rowWork_[pendingSlot_];
    if (!input.StaysInHalf(step) || (stored.pending && !output.StaysInHalf(stored.step))) {
      // Rows of the current halves not yet serviced: while the pass's
      // thread services them, wait for them; a move past a half's end is
      // the pass's thread's to make.
      if (!servicing || NextRowLeavesHalves(input, output)) break;
      if (!servicing->load()) break;
      std::this_thread::yield();
      continue;
    }
    if (const int32_t result = RunTileRowApart(input, output, entry, true)) return result;
    ++r.tileRow;
    ++*ran;
    if (Elapsed(1) > budget) break;
  }
  return 0;
}

void CMorvSession::RowsBesideItem(void* context, int32_t, int32_t) {
  RowsBeside& b = *static_cast<RowsBeside*>(context);
  b.result = b.session->RunRowsApart(*b.input, *b.output, *b.entry, b.budget, &b.ran, &b.servicing);
  b.done.store(true);
}

int32_t CMorvSession::RunRowsBeside(CMorvBand& input, CMorvBand& output, MORVPhaseEntry& entry,
                                    uint32_t budget, int32_t* ran) {
  *ran = 0;
  if (!rowsRunner_ ||
      (!input.ServicePending() && !output.ServicePending() && !output.WritesFinishedRows())) {
    return RunRowsApart(input, output, entry, budget, ran);
  }
  // A row that moves a band past a half's end runs on this thread, which
  // services only the rows it reaches.
  if (NextRowLeavesHalves(input, output)) return 0;
  PassTimer besideTimer(kTimeRowsBeside);
  RowsBeside& beside = beside_;
  beside.session = this;
  beside.input = &input;
  beside.output = &output;
  beside.entry = &entry;
  beside.budget = budget;
  beside.ran = 0;
  beside.servicing.store(true);
  beside.done.store(false);
  beside.result = 0;
  // The rows go to the runner's thread (which starts them at once, or the
  // Finish below runs them here once the host transfers are done).
  rowsRunner_->Offer(&CMorvSession::RowsBesideItem, &beside, 1, 1);
  // The rows run beside touch no rows still to service, nor the host. The
  // current halves' rows, which they wait for, go first.
  int32_t serviced = 0;
  while (serviced == 0 && !beside.done.load()) {
    // Of two current halves in line, the one with fewer rows ready: the
    // rows wait for both.
    CMorvBand* band = nullptr;
    if (input.CurrentHalfPending() && output.CurrentHalfPending()) {
      band = output.ReadyRows() < input.ReadyRows() ? &output : &input;
    } else {
      band = input.CurrentHalfPending()    ? &input
             : output.CurrentHalfPending() ? &output
             : input.ServicePending()      ? &input
             : output.ServicePending()     ? &output
                                           : nullptr;
    }
    if (band) {
      serviced = band->ServiceSome(kServiceRows);
    } else if (output.FinishedRowsWaiting() >= kServiceRows) {
      serviced = output.WriteFinishedRows(kServiceRows);
    } else if (output.WritesFinishedRows()) {
      // The output's next finished rows come as the rows are worked.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      break;
    }
  }
  beside.servicing.store(false);
  PassTimer waitTimer(kTimeBesideWait);
  rowsRunner_->Finish();
  *ran = beside.ran;
  return beside.result != 0 ? beside.result : serviced;
}

void CMorvSession::TakePendingRow(CMorvBand& output) {
  RowWork& work = rowWork_[pendingSlot_];
  round_.store = work.pending ? &work : nullptr;
  if (round_.store) std::memcpy(round_.storeRows, output.OutputRows(), sizeof round_.storeRows);
}

int32_t CMorvSession::FinishStoredRow(CMorvBand& output, bool within) {
  if (!round_.store) return 0;
  RowWork& work = *round_.store;
  round_.store = nullptr;
  work.pending = false;
  InitMORVRow(work.tiles, work.tileRow);
  if (work.tiles > 0) InitMORVBlock(work.tiles - 1);
  Core().tileCounter += work.tiles;
  output.MarkDirty();
  if (within) {
    output.MoveWithinHalf(work.step, work.oddRow);
    return 0;
  }
  return output.Advance(work.step, work.oddRow, true, resume_.finalOutput);
}

int32_t CMorvSession::StorePendingRow(CMorvBand& output) {
  TakePendingRow(output);
  if (!round_.store) return 0;
  round_.work = nullptr;
  workers_->Run(&CMorvSession::RoundItem, &round_, CMorvBand::kRowPointers, kTileChunk);
  return FinishStoredRow(output);
}

int32_t CMorvSession::StatisticsStep(uint32_t type, const MORVImageDesc& input,
                                     const MORVImageDesc& statisticsImage,
                                     const MorvImageInfoRecord& info) {
  (void)info;
  ResumeState& r = resume_;
  CMorvBand& band = *statisticsBand_;
  const uint32_t budget = static_cast<uint32_t>(std::max(budgetMs_, 0));
  bool inPhase = r.resume;
  if (!r.resume) {
    GetMORVProcessInstructions(type, &instructions_);
    // A type without phases in this core mode would never finish.
    if (instructions_.phaseCount == 0) return MORV_ERR_INPUT;
    r.phaseCounter = phaseIndex_;
    if (const int32_t result = band.Setup(input, bandRows_, false, true, settings_)) {
      return HostFailure(result);
    }
    r.phase = 0;
  }
  const int32_t count = instructions_.phaseCount;
  for (;;) {
    if (!inPhase) {
      if (r.phase >= count) {
        phaseIndex_ = r.phaseCounter;
        r.resume = false;
        return 0;
      }
      MORVPhaseEntry& entry = instructions_.phases[r.phase];
      if (const int32_t result = AllocatePhaseBuffers(entry)) return HostFailure(result);
      r.grid = ComputeTileGrid(entry.overlapped != 0, true, type, band.regionColumns(),
                               band.regionRows());
      // A phase that measures every factor-th tile row reads only those
      // rows, and the last tile row's (its last tile is measured too).
      const int32_t factor =
          SubsamplingFactor(entry.id, static_cast<uint32_t>(r.grid.tileCount));
      if (factor > 0 && r.grid.tileRows >= 2) {
        const int32_t lastStep = r.grid.lastBandStep ? r.grid.lastBandStep : r.grid.bandStep;
        band.SetRowsTaken(factor * r.grid.bandStep, kTileSide,
                          (r.grid.tileRows - 2) * r.grid.bandStep + lastStep);
      } else {
        band.SetRowsTaken(0, 0, 0);
      }
      if (const int32_t result = band.Advance(0, false, false, false)) {
        return HostFailure(result);
      }
      InitMORVPhase(r.grid.tileRows, static_cast<uint32_t>(r.grid.tileCount), input.left,
                    input.top, &entry);
      r.firstTile = true;
      r.tileRow = 0;
      r.oddRow = false;
      r.tilesInRow = r.grid.tilesEvenRow;
      r.apart = false;
      inPhase = true;
    }
    MORVPhaseEntry& entry = instructions_.phases[r.phase];
    PassTimer phaseTimer(kTimeStatisticsPhaseFirst + std::min<int32_t>(entry.id, 39));
    while (r.tileRow < r.grid.tileRows) {
      // The phase's first tile row sets it up, its last ends it: both run
      // here alone; the rows between may be measured apart.
      if (r.tileRow == 1) r.apart = PrepareMeasuringApart(entry);
      const bool apart = r.apart && r.tileRow < r.grid.tileRows - 1;
      const int32_t result = apart ? MeasureTileRowApart(band, entry)
                                   : RunTileRow(band, nullptr, entry, false);
      if (result != 0) return HostFailure(result);
      rowsConsumed_ += entry.overlapped ? 4 : 16;
      ++r.tileRow;
      const bool lastRowOfPass = r.tileRow == r.grid.tileRows && r.phase == count - 1;
      const bool waitForInput = availableInputRow_ < input.bottom - 1 &&
                                availableInputRow_ + 1 < bandRows_ + rowsConsumed_;
      if (Elapsed(1) > budget || waitForInput) {
        UpdateProgress(r.phaseCounter, phaseCount_, r.tileRow - 1, r.grid.tileRows);
        if (!lastRowOfPass) {
          r.resume = true;
          phaseIndex_ = r.phaseCounter;
          return 0;
        }
      }
    }
    // Phase end.
    UpdateProgress(r.phaseCounter, phaseCount_, r.grid.tileRows - 1, r.grid.tileRows);
    ++r.phaseCounter;
    if (r.phase < count - 1) {
      FreePhaseBuffers(entry, false);
    } else {
      // The blob: the band's memory goes back first, then the statistics
      // image is filled, scrambled and written.
      band.Release();
      const uint32_t size = SizeofNormalizeStatistics(type, 0);
      // The host takes every plane it says the image has; the blob fills
      // the first.
      uint64_t imageBytes = 0;
      uint64_t allBytes = 0;
      if (!StatisticsImageBytes(statisticsImage, size, &imageBytes, &allBytes)) {
        return MORV_ERR_RECTANGLE;
      }
      void* buffer = nullptr;
      if (const int32_t result = AllocateBlock(&buffer, static_cast<uint32_t>(allBytes))) {
        return HostFailure(result);
      }
      // AllocateBlock cleared it: the bytes after the blob carry nothing of
      // the host's memory into the work file.
      GetNormalizeStatistics(buffer, type, 0);
      ScrambleBlob(static_cast<uint8_t*>(buffer), imageBytes);
      MORVRect rect{statisticsImage.right, statisticsImage.left, statisticsImage.top,
                    statisticsImage.bottom};
      const int32_t written = settings_.writeRowsProc(&rect, static_cast<uint16_t*>(buffer),
                                                      statisticsImage.hostImage);
      FreeBlock(buffer);
      if (written != 0) return HostFailure(written);
      for (int p = 0; p < count; ++p) FreePhaseBuffers(instructions_.phases[p], true);
      passComplete_ = true;
    }
    ++r.phase;
    r.resume = false;
    inPhase = false;
  }
}

int32_t CMorvSession::ProcessingStep(uint32_t type, const MORVImageDesc& input,
                                     const MORVImageDesc& second, const MORVImageDesc& output,
                                     const MORVImageDesc& statisticsImage,
                                     MorvImageInfoRecord& info, bool final,
                                     int32_t* completion) {
  ResumeState& r = resume_;
  const uint32_t budget = static_cast<uint32_t>(std::max(budgetMs_, 0));
  bool inPhase = r.resume;
  if (!r.resume) {
    if (const int32_t result =
            BeginProcessingPass(type, input, second, output, statisticsImage, final)) {
      return result;
    }
  }
  const int32_t count = instructions_.phaseCount;
  for (;;) {
    if (!inPhase) {
      if (r.phase >= count) {
        phaseIndex_ = r.phaseCounter;
        r.resume = false;
        return 0;
      }
      if (const int32_t result = StartProcessingPhase(type, final)) return result;
      inPhase = true;
    }
    MORVPhaseEntry& entry = instructions_.phases[r.phase];
    const bool writes = entry.writesOutput != 0;
    PassTimer phaseTimer(kTimePhaseFirst + std::min<int32_t>(entry.id, 39));
    bool paused = false;
    if (const int32_t result = RunProcessingRows(entry, writes, budget, final, &paused)) {
      return result;
    }
    if (paused) return 0;
    if (const int32_t result = EndProcessingPhase(entry, writes, final, info, completion)) {
      return result;
    }
    ++r.phase;
    r.resume = false;
    inPhase = false;
  }
}

int32_t CMorvSession::BeginProcessingPass(uint32_t type, const MORVImageDesc& input,
                                          const MORVImageDesc& second,
                                          const MORVImageDesc& output,
                                          const MORVImageDesc& statisticsImage, bool final) {
  PassTimer setupTimer(kTimeProcessingSetup);
  ResumeState& r = resume_;
  r.inputCopy = input;
  r.secondCopy = second;
  if (WorksOnMarginImage(type)) {
    // The bands cover the margin image whole.
    Widen(r.inputCopy, kMarginWidth);
    Widen(r.secondCopy, kMarginWidth);
  }
  if (const int32_t result = LoadStatisticsImage(type, statisticsImage)) return result;
  ApplyEngineParameters(config_);
  GetMORVProcessInstructions(type, &instructions_);
  // A type without phases in this core mode would never finish.
  if (instructions_.phaseCount == 0) return MORV_ERR_INPUT;
  r.phaseCounter = phaseIndex_;
  if (const int32_t result = SetUpProcessingBands(instructions_.phases[0].wholeImage != 0)) {
    return HostFailure(result);
  }
  if (final) {
    // The output levels are those of this pass's samples.
    const uint16_t maxLevel = static_cast<uint16_t>((1u << settings_.bitsPerSample) - 1);
    outputBand_->SetOutputTarget(output, invertOutput_, maxLevel,
                                 type != 5 && type != 7 && type != 8);
  }
  r.phase = 0;
  return 0;
}

int32_t CMorvSession::LoadStatisticsImage(uint32_t type, const MORVImageDesc& statisticsImage) {
  // The whole statistics image, kept until the pass ends: the core reads
  // its tables in place.
  uint64_t bytes = 0;
  uint64_t allBytes = 0;
  if (!StatisticsImageBytes(statisticsImage, kMorvBlobFixedSize, &bytes, &allBytes)) {
    return MORV_ERR_BLOB;
  }
  ForgetStatisticsData();
  FreeBlock(statisticsBuffer_);
  if (const int32_t result =
          AllocateBlock(&statisticsBuffer_, static_cast<uint32_t>(allBytes))) {
    return HostFailure(result);
  }
  statisticsBufferSize_ = static_cast<uint32_t>(bytes);
  MORVRect rect{statisticsImage.width, 0, 0, statisticsImage.height};
  if (const int32_t result = settings_.readRowsProc(
          &rect, static_cast<uint16_t*>(statisticsBuffer_), statisticsImage.hostImage)) {
    return HostFailure(result);
  }
  UnscrambleBlob(static_cast<uint8_t*>(statisticsBuffer_), statisticsBufferSize_);
  ClearNormalizeStatistics();
  const int32_t loaded = SetNormalizeStatisticsChecked(
      statisticsBuffer_, statisticsBufferSize_, static_cast<int32_t>(type), 0);
  if (loaded == kMorvBlobDownsizedTooSmall) return MORV_ERR_BLOB_TOO_SMALL;
  if (loaded != 0) return MORV_ERR_BLOB;
  return 0;
}

int32_t CMorvSession::SetUpProcessingBands(bool whole) {
  if (const int32_t result = inputBand_->Setup(resume_.inputCopy, bandRows_, whole, true, settings_)) {
    return result;
  }
  return outputBand_->Setup(resume_.secondCopy, bandRows_, whole, false, settings_);
}

int32_t CMorvSession::StartProcessingPhase(uint32_t type, bool final) {
  ResumeState& r = resume_;
  CMorvBand& in = *inputBand_;
  CMorvBand& out = *outputBand_;
  MORVPhaseEntry& entry = instructions_.phases[r.phase];
  if (const int32_t result = AllocatePhaseBuffers(entry)) return HostFailure(result);
  r.finalOutput = final && r.phase == instructions_.phaseCount - 1;
  const bool writes = entry.writesOutput != 0;
  r.grid = ComputeTileGrid(entry.overlapped != 0, false, type, in.regionColumns(),
                           in.regionRows());
  // A phase whose rows will be worked apart primes its bands' second
  // halves behind its first tile rows.
  const bool streamed = r.finalOutput && writes && workerCount_ > 1 && WorksTilesApart(entry);
  in.SetStreamed(streamed);
  out.SetStreamed(streamed);
  if (streamed) {
    // The service buffers' first touch, on the workers.
    for (CMorvBand* band : {&in, &out}) {
      size_t bytes = 0;
      uint8_t* const rows = band->ReserveServiceRows(CMorvBand::kWriteRows, &bytes);
      if (rows) ClearBlock(rows, bytes);
    }
  }
  if (const int32_t result = in.Advance(0, false, false, false)) return HostFailure(result);
  if (writes) {
    if (const int32_t result = out.Advance(0, false, true, r.finalOutput)) {
      return HostFailure(result);
    }
  }
  InitMORVPhase(r.grid.tileRows, static_cast<uint32_t>(r.grid.tileCount), in.left(), in.top(),
                &entry);
  r.firstTile = true;
  r.tileRow = 0;
  r.oddRow = false;
  r.tilesInRow = r.grid.tilesEvenRow;
  r.apart = false;
  if (streamed && r.grid.tileRows >= 2) {
    TouchBandsAhead(r.grid.bandStep + CMorvBand::kRowPointers);
  }
  return 0;
}

int32_t CMorvSession::RunProcessingRows(MORVPhaseEntry& entry, bool writes, uint32_t budget,
                                        bool final, bool* paused) {
  ResumeState& r = resume_;
  CMorvBand& in = *inputBand_;
  CMorvBand& out = *outputBand_;
  while (r.tileRow < r.grid.tileRows) {
    // The phase's first tile row runs here alone: its first tile sets the
    // phase up, which the tiles worked apart then only read. A phase that
    // writes the pass's output may then work its rows apart.
    if (r.tileRow == 1 && r.finalOutput && writes) r.apart = PrepareRowsApart(entry);
    // The rows that keep the bands inside their halves run beside this
    // thread's host transfers; a row that moves a band on runs here.
    int32_t ran = 0;
    if (r.apart) {
      if (const int32_t result = RunRowsBeside(in, out, entry, budget, &ran)) {
        return HostFailure(result);
      }
    }
    if (ran == 0) {
      const int32_t result =
          r.apart ? RunTileRowApart(in, out, entry) : RunTileRow(in, &out, entry, writes);
      if (result != 0) return HostFailure(result);
      ++r.tileRow;
    }
    FinishTouch();
    const bool lastRowOfPass =
        r.tileRow == r.grid.tileRows && r.phase == instructions_.phaseCount - 1;
    // The last row of a final pass runs on past the budget: the pass ends
    // within this call.
    if (Elapsed(1) > budget && !(lastRowOfPass && final)) {
      if (const int32_t stored = StorePendingRow(out)) return HostFailure(stored);
      UpdateProgress(r.phaseCounter, phaseCount_, r.tileRow - 1, r.grid.tileRows);
      r.resume = true;
      phaseIndex_ = r.phaseCounter;
      *paused = true;
      return 0;
    }
  }
  return 0;
}

int32_t CMorvSession::EndProcessingPhase(MORVPhaseEntry& entry, bool writes, bool final,
                                         MorvImageInfoRecord& info, int32_t* completion) {
  ResumeState& r = resume_;
  CMorvBand& in = *inputBand_;
  CMorvBand& out = *outputBand_;
  if (const int32_t stored = StorePendingRow(out)) return HostFailure(stored);
  // Every input row the phase's band took is read, as without the
  // workers; the output's rows go out with its flush.
  if (const int32_t read = in.ServiceAll()) return HostFailure(read);
  in.SetStreamed(false);
  out.SetStreamed(false);
  UpdateProgress(r.phaseCounter, phaseCount_, r.grid.tileRows - 1, r.grid.tileRows);
  ++r.phaseCounter;
  if (r.phase == instructions_.phaseCount - 1) return FinishProcessingPass(writes, final, completion);
  return HandOverToNextPhase(entry, writes, info);
}

int32_t CMorvSession::FinishProcessingPass(bool writes, bool final, int32_t* completion) {
  CMorvBand& in = *inputBand_;
  CMorvBand& out = *outputBand_;
  // The whole margin image is the host's once the pass ends.
  if (const int32_t built = BuildMarginRows(margin_.outRows)) return HostFailure(built);
  EndMarginImage();
  if (writes) {
    if (const int32_t result = out.Flush(final, true)) return HostFailure(result);
  }
  in.Release();
  out.Release();
  for (int p = 0; p < instructions_.phaseCount; ++p) {
    FreePhaseBuffers(instructions_.phases[p], true);
  }
  ForgetStatisticsData();
  FreeBlock(statisticsBuffer_);
  statisticsBufferSize_ = 0;
  if (completion) *completion = 1;
  passComplete_ = true;
  return 0;
}

int32_t CMorvSession::HandOverToNextPhase(MORVPhaseEntry& entry, bool writes,
                                          MorvImageInfoRecord& info) {
  CMorvBand& in = *inputBand_;
  CMorvBand& out = *outputBand_;
  // The phase's buffers go but those it keeps for the phases after it.
  FreePhaseBuffers(entry, false);
  const MORVPhaseEntry& next = instructions_.phases[resume_.phase + 1];
  if (next.wholeImage == entry.wholeImage) {
    if (writes) {
      if (const int32_t result = out.Flush(false, false)) return HostFailure(result);
      // This phase's output is the next phase's input.
      if (out.FitsOneHalf()) in.ExchangeMemory(out);
    }
    return 0;
  }
  // The next phase takes the image whole where this one took it in bands,
  // or the other way: the bands are made anew.
  if (const int32_t result = out.Flush(false, false)) return HostFailure(result);
  in.Release();
  out.Release();
  if (const int32_t result = SetUpProcessingBands(next.wholeImage != 0)) {
    return HostFailure(result);
  }
  info.width = static_cast<uint16_t>(in.regionColumns());
  info.height = static_cast<uint16_t>(in.regionRows());
  InitMORVImageProcess(&info);
  return 0;
}

// The margin image D: C's rectangle at D's rectangle with every margin
// sample mirrored, made in strips of D's widened rectangle as far as the
// pass's bands need it: MORVBegin makes the first strip, and each band
// access to D's rows makes the strips above the rows it touches (the gate).
// A pass working its tiles on the workers thus makes D while they work,
// a few rows at a time, and reads it back behind. The strips: the top
// margin with the 24 rows it mirrors, then kMarginStripRows rows at a
// time, then the bottom margin, which reads the last 24 rows again; so
// input is read in order, those 24 rows twice.
int32_t CMorvSession::StartMarginImage(const MORVImageDesc& c, const MORVImageDesc& d) {
  MarginBuild& b = margin_;
  b = MarginBuild{};
  b.c = c;
  b.d = d;
  b.rows = PassRows(c);
  b.columns = PassColumns(c);
  b.outRows = b.rows + 2 * kMarginWidth;
  b.channels = std::min(std::max(c.samplesPerPixel, 1), kPassChannels);
  const int32_t outColumns = b.columns + 2 * kMarginWidth;
  const int32_t stripRows = std::max(2 * kMarginWidth, kMarginStripRows);
  const uint64_t stripSamples = static_cast<uint64_t>(outColumns) * stripRows * b.channels;
  const uint64_t sourceSamples = static_cast<uint64_t>(b.columns) * stripRows * b.channels;
  const uint64_t bytes = 2 * (2 * stripSamples + sourceSamples);
  if (bytes > 0xFFFFFFFFu) return 1;
  if (const int32_t result = settings_.allocProc(&b.block, static_cast<uint32_t>(bytes))) {
    b.block = nullptr;
    return result;
  }
  // Its first touch, shared by the workers when the pass has them.
  ClearBlock(static_cast<uint8_t*>(b.block), bytes);
  b.strips[0] = static_cast<uint16_t*>(b.block);
  b.strips[1] = b.strips[0] + stripSamples;
  b.source = b.strips[1] + stripSamples;
  b.active = true;
  return BuildMarginRows(1);
}

void CMorvSession::EndMarginImage() {
  if (margin_.block) settings_.freeProc(margin_.block);
  margin_ = MarginBuild{};
}

int32_t CMorvSession::MarginGate(void* context, void* hostImage, const MORVRect& rect,
                                 uint16_t* into, bool* served) {
  CMorvSession& session = *static_cast<CMorvSession*>(context);
  MarginBuild& b = session.margin_;
  if (!b.block || hostImage != b.d.hostImage) return 0;
  const int32_t top = rect.top - (b.d.top - kMarginWidth);
  const int32_t bottom = rect.bottom - (b.d.top - kMarginWidth);
  if (const int32_t result = session.BuildMarginRows(bottom)) return result;
  if (!into) {
    // A band writes into D: the strips no longer say what D holds.
    b.stripTop[0] = b.stripEnd[0] = b.stripTop[1] = b.stripEnd[1] = 0;
    return 0;
  }
  const bool whole = rect.left == b.d.left - kMarginWidth &&
                     rect.right == b.d.right + kMarginWidth;
  if (whole && served) *served = session.ServeMarginRows(top, bottom, into);
  return 0;
}

bool CMorvSession::ServeMarginRows(int32_t top, int32_t bottom, uint16_t* into) const {
  const MarginBuild& b = margin_;
  const auto holds = [&](int32_t y) {
    for (int s = 0; s < 2; ++s) {
      if (y >= b.stripTop[s] && y < b.stripEnd[s]) return s;
    }
    return -1;
  };
  if (top >= bottom || holds(top) < 0 || holds(bottom - 1) < 0) return false;
  const size_t outColumns = static_cast<size_t>(b.columns) + 2 * kMarginWidth;
  const int32_t n = bottom - top;
  for (int32_t y = top; y < bottom;) {
    const int s = holds(y);
    if (s < 0) return false;
    const int32_t end = std::min(bottom, b.stripEnd[s]);
    const int32_t stripRows = b.stripEnd[s] - b.stripTop[s];
    for (int32_t ch = 0; ch < b.channels; ++ch) {
      std::memcpy(into + (static_cast<size_t>(ch) * n + (y - top)) * outColumns,
                  b.strips[s] + (static_cast<size_t>(ch) * stripRows + (y - b.stripTop[s])) * outColumns,
                  static_cast<size_t>(end - y) * outColumns * sizeof(uint16_t));
    }
    y = end;
  }
  return true;
}

int32_t CMorvSession::BuildMarginRows(int32_t until) {
  MarginBuild& b = margin_;
  const int32_t m = kMarginWidth;
  const int32_t outColumns = b.columns + 2 * m;
  while (b.active && b.built < std::min(until, b.outRows)) {
    const int32_t y0 = b.built;
    const int32_t y1 = y0 == 0 ? std::min(2 * m, b.outRows)
                       : y0 < m + b.rows ? std::min(y0 + kMarginStripRows, m + b.rows)
                                         : b.outRows;
    int32_t first = b.rows;
    int32_t last = -1;
    for (int32_t y = y0; y < y1; ++y) {
      const int32_t source = MirroredIndex(y, b.rows, m);
      first = std::min(first, source);
      last = std::max(last, source);
    }
    const int32_t sourceRows = last - first + 1;
    MORVRect read{b.c.right, b.c.left, b.c.top + first, b.c.top + last + 1};
    PassTimer readTimer(kTimeMarginRead);
    int32_t result = settings_.readRowsProc(&read, b.source, b.c.hostImage);
    readTimer.Stop();
    const int slot = b.made & 1;
    uint16_t* const strip = b.strips[slot];
    if (result == 0) {
      PassTimer mirrorTimer(kTimeMarginMirror);
      const int32_t n = y1 - y0;
      for (int32_t ch = 0; ch < b.channels; ++ch) {
        const uint16_t* plane = b.source + static_cast<size_t>(ch) * sourceRows * b.columns;
        uint16_t* target = strip + static_cast<size_t>(ch) * n * outColumns;
        for (int32_t y = y0; y < y1; ++y) {
          const uint16_t* row =
              plane + static_cast<size_t>(MirroredIndex(y, b.rows, m) - first) * b.columns;
          uint16_t* to = target + static_cast<size_t>(y - y0) * outColumns;
          // The row itself in the middle, its mirrored margins on both sides.
          for (int32_t x = 0; x < m; ++x) to[x] = row[MirroredIndex(x, b.columns, m)];
          std::memcpy(to + m, row, static_cast<size_t>(b.columns) * sizeof(uint16_t));
          for (int32_t x = m + b.columns; x < outColumns; ++x) {
            to[x] = row[MirroredIndex(x, b.columns, m)];
          }
        }
      }
      mirrorTimer.Stop();
      MORVRect write{b.d.right + m, b.d.left - m, b.d.top - m + y0, b.d.top - m + y1};
      PassTimer writeTimer(kTimeMarginWrite);
      result = settings_.writeRowsProc(&write, strip, b.d.hostImage);
    }
    if (result != 0) {
      // The pass fails; the strip is not made again.
      EndMarginImage();
      return result;
    }
    b.stripTop[slot] = y0;
    b.stripEnd[slot] = y1;
    ++b.made;
    b.built = y1;
    if (b.built >= b.outRows) b.active = false;
  }
  return 0;
}

}  // namespace morv
