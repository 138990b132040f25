/*
 * Sorts a command line into flags and name-value pairs in the constructor, then answers lookups
 * from those two stores. Unlisted or malformed arguments throw UsageError during construction, but
 * values stay plain text until a typed getter converts them. Option names keep their leading
 * dashes, in storage and in lookups alike.
 */
#include "cli/cli_args.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

ArgParser::ArgParser(const std::vector<std::string>& args, std::initializer_list<std::string> valueOptions,
                     std::initializer_list<std::string> flagOptions) {
    auto isValueOption = [&](const std::string& name) {
        for (const std::string& v : valueOptions)
            if (v == name) return true;
        return false;
    };
    auto isFlag = [&](const std::string& name) {
        for (const std::string& f : flagOptions)
            if (f == name) return true;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The size test also rejects a bare "--", so there is no end-of-options marker and no
        // positional argument.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
            throw UsageError{"unexpected argument " + Quoted(arg)};
        // Only the first '=' splits: "--a=b=c" gives name "--a" and value "b=c". Without one, eq
        // is npos and substr returns the whole argument.
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        if (isFlag(name)) {
            if (eq != std::string::npos) throw UsageError{"option " + name + " takes no value"};
            flags_[name] = true;
        } else if (isValueOption(name)) {
            if (eq != std::string::npos) {
                values_[name] = arg.substr(eq + 1);
            } else {
                if (i + 1 >= args.size()) throw UsageError{"option " + name + " needs a value"};
                // The next argument is consumed whatever it looks like, even if it starts with
                // "--". A repeated option overwrites the earlier value.
                values_[name] = args[++i];
            }
        } else {
            throw UsageError{"unknown option " + Quoted(name)};
        }
    }
}

bool ArgParser::Flag(const std::string& name) const { return flags_.count(name) > 0; }

// Tells an absent option (nullopt) from one given as "--name=", which yields an empty string.
std::optional<std::string> ArgParser::Value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string ArgParser::Value(const std::string& name, const std::string& fallback) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

std::string ArgParser::Required(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) throw UsageError{"missing option " + name};
    if (it->second.empty()) throw UsageError{"option " + name + " needs a non-empty value"};
    return it->second;
}

// The fallback is returned as is, without being checked against min and max.
long long ArgParser::Int(const std::string& name, long long fallback, long long min, long long max) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : ParseInt(it->second, name, min, max);
}

unsigned int ArgParser::UInt(const std::string& name, unsigned int fallback) const {
    // The upper bound is the largest 32-bit unsigned value, so the cast back from long long loses
    // nothing.
    return static_cast<unsigned int>(Int(name, fallback, 0, 4294967295LL));
}

float ArgParser::Float(const std::string& name, float fallback, float min, float max) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : ParseFloat(it->second, name, min, max);
}

int ArgParser::Item(const std::string& name, const char* const* items, int count, int fallback) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : FindItem(it->second, items, count, name);
}

int ArgParser::TextItem(const std::string& name, const char* const* items, int count, int fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : FindItemText(it->second, items, count, name);
}
