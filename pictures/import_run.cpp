/*
 * Plans an import and carries it out with several threads. PlanImport lists the pictures and
 * checks the destination, LoadAligner loads the library when faces are to be aligned, and
 * RunImport hands out the items by index. One shared Importer takes an item through the kept test,
 * reading, decoding, shaping and writing, and gives back a single outcome. Workers store outcomes
 * in separate slots, and the totals are added up after the threads have joined. The header bytes
 * of an output are its record of the settings, so the code that writes them and the code that
 * compares them must stay in step.
 */
#include "pictures/import_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "facedb/granted_cpus.h"
#include "facedb/output_file.h"
#include "pictures/picture_decode.h"
#include "pictures/picture_file.h"
#include "pictures/picture_resize.h"
#include "workbench/option_text.h"

namespace fs = std::filesystem;

namespace {

// Pictures above these take the import's memory one at a time, so that a few large ones in
// parallel cannot add up to more than the machine holds.
constexpr long long LargePixels = 16LL << 20;
// Tested on the file's size before it is read, while the pixel limit is tested on the picture's
// header afterwards: a small compressed file can pass this one and still be large once decoded.
constexpr long long LargeFileBytes = 64LL << 20;
// Enough of a file to tell a picture by its signature.
constexpr std::size_t SignatureBytes = 16;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// %g gives up to six significant digits and no trailing zeros, so 44.0 becomes "44" and 27.5 stays
// "27.5".
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// UpToDate compares these bytes one for one, so any change in their form makes every earlier
// output stale. They must also go on beginning with OutputMark, or RemoveOldOutput no longer
// recognizes the outputs.
std::string OutputHeader(const ImportRequest& request) {
    return "P5\n# " + ImportSettingsText(request) + "\n" + std::to_string(request.Frame.Width) + " " +
           std::to_string(request.Frame.Height) + "\n255\n";
}

// The mark every output of an import carries, whatever its settings.
constexpr const char* OutputMark = "P5\n# zarvik import ";

enum class Outcome { Kept, Eyes, FaceBox, Cropped, Skipped, Resized, Refused, WriteFailed, Ignored, NotDone };

struct ItemResult {
    // The default matters: a slot that no worker fills in a stopped run is counted as NotDone.
    Outcome Kind = Outcome::NotDone;
    std::string Reason;   // Refused, WriteFailed
};

// Compares seconds, then nanoseconds. Equal times are not older, so an output stamped at the same
// instant as its source is kept.
bool Older(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec < b.st_mtim.tv_sec ||
           (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec < b.st_mtim.tv_nsec);
}

// Whether the output at path is one of these settings, whole, and not older than its source.
bool UpToDate(const std::string& source, const std::string& output, const std::string& header, long long pixels) {
    struct stat src {}, out {};
    // A missing source gives false as well, so that Make runs and reports why it cannot be read.
    if (::stat(source.c_str(), &src) != 0 || !S_ISREG(src.st_mode)) return false;
    if (::stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode) || Older(out, src)) return false;
    // One byte per pixel: at 92 x 112 the file must hold the header plus 10304 bytes. A cut-off
    // file fails here without being opened.
    if (out.st_size != static_cast<off_t>(header.size() + static_cast<std::size_t>(pixels))) return false;
    std::vector<unsigned char> head;
    if (!ReadPictureFileHead(output, header.size(), head).empty()) return false;
    return head.size() == header.size() && std::memcmp(head.data(), header.data(), header.size()) == 0;
}

// Removes an earlier import's output at path (one that carries the mark); anything else there
// is left alone.
void RemoveOldOutput(const std::string& output) {
    std::vector<unsigned char> head;
    // Only the common mark is compared, not the whole header, so outputs made with other settings
    // are removed too.
    const std::string mark = OutputMark;
    if (!ReadPictureFileHead(output, mark.size(), head).empty()) return;
    if (head.size() == mark.size() && std::memcmp(head.data(), mark.data(), mark.size()) == 0)
        std::remove(output.c_str());
}

