/*
 * Turns the finished counts of an import into two forms: a few lines for a person and one JSON
 * object for a script. Both functions only read the plan and the report, so they belong after
 * RunImport has returned its totals. The request inside the plan supplies the paths and settings,
 * and the report supplies the numbers and the reasons.
 */
#include "pictures/import_report.h"

#include <vector>

#include "workbench/experiment_settings.h"
#include "workbench/json_text.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
std::string N(int value) { return std::to_string(value); }
// "1 picture", "2 pictures".
std::string Count(int value, const char* what) { return N(value) + " " + what + (value == 1 ? "" : "s"); }

// The JSON form, such as "92x112", is written as the size option takes it; the text report spaces
// it out as "92 x 112".
std::string SizeText(const Framing& f) { return std::to_string(f.Width) + "x" + std::to_string(f.Height); }

// Each refusal becomes an object's text first and the texts are then joined, so the array keeps
// the order of the list.
std::string Refusals(const std::vector<ImportRefusal>& list) {
    std::vector<std::string> items;
    for (const ImportRefusal& r : list)
        items.push_back(JsonObject().Add("picture", r.Picture).Add("reason", r.Reason).Str());
    return JsonArray(items);
}

}  // namespace

std::string ImportReportText(const ImportPlan& plan, const ImportReport& r) {
    const ImportRequest& q = plan.Request;
    std::string text = Count(r.Pictures, "picture") + " of " + Count(r.Persons, "person") + " into " + Quoted(q.Destination) +
                       " (align " + AlignModeName(q.Align) + ", " + std::to_string(q.Frame.Width) + " x " +
                       std::to_string(q.Frame.Height) + ")\n";
    text += "  " + N(r.Read) + " read, " + N(r.Kept) + " kept from an earlier import\n";
    // Without alignment the eye, face box, crop and skip counts all stay 0, so the line shows
    // either the resized count or those four.
    if (q.Align == AlignMode::None)
        text += "  " + N(r.Resized) + " resized\n";
    else
        text += "  " + N(r.Eyes) + " aligned by the eyes, " + N(r.FaceBox) + " by the face box only, " + N(r.Cropped) +
                " centre-cropped without a face, " + N(r.Skipped) + " skipped without a face\n";
    text += "  " + N(r.Written) + " written, " + N(static_cast<int>(r.Refused.size())) + " refused, " + N(r.Ignored) +
            " other files passed over\n";
    for (const ImportRefusal& f : r.Refused) text += "refused " + f.Picture + ": " + f.Reason + "\n";
    for (const ImportRefusal& f : r.WriteFailures) text += "not written " + f.Picture + ": " + f.Reason + "\n";
    if (r.Stopped) text += "Stopped: " + N(r.NotDone) + " pictures not looked at (the next import does them)\n";
    return text;
}

std::string ImportReportJson(const ImportPlan& plan, const ImportReport& r) {
    const ImportRequest& q = plan.Request;
    JsonObject settings;
    settings.Add("align", AlignModeName(q.Align)).Add("size", SizeText(q.Frame));
    // These settings do not affect an output that is only resized, so their keys are then absent,
    // not null; a reader of the JSON has to allow for that.
    if (q.Align != AlignMode::None) {
        settings.Add("no-face", q.SkipWithoutFace ? "skip" : "crop").Add("ed", q.Frame.EyeDistance);
        settings.AddRaw("left-eye", JsonArray({JsonNumber(q.Frame.LeftEyeX), JsonNumber(q.Frame.LeftEyeY)}));
    }
    JsonObject o;
    // One of the two keys holds a path and the other is null; a list wins over a tree, as in
    // PlanImport.
    if (q.List.empty()) o.Add("source", q.Source).Add("list", nullptr);
    else o.Add("source", nullptr).Add("list", q.List);
    o.Add("destination", q.Destination).AddRaw("settings", settings.Str());
    o.Add("pictures", r.Pictures).Add("persons", r.Persons).Add("read", r.Read).Add("kept", r.Kept);
    o.Add("eyes", r.Eyes).Add("face_box", r.FaceBox).Add("cropped", r.Cropped).Add("skipped", r.Skipped);
    o.Add("resized", r.Resized).Add("written", r.Written).Add("refused", static_cast<int>(r.Refused.size()));
    o.Add("write_failed", static_cast<int>(r.WriteFailures.size())).Add("ignored", r.Ignored);
    o.Add("not_done", r.NotDone).Add("stopped", r.Stopped);
    o.AddRaw("refusals", Refusals(r.Refused)).AddRaw("write_failures", Refusals(r.WriteFailures));
    o.Add("version", ProgramVersion());
    return o.Str();
}
