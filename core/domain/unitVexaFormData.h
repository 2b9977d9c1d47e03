// The form-data codec (the encrypted ".vfd" workbook file and the packed export and
// submission stream), the form records and form types, and the names of form directories and
// files.
#pragma once

#include "core/domain/unitVFDCodec.h"
#include "core/globals/unitDeploymentKeys.h"
#include "core/utils/unitVexaException.h"
#include "platform/rtl/DateTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// ---- Form-data codec ------------------------------------------------------------------------

// Encryption of the codec; the ordinal is stored in one byte of the settings templates carry.
// Any other ordinal behaves as vfdeNone.
enum TVFDEncryption : std::uint8_t { vfdeDES = 0, vfdePKI = 1, vfdeNone = 2 };

// Packing of the codec; any other ordinal behaves as vfdcNone.
enum TVFDCompression : std::uint8_t { vfdcPKZip = 0, vfdcNone = 1 };

// The codec's own exception: "[Vexa Form Data Error]" followed by the detail.
class TVFDException : public TVexaException {
public:
    // An exception with the given detail text.
    explicit TVFDException(const std::string& detail)
        : TVexaException("[Vexa Form Data Error]" + detail) {}
};

// The six codec settings of one form, as FORM.DATA.SETTING fills them.
struct TVexaFormDataSetting {
    bool Flag1 = true;                             // first token; not read by the codec
    TVFDEncryption SubmitEncryption = vfdeDES;     // encryption of the submission stream
    TVFDCompression SubmitCompression = vfdcPKZip; // packing of the submission stream
    bool Flag2 = false;                            // fourth token; not read by the codec
    TVFDEncryption ExportEncryption = vfdeNone;    // encryption of export streams
    TVFDCompression ExportCompression = vfdcNone;  // packing of export streams
};

// Encrypts and decrypts form-data files and builds the packed stream of a form.
class TVFDGenerator {
public:
    // The form-data passphrase, no file name, no options, DES and zip.
    TVFDGenerator();
    // The given file name (stored unchanged) and passphrase, DES and zip.
    TVFDGenerator(std::string fileName, std::string passphrase);
    // All five settings.
    TVFDGenerator(std::string fileName, std::string passphrase, std::string options,
                  TVFDEncryption encryption, TVFDCompression compression);

    // The whole stream encrypted by the chosen encryption; a new stream.
    std::string Encrypt(const std::string& stream) const;
    // The reverse of Encrypt. Under vfdeDES raises crypto::ECipherException ("Invalid file
    // format") for fewer than 8 bytes; bytes after the last whole block are ignored.
    std::string Decrypt(const std::string& stream) const;
    // The chosen compressor's Compress of the stream under the entry FileName.
    std::string Compress(const std::string& stream) const;
    // The chosen compressor's Decompress of the entry FileName.
    std::string Decompress(const std::string& stream) const;
    // The packed stream: with a workbook (Data present and not empty) the encrypted workbook
    // and the XML packed as <name>.vfd and <name>.xml, then encrypted as a whole; without one,
    // the XML compressed as <name>.xml, then encrypted. <name> is the name part of FileName.
    std::string Pack(const std::string* data, const std::string& xml) const;
    // Reads nothing back: packed streams are never unpacked. Always nothing.
    std::optional<std::string> Unpack(const std::string& stream, const std::string& name) const;

    // Sets the packing.
    void SetCompression(TVFDCompression value) { Compression = value; }
    // Sets the encryption.
    void SetEncryption(TVFDEncryption value) { Encryption = value; }
    // Sets the passphrase.
    void SetPassphrase(const std::string& value) { Passphrase = value; }
    // Sets the options handed to the compressor.
    void SetOptions(const std::string& value) { Options = value; }
    // Keeps the name part of Path, drive and directories removed.
    void SetFileName(const std::string& path);

    std::string Passphrase;                  // 8-bit text the DES key is derived from
    std::string FileName;                    // the form's data-file name; names the entries
    TVFDCompression Compression = vfdcPKZip; // packing
    TVFDEncryption Encryption = vfdeDES;     // encryption
    std::string Options;                     // handed to the compressor, which ignores it

private:
    std::unique_ptr<TVFDEncryptor> CreateEncryptor() const;
    std::unique_ptr<TVFDCompressor> CreateCompressor() const;
};

// Encrypts the file Source into Dest (replaced through a temporary file) under Passphrase;
// nothing happens when a path is empty or Source does not exist. Raises std::system_error on
// read or write errors, Dest then keeps its earlier content.
void VexaConvertXLS2VFD(const std::string& source, const std::string& dest,
                        const std::string& passphrase);

// The same with decryption.
void VexaConvertVFD2XLS(const std::string& source, const std::string& dest,
                        const std::string& passphrase);

// ---- Form types and form records ------------------------------------------------------------

// One form type (a row of FormType).
class TVexaFormType {
public:
    // True when FtConfig has a character at Position (from 1) and it is not "0".
    bool GetFtConfig(int position) const;

