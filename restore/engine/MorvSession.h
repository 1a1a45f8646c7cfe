// The processing session behind a MORV handle: it owns the copy of the
// host's settings, validates the geometry, negotiates band memory, configures
// the engine core through an engine holder, owns the three row bands and
// runs one pass (statistics or processing) in time slices of the caller's
// MORVProcess calls. Within a slice, a processing phase's tiles may be
// worked on the session's workers and its tile rows run on a thread beside
// the caller's; every thread of a slice is done when MORVProcess returns
// but the workers, which wait for the next slice and end at MORVEnd. The
// host's callbacks run on the caller's thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ColourJobs.h"
#include "EngineHolder.h"
#include "MORVLib.h"
#include "MorvBand.h"
#include "MorvCore.h"
#include "TileGrid.h"
#include "TileWorkers.h"
#include "phases/PhaseWiring.h"

struct MORVSession {
  virtual ~MORVSession() = default;
};

namespace morv {

// Process type of the processing pass from its switches.
uint32_t ProcessingType(const EngineConfig& config);
// Grain reduction's process types (4 and 6) work on the margin image: the
// processing pass's bands cover it whole.
bool WorksOnMarginImage(uint32_t type);

class CMorvSession : public MORVSession {
 public:
  CMorvSession();
  ~CMorvSession() override;

  uint32_t GetTimerTotal(int index) const { return timers_[index].total; }
  void SetHostType(const int32_t* type) { hostType_ = *type; }
  int32_t UseDefaultParameters();
  int32_t SetFloatParameter(int32_t id, float value);
  virtual int32_t CreateEngine();
  int32_t Init(const MORVSettings* settings, MORVSetupInfo* info, int32_t* error);
  void ReleaseEngine();
  int32_t CreateBands();
  void DeleteBands();
  int32_t FreeWorkMemory();
  int32_t ValidateSettings(const MORVSettings& settings) const;
  int32_t Run();
  bool IsDone() const;
  bool NeedsInput() const;

  int32_t Begin(int32_t* error);
  int32_t Process(int32_t budgetMs, uint32_t* percent, int32_t* error);
  int32_t End(int32_t* error);
  bool Complete() const { return finished_ || lastStepResult_ != 0; }
  void SetAvailableInputRow(int32_t row) { availableInputRow_ = row; }
  int32_t currentInputRow() const { return currentInputRow_; }
  int32_t currentOutputRow() const { return currentOutputRow_; }
  bool begun() const { return begun_; }
  int32_t hostType() const { return hostType_; }
  int32_t lastCallbackResult() const { return lastCallbackResult_; }
  // Threads working the pass's tiles, the caller's counted; 0 when none
  // runs.
  int32_t runningWorkers() const { return workers_ ? workers_->Count() : 0; }
  // The statistics image the host made after MORVInit (settings offset 88).
  void SetStatisticsImage(const MORVImageDesc& image) { settings_.statisticsImage = image; }

  // Pass drivers.
  int32_t StatisticsStep(uint32_t type, const MORVImageDesc& input,
                         const MORVImageDesc& statisticsImage, const MorvImageInfoRecord& info);
  int32_t ProcessingStep(uint32_t type, const MORVImageDesc& input, const MORVImageDesc& second,
                         const MORVImageDesc& output, const MORVImageDesc& statisticsImage,
                         MorvImageInfoRecord& info, bool final, int32_t* completion);
  // The margin image: its first strip (and the memory for the others) at
  // MORVBegin, then strips as far as the bands reach (see MarginGate), the
  // last two held until the pass ends.
  int32_t StartMarginImage(const MORVImageDesc& input, const MORVImageDesc& margin);
  int32_t BuildMarginRows(int32_t until);
  void EndMarginImage();

 protected:
  virtual std::unique_ptr<CMorvEngineHolder> MakeHolder() const = 0;

