// The previous product's database through libmdb, the mapping of its taxpayer rows onto the
// initial-data document, and the import window's checks and export.
#include "edition/common/unitImportOldData.h"

#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitConsts.h"
#include "core/utils/unitVexaException.h"
#include "core/windows/unitVexaCommon.h"
#include "edition/common/EditionMessages.h"
#include "edition/common/unitInitialData.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

#include <glib.h>
// libmdb's header needs glib's declarations first.
#include <mdbtools.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace vexa {

// Set by ExportData once every document is saved, and ends with a slash. A failed export leaves
// the earlier value in place.
std::string INIT_OUTFILESPATH;

namespace {

constexpr const char* DatabaseName = "QYSDS.mdb";
// How libmdb is asked to write dates, so that they read back exactly.
constexpr const char* MdbDateFormat = "%Y-%m-%d %H:%M:%S";

// Decides how ValueOf turns libmdb's text back into a value. Yes/no columns count as numbers, and
// whatever has no case of its own is kept as text.
TOldKind KindOf(int mdbType) {
    switch (mdbType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return TOldKind::Number;
    case MDB_DATETIME:
        return TOldKind::Date;
    default:
        return TOldKind::Text;
    }
}

// The column types a JET file can hold; anything else comes from a damaged definition.
bool KnownType(int mdbType) {
    // ReadMdbTable asks this before it binds a column, because KindOf would quietly treat an
    // unknown code as text.
    return mdbType >= MDB_BOOL && mdbType <= MDB_COMPLEX && mdbType != 0x0D && mdbType != 0x0E &&
           mdbType != 0x11;
}

// A libmdb text of a number or date back into its value.
TOldValue ValueOf(TOldKind kind, const char* text, int length) {
    TOldValue value;
    value.Kind = kind;
    // libmdb's length is the only sign of a missing value used here, so an empty text and a null
    // text both come out as Null.
    value.Null = length <= 0;
    if (value.Null)
        return value;
    std::string_view view(text, static_cast<std::size_t>(length));
    if (kind == TOldKind::Text) {
        value.Text = std::string(view);
    } else if (kind == TOldKind::Number) {
        // from_chars needs no terminating zero and ignores the locale, so the decimal separator is
        // a point on each system. Text that does not start with a number becomes Null.
        auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value.Number);
        value.Null = error != std::errc();
    } else {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        rtl::TDateTime date = 0, time = 0;
        // All six parts must be read and form a real date and time, otherwise the value is Null.
        // The pattern mirrors MdbDateFormat, and the two must change together.
        value.Null = std::sscanf(std::string(view).c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h,
                                 &mi, &s) != 6 ||
                     !rtl::TryEncodeDate(y, mo, d, date) || !rtl::TryEncodeTime(h, mi, s, 0, time);
        // In a TDateTime the fraction counts away from zero for days before the epoch: day -2 at
        // 06:00 is -2 - 0.25 = -2.25, where adding would give -1.75.
        value.Number = date < 0 ? date - time : date + time;
    }
    return value;
}

// ---- the helper process ----------------------------------------------------------------------
//
// libmdb parses a file the user picked and trusts what it reads: a damaged file can make it
// read out of bounds or loop. It therefore runs in a child process of its own that hands its
// result back through a pipe, within a time and memory limit; a crash there is an error here.

constexpr int HelperSeconds = 60;
// 2 shifted by 30 bits is 2 GiB, applied to the child's whole address space, including what it
// inherits from the parent at the fork.
constexpr rlim_t HelperMemory = rlim_t{2} << 30;
// 512 shifted by 20 bits is 512 MiB. This bounds the memory of the parent, which the child's own
// limit does not cover.
constexpr std::size_t MaxHelperOutput = std::size_t{512} << 20;

// The bytes a helper hands back: a status byte (0 done, 1 failed), then the result or the
// failure's message.
constexpr char HelperDone = 0, HelperFailed = 1;

