// The core's general-purpose routines. The unit spans five topics, each in its own file pair
// so that no single file grows past reading size; include this header for all of them.
#pragma once

#include "core/utils/unitSystem_Codec.h" // encodings, digests and DES forms
#include "core/utils/unitSystem_Files.h" // file and directory utilities, directory zips
#include "core/utils/unitSystem_Log.h"   // log files and the remote log line
#include "core/utils/unitSystem_OS.h"    // processes, registry, autorun, URLs, proxy
#include "core/utils/unitSystem_Text.h"  // identity numbers, texts, dates and numbers
