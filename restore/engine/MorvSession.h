// The processing session behind a MORV handle: it owns the copy of the
// host's settings, validates the geometry, negotiates band memory, configures
// the engine core through an engine holder, owns the three row bands and
// runs one pass (statistics or processing) in time slices of the caller's
// MORVProcess calls. Within a slice, a processing phase's tile rows may be
// worked on the session's workers, which wait between slices and end at
// MORVEnd. The host's callbacks run on the caller's thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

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

class CMorvSession : public MORVSession {
 public:
  // Tile rows of a batch, and the ring of worked rows: a batch's rows and
  // the three before them, whose tiles add to the batch's first output
  // rows.
  static constexpr int32_t kBatchRows = 8;
  static constexpr int32_t kRingRows = kBatchRows + 4;
  // Output rows a batch stores at most: 16 per row of the plain grid.
  static constexpr int32_t kBatchStoreRows = 16 * kBatchRows;
  // Tile rows worked apart on the workers, several at a time (a batch, one
  // round of the workers). A row's tile results stay in a slot of a ring
  // until every output row they add to is stored; an output row is stored
  // (one item per row and channel) once every tile row that adds to it is
  // worked, those rows in order and each row's tiles in tile order, so
  // every sample gets the steps of the one-thread store in their order.
  struct RowResults {
    std::vector<float> results;
    // Tiles worked so far; the row's stores wait for all of them.
    std::atomic<int32_t> done{0};
  };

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
    // The phase's tiles may be worked on the workers (from its second tile
    // row on, once its first has set it up).
    bool apart = false;
    bool overlapped = false;
    // The first row worked so: the rows before it stored their tiles
    // themselves.
    int32_t firstApartRow = 0;
  };
  struct BatchRow {
    int32_t tileRow = 0;
    // The row's input rows (the odd-row shift included).
    uint16_t* rows[CMorvBand::kRowPointers] = {};
  };
  struct Batch {
    const MORVPhaseEntry* entry = nullptr;
    int32_t firstRow = 0;  // tile row
    int32_t count = 0;
    int32_t top = 0;  // the first row's top (region rows), the bands' position
    BatchRow rows[kBatchRows];
    // The items in order: the rows' tiles, then the output rows each row
    // completes: a thread that the system holds back with a tile delays
    // the others only once they have worked every other tile of the batch.
    struct Segment {
      int32_t first;  // item
      int32_t row;    // of the batch
      bool store;
      int32_t line;   // a store's first output row (from `top`)
    };
    Segment segments[2 * kBatchRows];
    int32_t segmentCount = 0;
    int32_t items = 0;
    // Output rows stored by this batch (from `top`), per channel.
    int32_t storeRows = 0;
    uint16_t* output[kMaxChannels][kBatchStoreRows] = {};
    std::atomic<bool> overdue{false};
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
  static void BatchItem(void* context, int32_t worker, int32_t item);
  void WorkBatchTile(int32_t row, int32_t tile, int32_t worker);
  // Output row `row` (from the batch's top) of `channel`.
  void StoreBatchLine(int32_t row, int32_t channel);
  // Tile row geometry of the running phase (region rows, tile samples).
  int32_t RowTop(int32_t tileRow) const;
  int32_t StoreEnd(int32_t tileRow) const;
  int32_t RowShift(int32_t tileRow) const;
  int32_t RowTiles(int32_t tileRow) const;
  RowResults& Slot(int32_t tileRow) { return ring_[static_cast<size_t>(tileRow) % kRingRows]; }

  void StartTimer(int index);
  void StopTimer(int index);
  uint32_t Elapsed(int index) const;
  void ResetTimer(int index) { timers_[index].total = 0; }
  void UpdateProgress(int32_t phase, int32_t phases, int32_t tileRow, int32_t tileRows);
  int32_t AllocateBlock(void** block, uint32_t size);
  void FreeBlock(void*& block);
  int32_t AllocatePhaseBuffers(MORVPhaseEntry& entry);
  void FreePhaseBuffers(MORVPhaseEntry& entry, bool keptToo);
  int32_t HostFailure(int32_t result);
  int32_t RunTileRow(CMorvBand& input, CMorvBand* output, MORVPhaseEntry& entry, bool writes);
  // Starts the pass's workers when it has more than one thread and none
  // runs yet (none when they cannot be made).
  void StartWorkers();
  // Sets up the workers and the rows' memory for a phase whose tiles work
  // apart; false when it runs on the caller's thread alone.
  bool PrepareRowsApart(const MORVPhaseEntry& entry);
  // Tile rows that can be worked as a batch from the bands' positions,
  // inside the rows the bands hold ready (and the next row's too): up to
  // kBatchRows; 0 when the next row does not fit.
  int32_t BatchRowsReady(const CMorvBand& input, const CMorvBand& output) const;
  // True when the next row reaches past a band's current half.
  bool RowLeavesHalves(const CMorvBand& input, const CMorvBand& output) const;
  // `rows` tile rows worked and their finished output rows stored on the
  // workers. Within: the rows lie inside the bands' ready rows, this thread
  // services the halves left behind meanwhile, and the bands then move
  // inside their halves; else one row, and the bands then move on through
  // the host as after a row worked by MORVCore.
  int32_t RunBatch(CMorvBand& input, CMorvBand& output, MORVPhaseEntry& entry, int32_t rows,
                   bool within);
  // Batches as long as they fit inside the bands' ready rows and the
  // budget lasts, `ran` tile rows; this thread services the halves the
  // bands left behind beside them and, when the next rows wait for them,
  // between them.
  int32_t RunRowsApart(CMorvBand& input, CMorvBand& output, MORVPhaseEntry& entry,
                       uint32_t budget, int32_t* ran);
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
  std::vector<TileScratch> scratch_;
  std::unique_ptr<RowResults[]> ring_;
  // Each parity's tile offsets from its row's first tile.
  std::vector<int32_t> offsets_[2];
  Batch batch_;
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
