// A local database with the account-property definitions of the regional edition: every INFO
// and QYSDSND element of the initial data as a property (text unless the rules need a list,
// a check box, an amount or a percentage), the code tables of the lists, and user 1 logged in.
#pragma once

#include "core/tests/VexaDBFixture.h"

#include "edition/common/unitInitialData.h"

#include <map>
#include <string>

class RegionalFixture : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        vexa::VexaGlobals->CurrentUserID = 1;
        // EditType and code table of the properties that are not plain text.
        const std::map<std::string, std::pair<int, std::string>> special = {
            {"QYLX", {0, "TAX.QYSDSND.QYLX"}},
            {"SYKJZD", {0, "TAX.QYSDSND.SYKJZD"}},
            {"ZSFS", {3, "TAX.QYSDSND.ZSFS"}},
            {"HDFS", {0, "TAX.QYSDSND.HDFS"}},
            {"YJFS", {0, "TAX.QYSDSND.YJFS"}},
            {"QYSDSBS", {0, "TAX.QYSDSND.QYSDSBS"}},
            {"BYKCJSFF", {0, "TAX.QYSDSND.BYKCJSFF"}},
            {"HDSE", {6, ""}},
            {"YSSDL", {7, ""}},
            {"NDJDYJBL", {7, ""}},
            {"HJBZ", {2, ""}},
            {"GLJY", {2, ""}}};
        std::string sql = "INSERT INTO AccountPropDef (Category, SubCategory, Name, Label, "
                          "DefaultValue, Editable, Visible, CodeTable, EditType, Required) VALUES ";
        bool first = true;
        auto add = [&](const char* sub, const char* name) {
            auto found = special.find(name);
            const int editType = found == special.end() ? 0 : found->second.first;
            const std::string table = found == special.end() ? "" : found->second.second;
            sql += std::string(first ? "" : ", ") + "('TAX', '" + sub + "', '" + name + "', '" +
                   name + "标签', '', 1, 1, " + (table.empty() ? "NULL" : "'" + table + "'") +
                   ", " + std::to_string(editType) + ", " +
                   (std::string(name) == "NSRMC" ? "1" : "0") + ")";
            first = false;
        };
        for (const char* name : vexa::InitialDataInfoElements)
            add("INFO", name);
        for (const char* name : vexa::InitialDataQysdsndElements)
            if (std::string(name) != "ZJGFTSDSE") // one element without a property
                add("QYSDSND", name);
        Sqlite(sql + ";");
        std::string codes = "INSERT INTO CodeTable (Name, Code, Description) VALUES ";
        for (int code = 1; code <= 9; ++code)
            codes += "('TAX.QYSDSND.SYKJZD', '" + std::to_string(code) + "', '会计制度" +
                     std::to_string(code) + "'), ";
        codes += "('TAX.QYSDSND.QYLX', '0', '一般'), ('TAX.QYSDSND.QYLX', '1', '小型'), "
                 "('TAX.QYSDSND.QYLX', '3', '其他'), ('TAX.QYSDSND.ZSFS', '1', '查账'), "
                 "('TAX.QYSDSND.ZSFS', '2', '核定'), ('TAX.QYSDSND.HDFS', '1', '定额'), "
                 "('TAX.QYSDSND.HDFS', '3', '定率'), ('TAX.QYSDSND.YJFS', '1', '按实际'), "
                 "('TAX.QYSDSND.YJFS', '2', '按上年'), ('TAX.QYSDSND.QYSDSBS', '0', '否'), "
                 "('TAX.QYSDSND.QYSDSBS', '-1', '是'), ('TAX.QYSDSND.BYKCJSFF', '1', '方法一');";
        Sqlite(codes);
    }
};
