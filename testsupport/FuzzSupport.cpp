// Linked into every fuzz program: what the leak checker must not report, because it is not
// ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    // libgsf's OLE2 reader keeps its per-stream caches until the library unloads and loses
    // directory entries of damaged files (the .xls reader opens files through it); libzip's
    // traditional-encryption reader leaves its key schedule behind when an entry fails its
    // password check (directory zips, backups). libgsf allocates through glib, which is built
    // without frame pointers: the fast unwinder that records every allocation stops in glib's
    // allocator and never sees libgsf, so those leaks are known by glib's libraries alone.
    // Nothing of ours calls glib but through libgsf.
    return "leak:libgsf-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libzip.so\n";
}
