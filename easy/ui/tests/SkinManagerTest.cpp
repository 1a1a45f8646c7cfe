// The skin manager on part names and on skin folders the tests write.
#include <gtest/gtest.h>

#include <vector>

#include "SkinControls.h"
#include "SkinManager.h"
#include "SkinTestSupport.h"

namespace {

// A skin item without a window that counts its repaints.
class CountingItem : public CSkinItem {
public:
  // The name given here is the one used to look the item up. It is kept apart from m_name, which
  // Apply fills in, so a test can see whether Apply went through.
  explicit CountingItem(const char* name = "") : m_skinName(name) {}
  void Redraw() override { ++m_redraws; }
  CString GetSkinName() const override { return m_skinName; }
  CString m_skinName;
  int m_redraws = 0;
};

// As std::string the texts compare by content and are printed readably when a check fails.
std::string Text(const CString& s) { return std::string(s.c_str()); }

// When isPart is false, the fields after it are not looked at.
struct NameCase {
  const char* title;
  bool isPart;
  RECT rect;
  const char* control;
  const char* kind;
  const char* state;
  const char* group;
};

TEST(SkinPartName, FileNamesFollowTheGrammar) {
  // The titles are names without their extension. "L.1.2.3.4.N.RAD..FILM" splits at the dots into
  // nine fields: the rectangle comes from the second to the fifth, then follow the name "N", the
  // kind "RAD", an empty state that becomes "DEF", and the group "FILM". Further fields are
  // ignored, and fewer than seven make no part. A number field is read up to its first character
  // that is no digit, so "12ab" gives 12 and "x" gives 0.
  const NameCase cases[] = {
      {"L1.24.60.76.90.NEXT.BTN.ON_", true, {24, 60, 76, 90}, "NEXT", "BTN", "ON_", ""},
      {"L.1.2.3.4.NAME.BTN", true, {1, 2, 3, 4}, "NAME", "BTN", "DEF", ""},
      {"L.1.2.3.4.NAME.BTN.", true, {1, 2, 3, 4}, "NAME", "BTN", "DEF", ""},
      {"L.1.2.3.4.N.RAD..FILM", true, {1, 2, 3, 4}, "N", "RAD", "DEF", "FILM"},
      {"L7.1.2.3.4.N.RAD.OFF.FILM.more.fields", true, {1, 2, 3, 4}, "N", "RAD", "OFF", "FILM"},
      {"La.x.0.10.10.X.BTN.ON_", true, {0, 0, 10, 10}, "X", "BTN", "ON_", ""},
      {"L.12ab.-5.+7.4.X.CPT.BAS", true, {12, -5, 7, 4}, "X", "CPT", "BAS", ""},
      // A number field of more than nine digits would overflow: it reads 0.
      {"L.123456789.1234567890.99999999999999999999.4.X.BTN", true, {123456789, 0, 0, 4}, "X", "BTN", "DEF", ""},
      {"L..2.3.4.X.BTN.TRK-ON", true, {0, 2, 3, 4}, "X", "BTN", "TRK-ON", ""},
      {"L.1.2.3.4.NAME", false, {}, "", "", "", ""},
      {"l.1.2.3.4.NAME.BTN", false, {}, "", "", "", ""},
      {".L.1.2.3.4.NAME.BTN", false, {}, "", "", "", ""},
      {"M.1.2.3.4.NAME.BTN", false, {}, "", "", "", ""},
      {"", false, {}, "", "", "", ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.title);
    SkinPartName part;
    ASSERT_EQ(c.isPart ? 1 : 0, CSkinManager::ParsePartFileName(c.title, &part));
    // A refused name has no fields worth comparing.
    if (!c.isPart) continue;
    EXPECT_EQ(CRect(c.rect), part.rect);
    EXPECT_EQ(c.control, Text(part.control));
    EXPECT_EQ(c.kind, Text(part.kind));
    EXPECT_EQ(c.state, Text(part.state));
    EXPECT_EQ(c.group, Text(part.group));
  }
}

TEST(SkinPartName, KindKeywordsAreExact) {
  const struct {
    const char* keyword;
    int32_t kind;
  } cases[] = {{"BAS", 0}, {"BTN", 1}, {"CHK", 2}, {"RAD", 3}, {"GAL", 4}, {"SLD", 5}, {"IMG", 6},
               {"CPT", 7}, {"PGS", 8}, {"btn", 0}, {"BTNX", 0}, {"", 0}, {"XYZ", 0}};
  // An unknown keyword gives 0, the same as "BAS", so the number alone does not tell the two
  // apart. Case and length both count: "btn" and "BTNX" are unknown.
  for (const auto& c : cases) EXPECT_EQ(c.kind, CSkinManager::KindFromKeyword(c.keyword)) << c.keyword;
}

TEST(SkinManager, FirstFileFixesKindAndGroupLaterFileWinsTheState) {
  TempFolder folder;
  ASSERT_TRUE(WritePart(folder, "L1.10.10.20.20.X.BTN.ON_.bmp", 10, 10, RGB(255, 0, 0)));
  ASSERT_TRUE(WritePart(folder, "L2.30.5.40.15.X.CHK.ON_.G.bmp", 10, 10, RGB(0, 255, 0)));
  CSkinManager manager;
  // The files are added by hand because the result depends on their order, and a folder listing
  // promises none.
  EXPECT_EQ(1, manager.AddPartFile(folder.Path(), "L1.10.10.20.20.X.BTN.ON_.bmp"));
  EXPECT_EQ(1, manager.AddPartFile(folder.Path(), "L2.30.5.40.15.X.CHK.ON_.G.bmp"));
  // Counted with its extension, this name would have seven fields. The refusal shows that "bmp" is
  // not taken for a kind.
  EXPECT_EQ(0, manager.AddPartFile(folder.Path(), "L.1.2.3.4.X.bmp"));
  EXPECT_EQ(0, manager.AddPartFile(folder.Path(), "l.1.2.3.4.X.BTN.OFF.bmp"));
  // Both accepted files name "X", so they feed one control, and the two refused ones add nothing.
  ASSERT_EQ(1, manager.GetCount());
  const CSkinControl* x = manager.FindControl("X");
  ASSERT_NE(nullptr, x);
  EXPECT_EQ(kSkinButton, x->GetKind());
  EXPECT_EQ("", Text(x->GetGroup()));
  // The second file has the same state, "ON_", and replaces the path and the rectangle of the
  // first. The kind and the empty group stay as the first file set them.
  EXPECT_EQ(Text(folder.File("L2.30.5.40.15.X.CHK.ON_.G.bmp")), Text(x->GetPartPath("ON_")));
  EXPECT_EQ(CRect(30, 5, 40, 15), x->GetPartRect("ON_"));
  // The control's place covers every part it was given.
  EXPECT_EQ(CRect(10, 5, 40, 20), x->GetRect());
  // A state without a file gives an empty path and an empty rectangle, which callers can test for
  // without a null check.
  EXPECT_EQ("", Text(x->GetPartPath("OFF")));
  EXPECT_TRUE(x->GetPartRect("OFF").IsRectEmpty());
  // Names are compared with case.
  EXPECT_EQ(nullptr, manager.FindControl("x"));

  // The same pair through a listing: whichever comes first gives the kind.
  CSkinManager listed;
  // The kind is not checked here, since the listing decides which of the two files comes first.
  EXPECT_EQ(1, listed.Load(folder.Path()));
  ASSERT_NE(nullptr, listed.FindControl("X"));
  EXPECT_EQ(1, listed.GetCount());
}

TEST(SkinManager, MissingOrEmptyFolderLoadsNothing) {
  TempFolder folder;
  CSkinManager empty;
  EXPECT_EQ(1, empty.Load(folder.Path()));
  EXPECT_EQ(0, empty.GetCount());
  EXPECT_FALSE(empty.GetBackground("QS_Varo88_2").IsValid());
  EXPECT_TRUE(empty.GetBackgroundRect("QS_Varo88_2").IsRectEmpty());
  CSkinManager missing;
  // Load returns 1 even for a folder that does not exist. A caller that needs to know whether a
  // skin was found has to look at the count.
  EXPECT_EQ(1, missing.Load(folder.File("no such folder")));
  EXPECT_EQ(0, missing.GetCount());
}

TEST(SkinManager, LoadSkipsWhatIsNoPart) {
  TempFolder folder;
  ASSERT_TRUE(WritePart(folder, "L1.0.0.10.10.A.BTN.OFF.bmp", 10, 10, 0));
  // This name has six fields, the next one starts with a small "l", and the last has the wrong
  // extension. Each breaks one rule, so the single control left is "A".
  ASSERT_TRUE(WritePart(folder, "L.1.2.3.4.SIX.bmp", 4, 4, 0));
  ASSERT_TRUE(WritePart(folder, "l1.0.0.10.10.LOWER.BTN.OFF.bmp", 4, 4, 0));
  ASSERT_TRUE(WritePart(folder, "L1.0.0.10.10.TXT.BTN.OFF.txt", 4, 4, 0));
  CSkinManager manager;
  manager.Load(folder.Path());
  EXPECT_EQ(1, manager.GetCount());
  EXPECT_NE(nullptr, manager.FindControl("A"));
  EXPECT_EQ(folder.Path(), manager.GetFolder());
}

// A part file that does not read as a whole bitmap is named, so that the
// program can tell the user instead of drawing a blank control.
TEST(SkinManager, APartThatDoesNotReadWholeIsNamed) {
  const struct {
    const char* what;
    // The lambdas capture nothing and therefore convert to plain function pointers. Each leaves
    // something under the same name, so a listing still finds the part and the trouble shows only
    // when it is read.
    void (*damage)(const std::string& path);
  } damages[] = {
      {"cut in its pixels", [](const std::string& p) {
         HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         // Ending the file at byte 200 keeps the headers at its front and loses most of the
         // pixels. At 24 bits, 40 by 30 pixels would take 3600 bytes.
         SetFilePointer(h, 200, nullptr, FILE_BEGIN);
         SetEndOfFile(h);
         CloseHandle(h);
       }},
      {"empty", [](const std::string& p) { CloseHandle(CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)); }},
      {"a folder", [](const std::string& p) { DeleteFileA(p.c_str()); CreateDirectoryA(p.c_str(), nullptr); }},
  };
  for (const auto& d : damages) {
    TempFolder folder;
    ASSERT_TRUE(WritePart(folder, "L1.0.0.40.30.BASE.BAS.DEF.bmp", 40, 30, 0));
    ASSERT_TRUE(WritePart(folder, "L2.0.0.40.30.NEXT.BTN.OFF.bmp", 40, 30, 0));
    ASSERT_TRUE(WritePart(folder, "L2.0.0.40.30.NEXT.BTN.ON_.bmp", 40, 30, 0));
    // The undamaged folder is loaded first, so that the name reported later can be put down to the
    // damage alone.
    CSkinManager whole;
    whole.Load(folder.Path());
    EXPECT_TRUE(whole.FirstUnreadablePart().IsEmpty()) << d.what;
    const std::string broken = folder.File("L2.0.0.40.30.NEXT.BTN.ON_.bmp").c_str();
    d.damage(broken);
    CSkinManager damaged;
    damaged.Load(folder.Path());
    EXPECT_EQ(broken, Text(damaged.FirstUnreadablePart())) << d.what;
    // This removes the folder that the last case put in the file's place. On an ordinary file the
    // call fails and changes nothing.
    RemoveDirectoryA(broken.c_str());
  }
}

