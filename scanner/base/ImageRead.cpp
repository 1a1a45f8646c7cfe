#include "ImageRead.h"
