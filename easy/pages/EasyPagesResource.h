// Ids of the easy-mode wizard's scanning pages and progress windows beyond
// the program's (EasyProgramResource.h: the progress templates, their
// caption and bar, and their texts): the commands the windows and workers
// send, and the texts of EasyPagesStrings.rc.
#pragma once

#include "EasyProgramResource.h"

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
// The index page's gallery hint on a film of more than 40 frames.
#define IDS_EASY_FIRST_FORTY_FRAMES 9239