// A part that a control cannot do without and that the folder lacks is
// named by the file it would have, so that the program can tell the user
// instead of drawing a blank control; a part some other picture stands in
// for (a button's disabled one) may be left out.
TEST(SkinManager, APartAControlCannotDoWithoutIsNamedWhenMissing) {
  // QUIT has no disabled picture: its released one stands in.
  const std::vector<const char*> skin = {
      "L01.0.0.64.48.BASE.BAS.DEF.bmp",      "L07.16.12.28.20.QUIT.BTN.OFF.bmp",
      "L07.16.12.28.20.QUIT.BTN.ON_.bmp",    "L03.2.2.30.10.CO-N.RAD.OFF.FILM.bmp",
      "L03.2.2.30.10.CO-N.RAD.ON_.FILM.bmp", "L04.2.30.40.38.BRIT.SLD.BAS.bmp",
      "L04.2.30.8.38.BRIT.SLD.THM.bmp",      "L05.2.40.60.46.HINT.CPT.BAS.bmp",
  };
  // Each case removes at most one file from a complete skin. The expected name is the one the file
  // would have, with its layer, rectangle and group, so it can be shown to the user as it is.
  const struct {
    const char* deleted;  // null: the whole skin
    const char* named;    // null: nothing is missing
  } cases[] = {
      {nullptr, nullptr},
      {"L07.16.12.28.20.QUIT.BTN.OFF.bmp", "L07.16.12.28.20.QUIT.BTN.OFF.bmp"},
      {"L07.16.12.28.20.QUIT.BTN.ON_.bmp", "L07.16.12.28.20.QUIT.BTN.ON_.bmp"},
      {"L03.2.2.30.10.CO-N.RAD.ON_.FILM.bmp", "L03.2.2.30.10.CO-N.RAD.ON_.FILM.bmp"},
      // The thumb's own place is gone with its file: the name gives the
      // slider's.
      {"L04.2.30.8.38.BRIT.SLD.THM.bmp", "L04.2.30.40.38.BRIT.SLD.THM.bmp"},
      // A control whose every picture is gone is no control of the folder.
      {"L05.2.40.60.46.HINT.CPT.BAS.bmp", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deleted ? c.deleted : "whole");
    TempFolder folder;
    // The pictures are 8 by 8 whatever rectangle their names give. Only the names and the presence
    // of the files matter here.
    for (const char* name : skin) ASSERT_TRUE(WritePart(folder, name, 8, 8, 0));
    if (c.deleted) ASSERT_TRUE(DeleteFileA(folder.File(c.deleted).c_str()));
    CSkinManager manager;
    manager.Load(folder.Path());
    EXPECT_EQ(c.named ? std::string(folder.File(c.named).c_str()) : std::string(), Text(manager.FirstMissingPart()));
    // A file that is absent is not an unreadable one. The two reports stay separate.
    EXPECT_TRUE(manager.FirstUnreadablePart().IsEmpty());
  }
}