class Importer {
public:
    // The header, the pixel count and the aligner's parameters depend on the request alone. They
    // are worked out once here and only read afterwards, which lets the threads share them without
    // a lock.
    Importer(const ImportPlan& plan, const FaceAligner* aligner) : plan_(plan), aligner_(aligner) {
        const ImportRequest& r = plan.Request;
        header_ = OutputHeader(r);
        pixels_ = static_cast<long long>(r.Frame.Width) * r.Frame.Height;
        FramingParams(r.Align, r.Frame, params_);
    }

    ItemResult Import(const ImportItem& item) const {
        const std::string folder = plan_.Request.Destination + "/" + item.Person;
        const std::string output = folder + "/" + item.Output;
        // An item whose output belongs to another picture must neither report that output as its
        // own kept one nor delete it below.
        const bool mayOwnOutput = item.TakenBy.empty();
        if (mayOwnOutput && UpToDate(item.Source, output, header_, pixels_)) return {Outcome::Kept, ""};

        ItemResult result = Make(item, folder, output);
        // Ignored is included because a file that was a picture in an earlier run may no longer
        // begin like one. The AmongSources test keeps the removal from following a link in the
        // destination to a source picture.
        if (mayOwnOutput &&
            (result.Kind == Outcome::Skipped || result.Kind == Outcome::Refused || result.Kind == Outcome::Ignored) &&
            !AmongSources(output, plan_.Sources))
            RemoveOldOutput(output);
        return result;
    }

private:
    ItemResult Make(const ImportItem& item, const std::string& folder, const std::string& output) const {
        std::vector<unsigned char> bytes;
        // Created unlocked and taken at most once below, by file size or by pixel count. Every
        // early return and every exception releases it.
        std::unique_lock<std::mutex> large(largeLock_, std::defer_lock);
        if (!item.PictureName) {
            // Another file of a person folder: a picture only when it begins like one.
            if (!ReadPictureFileHead(item.Source, SignatureBytes, bytes).empty() ||
                SniffPictureFormat(bytes.data(), bytes.size()) == PictureFormat::Unknown)
                return {Outcome::Ignored, ""};
        }
        struct stat info {};
        if (::stat(item.Source.c_str(), &info) == 0 && info.st_size > LargeFileBytes) large.lock();
        if (const std::string problem = ReadPictureFile(item.Source, bytes); !problem.empty())
            return {Outcome::Refused, problem};
        // Tested only after the file is known to be a picture and has been read, so a text file
        // beside a picture counts as Ignored, and an unreadable file is refused with its own
        // reason.
        if (!item.TakenBy.empty())
            return {Outcome::Refused, "its output " + Quoted(item.Output) + " is made from " + Quoted(item.TakenBy)};
        // Locking again a lock already held would throw, hence the test. A picture of 5000 x 4000
        // has 20000000 pixels, above the limit of 16777216, and waits its turn; one of 4000 x 3000
        // does not.
        if (!large.owns_lock()) {
            const PictureHeader header = ReadPictureHeader(bytes.data(), bytes.size());
            if (header.Problem.empty() && header.Width * header.Height > LargePixels) large.lock();
        }
        DecodedPicture decoded = DecodePicture(bytes.data(), bytes.size());
        bytes = {};
        if (!decoded.Problem.empty()) return {Outcome::Refused, decoded.Problem};
        GreyPicture face;
        std::string why;
        const Outcome kind = Shape(decoded.Picture, face, why);
        decoded = {};
        // The full-size picture has been dropped by now, so another large one may start while this
        // small output is written.
        if (large.owns_lock()) large.unlock();
        if (kind == Outcome::Skipped || kind == Outcome::Refused) return {kind, why};
        return Write(folder, output, face, kind);
    }

