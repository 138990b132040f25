#pragma once
// Workbench: the main window's state and operations without widgets. It owns all data of a
// session for the whole run (through Lab: RawImages, FaceDB, the float sets, NetInput, the
// three networks, CurrentNet, the face tree, the selection, the recognition counters and
// CandidateList) plus the window's controls (Ctl) and the settings the panel applies.
//
// TMainForm owns one Workbench and stays thin: it copies a widget change into Ctl, calls the
// handler named after the control and the event (LearnAllClick, NNListChange, ...), and then
// refreshes its widgets from Ctl and from the workbench's fields. The command-line tool does
// the same without widgets.
//
// Requires: host outlives the workbench. Only one Workbench exists at a time on a thread (the
// networks reach its database through that thread's TheFaceDB).
// Ensures: constructing it runs the start-up sequence: afterwards the classifier is the
// current network with three layers and 30 hidden neurons, initialised; NPCA has 20 hidden
// neurons; NNMetric keeps its constructor values; LearnLoopCount is 100; TrainingPercent is
// "100/50"; no database is loaded unless Shift and/or Ctrl were held (OpenFixedDatabase); the
// status line shows the credit line and then StartSeedText(LastSeed), the seed the clock gave
// (and then StartupRefusal, when the fixed database was refused).

#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "experiments/lab.h"
#include "facedb/split_protocol.h"
#include "workbench/controls.h"
#include "workbench/host.h"

// The first words of the credit line the status line shows after start-up.
extern const char* const CreditLine;
// The last start-up text: "Random seed N (from the clock): type it into srand on NN Params to
// repeat this run". Start-up draws nothing after seeding, so seeding again with N (the SRand
// box) and taking the same steps gives the same split, weights and results.
std::string StartSeedText(unsigned int seed);

class Workbench : public Lab {
public:
    // exeDir: the executable's directory, without a trailing separator.
    explicit Workbench(Host& host, std::string exeDir = "");

    Host& WindowHost;
    Controls Ctl;                 // every control an operation reads
    std::string ExeDir;
    bool ParamsChanged = false;   // the panel was edited since it was last applied
    unsigned int LastSeed = 0;    // the seed given to SeedRandom by the last seeding
    // The refusal of the start-up's fixed database (Shift and/or Ctrl held, its directory not
    // found), shown after the seed text; empty when there was none.
    std::string StartupRefusal;

    // ---- Start-up and small commands of the main window ----
    // Draw scale from the zoom box, then the loop count from the LearnLoops box.
    void FormCreate();
    // FaceDB.DrawScale = the zoom box's item (0..4); repaint.
    void dbDrawScaleChange();
    // LearnLoopCount = LearnLoops read as a decimal integer; unchanged when it is not one.
    void LearnLoopsChange();
    // Seeds with the SRand text (a decimal integer, taken modulo 2^32) or, when it holds no
    // number, with the current time; the status line shows the seed ("-1" for the text "-1",
    // whose 32-bit pattern seeds the generator). With Shift held the
    // generator is then seeded with the time and the status line says "randomized".
    void SRandChange();

    // ---- The network parameter panel ----
    // Reads the panel into the networks and settings (recomputing the network inputs).
    void ApplyParameterPanel();
    // Shows the values of CurrentNet in the panel; the shared controls keep their texts.
    void FillParameterPanel();
    // Main components if pending; the panel committed to the network that was current; the
    // NNList item becomes CurrentNet; its values shown; the grids refreshed.
    void NNListChange();
    // Any edit of the panel's network controls (and InputScale): ParamsChanged = true.
    void NNMethodClick() { ParamsChanged = true; }
    void InputScaleChange() { ParamsChanged = true; }
    // "Use mirrored images" / "Use negative examples": take effect in MLP at once.
    void UseMirrorsClick();
    void UseNegativeClick();
    // The rejection box lost the focus: its "%f" value becomes MLP's RejectThreshold (a text
    // without a number leaves the threshold as it was).
    void NNRejectRateEditExit();
    // BlockSize, BandBegin, BandEnd from their edits ("%d"; unchanged without a number).
    void ReadBlockFields();
    // The baselines' parameters from their group ("%d", unchanged without a number; the
    // threshold "%f" as a double, none without a number). Part of applying the panel.
    void ReadBaselineFields();
    // The block edits or "Scale" changed: the block input must be computed again.
    void BlockEditChange() { Input.BlockChanged = true; }
    // Leaving the parameter sheet: the block fields if changed, then the panel if changed.
    void LeaveParameterSheet();
    // An edit box was left: every numeric edit whose text holds no number shows again the
    // value in effect (the network's or setting's value; "10" for the hidden neurons, the
    // seed last used for "srand"), so that no box shows a text that is not used.
    void ShowValuesInEffect();