    // Can be exported as XML (position 1).
    bool SupportExportAsXml() const { return GetFtConfig(1); }
    // Has its exported XML encrypted (position 2).
    bool SupportXmlEncrypt() const { return GetFtConfig(2); }
    // Can be exported as an Excel workbook (position 3).
    bool SupportExportAsExcel() const { return GetFtConfig(3); }
    // Can be submitted online (position 4).
    bool SupportOnlineSubmit() const { return GetFtConfig(4); }
    // Sends a check request before an online submission (position 5).
    bool SupportPreSubmitCheck() const { return GetFtConfig(5); }
    // Runs the after-submission step once submitted online (position 6).
    bool SupportPostSubmitAction() const { return GetFtConfig(6); }
    // Accepts imported XML data (position 7).
    bool SupportImportXml() const { return GetFtConfig(7); }
    // Exports its XML each time the form is saved (position 8).
    bool AutoExportXmlWhenSave() const { return GetFtConfig(8); }
    // Takes earlier-period data in when loaded (position 9).
    bool SupportImportBeforeData() const { return GetFtConfig(9); }
    // Takes further earlier-year data sets in when loaded (position 10).
    bool SupportImportExtData() const { return GetFtConfig(10); }
    // Holds several data sets (position 11).
    bool SupportMutilData() const { return GetFtConfig(11); }

    int ID = 0;              // FormType.ID
    std::string Category;    // category of form types
    std::string SubCategory; // sub-category; may be empty
    std::string Name;        // unique code, also the template name
    std::string Description; // title shown to users
    std::string TemplateURL; // template file relative to the template directory
    std::string Version;     // template version
    std::string Build;       // template build
    std::string BizDateType; // kind of declaration period (code of FORM.BizDateType)
    std::string PzzlDm;      // the bureau's code of the declaration kind
    std::string FtConfig;    // capability flags, one character per position
};

// The record of one form (a row of Form).
struct TVexaFormMD {
    int ID = 0;                      // Form.ID
    std::string GUID;                // 32 hexadecimal digits
    int AccountID = 0;               // the taxpayer account
    int FormType = 0;                // the form type
    std::string Version;             // template version at creation
    std::string Build;               // template build at creation
    int CreateUser = 0;              // the local user who created it
    rtl::TDateTime CreateDate = 0;   // creation time
    rtl::TDateTime ModifiedDate = 0; // last save
    std::string URL;                 // the data file's name inside the account's directory
    rtl::TDateTime BizDateBegin = 0; // first day of the declaration period
    rtl::TDateTime BizDateEnd = 0;   // last day of the declaration period
    std::string BizDateType;         // kind of period
    std::string SBBH;                // declaration number from the bureau; empty before
    std::string Memo;                // free remark
};

// One entry of the form-filling guide (a row of FormReference).
struct TVexaFormReference {
    std::string ID;            // entry id
    std::string FormName;      // the form type's name
    std::string FormSheetName; // sheet caption
    int FormSheetIndex = 0;    // sheet index
    std::string ItemTitle;     // "【" RowCell "】" FormItemName
    std::string FormItemCells; // the cells of the item
    std::string Category;      // entry category
    std::string Title;         // entry title
    bool IsDefault = false;    // shown first
    bool IsFree = false;       // free entry
    std::string Content;       // entry text
};

// Form IDs.
using TVexaFormIDs = std::vector<int>;

// A workbook stream and the record of its form; owns neither.
class TVexaFormData {
public:
    // Keeps a reference to the workbook stream.
    void SetData(const std::string* data) { Data = data; }
    // Keeps a reference to the form's record.
    void SetMeteData(const TVexaFormMD* meteData) { MeteData = meteData; }

    const std::string* Data = nullptr;     // the workbook stream
    const TVexaFormMD* MeteData = nullptr; // the form's record
};

// ---- Directories and file names -------------------------------------------------------------

// The template directory: RootPath + "template/".
std::string VexaTemplateDir();

// The data directory of the current account; "" when no account is selected.
std::string VexaFormDataDir();

// The data directory of the account: RootPath + "data/" + the ID + "/"; "" below 0.
std::string VexaFormDataDir(int accountID);

// The name of a new form-data file, "<Code>_<yyyymmdd>_<yyyymmdd>_<hhnnss>.vfd" with the
// current time, in the current account's data directory. A name that a file there already
// has, or that this process already gave out, is never given again: the time part then moves
// on to the next free second.
std::string VexaFormDataFileName(const std::string& code, rtl::TDateTime bizDateBegin,
                                 rtl::TDateTime bizDateEnd);

// The same for a new file in Dir at the time Now.
std::string VexaFormDataFileName(const std::string& code, rtl::TDateTime bizDateBegin,
                                 rtl::TDateTime bizDateEnd, const std::string& dir,
                                 rtl::TDateTime now);

// Pattern formatted with the begin and end dates ("yyyymmdd") and Text, then Ext appended.
// Pattern may hold only text conversions ("%s", with optional index, width and precision) and
// "%%", at most three arguments; any other pattern gives "". Path separators in Text become
// "_", so that Text cannot move the file to another directory.
std::string VexaExportedFileName(const std::string& pattern, const std::string& text,
                                 rtl::TDateTime bizDateBegin, rtl::TDateTime bizDateEnd,
                                 const std::string& ext);

} // namespace vexa
