#pragma once
// Names of parameterised test cases: they say the case, are the same in every build (no
// addresses, no raw bytes) and contain only what gtest takes in a name (letters, digits, '_').
// gtest itself stops a test program whose generator gives two cases the same name.
//
//   ParamName(text)   the text spelled for a name: letters and digits kept, '+' -> "plus",
//                     '-' -> "minus", '.' -> "dot", '&' -> "and", anything else -> '_';
//                     "" -> "empty".
//                     So "+-1", "-+1" and " -1.5" stay apart ("plusminus1", "minusplus1",
//                     "_minus1dot5").
//   NumberName(x)     a number spelled the same way but with '.' -> 'p': whole numbers in
//                     full, others as "%g" writes them ("0.5" -> "0p5", "-0" -> "minus0",
//                     "-2147483648" -> "minus2147483648", "1e-06" -> "1eminus06").
//   ArgsName(args)    a command line: each argument spelled by ParamName, an option without
//                     its "--" and with '_' for '-', joined by '_' ({"--input-scale", "-1"}
//                     -> "input_scale_minus1");
//                     no arguments -> "no_arguments".
//   ByName            a name generator for case structs with a `Name` text field.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zarvik_test {

inline std::string ParamName(std::string_view text) {
    if (text.empty()) return "empty";
    std::string name;
    for (char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch)) != 0 && static_cast<unsigned char>(ch) < 128)
            name += ch;
        else if (ch == '+')
            name += "plus";
        else if (ch == '-')
            name += "minus";
        else if (ch == '.')
            name += "dot";
        else if (ch == '&')
            name += "and";
        else
            name += '_';
    }
    return name;
}

inline std::string NumberName(double x) {
    char text[40];
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", x);   // whole numbers in full: -2147483648
    else
        std::snprintf(text, sizeof text, "%g", x);
    std::string name;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '.')
            name += 'p';
        else if (*p == '-')
            name += "minus";
        else if (*p == '+')
            name += "plus";
        else
            name += *p;   // digits, 'e', "inf", "nan"
    }
    return name;
}

inline std::string ArgsName(const std::vector<std::string>& args) {
    if (args.empty()) return "no_arguments";
    std::string name;
    for (const std::string& arg : args) {
        if (!name.empty()) name += '_';
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string option = arg.substr(2);   // "--input-scale" -> "input_scale"
            for (char& ch : option)
                if (ch == '-') ch = '_';
            name += ParamName(option);
        } else {
            name += ParamName(arg);
        }
    }
    return name;
}

struct ByName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return ParamName(info.param.Name);
    }
};

}  // namespace zarvik_test