    // The picture brought to the output's size; the outcome says how (why, when refused).
    Outcome Shape(const GreyPicture& picture, GreyPicture& face, std::string& why) const {
        const ImportRequest& r = plan_.Request;
        if (r.Align == AlignMode::None) {
            face = ResizeByArea(picture, r.Frame.Width, r.Frame.Height);
            return Outcome::Resized;
        }
        if (aligner_ == nullptr) {
            why = "no normalization library to align it";
            return Outcome::Refused;
        }
        // A picture too small to hold a face has none.
        int found = NormCentred;
        // Below 8 pixels on either side the library is not called and the picture takes the path
        // of one without a face. Otherwise threads may be in Align on the same aligner at once, so
        // it has to allow that.
        if (picture.Width >= 8 && picture.Height >= 8) found = aligner_->Align(picture, params_, face);
        if (found == NormEyes) return Outcome::Eyes;
        if (found == NormFaceBox) return Outcome::FaceBox;
        if (found != NormCentred) {
            why = NormResultText(found);
            return Outcome::Refused;
        }
        if (r.SkipWithoutFace) return Outcome::Skipped;
        // Replaces whatever Align may have left in face.
        face = CentreCrop(picture, r.Frame.Width, r.Frame.Height);
        return Outcome::Cropped;
    }

    ItemResult Write(const std::string& folder, const std::string& output, const GreyPicture& face, Outcome kind) const {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return {Outcome::WriteFailed, "cannot make the folder " + Quoted(folder) + ": " + ec.message()};
        // CheckDestination looks at the destination folder alone, while a person's folder inside
        // it may be a link. The test therefore comes again here, for each output, before the
        // write.
        if (AmongSources(output, plan_.Sources))
            return {Outcome::WriteFailed, "a link in the destination leads among the pictures; nothing is written there"};
        std::vector<unsigned char> file(header_.begin(), header_.end());
        file.insert(file.end(), face.Pixels.begin(), face.Pixels.end());
        std::string error;
        if (!WriteBytesAtomically(output, file.data(), file.size(), &error)) return {Outcome::WriteFailed, error};
        return {kind, ""};
    }

    // Held by reference, so the plan must outlive the Importer.
    const ImportPlan& plan_;
    const FaceAligner* aligner_;
    std::string header_;
    long long pixels_ = 0;
    float params_[NormParamCount] = {};
    // Mutable because the threads share one Importer through const methods.
    mutable std::mutex largeLock_;
};

// Called after the threads have joined, so the report needs no lock. With 6 Eyes, 1 Skipped, 1
// WriteFailed, 1 Refused and 1 Ignored, Pictures becomes 9, Read 8 and Written 6.
void Count(const ImportItem& item, const ItemResult& r, ImportReport& report, std::set<std::string>& persons) {
    if (r.Kind != Outcome::Ignored && r.Kind != Outcome::NotDone) ++report.Pictures;
    switch (r.Kind) {
        case Outcome::Kept: ++report.Kept; break;
        case Outcome::Eyes: ++report.Eyes; break;
        case Outcome::FaceBox: ++report.FaceBox; break;
        case Outcome::Cropped: ++report.Cropped; break;
        case Outcome::Skipped: ++report.Skipped; break;
        case Outcome::Resized: ++report.Resized; break;
        case Outcome::Refused: report.Refused.push_back({item.Shown, r.Reason}); break;
        case Outcome::WriteFailed: report.WriteFailures.push_back({item.Shown, r.Reason}); break;
        case Outcome::Ignored: ++report.Ignored; break;
        case Outcome::NotDone: ++report.NotDone; break;
    }
    const bool decoded = r.Kind == Outcome::Eyes || r.Kind == Outcome::FaceBox || r.Kind == Outcome::Cropped ||
                         r.Kind == Outcome::Skipped || r.Kind == Outcome::Resized || r.Kind == Outcome::WriteFailed;
    if (decoded) ++report.Read;
    const bool written = decoded && r.Kind != Outcome::Skipped && r.Kind != Outcome::WriteFailed;
    if (written) ++report.Written;
    // A person whose pictures were all refused, skipped or not written is not counted.
    if (written || r.Kind == Outcome::Kept) persons.insert(item.Person);
}

}  // namespace

