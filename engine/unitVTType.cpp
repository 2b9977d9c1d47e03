/*
 * Turns imported values that arrive one at a time into a table, and gives import records a text
 * form. AddData creates fields and rows as they first appear and pads with empty strings, so the
 * getters can address the table by field and row index.
 */
#include "engine/unitVTType.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace vexa {

std::string TVTExport::ObjToString() const {
    return " ID: " + ID + "\r ObjName: " + ObjName + "\r ObjPath: " + ObjPath +
           "\r DRAreaName: " + DRAreaName + "\r SheetIndex: " + std::to_string(SheetIndex) +
           "\r CellText: " + CellText + "\r Value: " + Value;
}

void TVTDyRegionManager::AddData(const std::string& fieldName, const std::string& objPath,
                                 const std::string& value) {
    auto field = Fields.find(fieldName);
    if (field == Fields.end())
        field = Fields.emplace(fieldName, std::vector<std::string>(RowKeys.size())).first;
    // Values of sibling elements share a row: "0.1.3" and "0.1.4" both land in row "0.1".
    const auto dot = objPath.rfind('.');
    const std::string rowKey = dot == std::string::npos ? objPath : objPath.substr(0, dot);
    auto row = std::find(RowKeys.begin(), RowKeys.end(), rowKey);
    if (row == RowKeys.end()) {
        RowKeys.push_back(rowKey);
        // A new row extends every field, including one just created above, which keeps all columns
        // as long as RowKeys.
        for (auto& [name, values] : Fields)
            values.emplace_back();
        row = std::prev(RowKeys.end());
    }
    // A second value for the same field and row replaces the first.
    field->second[row - RowKeys.begin()] = value;
}

const std::pair<const std::string, std::vector<std::string>>&
TVTDyRegionManager::Field(int index) const {
    if (index < 0 || index >= GetColCount())
        throw std::out_of_range("field index out of range");
    return *std::next(Fields.begin(), index);
}

std::string TVTDyRegionManager::GetFieldName(int index) const {
    return Field(index).first;
}

std::string TVTDyRegionManager::GetFieldValue(int fieldIndex, int rowIndex) const {
    // Both indexes are checked: Field and at() each throw std::out_of_range.
    return Field(fieldIndex).second.at(rowIndex);
}

std::string TVTDyRegionManager::ObjToString(int fieldIndex) const {
    return "DrName: " + DRName + "\r FieldName: " + GetFieldName(fieldIndex);
}

} // namespace vexa
