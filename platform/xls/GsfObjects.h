// libgsf objects owned by smart pointers, and the compound-file steps the workbook reader and the
// patcher share.
#pragma once

#include <gsf/gsf.h>

#include <memory>
#include <string>
#include <string_view>

namespace vexa::xls {

struct TGObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T> using TGsfPtr = std::unique_ptr<T, TGObjectUnref>;

// The root storage of a compound file held in memory (the bytes must outlive it); EXlsError when
// the bytes are no compound file.
TGsfPtr<GsfInfile> OpenCompoundFile(std::string_view file);

// What a memory sink received, once the compound file written into it is closed.
std::string MemoryOutputBytes(GsfOutput* memory);

} // namespace vexa::xls
