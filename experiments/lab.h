#pragma once
// Lab: the data of one research session and the experiments run on it — the training
// commands of the learning panel, recognition runs with their seven counters, the candidate
// list and the summary line, and the recognition of single images (database images selected
// in the face tree, and outside image files). The workbench derives from it and adds the
// window's controls, the parameter panel and the database commands; the demonstration reads
// the counters and CandidateList after RecognizeImage.
//
// Requires: Io outlives the Lab. The networks read the database through TheFaceDB, which the
// workbench points at FaceDB.
// Ensures: every result is reported only through Io (status line, title) and the fields
// below; the same seed and the same calls repeat every number bit for bit (no hook changes
// data). Bad cases never divide by zero or write past a fixed array: see each operation.
//
// A refusal is final: a command that cannot do its work shows why in the status line,
// changes nothing, returns false and shows no figure after it. A network that is not ready
// for the data (its Init refused, never initialised, its layer count changed since, or its
// layers not fitting the current input length or class count) is never used for learning,
// rmse, verdicts, main components or distances; the refusal text says "press Init NN".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "experiments/baseline_engine.h"
#include "experiments/kept_scores.h"
#include "experiments/lab_io.h"
#include "experiments/learning_curve.h"
#include "experiments/methods.h"
#include "experiments/metrics.h"
#include "experiments/network_file.h"
#include "experiments/recognition_record.h"
#include "experiments/recognition_summary.h"
#include "experiments/run_distances.h"
#include "facedb/class_set.h"
#include "facedb/face_db.h"
#include "facedb/face_tree.h"
#include "features/network_input.h"
#include "nn/mlp1.h"
#include "nn/nn_metric.h"
#include "nn/npca.h"

// One entry of CandidateList: a candidate image (metric method) or class (classifier methods).
struct Candidate {
    float Value = 0.0f;          // distance; smaller is better
    int Class = 0;
    int Sample = 0;              // 0 for the classifier methods
    unsigned char Rejected = 0;  // the classifier rejected the recognised image
};

class Lab {
public:
    explicit Lab(LabIo& io);
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;
    virtual ~Lab();

    LabIo& Io;

    // ---- Data ----
    CClassSet<unsigned char> RawImages;   // pixels of every loaded image
    CFaceDB FaceDB;                       // the database; TheFaceDB points here
    CClassSet<float> RawInput, TransformInput;   // input computation
    CClassSet<float> NetInput;            // main components (constructed with length 100)
    InputState Input;                     // ModulusMean, CosineMean, ActiveInputScale, InputTypeIndex, BlockChanged
    InputSettings LastInputSettings;      // the settings of the last input computation
    CNPCA NPCA;                           // recirculation network
    CMLP1 MLP;                            // classifier
    CNNMetric NNMetric;                   // metric network
    CMLP* CurrentNet;                     // the network the commands act on
    FaceTree Tree;                        // the face tree (group nodes, selection, TreeUpdating)

    // ---- Settings applied by the parameter panel ----
    int MethodIndex = 0;
    int MetricIndex = 0;
    // The row of MethodIndex (methods.h).
    const MethodRow& Method() const { return MethodOf(MethodIndex); }
    // The network of a role: NPCA, MLP or NNMetric.
    CMLP& NetworkOf(NetworkRole role) {
        return role == RoleRecirculation ? static_cast<CMLP&>(NPCA)
               : role == RoleClassifier  ? static_cast<CMLP&>(MLP)
                                         : static_cast<CMLP&>(NNMetric);
    }
    float L0Threshold = 0.07f;
    float InputScaleValue = 1280.0f;
    float DbScaleFactor = 1000.0f;
    int BlockSize = 8, BandBegin = 0, BandEnd = 8;
    int LearnLoopCount = 1;               // loops of Learn All and Learn Selected
    // Threads a training may use (CMLP::Threads of every network): two where the process may
    // use two CPUs (GrantedCpus), so that a large first layer is split between two cores; one
    // on a single granted CPU, where a second thread would only wait; SetTrainingThreads(1)
    // keeps every training on one thread. The results are the same either way.
    int TrainingThreads() const { return NPCA.Threads; }
    void SetTrainingThreads(int threads);
    int WScrollBarMax = 0;                // maximum of the weights scroll bar

