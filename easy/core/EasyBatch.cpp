/*
 * Connects the easy-mode frame table and preferences to the shared batch queue and gives the queue
 * the file name for each entry it saves. RunBatchWithUiDisabled creates the queue, sets its
 * release flag and calls ScanBatchToFiles between the calls that disable and enable the user
 * interface. ScanBatchToFiles leaves the loop to RunBatchEntries and takes part through two
 * callbacks, one naming the next entry and one asking for another place; both work on the same
 * local base name, extension, frame number and item count.
 */
#include "EasyBatch.h"

#include "EasyFilmHolderTable.h"
#include "EasyPreferences.h"
#include "FilmSelection.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"

namespace easy {

namespace {

// 16-bit images go to TIFF whatever was chosen: the other formats hold 8
// bits a sample.
constexpr char kSixteenBitExtension[] = "tif";
constexpr uint8_t kDefaultPivot = 128;

// The program's frame table; it takes no lock (one thread at a time).
class EasyFrameSource : public CBatchFrameSource {
public:
  int FrameCount(FilmFormatCode format) override { return GetFrameCount(format); }
  ::CFilmFrame& FrameAt(FilmFormatCode format, int index) override { return *GetFilmFrame(format, index); }
  int FindIndexByNumber(FilmFormatCode format, int32_t frameNumber) override {
    return FindFrameIndexByNumber(format, frameNumber);
  }
};

// The BatchProgram holds this object's address, so it has to live as long as the program does.
EasyFrameSource g_frames;

CPreferences& GlobalBlock() { return GetPreferences(); }

}  // namespace

const BatchProgram& EasyBatchProgram() {
  static const BatchProgram program = {&EasyScanOptionWords(), GlobalBlock, &g_frames};
  return program;
}

void CreateEasyBatchQueue() { CreateBatchQueue(EasyBatchProgram()); }

uint8_t GetFrameOptionByNumber(int32_t frameNumber) {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int index = FindFrameIndexByNumber(format, frameNumber);
  return index < 0 ? kDefaultPivot : GetFilmFrame(format, index)->GetMeanLuminance();
}

// With base "pic", extension "jpg" and frame 3, a numbered name is "pic03.jpg", a later entry's
// "pic_03.jpg" and a plain one "pic.jpg". Slide 2 of a plain name gives "pic_02.jpg", and 16 bits
// turn "jpg" into "tif". Numbering wins over laterEntryOfSeveral.
CString BatchOutputName(const char* base, const char* extension, int32_t frameNumber, bool numbered,
                        bool laterEntryOfSeveral, bool sixteenBits, int slide) {
  CString stem;
  if (numbered)
    stem.Format("%s%2.2d", base, int(frameNumber));
  else if (laterEntryOfSeveral)
    stem.Format("%s_%2.2d", base, int(frameNumber));
  else
    stem = base;
  CString name;
  if (slide > 1)
    name.Format("%s_%2.2d.%s", stem.c_str(), slide, sixteenBits ? kSixteenBitExtension : extension);
  else
    name.Format("%s.%s", stem.c_str(), sixteenBits ? kSixteenBitExtension : extension);
  return name;
}

bool ScanBatchToFiles(const char* base, const char* extension, int32_t quality, BOOL numbering,
                      const EasyAnotherPlace& anotherPlace) {
  CScanner* scanner = GetCurrentScanner();
  const bool numbered = numbering && scanner && scanner->CurrentFormatHasFrameList();
  // Counted before the run, because entries leave the queue as they are saved.
  const bool several = GetBatchEntryCount() > 1;
  // The slide feeder's one entry stays queued for slide after slide, with
  // the same frame number: its slides are counted so that none replaces
  // another.
  const bool feeder = GetCurrentFilmFormat() == kFormatSlideFeeder;
  // Copies: another place chosen during the run replaces them.
  CString baseName = base;
  CString fileType = extension;
  int item = 0;
  int32_t frameNumber = 0;
  auto nameOf = [&](bool sixteenBits) {
    // Outside the feeder the slide is 0, which adds no suffix; the feeder's first item is 1 and
    // gets none either.
    return BatchOutputName(baseName.c_str(), fileType.c_str(), frameNumber, numbered, several && item > 1,
                           sixteenBits, feeder ? item : 0);
  };
  BatchAnotherPlace again;
  if (anotherPlace) {
    // The callback changes baseName and fileType themselves, which is why later entries follow to
    // the new place. Item and frameNumber stay as they are, so the held image keeps its number
    // under the new base.
    again = [&](bool sixteenBits, CString& path, int32_t& chosenQuality) {
      if (!anotherPlace(sixteenBits, baseName, fileType, chosenQuality)) return false;
      path = nameOf(sixteenBits);
      return true;
    };
  }
  return RunBatchEntries(
             quality,
             [&](const CBatchEntry& entry, bool sixteenBits, CString& name) {
               // Counted before the name is made, so the first entry is item 1.
               ++item;
               frameNumber = entry.m_setting.m_frameNumber;
               name = nameOf(sixteenBits);
               return true;
             },
             again) != 0;
}

bool RunBatchWithUiDisabled(const char* base, const char* extension, int32_t quality, BOOL numbering,
                            BOOL releaseImage, const EasyAnotherPlace& anotherPlace) {
  CreateEasyBatchQueue();
  GetBatchQueue()->m_releaseImage = releaseImage ? 1 : 0;
  BeginBatchWithUiDisabled();
  const bool result = ScanBatchToFiles(base, extension, quality, numbering, anotherPlace);
  // Reached after a failed run too, so the disabled state does not outlast the batch.
  EndBatchWithUiDisabled(result ? 1 : 0);
  return result;
}

}  // namespace easy
