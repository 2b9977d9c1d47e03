#include "core/browser/frameBrowserPopup.h"
