/*
 * Matches the words of a command line against the table of experiment settings and prints help
 * from the same table, so a setting added there is both read and described without a change here.
 * Values are kept as text and are not judged in this step; only the shape of the command line is.
 * The help side adds defaults, notes and the items of each list, and leaves the indenting to
 * OptionHelp.
 */
#include "cli/experiment_options.h"

#include "cli/commands.h"
#include "cli/common_options.h"
#include "experiments/methods.h"
#include "experiments/metric_notes.h"
#include "experiments/metrics.h"
#include "features/input_types.h"
#include "workbench/option_text.h"

SettingValues ReadExperimentOptions(const std::vector<std::string>& argv, std::initializer_list<const char*> ownFlags,
                                    const std::function<void(const std::string&)>& own) {
    SettingValues values;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& word = argv[i];
        // At least one character must follow the two dashes, so "--", "-x" and a bare word are all
        // refused.
        if (word.size() < 3 || word.rfind("--", 0) != 0) throw UsageError{"unexpected argument \"" + word + "\""};
        // Only the first '=' separates, so "--NAME=a=b" gives the value "a=b". Without one, substr
        // runs to the end and option is the whole word.
        const std::size_t equals = word.find('=');
        const std::string option = word.substr(0, equals);
        bool isOwn = false;
        // The command's own flags are tried first, so one of them would hide a table setting of
        // the same name.
        for (const char* flag : ownFlags)
            if (option == flag) isOwn = true;
        if (isOwn) {
            if (equals != std::string::npos) throw UsageError{"option " + option + " takes no value"};
            // Runs at once, in the order of the words: own may already have been called when a
            // later word is refused.
            own(option);
            continue;
        }
        const SettingRow* row = FindSetting(option.substr(2));
        if (row == nullptr) throw UsageError{"unknown option \"" + option + "\""};
        if (row->Kind == SettingKind::Flag) {
            if (equals != std::string::npos) throw UsageError{"option " + option + " takes no value"};
            values[row->Name] = "on";
        } else if (equals != std::string::npos) {
            values[row->Name] = word.substr(equals + 1);
        } else {
            if (i + 1 >= argv.size()) throw UsageError{"option " + option + " needs a value"};
            // The next word is the value whatever it looks like, even with leading dashes, and the
            // increment keeps the loop from reading it as an option. A repeated option replaces
            // its earlier value.
            values[row->Name] = argv[++i];
        }
    }
    return values;
}

std::string ExperimentOptionsHelp(int column) {
    std::string text;
    for (const SettingRow& row : ExperimentSettingTable()) {
        const std::string name = std::string("--") + row.Name + (row.Value[0] ? std::string(" ") + row.Value : "");
        std::string help = row.Help;
        if (row.Default != nullptr) {
            // On the last line when it fits there, else on a line of its own.
            const std::string note = std::string("(default \"") + row.Default + "\")";
            // Length of the text after the last line break: "ab\ncde" has 6 characters with the
            // break at 2, so 6 - 3 = 3.
            const std::size_t lastLine = help.size() - (help.rfind('\n') == std::string::npos ? 0 : help.rfind('\n') + 1);
            // The 1 is the joining blank. At column 30 a last line of 40 and a note of 15 make 86
            // and stay together; a last line of 51 would make 97, so the note moves to its own
            // line.
            help += (lastLine + 1 + note.size() + static_cast<std::size_t>(column) <= 96 ? " " : "\n") + note;
        }
        // The metrics that cannot work are named beside the option that chooses them.
        if (std::string(row.Name) == "metric") help += std::string(".\n") + ConcatenatedMetricWarning;
        text += OptionHelp(name, help, column);
    }
    return text;
}

namespace {

// The words of text in lines of at most width characters (a longer word stands alone).
std::string WrappedText(const std::string& text, std::size_t width) {
    std::string out, line;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find(' ', from);
        if (to == std::string::npos) to = text.size();
        const std::string word = text.substr(from, to - from);
        // The 1 counts the blank before the word: at width 62, a line of 50 takes a word of 11 but
        // not one of 12. Testing for an empty line first keeps an overlong word from leaving a
        // blank line ahead of it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        from = to + 1;
    }
    // The last line goes back without a break, because OptionHelp adds the closing one.
    return out + line;
}

}  // namespace

std::string ExperimentItemsHelp(int column) {
    std::string methods = "\nmethods:\n", metrics = "\nmetrics:\n";
    for (const MethodRow& row : MethodTable()) {
        std::string help = row.Help;
        // An empty reason means the method can be used. Wrapped at 62 and indented by
        // ItemHelpColumn, a full line ends at 92, inside the limit of 96 that
        // ExperimentOptionsHelp applies to its notes.
        if (const std::string why = MethodUnavailableText(row); !why.empty())
            help += ";\n" + WrappedText("not available: " + why, 62);
        methods += OptionHelp(std::string("\"") + row.Text + "\"", help, ItemHelpColumn);
    }
    for (const MetricRow& row : MetricTable())
        metrics += OptionHelp(std::string("\"") + row.Text + "\"", row.Help, ItemHelpColumn);
    return DatabaseItemsHelp(column) + ItemListHelp("--input", InputTypeTexts(), column) +
           ItemListHelp("--method", MethodTexts(), column) + ItemListHelp("--metric", MetricTexts(), column) +
           OptionHelp("--recognize", ItemTexts(RecognizeNodeNames, 3), column) +
           OptionHelp("--candidates", ItemTexts(CandidateChoiceNames, 2), column) + "\n" + InputTypesHelp() +
           methods + metrics;
}