TEST(SkinManager, BackgroundFromBaseElseFromTheAlternateName) {
  TempFolder withBase;
  ASSERT_TRUE(WritePart(withBase, "L1.0.0.64.48.BASE.BAS.bmp", 64, 48, RGB(1, 2, 3)));
  ASSERT_TRUE(WritePart(withBase, "L2.0.0.32.16.QS_Varo88_2.BAS.bmp", 32, 16, 0));
  CSkinManager base;
  base.Load(withBase.Path());
  // Both names exist in this folder, and the size tells them apart: 64 by 48 is "BASE", 32 by 16
  // the alternate. "BASE" wins.
  EXPECT_EQ(CRect(0, 0, 64, 48), base.GetBackgroundRect("QS_Varo88_2"));

  TempFolder withoutBase;
  ASSERT_TRUE(WritePart(withoutBase, "L2.0.0.32.16.QS_Varo88_2.BAS.bmp", 32, 16, 0));
  CSkinManager alternate;
  alternate.Load(withoutBase.Path());
  EXPECT_EQ(CRect(0, 0, 32, 16), alternate.GetBackgroundRect("QS_Varo88_2"));
  CSkinManager neither;
  neither.Load(withoutBase.Path());
  // An empty or null alternate name is allowed and simply finds no background.
  EXPECT_FALSE(neither.GetBackground("").IsValid());
  EXPECT_FALSE(neither.GetBackground(nullptr).IsValid());
  EXPECT_TRUE(neither.GetBackgroundRect("Another").IsRectEmpty());
}

