// Reading and writing every entry of a compound file through libgsf.
#include "platform/xls/XlsPatcherContainer.h"

#include "platform/rtl/SysUtils.h"
#include "platform/xls/GsfObjects.h"
#include "platform/xls/XlsError.h"

namespace vexa::xls {

namespace {

// Turns a compound file into a tree of TOleEntry values and turns such a tree back into bytes.
// Reading and writing are mirrored depth-first recursions over the same tree: a storage carries
// its class id and children, a stream its bytes. A caller can replace one stream's bytes in
// between, and the other entries are written from what was read. Failures surface as exceptions,
// so a half-read tree or half-written file is not returned.
void ReadChildren(GsfInfile* storage, TOleEntry& into, std::size_t fileSize, int depth) {
    FileCheck(depth < 32, "the compound file's storages nest too deeply");
    const int count = gsf_infile_num_children(storage);
    for (int i = 0; i < count; ++i) {
        TGsfPtr<GsfInput> child(gsf_infile_child_by_index(storage, i));
        FileCheck(child != nullptr, "a compound-file entry cannot be read");
        TOleEntry entry;
        const char* name = gsf_infile_name_by_index(storage, i);
        entry.Name = name ? name : "";
        // The child count tells the two kinds apart: libgsf gives a stream a negative count, while
        // an empty storage gives 0 and so stays a storage.
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
            entry.Storage = true;
            if (GSF_IS_INFILE_MSOLE(child.get()))
                gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()), entry.ClassId.data());
            ReadChildren(GSF_INFILE(child.get()), entry, fileSize, depth + 1);
        } else {
            const gsf_off_t size = gsf_input_size(child.get());
            // A stream cannot hold more than the file it lives in.
            FileCheck(size >= 0 && static_cast<std::size_t>(size) <= fileSize,
                      "a compound-file stream is larger than the file");
            entry.Bytes.resize(static_cast<std::size_t>(size));
            // A null result means failure here, so an empty stream skips the read and keeps its
            // empty Bytes.
            if (size > 0 && !gsf_input_read(child.get(), static_cast<std::size_t>(size),
                                            reinterpret_cast<guint8*>(entry.Bytes.data())))
                throw EXlsError("a compound-file stream is truncated");
        }
        into.Children.push_back(std::move(entry));
    }
}

// Creates entries in the order of Children, so the order that was read is kept; a storage's
// subtree is finished before its next sibling starts.
void WriteChildren(GsfOutfile* storage, const TOleEntry& from) {
    for (const TOleEntry& entry : from.Children) {
        TGsfPtr<GsfOutput> child(gsf_outfile_new_child(storage, entry.Name.c_str(), entry.Storage));
        if (!child)
            throw EXlsError("the compound file could not be written");
        if (entry.Storage) {
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child.get()), entry.ClassId.data());
            WriteChildren(GSF_OUTFILE(child.get()), entry);
        } else if (!entry.Bytes.empty() &&
                   !gsf_output_write(child.get(), entry.Bytes.size(),
                                     reinterpret_cast<const guint8*>(entry.Bytes.data()))) {
            throw EXlsError("the compound file could not be written");
        }
        // Children must be closed before the storage that holds them, so this comes after the
        // recursion; a failed close counts as a failed write.
        if (!gsf_output_close(child.get()))
            throw EXlsError("the compound file could not be written");
    }
}

} // namespace

TOleEntry ReadCompoundFile(std::string_view file) {
    TGsfPtr<GsfInfile> root = OpenCompoundFile(file);
    TOleEntry tree;
    tree.Storage = true;
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(root.get()), tree.ClassId.data());
    ReadChildren(root.get(), tree, file.size(), 0);
    return tree;
}

std::string WriteCompoundFile(const TOleEntry& root) {
    TGsfPtr<GsfOutput> memory(gsf_output_memory_new());
    {
        // Closing the root completes the file in memory, so the bytes are taken only after this
        // block.
        TGsfPtr<GsfOutfile> out(gsf_outfile_msole_new(memory.get()));
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out.get()), root.ClassId.data());
        WriteChildren(out.get(), root);
        if (!gsf_output_close(GSF_OUTPUT(out.get())))
            throw EXlsError("the compound file could not be written");
    }
    return MemoryOutputBytes(memory.get());
}

// Searches the root's direct children only. The pointer points into root.Children, so adding or
// removing entries there can invalidate it.
TOleEntry* FindWorkbookStream(TOleEntry& root) {
    for (TOleEntry& entry : root.Children)
        if (!entry.Storage && rtl::SameText(entry.Name, "Workbook"))
            return &entry;
    return nullptr;
}

} // namespace vexa::xls