// A pipe may accept fewer bytes than offered, so the rest is offered again. On an error it just
// stops; the parent then notices the short result through the empty output or through TTableBytes.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// What the helper wrote until it closed the pipe; nothing when it ran out of time or wrote too
// much (it is killed then).
std::optional<std::string> ReadHelperOutput(int fd, pid_t pid) {
    // The steady clock keeps the limit independent of changes to the system time, and one deadline
    // covers the whole output rather than each read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(HelperSeconds);
    std::string output;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd wait{fd, POLLIN, 0};
        const int ready = left > 0 ? poll(&wait, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        const ssize_t got = ready > 0 ? read(fd, buffer, sizeof buffer) : -1;
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes mean that the last write end is closed, which is the normal end of a result.
        // It works because RunInHelper closes the parent's own write end first.
        if (got == 0)
            return output;
        // The size is tested before the append, so output never grows beyond MaxHelperOutput.
        if (got < 0 || output.size() + static_cast<std::size_t>(got) > MaxHelperOutput) {
            kill(pid, SIGKILL);
            return std::nullopt;
        }
        output.append(buffer, static_cast<std::size_t>(got));
    }
}

// Runs work in a child process and returns what it produced. work's own exception comes back
// as a TVexaException with its message; a crash, a hang or a runaway allocation of the child
// raise TVexaException(failure).
std::string RunInHelper(const std::function<std::string()>& work, const std::string& failure) {
    int fds[2];
    // The close-on-exec flag keeps the pipe out of programs started elsewhere in the process; a
    // stray copy of the write end would delay the end of file that the parent waits for.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw TVexaException(failure);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        throw TVexaException(failure);
    }
    // From here to _exit the child works on a copy of the parent's memory. Whatever work changes
    // is lost with the child, so its result can travel only as the returned bytes.
    if (pid == 0) {
        close(fds[0]);
        const rlimit memory{HelperMemory, HelperMemory};
        setrlimit(RLIMIT_AS, &memory);
        // The child's own limit of 60 + 5 = 65 seconds lies behind the parent's, so that it
        // normally matters only when the parent is gone and can no longer kill the child.
        alarm(HelperSeconds + 5);
        std::string result;
        try {
            // Adding a char to a string puts it in front, so the status becomes byte 0 and the
            // result starts at byte 1. No exception may leave this block, or the child would go on
            // running the parent's code.
            result = HelperDone + work();
        } catch (const std::exception& e) {
            result = HelperFailed + std::string(e.what());
        } catch (...) {
            result = std::string(1, HelperFailed);
        }
        WriteAll(fds[1], result);
        _exit(0); // nothing of the parent's state is torn down here
    }
    // Must happen before reading: while the parent holds a write end itself, the pipe never
    // reports its end.
    close(fds[1]);
    std::optional<std::string> output = ReadHelperOutput(fds[0], pid);
    close(fds[0]);
    int status = 0;
    // Collects the child in every case, also after it was killed, so that no zombie remains. A
    // signal that interrupts the wait only repeats it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output alone is not enough: a child that crashed after writing part of its result also
    // closes the pipe, and only its exit status tells the difference.
    if (!output || output->empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw TVexaException(failure);
    // A lone status byte means that the child failed without a message, so the caller's text is
    // used instead.
    if ((*output)[0] != HelperDone)
        throw TVexaException(output->size() > 1 ? output->substr(1) : failure);
    return output->substr(1);
}

