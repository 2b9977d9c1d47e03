/* A stand-in reporting library for the tests of the remote log line: every line it receives
   is appended, with a line feed, to the file that VEXA_ZENTRAC_PROBE_FILE names. */
#include <stdio.h>
#include <stdlib.h>

void ZentracEx(const char* line) {
    const char* path = getenv("VEXA_ZENTRAC_PROBE_FILE");
    if (path == NULL)
        return;
    FILE* file = fopen(path, "ab");
    if (file == NULL)
        return;
    fprintf(file, "%s\n", line);
    fclose(file);
}
