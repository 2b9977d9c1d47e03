// The initial-data document of a taxpayer account: the enterprise's basic information and its
// collection-management properties in the shape of a reply of the bureau's account service,
// as the import from the previous product writes it, the account manager imports and exports
// it and the account keeps it (encrypted) as initData.xml in its data folder.
//
//   <?xml version="1.0" encoding="GBK"?>
//   <root><head><service><replyCode>0</replyCode><replyMsg/></service></head>
//   <body><TAX>[<WSSW><LOGINNAME/></WSSW>]<INFO>...</INFO><QYSDSND>...</QYSDSND>
//   [<InitData><mbks><dyn>...</dyn>...</mbks></InitData>]</TAX></body></root>
#pragma once

#include "core/xml/XXmlDom.h"

#include <array>
#include <memory>
#include <string>

namespace vexa {

// The elements of INFO and of QYSDSND in the order the import from the previous product
// writes them.
extern const std::array<const char*, 24> InitialDataInfoElements;
extern const std::array<const char*, 34> InitialDataQysdsndElements;

// The name of the stored document in an account's data folder.
inline constexpr const char* InitialDataFileName = "initData.xml";

// The document in the bytes of a file stored plain or encrypted whole with the system's file
// encryption (decrypted in memory); null when the bytes are neither.
std::unique_ptr<TXmlDDocument> ParseInitialData(const std::string& Bytes);

// The document's file bytes encrypted with the system's file encryption.
std::string EncryptedInitialData(const TXmlDDocument& Document);

// The path of the stored document of an account: <root>data/<id>/initData.xml.
std::string StoredInitialDataPath(int AccountID);

// Stores the document for the account, encrypted, replacing an earlier one atomically (the
// account's folder is made when missing). rtl::EInOutError when it cannot be written.
void StoreInitialData(int AccountID, const TXmlDDocument& Document);

// The stored document of an account; null when there is none or it cannot be read.
std::unique_ptr<TXmlDDocument> LoadStoredInitialData(int AccountID);

// Text made fit to be one file name in a folder: "/", "\\", ":" and control characters become
// "_", and a name of dots only or no characters at all becomes "_". Names built from outside
// data (a taxpayer's name from another program's database) go through it.
std::string SafeFileName(std::string Name);

// The body/TAX element of a document, or null.
TXmlDNode* InitialDataTax(const TXmlDDocument& Document);

} // namespace vexa