 private:
  struct Timer {
    uint32_t total = 0;
    uint32_t start = 0;
  };
  struct ResumeState {
    bool resume = false;
    MORVProcessInstructions instructions{};
    int32_t phase = 0;
    int32_t phaseCounter = 0;
    int32_t tileRow = 0;
    TileGrid grid{};
    int32_t tilesInRow = 0;
    bool oddRow = false;
    bool firstTile = false;
    bool finalOutput = false;
    MORVImageDesc inputCopy{};
    MORVImageDesc secondCopy{};
    // The phase's tiles may be worked (a statistics phase's measured) on
    // the workers, from its second tile row on, once its first has set it
    // up.
    bool apart = false;
  };
  // One tile row handed to the workers: its tiles' input rows are the row's
  // first pointers plus each tile's column offset. The tiles' results are
  // kept by line: every output line (channel and row of the tiles) has a
  // run of `lineStride` floats in `results`, holding that line of each
  // tile in tile order.
  struct RowWork {
    const MORVPhaseEntry* entry = nullptr;
    uint16_t* rows[CMorvBand::kRowPointers] = {};
    std::vector<int32_t> offsets;
    // Left unset when made: its pages are first touched by the workers.
    std::unique_ptr<float[]> results;
    size_t resultsSize = 0;
    size_t lineStride = 0;
    TileScratch* scratch = nullptr;
    int32_t tiles = 0;
    // Worked, not yet stored: the tile row, and how the output band then
    // moves (rows and the odd-row flag of the row after).
    bool pending = false;
    int32_t tileRow = 0;
    int32_t step = 0;
    bool oddRow = false;
  };
  // One round of the workers: a tile row's tiles worked and, when the row
  // before is pending, that row stored, one item per output row (channel
  // and row of the tiles; see StoreWorkedTileLine) at these pointers.
  struct RowRound {
    RowWork* work = nullptr;
    RowWork* store = nullptr;
    uint16_t* storeRows[CMorvBand::kRowPointers] = {};
  };
  // A statistics tile row handed to the workers: the tiles the phase
  // measures (their indexes in the row and column offsets) and, by item,
  // their findings, `stride` floats each.
  struct MeasuredRow {
    const MORVPhaseEntry* entry = nullptr;
    uint16_t* rows[CMorvBand::kRowPointers] = {};
    std::vector<int32_t> tiles;
    std::vector<int32_t> offsets;
    std::unique_ptr<float[]> found;
    size_t stride = 0;
    TileScratch* scratch = nullptr;
  };
  // The margin image being made: its rectangles, the rows made so far and
  // one block (from the host) for the last two strips made (their rows,
  // from D's widened top) and a strip's input rows. The strips stand in for
  // the host's reads of their rows until the pass ends or a band writes
  // into D.
  struct MarginBuild {
    bool active = false;
    MORVImageDesc c{};
    MORVImageDesc d{};
    int32_t rows = 0, columns = 0, outRows = 0, channels = 0;
    int32_t built = 0;
    int32_t made = 0;  // strips made
    void* block = nullptr;
    uint16_t* strips[2] = {};
    int32_t stripTop[2] = {};
    int32_t stripEnd[2] = {};
    uint16_t* source = nullptr;
  };
  static int32_t MarginGate(void* context, void* hostImage, const MORVRect& rect, uint16_t* into,
                            bool* served);
  // The rows [top, bottom) of D's widened rectangle from the strips held,
  // in the host's layout; false when they do not hold them all.
  bool ServeMarginRows(int32_t top, int32_t bottom, uint16_t* into) const;
  static void RoundItem(void* context, int32_t worker, int32_t item);
  static void WorkRowTile(RowWork& work, int32_t worker, int32_t item);
  static void StoreRowLine(const RowWork& work, uint16_t* row, int32_t line);

  // The processing pass's steps: the pass set up (the bands' rectangles,
  // the statistics image read whole and loaded, the phases, the bands and
  // the output's levels), a phase started, its tile rows run until they
  // end or the budget is spent (*paused, to resume at the next call), and
  // the phase ended: the pass finished after its last phase, else the
  // bands handed over to the next.
  int32_t BeginProcessingPass(uint32_t type, const MORVImageDesc& input,
                              const MORVImageDesc& second, const MORVImageDesc& output,
                              const MORVImageDesc& statisticsImage, bool final);
  int32_t LoadStatisticsImage(uint32_t type, const MORVImageDesc& statisticsImage);
  // The input and output bands over the pass's rectangles: in bands, or the
  // image whole. The host's result on failure.
  int32_t SetUpProcessingBands(bool whole);
  int32_t StartProcessingPhase(uint32_t type, bool final);
  int32_t RunProcessingRows(MORVPhaseEntry& entry, bool writes, uint32_t budget, bool final,
                            bool* paused);
  int32_t EndProcessingPhase(MORVPhaseEntry& entry, bool writes, bool final,
                             MorvImageInfoRecord& info, int32_t* completion);
  int32_t FinishProcessingPass(bool writes, bool final, int32_t* completion);
  int32_t HandOverToNextPhase(MORVPhaseEntry& entry, bool writes, MorvImageInfoRecord& info);