TEST(SkinManager, ApplyLoadsTheKindsPartsAndFallsBackToOffForDisabled) {
  TempFolder folder;
  ASSERT_TRUE(WritePart(folder, "L1.0.0.10.10.B.BTN.OFF.bmp", 10, 10, RGB(0, 0, 255)));
  ASSERT_TRUE(WritePart(folder, "L1.0.0.10.10.B.BTN.ON_.bmp", 10, 10, RGB(0, 255, 0)));
  // The grey "DEF" picture is there to show that Apply picks parts by the control's kind and does
  // not load whatever the folder has.
  ASSERT_TRUE(WritePart(folder, "L1.0.0.10.10.B.BTN.DEF.bmp", 10, 10, RGB(9, 9, 9)));
  ASSERT_TRUE(WritePart(folder, "L2.0.0.10.10.D.BTN.OFF.bmp", 10, 10, RGB(0, 0, 255)));
  ASSERT_TRUE(WritePart(folder, "L2.0.0.10.10.D.BTN.DIS.bmp", 12, 12, RGB(128, 128, 128)));
  ASSERT_TRUE(WritePart(folder, "L3.0.0.10.10.P.BAS.DEF.bmp", 10, 10, 0));
  CSkinManager manager;
  manager.Load(folder.Path());

  CountingItem b;
  EXPECT_EQ(1, manager.Apply(&b, manager.FindControl("B")));
  EXPECT_EQ("B", Text(b.m_name));
  EXPECT_TRUE(b.HasPart("OFF"));
  EXPECT_TRUE(b.HasPart("ON_"));
  EXPECT_FALSE(b.HasPart("DEF"));  // a push button has no use for it
  EXPECT_FALSE(b.HasPart("OND"));
  ASSERT_TRUE(b.HasPart("DIS"));
  EXPECT_EQ(COLORREF(RGB(0, 0, 255)), COLORREF(b.GetPart("DIS")->GetPixelColor(0, 0)));

  CountingItem d;
  EXPECT_EQ(1, manager.Apply(&d, manager.FindControl("D")));
  ASSERT_TRUE(d.HasPart("DIS"));
  // The "DIS" file is 12 wide and "OFF" 10, so the width shows that a control's own disabled
  // picture comes before the fallback.
  EXPECT_EQ(12, d.GetPart("DIS")->GetSize().cx);

  CountingItem picture;
  // "P" is of kind "BAS", which dresses no control. Apply returns 0 and leaves the item as it was,
  // name included.
  EXPECT_EQ(0, manager.Apply(&picture, manager.FindControl("P")));
  EXPECT_FALSE(picture.HasPart("DEF"));
  EXPECT_EQ("", Text(picture.m_name));
}

