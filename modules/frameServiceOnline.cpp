#include "modules/frameServiceOnline.h"