// A table as bytes, from the helper to the client: counts and lengths as 32-bit numbers,
// numbers and dates as the 8 bytes of a double.
void PutNumber(std::string& out, std::uint32_t value) {
    // The bytes go out in the machine's own order. That suffices because writer and reader are the
    // same program on the same machine; this is not a file format.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length in front lets a text contain any byte, including zero, without a terminator.
void PutText(std::string& out, const std::string& text) {
    PutNumber(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// The layout is the column count, name and kind of each column, the row count, then the values row
// by row. A value does not repeat its kind, so it must have that of its column, as ReadMdbTable
// ensures. TTableBytes::Read has to follow every change made here.
std::string TableToBytes(const TOldTable& table) {
    std::string out;
    PutNumber(out, static_cast<std::uint32_t>(table.Columns.size()));
    for (const auto& [name, kind] : table.Columns) {
        PutText(out, name);
        out += static_cast<char>(kind);
    }
    PutNumber(out, static_cast<std::uint32_t>(table.Rows.size()));
    for (const auto& row : table.Rows)
        for (const TOldValue& value : row) {
            // One byte tells whether a value follows. A Null ends here, and the reader must not
            // expect a payload for it.
            out += static_cast<char>(value.Null);
            if (value.Null)
                continue;
            if (value.Kind == TOldKind::Text)
                PutText(out, value.Text);
            else
                out.append(reinterpret_cast<const char*>(&value.Number), sizeof value.Number);
        }
    return out;
}

// Reads the bytes TableToBytes wrote; raises TVexaException when they are cut short.
class TTableBytes {
public:
    // Only a view is kept, so the caller's bytes must outlive the reader. ReadTable holds them in
    // a local variable for that reason.
    explicit TTableBytes(std::string_view bytes) : bytes_(bytes) {}

    TOldTable Read() {
        TOldTable table;
        const std::uint32_t columns = Number();
        for (std::uint32_t i = 0; i < columns; ++i) {
            // The name is read in a statement of its own because the order in which function
            // arguments are evaluated is not fixed, while the bytes must be taken name first, kind
            // second.
            std::string name = Text();
            table.Columns.emplace_back(std::move(name), static_cast<TOldKind>(Take(1)[0]));
        }
        const std::uint32_t rows = Number();
        for (std::uint32_t r = 0; r < rows; ++r) {
            std::vector<TOldValue> row;
            for (const auto& column : table.Columns) {
                // The column's kind decides how many bytes follow the null flag: a length and
                // text, or the 8 bytes of a double. Number stays 0 and Text empty for a Null.
                TOldValue value{column.second, Take(1)[0] != 0, 0, {}};
                if (!value.Null && value.Kind == TOldKind::Text)
                    value.Text = Text();
                else if (!value.Null)
                    std::memcpy(&value.Number, Take(sizeof value.Number).data(),
                                sizeof value.Number);
                row.push_back(std::move(value));
            }
            table.Rows.push_back(std::move(row));
        }
        return table;
    }

private:
    // All reading passes through here, which makes it the one place that checks the remaining size
    // and moves on. The piece returned points into the original bytes and copies nothing.
    std::string_view Take(std::size_t size) {
        if (size > bytes_.size())
            throw TVexaException("旧版本数据库的读取结果不完整");
        std::string_view piece = bytes_.substr(0, size);
        bytes_.remove_prefix(size);
        return piece;
    }
    std::uint32_t Number() {
        std::uint32_t value = 0;
        // memcpy, because the number can start at any offset and reading it through a cast pointer
        // would require alignment.
        std::memcpy(&value, Take(sizeof value).data(), sizeof value);
        return value;
    }
    std::string Text() { return std::string(Take(Number())); }

    std::string_view bytes_;
};

// ---- libmdb, inside the helper ----------------------------------------------------------------

// A JET table has at most 255 columns.
constexpr unsigned MaxColumns = 255;

// Serves both the checks inside the helper and, as RunInHelper's failure text, the case where the
// helper dies without saying anything.
std::string DamagedTable(const std::string& name) {
    return "旧版本数据库的表 " + name + " 已损坏，无法读取。";
}

// The database, opened in the helper; raises when libmdb cannot open it.
struct TMdbFile {
    explicit TMdbFile(const std::string& fileName)
        : Handle(mdb_open(fileName.c_str(), MDB_NOFLAGS)) {
        // Throwing from the constructor means that the destructor does not run, so mdb_close is
        // not called with a null handle.
        if (!Handle)
            throw TVexaException("连接旧版本数据库失败");
        mdb_set_date_fmt(Handle, MdbDateFormat);
    }
    ~TMdbFile() { mdb_close(Handle); }
    TMdbFile(const TMdbFile&) = delete;
    TMdbFile& operator=(const TMdbFile&) = delete;

    MdbHandle* Handle;
};

// The whole table, every value checked against what libmdb declared: the column list it read
// must match the definition's count, and the rows it returns the definition's row count (a
// damaged or missing data page otherwise drops rows without a word).
TOldTable ReadMdbTable(MdbHandle* mdb, const std::string& Name) {
    // A copy, because libmdb takes the name as a writable char pointer.
    std::string name = Name;
    MdbTableDef* table = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
    if (!table)
        throw TVexaException("旧版本数据库中没有表 " + Name);
    // Frees the definition on every way out, including the exceptions thrown below.
    struct TFree {
        MdbTableDef* Table;
        ~TFree() { mdb_free_tabledef(Table); }
    } release{table};
    const unsigned count = table->num_cols;
    // The count is checked before it sizes the buffers: a damaged one could otherwise request a
    // huge amount of memory, while 255 columns need at most 255 times MDB_BIND_SIZE bytes.
    if (count == 0 || count > MaxColumns)
        throw TVexaException(DamagedTable(Name));
    const GPtrArray* columns = mdb_read_columns(table);
    if (!columns || columns->len != count || table->num_cols != count)
        throw TVexaException(DamagedTable(Name));
    TOldTable result;
    // libmdb keeps the addresses of these buffers and lengths and fills them on each fetch.
    // Neither vector may be resized after the binding below.
    std::vector<std::vector<char>> buffers(count, std::vector<char>(MDB_BIND_SIZE));
    std::vector<int> lengths(count);
    for (unsigned i = 0; i < count; ++i) {
        const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(columns, i));
        // The type is checked before the binding, and libmdb numbers bound columns from 1, hence i
        // + 1.
        if (!column || !KnownType(column->col_type) || column->name[0] == '\0' ||
            mdb_bind_column(table, static_cast<int>(i + 1), buffers[i].data(), &lengths[i]) < 0)
            throw TVexaException(DamagedTable(Name));
        result.Columns.emplace_back(column->name, KindOf(column->col_type));
    }
    if (mdb_rewind_table(table) < 0)
        throw TVexaException(DamagedTable(Name));
    while (mdb_fetch_row(table)) {
        // Tested before the row is added, so a damaged page chain that keeps delivering rows stops
        // at the declared count instead of filling the memory.
        if (result.Rows.size() >= table->num_rows)
            throw TVexaException(DamagedTable(Name));
        std::vector<TOldValue> row;
        for (unsigned i = 0; i < count; ++i) {
            // Keeps the length within the buffer, whatever libmdb reports; a negative length
            // becomes 0 and so a Null.
            const int length = std::clamp(lengths[i], 0, MDB_BIND_SIZE);
            row.push_back(ValueOf(result.Columns[i].second, buffers[i].data(), length));
        }
        result.Rows.push_back(std::move(row));
    }
    if (result.Rows.size() != table->num_rows)
        throw TVexaException(DamagedTable(Name));
    return result;
}

// The database as the import sees it: each table read by a helper of its own.
class TMdbDatabase : public TOldProductDatabase {
public:
    explicit TMdbDatabase(std::string fileName) : fileName_(std::move(fileName)) {}

    TOldTable ReadTable(const std::string& Name) override {
        // The child opens the file anew for each table and the parent never holds a libmdb handle.
        // Three tables therefore cost three child processes, each with its own time limit.
        const std::string bytes = RunInHelper(
            [&] {
                TMdbFile file(fileName_);
                return TableToBytes(ReadMdbTable(file.Handle, Name));
            },
            DamagedTable(Name));
        return TTableBytes(bytes).Read();
    }

private:
    std::string fileName_;
};

// Element helpers of the document being built.
TXmlDElement* AddElement(TXmlDNode& parent, const std::string& name,
                         const std::optional<std::string>& text = std::nullopt) {
    // The parent node keeps the element alive once it is appended; the pointer returned is for
    // adding children and owns nothing.
    TRef<TXmlDElement> element = MakeRef<TXmlDElement>(name);
    parent.AppendChild(element.get());
    if (text)
        element->SetText(*text);
    return element.get();
}

// The fallback applies when the column is missing or its text is no integer. A Null in a number
// column gives "0" instead, because Integer reads it as 0.
std::string IntegerOr(const TOldRow& row, const char* column, const char* fallback) {
    std::optional<std::int64_t> value = row.Integer(column);
    return value ? std::to_string(*value) : fallback;
}

// The year elements of the loss table: the element of each year and where its four later-year
// columns come from (empty: none).
struct TLossYear {
    const char* Year;
    const char* Element;
    const char* Later[4];
};
// The four entries feed D2N to D5N in that order. For 2005 the first two are empty, D4N comes from
// C10 and D5N from C12.
constexpr TLossYear LossYears[] = {{"2003", "dyn", {"C08", "C09", "C10", "C12"}},
                                   {"2004", "den", {"", "C09", "C10", "C12"}},
                                   {"2005", "dsn", {"", "", "C10", "C12"}},
                                   {"2006", "dsin", {"", "", "", "C12"}},
                                   {"2007", "dwn", {"", "", "", ""}}};

std::size_t CharacterCount(const std::string& utf8) {
    std::size_t count = 0;
    // Counts the bytes that begin a character: in UTF-8 the following ones have the form 10xxxxxx.
    // "企业" has 6 bytes, 4 of them following ones, and counts as 2.
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80;
    return count;
}

// The database file in the folder, found without regard to case: the folder comes from a
// system whose file names ignore it.
std::string FindDatabaseFile(const std::string& folder) {
    std::error_code error;
    // With the error code a folder that cannot be opened gives an empty iteration, and so "",
    // instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error) &&
            rtl::SameText(entry.path().filename().string(), DatabaseName))
            return entry.path().string();
    return "";
}

} // namespace

