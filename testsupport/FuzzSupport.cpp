// Linked into every fuzz program: what the leak checker must not report, because it is not
// ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    // libgsf's OLE2 reader keeps its per-stream caches until the library unloads (the .xls
    // reader opens files through it); libzip's traditional-encryption reader leaves its key
    // schedule behind when an entry fails its password check (directory zips, backups).
    return "leak:libgsf-1.so\n"
           "leak:libzip.so\n";
}
