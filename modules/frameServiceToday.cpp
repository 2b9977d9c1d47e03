#include "modules/frameServiceToday.h"