// ---- tables and rows ------------------------------------------------------------------------

int TOldTable::ColumnIndex(std::string_view Name) const {
    // Names are compared without regard to case, and the first match wins.
    for (std::size_t i = 0; i < Columns.size(); ++i)
        if (rtl::SameText(Columns[i].first, Name))
            return static_cast<int>(i);
    return -1;
}

// A row of Nulls that keeps the column kinds. ExportData uses it for a taxpayer without settings,
// so that BuildOldDataDocument needs no special case.
std::vector<TOldValue> TOldTable::EmptyRow() const {
    std::vector<TOldValue> row;
    for (const auto& column : Columns)
        row.push_back({column.second, true, 0, {}});
    return row;
}

// An unknown column gives nullptr, which Text and Integer turn into "" and no value. A row shorter
// than the column list raises out_of_range.
const TOldValue* TOldRow::Find(std::string_view Column) const {
    int index = table_.ColumnIndex(Column);
    return index < 0 ? nullptr : &values_.at(static_cast<std::size_t>(index));
}

std::string TOldRow::Text(std::string_view Column) const {
    const TOldValue* value = Find(Column);
    if (!value || value->Null)
        return "";
    switch (value->Kind) {
    case TOldKind::Number:
        return rtl::FloatToStr(value->Number);
    case TOldKind::Date:
        return rtl::DateTimeToStr(value->Number);
    default:
        return value->Text;
    }
}

