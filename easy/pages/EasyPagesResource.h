// Ids of the easy-mode wizard's scanning pages and progress windows: the
// progress templates (EasyProgress.rc), their controls, the commands the
// windows and workers send, and the texts they show.
#pragma once

// Progress windows: the export and the final scan share one template.
#define IDD_EASY_INDEX_SCAN_PROGRESS 3021
#define IDD_EASY_PRESCAN_PROGRESS 3022
#define IDD_EASY_SCAN_PROGRESS 3024
#define IDD_EASY_SETTING_UP_PROGRESS 3041

#define IDC_EASY_PROGRESS_CAPTION 2044
#define IDC_EASY_PROGRESS_BAR 2370

// Commands without parameters.
#define ID_EASY_CHECK_FILM_COLOR 32775
#define ID_EASY_FRAME_CHANGED 32787
#define ID_EASY_INDEX_SCAN_PROGRESS 32789
#define ID_EASY_RELOAD_INDEX 32792
#define ID_EASY_RELOAD_PREVIEW 32793
#define ID_EASY_UPDATE_IMAGE 32807

// Texts.
#define IDS_EASY_SIZE_HINT 2294         // "To scan with pixel size of %dx%d. File size will be %s."
#define IDS_EASY_FILE_NOT_CREATED 9096  // "File could not be created."
#define IDS_EASY_SCANNING 9104          // "Scanning..."
#define IDS_EASY_CANCELLED 9121         // "Operation has been canceled as requested."
