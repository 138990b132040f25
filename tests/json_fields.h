#pragma once
// Reading the JSON the command line prints, as the tests need it: the members of an object
// (nested values raw), a number member, the objects of an array.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "workbench/json_text.h"

namespace zarvik_test {

inline std::map<std::string, std::string> Fields(const std::string& json) {
    std::map<std::string, std::string> fields;
    EXPECT_TRUE(ParseFlatJson(json, fields)) << json.substr(0, 300);
    return fields;
}

inline double Number(const std::map<std::string, std::string>& fields, const std::string& key) {
    double value = -1;
    EXPECT_TRUE(FlatJsonNumber(fields, key, &value)) << key;
    return value;
}

// The members of a JSON array of objects, as raw texts.
inline std::vector<std::string> Items(const std::string& array) {
    std::vector<std::string> items;
    int depth = 0;
    bool quoted = false;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < array.size(); ++i) {
        const char ch = array[i];
        if (quoted) {
            if (ch == '\\') ++i;
            else if (ch == '"') quoted = false;
            continue;
        }
        if (ch == '"') quoted = true;
        else if (ch == '{') {
            if (depth++ == 0) begin = i;
        } else if (ch == '}' && --depth == 0)
            items.push_back(array.substr(begin, i - begin + 1));
    }
    return items;
}

}  // namespace zarvik_test