    // ---- Session state ----
    std::string AppTitle;                 // the title progress displays restore
    bool ComponentsPending = false;       // main components must be recomputed before use
    int TrainingSeconds = 0;              // whole seconds of the last Learn All
    double TrainingWallSeconds = 0.0;     // the same, measured finely (for reports)
    const unsigned char* CurrentImage = nullptr;   // raw pixels of the selected image, or none
    const unsigned char* ShownImage = nullptr;     // the image the views last showed; none forces a refresh
    int CurrentClass = 0, CurrentSample = 0;
    int OutputWinner = 0;                 // class recognised for the selected image
    bool RedrawAll = false;               // the face view must be redrawn completely

    // ---- Results of the last recognition ----
    int TestedCount = 0, AuthorizedTestedCount = 0, MisclassifiedCount = 0, RejectedCount = 0,
        AuthorizedRejectedCount = 0, MisclassifiedRejectedCount = 0, UnauthorizedAcceptedCount = 0;
    // Room for every image (metric method) or class (classifier methods) of the database,
    // made when a recognition first needs it, so that recognising allocates nothing after.
    std::vector<Candidate> CandidateList;
    int CandidateCount = 0;
    bool ReportToTree = false;            // Shift was held when the run started
    FaceTreeNode* LastResultNode = nullptr;
    int NoCandidateCount = 0;             // images of the last run left out: no candidate remained
    std::string LastSummary;              // the summary line of the last run
    // What the last run counted, one record per counted image in the order counted (kept
    // from the start of a recognition run; RecognizeImage alone appends up to ImageCount + 1).
    RecognitionRecords Records;
    // Called when a recognition run has written its summary (a view of the records refreshes).
    std::function<void()> RecognitionRunDone;
    // What the last recognition run kept of its comparisons, so that its reports compare
    // nothing again (experiments/run_scores.h).
    KeptScores Kept;
    // The distances of the recognition run in progress, measured a block of images at a time
    // (plain metrics of "NPCA + Metric"); the method's candidates come from its rows.
    RunDistances Distances;
    // Whether a method's candidates must go into CandidateList: always, but inside a recognition
    // run that lists nothing, where the run counts by its rows alone (see RecognizeImage).
    bool CandidateListWanted() const { return !RunInProgress || ReportToTree; }

    // ---- Learning curves ----
    // With RecordCurve set, Learn All records the mean errors every CurveEvery loops (<= 0:
    // about 50 points) into LastCurve; CurvePointAdded sees each point as it comes.
    bool RecordCurve = false;
    int CurveEvery = 0;
    LearningCurve LastCurve;
    std::function<void(const CurvePoint&)> CurvePointAdded;

    // ---- Refusals ----
    int RefusalCount = 0;                 // refused commands so far (the command line counts them)
    std::string LastRefusal;              // the status text of the last refusal

    RecognitionCounts Counts() const;

    // ---- Input and main components (experiments/lab_inputs.cpp) ----
    // Computes every image's network input with `settings` and points the networks at the
    // chosen set: NPCA at it, MLP at it for a method that trains no NPCA or at NetInput
    // otherwise; NNMetric always reads NetInput.
    InputOutcome ComputeNetworkInput(const InputSettings& settings);
    // Sets the networks' Inputs for the set the last computation chose and MethodIndex.
    void PointNetworksAtInput(CClassSet<float>* chosen);
    // The set the recirculation network reads (RawInput or TransformInput).
    CClassSet<float>* ChosenInput() const;
    // Refills NetInput when ComponentsPending (see nn/npca.h). True when the components are
    // up to date afterwards; false (refused, status text, NetInput unchanged, still pending)
    // when NPCA's Init was refused, its layers do not fit its input, or nothing can be read.
    // A network never initialised is initialised by the computation.
    bool ComputeMainComponents();