  // MORVInit's steps. The host's settings copied, the set-up record's
  // capacity noted; the image's channels, depth and resolution for the
  // engine; the pass's state from a previous pass cleared.
  void TakeSettings(const MORVSettings& host, const MORVSetupInfo* info);
  void DescribeImage();
  void ResetPass();
  // The rows and columns the engine works on: a statistics pass's input
  // rectangle, a processing pass's input rectangle or (with grain
  // reduction) its whole margin image.
  struct WorkArea {
    int32_t columns = 0;
    int32_t rows = 0;
  };
  // A pass's rectangles checked, its rows and the engine's switches set.
  int32_t SetUpStatisticsPass(WorkArea* work);
  int32_t SetUpProcessingPass(WorkArea* work);
  // The statistics image a statistics pass asks the host for; returns the
  // host memory it and the phases' buffers take beside the bands.
  uint64_t SizeStatisticsImage();
  // The fixed part of the statistics blob read from the host's statistics
  // image and loaded; *extra the host memory the whole image and the
  // phases' buffers take beside the bands.
  int32_t LoadBlobFixedPart(uint64_t* extra);
  // The band memory asked of the host, and the rows it buys each band.
  int32_t TakeBandMemory(const WorkArea& work, uint64_t extra, bool statisticsPass);
  // The set-up record back to the host, within the capacity it gave.
  void WriteSetupInfo(MORVSetupInfo* info) const;

  void StartTimer(int index);
  void StopTimer(int index);
  uint32_t Elapsed(int index) const;
  void ResetTimer(int index) { timers_[index].total = 0; }
  void UpdateProgress(int32_t phase, int32_t phases, int32_t tileRow, int32_t tileRows);
  int32_t AllocateBlock(void** block, uint32_t size);
  // Clears a block, on the workers when the pass has them and the block is
  // large.
  void ClearBlock(uint8_t* block, size_t size);
  struct ClearPieces {
    uint8_t* block = nullptr;
    size_t size = 0;
    size_t piece = 0;
  };
  void FreeBlock(void*& block);
  int32_t AllocatePhaseBuffers(MORVPhaseEntry& entry);
  void FreePhaseBuffers(MORVPhaseEntry& entry, bool keptToo);
  int32_t HostFailure(int32_t result);
  int32_t RunTileRow(CMorvBand& input, CMorvBand* output, MORVPhaseEntry& entry, bool writes);
  // The bands moved past the tile row just worked.
  int32_t AdvanceTileRow(CMorvBand& input, CMorvBand* output, const MORVPhaseEntry& entry,
                         bool writes);
  // Sets up the workers and the findings' memory for a statistics phase
  // whose tiles are measured apart; false when it runs on the caller's
  // thread alone.
  bool PrepareMeasuringApart(const MORVPhaseEntry& entry);
  // A statistics tile row's tiles worked on the workers, then measured here
  // in tile order.
  int32_t MeasureTileRowApart(CMorvBand& band, MORVPhaseEntry& entry);
  static void MeasuredRowItem(void* context, int32_t worker, int32_t item);
  // Starts the pass's workers when it has more than one thread and none
  // runs yet (none when they cannot be made), and lends them to the tone
  // tables' set-up; StopWorkers takes them back and joins them.
  void StartWorkers();
  void StopWorkers();
  static void RunChannelJobs(void* runner, colour::ChannelJob job, void* context, int count);
  // Fresh memory costs a page fault at its first touch, which on some
  // machines takes far longer than writing the page: before a phase that
  // works its rows apart, the workers touch the bands' halves in line for
  // service while this thread works the phase's first tile row (which
  // reaches no further than `keepRows` rows), and FinishTouch waits for
  // them after that row.
  void TouchBandsAhead(int32_t keepRows);
  static void TouchItem(void* context, int32_t thread, int32_t item);
  void FinishTouch();
  // True when a pass of this type has a phase that may work (a statistics
  // pass: measure) its rows apart, on more than one thread.
  bool MayWorkApart(uint32_t type, bool statistics) const;
  // Sets up the workers and the rows' memory for a phase whose tiles work
  // apart; false when it runs on the caller's thread alone.
  bool PrepareRowsApart(const MORVPhaseEntry& entry);
  // A tile row worked on the workers while the row before is stored.
  // Within: the bands' moves stay inside their halves (see RunRowsApart).
  int32_t RunTileRowApart(CMorvBand& input, CMorvBand& output, MORVPhaseEntry& entry,
                          bool within = false);
  // The band step of the next tile row.
  int32_t NextRowStep() const;
  // The column step from tile `tile` of a row of `tiles` to the next.
  int32_t TileStep(int32_t tile, int32_t tiles) const;
  // Whether the next tile row (or the pending row's store) moves a band past
  // its current half's end: a move the pass's thread makes.
  bool NextRowLeavesHalves(const CMorvBand& input, const CMorvBand& output) const;
  // The tile rows that follow as long as neither band's move leaves its
  // half and the budget lasts: `ran` of them.
  // While `servicing` holds, rows not yet serviced are waited for.
  int32_t RunRowsApart(CMorvBand& input, CMorvBand& output, MORVPhaseEntry& entry,
                       uint32_t budget, int32_t* ran,
                       const std::atomic<bool>* servicing = nullptr);
  // RunRowsApart on the rows runner's thread while this one moves the rows
  // of the halves the bands left behind through the host.
  int32_t RunRowsBeside(CMorvBand& input, CMorvBand& output, MORVPhaseEntry& entry,
                        uint32_t budget, int32_t* ran);
  // What the rows runner's item runs, and how it ends.
  struct RowsBeside {
    CMorvSession* session = nullptr;
    CMorvBand* input = nullptr;
    CMorvBand* output = nullptr;
    MORVPhaseEntry* entry = nullptr;
    uint32_t budget = 0;
    int32_t ran = 0;
    std::atomic<bool> servicing{true};
    std::atomic<bool> done{false};
    int32_t result = 0;
  };
  static void RowsBesideItem(void* context, int32_t thread, int32_t item);
  // Stores the worked row still pending and moves the output band past it.
  int32_t StorePendingRow(CMorvBand& output);
  // The pending row (if any) into the next round's stores; after the round,
  // the core's tile counters as MORVCore's stores leave them and the output
  // band moved past the row.
  void TakePendingRow(CMorvBand& output);
  int32_t FinishStoredRow(CMorvBand& output, bool within = false);
  uint32_t StatisticsType() const;