std::optional<std::int64_t> TOldRow::Integer(std::string_view Column) const {
    const TOldValue* value = Find(Column);
    if (!value)
        return std::nullopt;
    // A Null number counts as 0, but a Null text, a date and a missing column have no integer.
    // IntegerOr depends on this difference.
    if (value->Kind == TOldKind::Number) {
        // Beyond 64 bits a number has no integer (1e300 in a Double column).
        constexpr double Limit = 9223372036854775807.0;
        if (value->Null)
            return 0;
        // The comparison is negated so that NaN, for which every comparison is false, is turned
        // away as well.
        if (!(std::fabs(value->Number) < Limit))
            return std::nullopt;
        return rtl::Round(value->Number);
    }
    int number = 0;
    // Text goes through an int, so digits beyond the range of an int give no value, although a
    // number column may use 64 bits.
    if (value->Kind == TOldKind::Text && !value->Null && rtl::TryStrToInt(value->Text, number))
        return number;
    return std::nullopt;
}

std::unique_ptr<TOldProductDatabase> OpenOldProductDatabase(const std::string& FileName) {
    if (!fs::is_regular_file(FileName))
        return nullptr;
    try {
        // A trial run: the child opens the file, closes it and returns nothing. It shows that
        // libmdb accepts the file, not that its tables can be read; that comes out in ReadTable.
        RunInHelper(
            [&] {
                TMdbFile file(FileName);
                return std::string();
            },
            "连接旧版本数据库失败");
    } catch (const TVexaException&) {
        // The reason is dropped here, and ConnectionToDB shows a message of its own for the null
        // result.
        return nullptr;
    }
    return std::make_unique<TMdbDatabase>(FileName);
}

// ---- the document ---------------------------------------------------------------------------