TEST(SkinManager, APartFileChangedOrGoneIsSeenByTheNextItem) {
  TempFolder folder;
  ASSERT_TRUE(WritePart(folder, "L1.0.0.10.10.B.BTN.OFF.bmp", 10, 10, RGB(0, 0, 255)));
  ASSERT_TRUE(WritePart(folder, "L1.0.0.10.10.B.BTN.ON_.bmp", 10, 10, RGB(0, 255, 0)));
  CSkinManager manager;
  manager.Load(folder.Path());
  CountingItem first;
  ASSERT_EQ(1, manager.Apply(&first, manager.FindControl("B")));
  ASSERT_TRUE(first.HasPart("OFF"));

  // Rewritten with the same size (later than the file system's time step),
  // rewritten with another size, and removed.
  Sleep(50);
  // The size stays the same, so only the later write time and the content set the new file apart.
  // The manager is not loaded again: Apply itself has to notice.
  ASSERT_TRUE(WritePart(folder, "L1.0.0.10.10.B.BTN.OFF.bmp", 10, 10, RGB(255, 0, 0)));
  // This file changes in size as well, from 10 by 10 to 7 by 5, and the width read below tells the
  // new picture from the old.
  ASSERT_TRUE(WritePart(folder, "L1.0.0.10.10.B.BTN.ON_.bmp", 7, 5, RGB(0, 255, 0)));
  CountingItem second;
  ASSERT_EQ(1, manager.Apply(&second, manager.FindControl("B")));
  ASSERT_TRUE(second.HasPart("OFF"));
  EXPECT_EQ(COLORREF(RGB(255, 0, 0)), COLORREF(second.GetPart("OFF")->GetPixelColor(0, 0)));
  ASSERT_TRUE(second.HasPart("ON_"));
  EXPECT_EQ(7, second.GetPart("ON_")->GetSize().cx);
  // The first item keeps what it was given.
  EXPECT_EQ(COLORREF(RGB(0, 0, 255)), COLORREF(first.GetPart("OFF")->GetPixelColor(0, 0)));

  CString removed = folder.Path();
  removed += "\\L1.0.0.10.10.B.BTN.ON_.bmp";
  ASSERT_TRUE(DeleteFileA(removed));
  CountingItem third;
  // A file that has vanished since Load costs the item that one part. Apply still succeeds, and
  // must not hand out the picture it read earlier.
  EXPECT_EQ(1, manager.Apply(&third, manager.FindControl("B")));
  EXPECT_TRUE(third.HasPart("OFF"));
  EXPECT_FALSE(third.HasPart("ON_"));
}