    // ---- Readiness (experiments/lab.cpp) ----
    // "" when net can be used on the data now: initialised without refusal, its layer count
    // unchanged since, and its layers fitting what it reads (CMLP::DataMismatch). Otherwise
    // the refusal text "Cannot <action> with <name>: <why>; press Init NN".
    std::string NotReadyText(const CMLP& net, const std::string& action) const;
    // True when net is ready, after bringing the main components up to date when net reads
    // them; otherwise the refusal (theirs, or NotReadyText) is shown and counted.
    bool ReadyFor(CMLP& net, const std::string& action);

    // ---- Training commands (experiments/lab_training.cpp) ----
    // With a baseline method they act on the baseline instead (see the baselines below).
    // Number of images of the database whose Training mark equals mark.
    int ImagesOfMark(int mark) const;
    // "%7.4f" of net's MeanError(mark), or "    n/a" when no image has the mark.
    std::string MeanErrorText(CMLP& net, int mark);
    // Init of CurrentNet; WScrollBarMax for a method whose classifier reads the input vectors;
    // components pending for NPCA.
    // False when Init refused (its text stays in the status line): without a database ("Cannot
    // initialize MLP: no face database is open; open one first"), and besides the network's
    // own limits, a hidden layer of 0 neurons and Gauss initialization with a width of 0 or
    // less (which would make every weight NaN) are refused.
    bool InitNNClick();
    // InitNNClick without asking for a database: the start-up's initialization, which sizes
    // the network before any database is open.
    bool InitCurrentNet();
    // LearnLoopCount training steps of CurrentNet on the selected image (nothing without one).
    // Refused (false) when CurrentNet is not ready for the data.
    bool LearnSelectedClick();
    // Learn(LearnLoopCount) of CurrentNet; "Done in N sec" (+ both mean errors with Shift).
    // Refused (false, no "Done") without a database, when CurrentNet is not ready or when its
    // Learn refuses.
    bool LearnAllClick();
    // "rmse(training) = ..., rmse(test) = ..." ("n/a" for a mark no image has); with Shift
    // the selected image's error. Refused (false) when CurrentNet is not ready.
    bool rmseSBClick();

    // ---- Recognition runs (experiments/lab_recognition.cpp) ----
    // Deletes every result under "match" (the node stays).
    void ClearButtonClick();
    // The label of the summary line: "(MLP)", "(NPCA + MLP)", "(NPCA + Euclidian metric)".
    std::string MethodLabel() const;
    // Recognises every image of the selected tree node (nothing without a selection; the node
    // "unknown" and its image node: the outside image, counted as an alien's) and
    // shows the summary line (LastSummary), followed by "; N not recognized (no candidate
    // left)" when images had no candidate. trainingOnly: only training images are
    // candidates. With Shift held every counted image is listed under "match". Refused
    // (false, counters and tree untouched) when the network the method uses is not ready or
    // the main components cannot be brought up to date.
    bool RecognizeSelection(bool trainingOnly);
    bool RecognizeAllButtonClick() { return RecognizeSelection(false); }
    bool RecognizeTrainingButtonClick() { return RecognizeSelection(true); }
    // Recognises image (c, s): fills CandidateList (sorted ascending by value; equal values
    // keep the order of the list, lower class and sample first), counts and (with
    // ReportToTree) lists it. (Inside a recognition run that lists nothing, only the last
    // image's list is sorted, when the run ends; the others count by their best entry.)
    // A mirrored test image is skipped; an image of a Negative class is recognised but not
    // counted; an image with no candidate left is neither counted nor listed (NoCandidateCount),
    // and so is every image while the network the method uses is not ready.
    void RecognizeImage(int c, int s, bool trainingOnly);
    // +1, -1 or 0 by the single-precision difference a.Value - b.Value.
    static int CompareCandidates(const Candidate& a, const Candidate& b);

