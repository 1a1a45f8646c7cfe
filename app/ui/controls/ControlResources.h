// Resource ids of the custom controls' cursors, icons and bitmaps
// (ControlResources.rc, included by the program's resource script) and of
// their texts (the program's string table, app/res/ProgramStrings.txt). The
// pictures are drawn at build time by tools/ControlArtwork.cpp.
#pragma once

// Pickers of the black, grey and white points.
#define IDC_PICKER_BLACK 2014
#define IDC_PICKER_GREY 2131
#define IDC_PICKER_WHITE 2364
// Freehand drawing in the tone-curve control.
#define IDC_CURVE_PENCIL 2231
// The preview's crop tool, panning, and zooming: the tool's own direction,
// the reversed direction (reverse key held), and the limit reached.
#define IDC_CROP 2354
#define IDC_PAN 2135
#define IDC_ZOOM 2195
#define IDC_ZOOM_REVERSED 2358
#define IDC_ZOOM_LIMIT 2025
// The crop page's focus tools: focusing on a point, and the manual focus.
#define IDC_POINT_FOCUS 2003
#define IDC_MANUAL_FOCUS 2197

// The level slider's markers.
#define IDI_LEVEL_BLACK 7101
#define IDI_LEVEL_MIDDLE 7102
#define IDI_LEVEL_WHITE 7103

// Starting a program or a help file failed (the texts have no placeholder).
#define IDS_LAUNCH_FAILED 9500
#define IDS_HELP_FAILED 9501
#define IDS_HELP_NOT_FOUND 9503

// The panels' header strip (also the pixel values' background), its
// percent form, and the information boxes' background.
#define IDB_HEADER_STRIP 2453
#define IDB_INFO_BACKGROUND 2456
#define IDB_HEADER_STRIP_PERCENT 2474

// One line of the pixel values: reference / displayed.
#define IDS_PIXEL_VALUE_LINE 9805
// The enhancement presets, in the order the enhancement setting stores.
#define IDS_PRESET_BACKLIT 9243
#define IDS_PRESET_NIGHT 9247
#define IDS_PRESET_TREES 9245
#define IDS_PRESET_LOW_CONTRAST 9246
#define IDS_PRESET_OVEREXPOSED 9248
#define IDS_PRESET_PERSON_FAIR 9249
#define IDS_PRESET_PERSON_DARK 9250
#define IDS_PRESET_PERSON 9251
#define IDS_PRESET_SEA_SKY 9252
#define IDS_PRESET_STRONG_CAST 9253
#define IDS_PRESET_UNDEREXPOSED 9254
#define IDS_PRESET_SLIGHT_CAST 9255
