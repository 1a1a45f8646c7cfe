// The image-read action (base action 0x1000).
#pragma once