    // ---- Distances (experiments/lab_recognition.cpp) ----
    // Distance between the main components of two images by MetricIndex (0 for an index
    // outside the table, an image without components, or a metric network not ready).
    float MetricDistance(int c1, int s1, int c2, int s2);

    // ---- Classical baselines (experiments/lab_baseline.cpp) ----
    // For a baseline method (methods.h) the learning panel's commands act on the baseline
    // rather than on CurrentNet: Learn All trains it (TrainBaseline), Init NN makes it forget
    // its training (ForgetBaseline); Learn Selected and rmse are refused, since it learns from
    // all training pictures at once and has no outputs to measure.
    // The parameters the panel applied (OpenCV's defaults until then).
    BaselineParameters Baseline;
    // One picture a baseline was trained on.
    struct TrainedPicture {
        int Class = 0, Sample = 0;
    };
    // Trains the current method's baseline through the registered engine on the training
    // pictures of the taught persons (Training marked, of Authorized classes that are not
    // Negative; mirrored copies only with "Use mirrored images" ticked), in ascending class and
    // sample order, each labelled with its class: "Done in N sec: ..." in the status line.
    // Refused (false, the baseline trained before kept) without an engine, without a
    // training picture, or when the engine refuses (too few persons, parameters that the
    // picture size cannot take).
    bool TrainBaseline();
    // The baseline forgets its training (Init NN of a baseline method).
    void ForgetBaseline();
    // "" when the current method's baseline is trained, on the pictures loaded now, with the
    // parameters the panel applied (the threshold aside, which is read at every recognition);
    // otherwise the refusal "Cannot <action> with <name>: <why>; press Learn All". "" for a
    // method that is no baseline.
    std::string BaselineNotReadyText(const std::string& action) const;
    // How many bytes of distances BaselineDistances keeps.
    std::size_t BaselineDistanceBudget = std::size_t{256} << 20;
    // The pictures the baseline in hand was trained on, in training order (empty without one).
    const std::vector<TrainedPicture>& BaselineTrainedPictures() const { return TrainedPictures; }
    // The distances from image (c, s) to every trained picture, in their order: computed once
    // per image and training and kept, up to BaselineDistanceBudget bytes of them (beyond, an
    // image's are computed again into a scratch that the next call reuses). nullptr (why set)
    // when the image has no pixels or the engine fails on it. Requires: BaselineNotReadyText("")
    // is "".
    const std::vector<double>* BaselineDistances(int c, int s, std::string* why = nullptr);
    // Per pair of images (first, second), the distance the baseline measures from the first to
    // the second, the second in the place of a picture it learned; false with why when an image
    // has no pixels or the engine fails. Requires: BaselineNotReadyText("") is "".
    struct ImagePairRef {
        int Class1 = 0, Sample1 = 0, Class2 = 0, Sample2 = 0;
    };
    bool BaselinePairDistances(const std::vector<ImagePairRef>& pairs, std::vector<double>& distances,
                               std::string* why);
    // The index into BaselineTrainedPictures() of the picture nearest to image (c, s), the
    // image itself left out: the first of the smallest distances (as OpenCV's predict takes
    // it); -1 when no other picture was trained or the distances cannot be computed.
    int NearestBaselinePicture(int c, int s);
    // The candidates of image (c, s) for a baseline method: every trained picture at its
    // distance (rounded to float), in ascending order of the distances themselves (equal ones
    // in training order), each Rejected unless its distance is below Baseline.Threshold.
    // Returns how many it wrote (0 when the distances cannot be computed).
    int FillBaselineCandidates(int c, int s);
    // True when BaselineNotReadyText(action) is ""; otherwise that refusal is shown and counted.
    bool BaselineReadyFor(const std::string& action);