  std::unique_ptr<CMorvEngineHolder> holder_;
  bool holderExists_ = false;
  std::unique_ptr<CMorvBand> statisticsBand_;
  std::unique_ptr<CMorvBand> inputBand_;
  std::unique_ptr<CMorvBand> outputBand_;
  int32_t completion_[11] = {};
  bool begun_ = false;
  bool finished_ = false;
  bool invertOutput_ = false;
  int32_t lastStepResult_ = 0;
  MORVSettings settings_{};
  MORVSetupInfo info_{};
  EngineConfig config_;
  MorvImageInfoRecord imageInfo_{};
  int32_t currentInputRow_ = 0;
  int32_t currentOutputRow_ = 0;
  int32_t lastCallbackResult_ = 0;
  int32_t availableInputRow_ = 0;
  int32_t rowsConsumed_ = 0;
  int32_t budgetMs_ = 100;
  int32_t lastInputRow_ = 0;
  int32_t lastOutputRow_ = 0;
  int32_t phaseIndex_ = 0;
  int32_t phaseCount_ = 0;
  // The running process type's phases with the addresses of their buffers,
  // so that MORVEnd can free them.
  MORVProcessInstructions instructions_{};
  void* statisticsBuffer_ = nullptr;
  uint32_t statisticsBufferSize_ = 0;
  int32_t hostType_ = 0;
  int32_t bandRows_ = 0;
  int32_t statisticsWidth_ = 0;
  int32_t statisticsHeight_ = 0;
  Timer timers_[2];
  ResumeState resume_;
  bool passComplete_ = false;
  bool hostCallbacksKnown_ = false;
  // Threads of the pass (counted with the caller's), chosen at MORVBegin;
  // the workers run from the first tile row worked apart to MORVEnd.
  int32_t workerCount_ = 1;
  std::unique_ptr<TileWorkers> workers_;
  // One thread that runs tile rows (as the workers' owner) beside the
  // pass's thread's host transfers; started and stopped with the workers.
  std::unique_ptr<TileWorkers> rowsRunner_;
  RowsBeside beside_;
  std::vector<TileScratch> scratch_;
  std::vector<CMorvBand::Span> touchChunks_;
  ClearPieces clearing_;
  bool touching_ = false;
  RowWork rowWork_[2];
  int32_t pendingSlot_ = 0;
  RowRound round_;
  MeasuredRow measuredRow_;
  MarginBuild margin_;
};

class CMorvSession202 : public CMorvSession {
 protected:
  std::unique_ptr<CMorvEngineHolder> MakeHolder() const override;
};
class CMorvSession203 : public CMorvSession {
 protected:
  std::unique_ptr<CMorvEngineHolder> MakeHolder() const override;
};
class CMorvSession204 : public CMorvSession {
 protected:
  std::unique_ptr<CMorvEngineHolder> MakeHolder() const override;
};

}  // namespace morv