TEST(SkinManager, AKindThatDoesNotSuitTheControlIsSkipped) {
  TempFolder folder;
  ASSERT_TRUE(WritePart(folder, "L1.5.6.50.20.CAPT.BTN.OFF.bmp", 45, 14, 0));
  ASSERT_TRUE(WritePart(folder, "L2.0.0.100.20.SLIDE.SLD.BAS.bmp", 100, 20, 0));
  ASSERT_TRUE(WritePart(folder, "L2.40.0.52.20.SLIDE.SLD.THM.bmp", 12, 20, 0));
  CSkinManager manager;
  manager.Load(folder.Path());
  CSkinStatic caption;  // takes "CPT" only
  EXPECT_EQ(0, manager.Apply(&caption, manager.FindControl("CAPT")));
  EXPECT_FALSE(caption.HasPart("OFF"));
  EXPECT_EQ("", Text(caption.m_name));
  CSkinProgressCtrl progress;
  // A slider has a "BAS" part, just as a progress bar does. The kind decides before the part names
  // do, so nothing is taken over.
  EXPECT_EQ(0, manager.Apply(&progress, manager.FindControl("SLIDE")));
  EXPECT_FALSE(progress.HasPart("BAS"));

  // The slider takes its thumb's place in its own client coordinates.
  CSkinSliderCtrl slider;
  EXPECT_EQ(1, manager.Apply(&slider, manager.FindControl("SLIDE")));
  EXPECT_TRUE(slider.HasPart("BAS"));
  EXPECT_TRUE(slider.HasPart("THM"));
  // The slider's own place starts at 0,0 here, so the thumb has the same numbers in client
  // coordinates as in its file name.
  EXPECT_EQ(CRect(40, 0, 52, 20), slider.GetThumbRect());
}