std::unique_ptr<TXmlDDocument> BuildOldDataDocument(const TOldRow& Taxpayer,
                                                    const TOldRow& Settings,
                                                    const std::vector<TOldRow>& Losses) {
    // Left are the element names of the document, right the old columns. SWDJRQ and ZGSWJG each
    // feed two elements.
    const std::map<std::string, std::string> info = {
        {"NSRSBH", Taxpayer.Text("NSRSBH")}, {"NSRMC", Taxpayer.Text("NSRMC")},
        {"SCJYDZ", Taxpayer.Text("DZ")},     {"SCJYDZYB", Taxpayer.Text("YZBM")},
        {"GSZCRQ", Taxpayer.Text("SWDJRQ")}, {"SWDJRQ", Taxpayer.Text("SWDJRQ")},
        {"KYRQ", Taxpayer.Text("CLRQ")},     {"FDDBRMC", Taxpayer.Text("FDDBR")},
        {"CWFZRMC", Taxpayer.Text("CWFZR")}, {"BSRMC", Taxpayer.Text("BSY")},
        {"BSRDH", Taxpayer.Text("BSYDH")},   {"BSRYX", Taxpayer.Text("EMAIL")},
        {"HYDM", Taxpayer.Text("HYLX")},     {"DJZCLXDM", Taxpayer.Text("ZCLX")},
        {"SWJGDM", Taxpayer.Text("ZGSWJG")}, {"NSRSWJGDM", Taxpayer.Text("ZGSWJG")}};
    std::string hdfs = IntegerOr(Settings, "HDZSFS", "1");
    // Exchanges the codes 3 and 4 and leaves the others. It must stay one expression: two separate
    // assignments would turn 3 into 4 and straight back into 3.
    hdfs = hdfs == "3" ? "4" : hdfs == "4" ? "3" : hdfs;
    std::map<std::string, std::string> qysdsnd = {
        {"QYLX", IntegerOr(Settings, "ZXKJZD", "0")},
        {"QYSDSBS", Settings.Text("SYS") == "2" ? "0" : "-1"},
        {"ZSFS", IntegerOr(Settings, "ZSFS", "1")},
        {"YJFS", IntegerOr(Settings, "YJFS", "1")},
        {"JWSDDKFF", IntegerOr(Settings, "JWSDYNSKDKFF", "1")},
        {"BYKCJSFF", IntegerOr(Settings, "BZKCDZCZEJSFS", "1")},
        {"HDFS", hdfs},
        {"YSSDL", IntegerOr(Settings, "HDSDL", "0.25")},
        {"HDSE", IntegerOr(Settings, "HDDE", "0")},
        {"NDJDYJBL", IntegerOr(Settings, "JDYJBL", "0")}};
    // These elements and the zeros below are fixed values that do not depend on the old database.
    for (const char* one : {"NSRLB", "GDSBS", "SYKJZD", "ZSQ", "SBLB", "HJBZ"})
        qysdsnd[one] = "1";
    for (const char* zero :
         {"GQZRSS6", "SFCSGJJXZHJZHY", "SFYGXJSQYJM", "SFYMCBFJM", "SFYGDQYHJM", "SFYQTJM", "HJBH5",
          "JJNJS5", "AQSC5", "QTDM5", "GLJY", "JWTZ", "JWZFKX", "YYJSDSE"})
        qysdsnd[zero] = "0";

    auto document = std::make_unique<TXmlDDocument>();
    TXmlDElement* root = AddElement(*document, "root");
    TXmlDElement* service = AddElement(*AddElement(*root, "head"), "service");
    AddElement(*service, "replyCode", "0");
    AddElement(*service, "replyMsg", "");
    TXmlDElement* tax = AddElement(*AddElement(*root, "body"), "TAX");
    // The element list decides which elements appear and in which order. A listed name without a
    // value becomes an empty element, and a value whose name is not listed is not written.
    const auto group = [&](const char* name, const auto& elements, const auto& values) {
        TXmlDElement* node = AddElement(*tax, name);
        for (const char* element : elements) {
            auto found = values.find(element);
            AddElement(*node, element, found == values.end() ? "" : found->second);
        }
    };
    group("INFO", InitialDataInfoElements, info);
    group("QYSDSND", InitialDataQysdsndElements, qysdsnd);

    // ApplyLossTable looks for the losses under this same path, InitData/mbks, with the element
    // names of LossYears, so the two sides must stay in step.
    TXmlDElement* losses = AddElement(*AddElement(*tax, "InitData"), "mbks");
    for (const TOldRow& row : Losses) {
        const std::string year = row.Text("C03");
        for (const TLossYear& entry : LossYears) {
            // Years are compared as text, so "2007" must match exactly. A row of any other year
            // adds nothing, and two rows of one year add two elements.
            if (year != entry.Year)
                continue;
            TXmlDElement* element = AddElement(*losses, entry.Element);
            AddElement(*element, "ND", year);
            AddElement(*element, "KSYLE", row.Text("C04"));
            AddElement(*element, "HBFLQYZRKMBKSE", row.Text("C05"));
            const char* names[4] = {"D2N", "D3N", "D4N", "D5N"};
            // An empty column name in LossYears still produces the element, only without a value,
            // so each year element has the same children.
            for (int k = 0; k < 4; ++k)
                AddElement(*element, names[k], *entry.Later[k] ? row.Text(entry.Later[k]) : "");
            AddElement(*element, "YMBHJ", row.Text("C06"));
            AddElement(*element, "BNDKMBKSE", "");
            AddElement(*element, "KJZXNDMBKSE", "");
        }
    }
    return document;
}

