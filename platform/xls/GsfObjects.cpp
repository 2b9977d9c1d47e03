/*
 * Opens an OLE2 compound file held in memory for reading, and copies out the bytes a memory sink
 * collected.
 */
#include "platform/xls/GsfObjects.h"

#include "platform/xls/XlsError.h"

namespace vexa::xls {

TGsfPtr<GsfInfile> OpenCompoundFile(std::string_view file) {
    TGsfPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(file.data()),
                                                 static_cast<gsf_off_t>(file.size()), FALSE));
    GError* error = nullptr;
    TGsfPtr<GsfInfile> root(gsf_infile_msole_new(input.get(), &error));
    // Freed before FileCheck can throw; the null root, not the error object, decides whether
    // opening failed.
    if (error)
        g_error_free(error);
    FileCheck(root != nullptr, "not an OLE2 compound file");
    return root;
}

std::string MemoryOutputBytes(GsfOutput* memory) {
    auto* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(gsf_output_size(memory)));
}

} // namespace vexa::xls