TEST(SkinItem, SetPartKeepsItsOwnCopy) {
  CountingItem item;
  CDib empty;
  // A bitmap that was never created is refused, and no empty part is left behind for the painting
  // to trip over.
  EXPECT_FALSE(item.SetPart("OFF", empty));
  EXPECT_FALSE(item.HasPart("OFF"));
  {
    CDib picture;
    ASSERT_TRUE(picture.Create({3, 2}, 24, nullptr, nullptr, RGB(10, 20, 30)));
    // The source bitmap goes out of scope right after this call. The checks that follow read the
    // part once it is gone, which works only with a copy.
    EXPECT_TRUE(item.SetPart("OFF", picture));
  }
  ASSERT_TRUE(item.HasPart("OFF"));
  EXPECT_EQ(3, item.GetPart("OFF")->GetSize().cx);
  EXPECT_EQ(24, item.GetPart("OFF")->GetBitCount());
  CDib other;
  ASSERT_TRUE(other.Create({5, 5}, 8, nullptr, nullptr, 0));
  // A second picture for the same state replaces the first, and its depth is kept: 8 bits now,
  // where it was 24.
  EXPECT_TRUE(item.SetPart("OFF", other));
  EXPECT_EQ(8, item.GetPart("OFF")->GetBitCount());
}

TEST(SkinGroups, MembersOfOneGroupCheckOneAnother) {
  TempFolder folder;
  ASSERT_TRUE(WritePart(folder, "L1.0.0.10.10.ONE.CHK.OFF.G.bmp", 10, 10, 0));
  ASSERT_TRUE(WritePart(folder, "L2.0.0.10.10.TWO.CHK.OFF.G.bmp", 10, 10, 0));
  ASSERT_TRUE(WritePart(folder, "L3.0.0.10.10.ALONE.CHK.OFF.bmp", 10, 10, 0));
  // A group member the window does not register has no effect.
  ASSERT_TRUE(WritePart(folder, "L4.0.0.10.10.OTHER.CHK.OFF.G.bmp", 10, 10, 0));
  CSkinManager manager;
  manager.Load(folder.Path());
  CountingItem one("ONE"), two("TWO"), alone("ALONE");
  // The ungrouped item stands between the two members on purpose. The peers have to keep the order
  // of this list and leave it out, which gives "ONE" index 0 and "TWO" index 1.
  std::vector<CSkinItem*> items = {&one, &alone, &two};
  for (CSkinItem* item : items) ASSERT_EQ(1, manager.Apply(item, manager.FindControl(item->GetSkinName())));
  manager.GroupItems(items);
  ASSERT_EQ(2u, one.m_peers.size());
  EXPECT_EQ(&one, one.m_peers[0]);
  EXPECT_EQ(&two, one.m_peers[1]);
  EXPECT_EQ(one.m_peers, two.m_peers);
  // Without a group the list stays empty and does not hold the item itself. This is what makes the
  // index behave as a plain flag further down.
  EXPECT_TRUE(alone.m_peers.empty());

  // With no member checked the index is -1, since 0 would mean the first one.
  EXPECT_EQ(-1, one.GetCheckedIndex());
  one.SetCheckedIndex(1);
  EXPECT_EQ(0, one.m_checked);
  EXPECT_EQ(1, two.m_checked);
  EXPECT_EQ(1, one.GetCheckedIndex());
  EXPECT_EQ(1, two.GetCheckedIndex());
  two.SetCheckedIndex(0);
  EXPECT_EQ(1, one.m_checked);
  EXPECT_EQ(0, two.m_checked);
  // Two calls make two repaints for each member. A call repaints the whole group, even a member
  // whose state stays the same, as "ONE" did in the first call; applying and grouping add none.
  EXPECT_EQ(2, one.m_redraws);
  EXPECT_EQ(2, two.m_redraws);

  // Alone, the index is the checked flag.
  alone.SetCheckedIndex(5);
  // Any index other than 0 is stored as 1, so 5 reads back as 1.
  EXPECT_EQ(1, alone.m_checked);
  EXPECT_EQ(1, alone.GetCheckedIndex());
  alone.SetCheckedIndex(0);
  EXPECT_EQ(0, alone.GetCheckedIndex());
  EXPECT_EQ(2, alone.m_redraws);
}

}  // namespace