// ---- the window's operations ----------------------------------------------------------------

TImportOldData::TImportOldData() = default;
TImportOldData::~TImportOldData() = default;

std::string TImportOldData::DatabaseFile() const {
    return FindDatabaseFile(rtl::Trim(Path));
}

void TImportOldData::GetInfo() {
    const std::string folder = rtl::Trim(Path);
    // Everything is tested quietly first, so a remembered folder that no longer fits is cleared
    // without a message. ConnectionToDB would report it to the user.
    if (!folder.empty() && fs::is_directory(folder) && !DatabaseFile().empty()) {
        if (ConnectionToDB())
            GetInfolv();
        return;
    }
    Path.clear();
}

void TImportOldData::SelectFolder(const std::string& Folder) {
    // The path is kept even when the connection fails, and the list then still shows the taxpayers
    // read before.
    Path = Folder;
    if (ConnectionToDB())
        GetInfolv();
}

bool TImportOldData::ConnectionToDB() {
    const std::string folder = rtl::Trim(Path);
    if (folder.empty() || !fs::is_directory(folder)) {
        ShowError("旧版安装目录不存在, 请正确设置安装目录");
        return false;
    }
    const std::string file = DatabaseFile();
    if (file.empty()) {
        ShowError("没有找到旧版本数据库,请选择正确的旧版本安装目录");
        return false;
    }
    // The old database is let go before the new one is opened, so after a failure database_ is
    // empty and not left on another folder.
    database_.reset();
    database_ = OpenDatabase(file);
    if (!database_) {
        ShowError("连接旧版本数据库失败");
        return false;
    }
    return true;
}

void TImportOldData::GetInfolv() {
    // Cleared before anything can fail, so that a failed read does not leave the taxpayers of an
    // earlier folder on show.
    Items.clear();
    if (!database_)
        return;
    try {
        TOldTable taxpayers = database_->ReadTable("JC_QYXX");
        for (const auto& values : taxpayers.Rows) {
            TOldRow row(taxpayers, values);
            Items.push_back({row.Text("NSRSBH"), row.Text("NSRMC"), row.Text("CLRQ"), true});
        }
    } catch (const std::exception& e) {
        ShowEditionMessage(e.what(), "", 0);
    }
}

bool TImportOldData::CheckInfolv() {
    if (Items.empty()) {
        ShowEditionMessage("没有可导入的企业信息", "提示", MB_ICONWARNING);
        return false;
    }
    // A single taxpayer is taken whether or not it was ticked, as there is nothing to choose
    // between.
    if (Items.size() == 1)
        Items[0].Ticked = true;
    bool anyTicked = false;
    for (TOldTaxpayer& item : Items) {
        if (!item.Ticked)
            continue;
        anyTicked = true;
        // Counts characters after trimming: 14 are refused and 15 pass. The first bad entry stops
        // the whole check, and entries without a tick are not looked at.
        if (CharacterCount(rtl::Trim(item.NSRSBH)) <= 14) {
            ShowEditionMessage("旧版本系统的纳税人识别号错误，长度不能小于15位。", "数据检查",
                               MB_ICONWARNING);
            return false;
        }
        if (item.NSRMC.empty()) {
            ShowEditionMessage("旧版本系统的纳税人名称不能为空", "数据检查", MB_ICONWARNING);
            return false;
        }
        if (item.CLRQ.empty()) {
            ShowEditionMessage("旧版本系统的开业日期不能为空", "数据检查", MB_ICONWARNING);
            return false;
        }
        // An ID of 0 or more means that the account exists. Such a taxpayer is unticked and
        // skipped, and the others can still be imported.
        if (VexaAccountHelper->QueryAccountIDByTPID(item.NSRSBH) >= 0) {
            ShowEditionMessage("本系统已存在纳税人识别号为【" + item.NSRSBH +
                                   "】的企业，纳税人识别号必须唯一, 该企业将不会导入!!!",
                               "企业信息", MB_ICONWARNING);
            item.Ticked = false;
        }
    }
    if (!anyTicked) {
        ShowEditionMessage("请先选择要导入的企业!", "数据检查", MB_ICONWARNING);
        return false;
    }
    return true;
}

