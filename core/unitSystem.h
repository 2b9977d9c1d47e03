// The core's general-purpose routines. The unit spans five topics, each in its own file pair
// so that no single file grows past reading size; include this header for all of them.
#pragma once

#include "core/unitSystem_Codec.h"    // encodings, digests and DES forms
#include "core/unitSystem_Files.h"    // file and directory utilities, directory zips
#include "core/unitSystem_Hardware.h" // hardware information
#include "core/unitSystem_Log.h"      // log files and the remote log line
#include "core/unitSystem_OS.h"       // processes, registry, autorun, URLs, proxy
#include "core/unitSystem_Text.h"     // identity numbers, texts, dates and numbers