    // ---- Protocol ----
    // The protocol the split follows instead of the TrainingPercent item, when its rule is not
    // Shares (facedb/split_protocol.h): folds, leave-one-out, n per person, lists.
    SplitProtocol Protocol;
    // The pictures OpenFaceDatabase loads, by "person/file"; none: every picture of the kind.
    std::optional<std::set<std::string>> LoadOnly;
    // Why the last split could not follow Protocol ("" when it did or there was none); that
    // split marked by the TrainingPercent item instead.
    std::string ProtocolRefusal;
    // The directory the database was last opened from ("" before the first database).
    std::string DatabasePath;
    // The protocol of the Split Protocol dialog (Ctl.ProtocolRule and its edits): its numbers
    // read as the command line reads --folds, --fold, --train-per-person and its lists' files,
    // then the database split again by it ("Split by 5-fold cross-validation, fold 2: 320
    // training images, 80 test images"), reopened first when a pair of lists changes which
    // images are loaded. Refused with a status text, the protocol and the marks as they were,
    // when a number is not one or out of range or a list cannot be read; a protocol the
    // database cannot follow is refused by the split (SplitTrainingTest).
    bool ProtocolChange();
    // Writes the marks as two lists, one "person/file" a line (mirrored copies follow their
    // originals and are not listed), through a temporary file and a rename each: what
    // --train-list and --test-list read. Refused with a status text when no database is loaded
    // or a file cannot be written (the one written before stays).
    bool SaveSplitLists(const std::string& trainPath, const std::string& testPath);

    // ---- Database, split and input ----
    // Loads a database of kind 0..8 at scale 0..3 from path, computes the inputs, splits it and
    // rebuilds the tree ("N faces" in the status line, followed by what was left out: "38
    // faces; 2442 pictures of another size not loaded"; the message log gets one text for each
    // of the first NotLoadedLogged pictures left out, and a count of the rest); the "metric
    // face2" button shows its caption again, no second face chosen. A kind or scale
    // outside those ranges, the kinds "faces_4" and "faces_4 trunc" (no mask, no size), and a
    // database whose pictures need more memory than is available are refused with a status
    // text and change nothing (false).
    bool OpenFaceDatabase(int kind, int scale, const std::string& path);
    static constexpr std::size_t NotLoadedLogged = 100;
    // With Shift and/or Ctrl held: loads "orl_faces_1" (both), "orl_faces_front" (Shift) or
    // "orl_faces" (Ctrl) from the current directory at "1/4", zoom "8"; true when the keys
    // asked for it. A directory that is not there is refused by name ("... the directory
    // \"orl_faces\" was not found in the current directory ...") and what is loaded stays.
    bool OpenFixedDatabase();
    // Marks training and test images by Protocol, or by the TrainingPercent item when it has
    // none, and rebuilds the tree. The mirrored partners are those of the loaded database
    // (whatever "Mirror images" shows now). A protocol that cannot be followed (a fold beyond
    // leave-one-out's, a list naming an image that is not loaded) is refused with a status
    // text naming it (ProtocolRefusal), and the TrainingPercent item marks instead.
    void SplitTrainingTest();
    // A TrainingPercent item chosen: the split by it, the protocol given up (the whole database
    // loaded again when lists had left images out).
    void TrainingPercentChange();
    // No protocol from now on (the next split follows the TrainingPercent item, the next load
    // takes every picture): for a demonstration that opens a database of its own.
    void ClearProtocol();
    // The user selected node, or clicked it again: its image is recognised and drawn even
    // when it is the image already shown (the network may have changed since).
    void FaceTreeReselect(FaceTreeNode* node);
    // Hand edits of the marks in the tree (Shift/Ctrl read now). hasSender: a click or
    // Shift+Up/Down (true) rather than Space (false).
    void FaceTreeClick(bool hasSender);
    void NegativeToggle();
    // Computes the network inputs for the InputType item and points the networks at them;
    // false when the computation was refused (status text, nothing changed).
    bool ComputeNetworkInput();
    bool InputTypeChange() { return ComputeNetworkInput(); }

    // ---- Single images ----
    // Makes the selected image the metric network's second image and shows it on the button.
    void MetricF2Click();

    // The InputSettings the input computation gets from the current controls and settings.
    InputSettings CurrentInputSettings() const;

private:
    // The pictures the last load left out, to the message log.
    void LogNotLoaded(const std::string& path);
};