    // ---- Saved networks (experiments/lab_network_file.cpp) ----
    // What the loaded database and input are: a network file saved here loads only where they agree.
    NetworkFileContext NetworkContext() const;
    // Saves the networks the current method recognises with (MethodNetworks: MLP; NPCA and
    // MLP; NPCA, and NNMetric with a metric-network metric). Refused with a status text when one of them is
    // not trained for the loaded data. Status "Saved network to \"path\"" on success.
    bool SaveNetworks(const std::string& path, std::string* why = nullptr);
    bool LoadNetworks(const std::string& path, std::string* why);
    // Loads a file saved by SaveNetworks into the networks, after checking all of it: a
    // damaged file, or one made for another method, input or database, is refused with a
    // status text naming the difference, and no network changes. The main components are
    // recomputed at once from a loaded NPCA. why, when given, gets the status text
    // of a refusal.
    bool LoadNetworks(const std::string& path) { return LoadNetworks(path, nullptr); }

    // ---- Single images (experiments/lab_selection.cpp; outside images in
    // experiments/lab_outside_image.cpp) ----
    // The tree's selection changed to node: selects the image, runs CurrentNet on it and, for
    // the classifier methods, shows the classifier's verdict:
    //   "Sample %s/%s recognized as %s, maximum response %4.2f, %s, %s, uncertainty = %4.2f"
    //   "Unknown sample recognized as %s, max response %4.2f, %s"   (the outside image)
    // A baseline method gives the baseline's verdict instead (BaselineVerdict below).
    // Nothing for group nodes, while TreeUpdating > 0, or when the image is already shown.
    // A network that is not ready is not run; the verdict is refused when MLP is not ready
    // (or, for "NPCA + Metric", when the network in use is not).
    void FaceTreeChange(FaceTreeNode* node);
    // Brings an outside image file in as class ClassCount ("unknown"), computes its input
    // vectors like the database's and selects it. Refused with a status text when no database
    // is loaded, the input type has no per-image
    // counterpart, or the file is not a picture of the database's kind and size
    // (CFaceDB::ReadOutsideImage): "Cannot recognize an outside image \"PATH\": why".
    void RecognizeImageFile(const std::string& path);
    // Makes the selected image the metric network's second image; returns the new caption of
    // the "metric face2" button, or "" when nothing is selected.
    std::string MetricF2Click();
    // After the weights changed (Init NN, learning, a loaded network): runs the network in use
    // on the selected image again as a selection does, without a verdict text, and redraws
    // every view. The other networks forget which image their outputs came from, so no view
    // draws outputs of weights that are gone.
    void RedrawFaceView();
    // Makes net's outputs belong to no image (CurClass = CurSample = -1): the views draw a
    // network's outputs only for the image they came from.
    static void ForgetOutputs(CMLP& net);
    // All three networks forget, and every view is redrawn (the database or the input vectors
    // changed).
    void ForgetAllOutputs();

