// Ids of the easy-mode wizard's pages: their templates (EasyPages.rc), the
// controls the page base and the skins know by id, the wizard's commands
// and the texts of the hint line (EasyUiStrings.rc).
#pragma once

// Page templates, and the page each one is.
#define IDD_EASY_START_PAGE 3054   // page 0, skin "Page0"
#define IDD_EASY_FILM_PAGE 3053    // page 1, skin "Page1"
#define IDD_EASY_INDEX_PAGE 3050   // page 2, skin "Page2"
#define IDD_EASY_ADJUST_PAGE 3055  // page 3, skin "Page3"
#define IDD_EASY_OUTPUT_PAGE 3052  // page 4, skin "Page4"

// Controls every page has.
#define IDC_EASY_HINT 2215
#define IDC_EASY_QUIT 2377
#define IDC_EASY_PREV 2356
#define IDC_EASY_NEXT 2317

// Film-type page.
#define IDC_EASY_COLOUR_NEGATIVE 2070
#define IDC_EASY_MONO_NEGATIVE 2041
#define IDC_EASY_COLOUR_POSITIVE 2071
#define IDC_EASY_MONO_POSITIVE 2042

// Index and adjust pages.
#define IDC_EASY_AUTO_CORRECTION 2375
#define IDC_EASY_AUTO_CORRECTION_CAPTION 2373
#define IDC_EASY_VEX 2117
#define IDC_EASY_VEX_CAPTION 2525
#define IDC_EASY_KAP 2395
#define IDC_EASY_KAP_CAPTION 2526
#define IDC_EASY_PYX 2195
#define IDC_EASY_PYX_CAPTION 2527
#define IDC_EASY_ZEL 2640
#define IDC_EASY_ZEL_CAPTION 2612
#define IDC_EASY_STATUS_PICTURE 2055
#define IDC_EASY_ADJUST_SWITCH 2129
#define IDC_EASY_ADJUST_STEP 2126
#define IDC_EASY_FILM_STEP 2132
#define IDC_EASY_ROTATE_LEFT 2399
#define IDC_EASY_ROTATE_RIGHT 2400
#define IDC_EASY_ROTATE_180 2398
#define IDC_EASY_PAGE_UP 2337
#define IDC_EASY_LINE_UP 2509
#define IDC_EASY_LINE_DOWN 2109
#define IDC_EASY_PAGE_DOWN 2336
#define IDC_EASY_GALLERY 2239
#define IDC_EASY_PREVIEW 2226
#define IDC_EASY_BRIGHTNESS 2038
#define IDC_EASY_CONTRAST 2075
#define IDC_EASY_SATURATION 2401

// Output page: the twenty size buttons (outputs 0 to 19), its own NEXT and
// the print and save mode switches.
#define IDC_EASY_SIZE_1 2505
#define IDC_EASY_SIZE_2 2335
#define IDC_EASY_SIZE_3 2003
#define IDC_EASY_SIZE_4 2258
#define IDC_EASY_SIZE_5 2351
#define IDC_EASY_SIZE_6 2278
#define IDC_EASY_SIZE_7 2514
#define IDC_EASY_SIZE_8 2288
#define IDC_EASY_SIZE_9 2106
#define IDC_EASY_SIZE_10 2291
#define IDC_EASY_SIZE_11 2615
#define IDC_EASY_SIZE_12 2379
#define IDC_EASY_SIZE_13 2624
#define IDC_EASY_SIZE_14 2625
#define IDC_EASY_SIZE_15 2626
#define IDC_EASY_SIZE_16 2627
#define IDC_EASY_SIZE_17 2628
#define IDC_EASY_SIZE_18 2629
#define IDC_EASY_SIZE_19 2630
#define IDC_EASY_SIZE_20 2631
#define IDC_EASY_OUTPUT_NEXT 2108
#define IDC_EASY_PRINT_MODE 2613
#define IDC_EASY_SAVE_MODE 2407

// Commands of the pages to the wizard window.
#define ID_EASY_NEXT_PAGE 32805
#define ID_EASY_PREV_PAGE 32804
#define ID_EASY_QUIT 32806

// The start page's default hint.
#define IDS_EASY_LOAD_FILM_HINT 35