bool TImportOldData::ExportData() {
    // A folder of its own for each import: nothing else is in it, and nobody else's files
    // are emptied with it.
    std::string folder = (fs::path(VexaGlobals->TempDir.empty() ? fs::temp_directory_path().string()
                                                                : VexaGlobals->TempDir) /
                          "vexa-olddata-XXXXXX")
                             .string();
    // mkdtemp replaces the six X in place and creates the folder, so folder holds the real name
    // only after this call.
    if (!mkdtemp(folder.data())) {
        ShowEditionMessage("Cannot create " + folder, "", 0);
        return false;
    }
    // The file names and INIT_OUTFILESPATH rely on this slash, since they are joined by plain
    // concatenation.
    folder += "/";
    try {
        // Needs an open database_, which btnImportClick ensures. All three tables are read before
        // the first document is saved, so an unreadable table fails early.
        const TOldTable taxpayers = database_->ReadTable("JC_QYXX");
        const TOldTable settings = database_->ReadTable("JC_BBSZ");
        const TOldTable reports = database_->ReadTable("SB_BBMX");
        const std::vector<TOldValue> noSettings = settings.EmptyRow();
        for (const TOldTaxpayer& item : Items) {
            if (!item.Ticked)
                continue;
            const std::vector<TOldValue>* taxpayer = nullptr;
            for (const auto& values : taxpayers.Rows)
                if (TOldRow(taxpayers, values).Text("NSRSBH") == item.NSRSBH) {
                    taxpayer = &values;
                    break;
                }
            // The list may be older than the tables read just now. A ticked taxpayer who is no
            // longer found is passed over without a message.
            if (!taxpayer)
                continue;
            // The settings of the latest year: years compare as numbers where they are.
            const std::vector<TOldValue>* latest = nullptr;
            for (const auto& values : settings.Rows) {
                TOldRow row(settings, values);
                if (row.Text("NSRSBH") != item.NSRSBH)
                    continue;
                if (!latest)
                    latest = &values;
                else {
                    TOldRow best(settings, *latest);
                    auto year = row.Integer("ND"), bestYear = best.Integer("ND");
                    // Numbers are compared when both years have one, otherwise their texts. The
                    // strict comparison keeps the earlier row when two have the same year.
                    if (year && bestYear ? *year > *bestYear : row.Text("ND") > best.Text("ND"))
                        latest = &values;
                }
            }
            std::vector<TOldRow> losses;
            for (const auto& values : reports.Rows) {
                TOldRow row(reports, values);
                const std::string year = row.Text("C03");
                // The year is compared as text, which orders four-digit years correctly.
                // BuildOldDataDocument then matches each year exactly.
                if (row.Text("SBLSH") == "200799FB06" && row.Text("NSRSBH") == item.NSRSBH &&
                    year >= "2003" && year <= "2007")
                    losses.push_back(row);
            }
            const TOldRow taxpayerRow(taxpayers, *taxpayer);
            std::unique_ptr<TXmlDDocument> document = BuildOldDataDocument(
                taxpayerRow, TOldRow(settings, latest ? *latest : noSettings), losses);
            // The name joins office code, taxpayer name and number. It passes through SafeFileName
            // because the parts come straight from the old database.
            document->Save(folder + SafeFileName(taxpayerRow.Text("ZGSWJG") + "__" +
                                                 taxpayerRow.Text("NSRMC") + "(" +
                                                 taxpayerRow.Text("NSRSBH") + ").xml"));
        }
    } catch (const std::exception& e) {
        ShowEditionMessage(e.what(), "", 0);
        // Removes the documents already saved too, so an export leaves either the full set or
        // nothing.
        fs::remove_all(folder);
        return false;
    }
    INIT_OUTFILESPATH = folder;
    return true;
}

// The order matters: connecting again follows the current Path and fills database_, the check may
// remove ticks, and the export relies on both. The first failure ends the chain, and that step has
// already told the user why.
bool TImportOldData::btnImportClick() {
    return ConnectionToDB() && CheckInfolv() && ExportData();
}

} // namespace vexa
