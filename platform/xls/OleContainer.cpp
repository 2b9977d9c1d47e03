// Compound-file access through libgsf, from and to memory buffers.
#include "platform/xls/OleContainer.h"

#include "platform/xls/XlsError.h"

#include <gsf/gsf.h>

#include <memory>

namespace vexa::xls {

namespace {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T> using GsfPtr = std::unique_ptr<T, GObjectUnref>;

GsfPtr<GsfInput> FindStream(GsfInfile* root, const char* name) {
    return GsfPtr<GsfInput>(gsf_infile_child_by_name(root, name));
}

} // namespace

std::string ReadWorkbookStream(std::string_view file) {
    GsfPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(file.data()),
                                                static_cast<gsf_off_t>(file.size()), FALSE));
    GError* error = nullptr;
    GsfPtr<GsfInfile> root(gsf_infile_msole_new(input.get(), &error));
    if (error)
        g_error_free(error);
    FileCheck(root != nullptr, "not an OLE2 compound file");
    GsfPtr<GsfInput> stream = FindStream(root.get(), "Workbook");
    if (!stream)
        stream = FindStream(root.get(), "WORKBOOK");
    if (!stream) {
        FileCheck(!FindStream(root.get(), "Book"),
                  "the workbook is in the Excel 5/95 format, which is not supported");
        throw XlsError("the compound file holds no Workbook stream");
    }
    // A stream cannot hold more than the container it lives in; this also bounds the memory a
    // hostile directory entry can make us allocate.
    gsf_off_t size = gsf_input_size(stream.get());
    FileCheck(size >= 0 && static_cast<std::size_t>(size) <= file.size(),
              "the Workbook stream is larger than the file");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !gsf_input_read(stream.get(), static_cast<std::size_t>(size),
                                    reinterpret_cast<guint8*>(bytes.data())))
        throw XlsError("the Workbook stream is truncated");
    return bytes;
}

std::string WriteWorkbookStream(std::string_view workbook) {
    GsfPtr<GsfOutput> memory(gsf_output_memory_new());
    {
        GsfPtr<GsfOutfile> root(gsf_outfile_msole_new(memory.get()));
        GsfPtr<GsfOutput> stream(gsf_outfile_new_child(root.get(), "Workbook", FALSE));
        bool written = gsf_output_write(stream.get(), workbook.size(),
                                        reinterpret_cast<const guint8*>(workbook.data()));
        bool closed = gsf_output_close(stream.get()) && gsf_output_close(GSF_OUTPUT(root.get()));
        if (!written || !closed)
            throw XlsError("the compound file could not be written");
    }
    // Closing the compound file closed the memory sink too.
    auto* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(gsf_output_size(memory.get())));
}

} // namespace vexa::xls