    // Whether node is the node of a class (it has children whose first child has none).
    static bool IsClassNode(const FaceTreeNode* node);

protected:
    void Status(const std::string& text) {
        LastStatus = text;
        Io.SetStatus(text);
    }
    // Shows text and counts it as a refusal.
    void Refuse(const std::string& text) {
        Status(text);
        RecordRefusal(text);
    }
    // Refuses "Cannot <action> <network>: no face database is open; ..." when none is (true).
    bool RefuseWithoutDatabase(const std::string& action);
    // Counts a refusal whose text is already shown.
    void RecordRefusal(const std::string& text) {
        ++RefusalCount;
        LastRefusal = text;
    }
    std::string LastStatus;               // the last status text (results and refusals, not per-image texts)
    // Status texts of the input computation: per-image ones through SetImageStatus.
    void InputStatus(const std::string& text);
    // Wires the networks' status, title and progress hooks to Io.
    void WireNetworkHooks(CMLP& net);
    // True when (c, s) names a loaded image (or the outside image slot when it holds one).
    bool ValidImage(int c, int s) const;
    bool UnknownLoaded = false;           // slot (ClassCount, 0) holds an outside image
    int InputImagesDone = 0;              // per-image texts of the input computation so far
    // The outside image's slot is taken anew: its kept distances are gone, and a baseline
    // trained on the database stays trained (it never saw that slot).
    void OutsideImageReplaced(int c);

private:
    // The baseline in hand: its model, what it was trained for and on, and the distances kept.
    std::unique_ptr<BaselineModel> BaselineModelInHand;
    int BaselineTrainedFor = NoBaseline;
    BaselineParameters BaselineTrainedWith;
    unsigned long long BaselineTrainedGeneration = 0;   // RawImages.Generation at the training
    std::vector<TrainedPicture> TrainedPictures;
    std::vector<std::vector<double>> KeptDistances;     // per slot of RawImages (its SlotIndex)
    std::size_t KeptDistanceBytes = 0;
    std::vector<double> DistanceScratch;
    std::vector<unsigned char> DistancesKept;
    std::vector<int> BaselineOrder;                     // scratch of FillBaselineCandidates

    void ListResult(int c, int s, int best, int ownFirst, int otherFirst);
    // The network a recognition by the current method needs ready, besides the components:
    // the last of the method's networks after NPCA (MLP, or NNMetric for its metrics), else none.
    CMLP* RecognitionNetwork();
    // Whether ComputeMainComponents would compute without refusing (used where the
    // components are refreshed but not needed).
    bool ComponentsComputable() const;
    // CandidateList, the records and the sort's arrays hold n entries (they grow only).
    void MakeCandidateRoom(std::size_t n);
    // Sorts the first n entries of CandidateList (see the .cpp), using the arrays below.
    void SortCandidates(int n);
    // The index of the entry SortCandidates would put first among the first n, the image
    // (c, s) itself passed over with a method of images; n when there is none.
    int BestCandidate(int n, bool images, int c, int s) const;
    // A recognition run over images, in this order, starts and ends.
    void BeginRecognitionRun(const std::vector<ImageRef>& images, bool trainingOnly);
    void EndRecognitionRun();
    // Entry k of the list of the image Distances last served, from its row.
    Candidate RowEntry(int k) const;
    bool RunInProgress = false;           // between BeginRecognitionRun and EndRecognitionRun
    bool CandidatesUnsorted = false;      // CandidateList holds the run's last image's list unsorted
    bool CandidatesInRow = false;         // ... or not at all: it is Distances' last row
    std::vector<std::uint32_t> SortKeys;
    std::vector<std::uint32_t> SortOrder[2];
    std::vector<Candidate> SortScratch;
    bool ComputeOutsideInput(int c);
    // False, with net's refusal shown and counted (and its weights freed), when net's settings
    // make Init's arithmetic undefined (Gauss initialization with a width of 0 or less).
    bool RefuseUndefinedInit(CMLP& net);
    void ComputeOutsideComponents(int c);
    // SetInput, Forward, Backward and Decide of the network in use on the selected image, and
    // OutputWinner its Winner, when it can read its input now (main components up to date,
    // ready for the data). False, nothing run, otherwise or without a selection.
    bool RunSelection();
    // The verdict of a baseline method on the selected image (c, s), the outside image among them:
    //   "Sample %s/%s recognized as %s (nearest %s/%s), distance %.2f, %s, %s"
    //   "Unknown sample recognized as %s (nearest %s/%s), distance %.2f, %s"
    // with CORRECT or WRONG and ACCEPTED or REJECTED (by the baseline's threshold). Refused
    // when the baseline is not ready or nothing but the image itself was trained.
    void BaselineVerdict(int c, int s);
};
