// Resource ids of the pictures that go with the easy-mode skins, drawn at
// build time by tools/MakeEasySkins.cpp (SkinArtwork.rc).
#pragma once

// The hand shown over the pages' buttons and the gallery's items.
#define IDC_EASY_HAND 2436
// The hint caption's banner, behind a hint text.
#define IDB_EASY_HINT_BANNER 2426