std::string ImportSettingsText(const ImportRequest& request) {
    std::string text = std::string("zarvik import align=") + AlignModeName(request.Align);
    // Eye and no-face settings are left out when nothing is aligned, so changing them does not
    // make resized outputs stale. The size is not in this text; OutputHeader adds it on the line
    // of its own that PGM requires.
    if (request.Align == AlignMode::None) return text;
    return text + " no-face=" + (request.SkipWithoutFace ? "skip" : "crop") + " ed=" + Number(request.Frame.EyeDistance) +
           " left-eye=" + Number(request.Frame.LeftEyeX) + "," + Number(request.Frame.LeftEyeY);
}

ImportPlan PlanImport(const ImportRequest& request) {
    ImportPlan plan;
    plan.Request = request;
    plan.Sources = request.List.empty() ? ListPictureTree(request.Source) : ReadPictureList(request.List);
    if (plan.Sources.Items.empty()) {
        if (!request.List.empty()) throw OptionError{"option --list: " + Quoted(request.List) + " lists no picture"};
        throw OptionError{"no pictures in " + Quoted(request.Source) +
                          ": pictures go in one folder per person (or name them with --list FILE.csv)"};
    }
    // Needs the folders that the listing has just collected, so it cannot move before it.
    CheckDestination(request.Destination, plan.Sources);
    return plan;
}

std::unique_ptr<FaceAligner> LoadAligner(const ImportRequest& request) {
    if (request.Align == AlignMode::None) return nullptr;
    const std::string path = request.Library.empty() ? NormLibraryPath() : request.Library;
    std::string error;
    std::unique_ptr<FaceAligner> aligner = FaceAligner::Load(path, &error);
    if (aligner == nullptr)
        throw OptionError{"cannot load the normalization library " + Quoted(path) + " to align faces (" + error +
                          "); --align none imports without it"};
    return aligner;
}

ImportReport RunImport(const ImportPlan& plan, const FaceAligner* aligner, const ImportHooks& hooks) {
    const std::vector<ImportItem>& items = plan.Sources.Items;
    const int total = static_cast<int>(items.size());
    // Sized before the threads start and never resized, so each worker can write its own slot
    // without a lock.
    std::vector<ItemResult> results(items.size());
    const Importer importer(plan, aligner);
    std::error_code ec;
    // Makes the destination even if no picture ends up written. An error is not reported here:
    // Write makes the person's folder with its parents and gives the reason for each picture.
    fs::create_directories(plan.Request.Destination, ec);

    std::atomic<int> next{0};
    std::mutex hookLock;
    int done = 0;
    bool stop = false;
    auto work = [&] {
        while (true) {
            // The atomic increment gives every index to exactly one worker.
            const int i = next++;
            if (i >= total) return;
            {
                std::lock_guard<std::mutex> hold(hookLock);
                if (!stop && hooks.StopRequested) stop = hooks.StopRequested();
                // The worker goes on taking indexes without importing them until none are left.
                // Pictures already being imported by other threads are finished.
                if (stop) continue;   // NotDone
            }
            ItemResult result;
            try {
                result = importer.Import(items[static_cast<std::size_t>(i)]);
            } catch (const std::bad_alloc&) {
                result = {Outcome::Refused, "out of memory"};
            } catch (const std::exception& e) {
                result = {Outcome::Refused, e.what()};
            }
            results[static_cast<std::size_t>(i)] = std::move(result);
            std::lock_guard<std::mutex> hold(hookLock);
            // Counted under the same lock as the call, so Progress sees 1, 2, 3 and so on, in
            // whatever order the pictures finish.
            ++done;
            if (hooks.Progress) hooks.Progress(done, total);
        }
    };
    // No more threads than pictures, and at least one: 8 jobs for 3 pictures give 3, of which two
    // are started below and the third is the calling thread.
    const int jobs = std::clamp(plan.Request.Jobs > 0 ? plan.Request.Jobs : GrantedCpus(), 1, std::max(1, total));
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();

    ImportReport report;
    report.Stopped = stop;
    std::set<std::string> persons;
    // Goes through the items in plan order, so the lists of refusals do not depend on which thread
    // finished first.
    for (std::size_t i = 0; i < items.size(); ++i) Count(items[i], results[i], report, persons);
    report.Persons = static_cast<int>(persons.size());
    return report;
}
