// Compound-file access through libgsf, from and to memory buffers.
#include "platform/xls/OleContainer.h"

#include "platform/xls/GsfObjects.h"
#include "platform/xls/XlsError.h"

namespace vexa::xls {

namespace {

TGsfPtr<GsfInput> FindStream(GsfInfile* root, const char* name) {
    return TGsfPtr<GsfInput>(gsf_infile_child_by_name(root, name));
}

} // namespace

std::string ReadWorkbookStream(std::string_view file) {
    TGsfPtr<GsfInfile> root = OpenCompoundFile(file);
    TGsfPtr<GsfInput> stream = FindStream(root.get(), "Workbook");
    if (!stream)
        stream = FindStream(root.get(), "WORKBOOK");
    if (!stream) {
        FileCheck(!FindStream(root.get(), "Book"),
                  "the workbook is in the Excel 5/95 format, which is not supported");
        throw EXlsError("the compound file holds no Workbook stream");
    }
    // A stream cannot hold more than the container it lives in; this also bounds the memory a
    // hostile directory entry can make us allocate.
    gsf_off_t size = gsf_input_size(stream.get());
    FileCheck(size >= 0 && static_cast<std::size_t>(size) <= file.size(),
              "the Workbook stream is larger than the file");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !gsf_input_read(stream.get(), static_cast<std::size_t>(size),
                                    reinterpret_cast<guint8*>(bytes.data())))
        throw EXlsError("the Workbook stream is truncated");
    return bytes;
}

std::string WriteWorkbookStream(std::string_view workbook) {
    TGsfPtr<GsfOutput> memory(gsf_output_memory_new());
    {
        TGsfPtr<GsfOutfile> root(gsf_outfile_msole_new(memory.get()));
        TGsfPtr<GsfOutput> stream(gsf_outfile_new_child(root.get(), "Workbook", FALSE));
        bool written = gsf_output_write(stream.get(), workbook.size(),
                                        reinterpret_cast<const guint8*>(workbook.data()));
        bool closed = gsf_output_close(stream.get()) && gsf_output_close(GSF_OUTPUT(root.get()));
        if (!written || !closed)
            throw EXlsError("the compound file could not be written");
    }
    // Closing the compound file closed the memory sink too.
    return MemoryOutputBytes(memory.get());
}

} // namespace vexa::xls
