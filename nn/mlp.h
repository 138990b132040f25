#pragma once
// CMLP: the layered network core. Feed-forward tanh neurons without bias terms, trained one
// image at a time by back-propagation of half the squared output error, with an optional
// adaptive step. Every concrete network (CMLP1, CNPCA, CNNMetric) derives from it and
// defines OutputError for its own target.
//
// Requires: Inputs points at the set to read (or is null: inputs are then zeros);
//           TheFaceDB points at the database whose marks, flags and order are used (or is
//           null: no classes, no images).
// Ensures:  all layer arrays live inside the object and a training or recognition step
//           (SetInput, Forward, UpdateWeights, SampleError, Decide) allocates nothing; weight
//           storage is allocated only by AllocWeights (run by Init). The same seed and the
//           same calls give the same weights bit for bit: every sum runs in ascending index
//           order with a float accumulator (the fast kernels add several neurons' sums side
//           by side, each lane in ascending order).
//
// Weight storage: per layer one contiguous block of rows; Weights[l][j] points at the row of
// neuron j of layer l (l >= 1): element k weighs output k of layer l-1, k < Sizes[l-1]. The
// rows are found from the block, so a network keeps no table of row pointers to clear. The
// network also keeps a column-ordered copy of each layer for the forward pass. Code that
// writes Weights[l][j][k] directly (tests, fixtures) must call WeightsChanged() afterwards;
// code that only reads them needs nothing: the rows are current whenever control is outside
// the network or inside one of its hooks.
//
// Bad input: Init refuses (status text, FreeWeights, Ready stays 0) when LayerCount is not
// 2..MaxLayers or a layer in use has fewer than 0 or more than MaxNeurons neurons. The text
// of the last refusal stays in Refusal until the next Init. A network
// whose LayerCount was changed since its Init counts as not ready: Forward initialises it
// again. SetInput copies at most MaxNeurons values, and zeros when the vector is missing.

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "facedb/limits.h"
#include "nn/neural_network.h"
#include "nn/sweep.h"
#include "nn/sweep_helper.h"

class CFaceDB;


class CMLP : public CNeuralNetwork {
public:
    int LayerCount = 0;          // layers including the input layer, 2..MaxLayers
    int LastLayer = 0;           // LayerCount - 1 as of the last Init
    int Sizes[MaxLayers] = {};   // neurons per layer in use; Sizes[0] is the input width
    int PendingSizes[MaxLayers] = {};   // sizes the next Init takes over
    // Weights[l][j]: row of neuron j of layer l (see above); null when not allocated and
    // beyond the layer's neurons.
    class LayerRows {
    public:
        float* operator[](int j) const {
            return j >= 0 && j < Count ? First + static_cast<std::ptrdiff_t>(j) * Stride : nullptr;
        }

    private:
        friend class CMLP;
        float* First = nullptr;   // row 0; the rows lie Stride floats apart
        std::ptrdiff_t Stride = 0;
        int Count = 0;
    };
    LayerRows Weights[MaxLayers];
    alignas(64) float Delta[MaxLayers][MaxNeurons];     // error term of every neuron
    alignas(64) float Outputs[MaxLayers][MaxNeurons];   // Outputs[0] holds the input vector

    unsigned char NormalizeLayerInput = 0;   // stored and shown only
    unsigned char UseMirrorImages = 1;       // Learn also trains on mirrored images
    unsigned char UseNegativeClasses = 0;    // Learn also trains on images of Negative classes
    unsigned char ConstFirstLayer = 0;       // Init leaves layer 1 at zero
    unsigned char ConstLastLayer = 0;        // Init leaves the output layer at zero
    unsigned char GaussInit = 0;             // bell-shaped initial magnitudes
    unsigned char ConstStep = 1;             // Learn keeps the step fixed; adaptive step unscaled
    unsigned char AdaptStep = 1;             // UpdateWeights uses the adaptive step per layer
    // Threads a training (Learn) may use: 1, or 2 to split the neurons of a large first layer
    // between two threads (each neuron's sums keep their order, so the bits are the same).
    int Threads = 1;
    float InitRange = 0.01f;
    float InitWidth = 0.01f;
    float Step = 1.0f;           // current learning step
    float StepFrom = 1.0f;       // step of the first learning loop
    float StepTo = 0.1f;         // second parameter of the step schedule
    int CurClass = 0;            // image last given to SetInput
    int CurSample = 0;
    float TargetLow = -1.0f;     // Decide: target of a non-winning output
    float TargetHigh = 1.0f;     // Decide: target of the winning output
    float RejectThreshold = 1.0f;
    float Uncertainty = 0.0f;    // results of Decide
    int Winner = -1;
    unsigned char Rejected = 0;

    // Progress reporting; each may be empty.
    // StatusHook: the main window's status line ("Learning all loop 3 ...", "MLP Init Done").
    std::function<void(const std::string&)> StatusHook;
    // TitleHook: receives "n/loops" at the start of learning loop n (1-based); the host shows
    // it followed by " - " and the application title, and restores the title afterwards.
    std::function<void(const std::string&)> TitleHook;
    // TrainingProgressHook(n, loops): n is 0-based; the host draws the demonstration's
    // progress line when the demonstration window is visible.
    std::function<void(int n, int loops)> TrainingProgressHook;
    // StopHook: asked at the start of every learning loop after the first; true ends Learn
    // there. StoppedAfterLoop then holds the number of loops completed (0 when Learn ran to
    // its end or has not run).
    std::function<bool()> StopHook;
    int StoppedAfterLoop = 0;
    // StopRequestedHook: a second such question (the demonstration window asks it to end a
    // training when it is closed); either one ends Learn.
    std::function<bool()> StopRequestedHook;

    // Name used in refusal texts ("MLP", "NPCA", "NNMetric").
    const char* NetName = "MLP";
    // Why the last Init or Learn refused ("Cannot initialize MLP: ..."); empty when it did not.
    std::string Refusal;

    CMLP();
    ~CMLP() override;

    // Releases all weight rows; Sizes[1..] = 0; Ready = 0. Sizes[0] is kept.
    void FreeWeights() override;
    // Sizes = PendingSizes for the layers in use (0 beyond LayerCount); allocates the rows of
    // every layer whose previous layer is not empty. Rows are filled by Init.
    void AllocWeights() override;
    // Core initialisation: checks the limits (refusing with a status text), resets the
    // training order, reallocates, draws the random weights in the order l, j, k, and leaves
    // Ready = 1 and LastLayer = LayerCount - 1.
    void Init() override;
    // CurClass, CurSample = (classIndex, sample); copies that vector of Inputs to Outputs[0].
    void SetInput(int classIndex, int sample) override;
    // Runs Init first when not ready (or LayerCount changed); then every layer's outputs
    // tanh(sum_k Outputs[l-1][k] * Weights[l][j][k]). Does nothing when Init refused.
    void Forward() override;
    // Delta[LastLayer][j] = output - target for j < Sizes[LastLayer]: each network's own.
    void OutputError() override = 0;
    // OutputError, then the error terms of every layer (tanh derivative applied).
    void Backward() override;
    // Backward, then every layer's weights move by -eta * Delta[l][j] * Outputs[l-1][k].
    void UpdateWeights() override;
    // SetInput, Forward, OutputError; 0.5 * sum of Delta[LastLayer][j]^2. Changes no weight.
    float SampleError(int classIndex, int sample) override;
    // Mean SampleError over the images whose Training mark equals mark; 0 when there is none.
    float MeanError(int mark) override;
    // Step = StepFrom, then loops passes over the shuffled training order (skip rules for
    // test, mirrored and negative images), with the step schedule when ConstStep is 0.
    // False (Refusal set) when the network could not be initialised for it.
    bool Learn(int loops) override;

    // Classifier decision over the ClassCount outputs of the output layer: Winner (lowest
    // index among equal largest), Uncertainty in [0, 1], Rejected = Uncertainty >
    // RejectThreshold; returns Rejected. With no classes: Winner 0, Uncertainty 1, Rejected.
    bool Decide();

    // Rebuilds the forward copy of the weights after Weights[l][j][k] were written directly.
    void WeightsChanged();

    // Number of connections (weights) of the layers in use.
    long long ConnectionCount() const;

    // The lane at which the last training (Learn) split the forward sweeps of layer 1 between
    // two threads, neurons below it on the calling thread; 0 when it ran on one (Threads 1, a
    // layer too small to pay for the hand-offs, or no second thread to be had).
    int LastSplit() const { return SplitAt; }

    // True when Init must run before the network is used: not ready, or LayerCount changed.
    bool NeedsInit() const { return !Ready || LayerCount != LastLayer + 1; }
    // "" when the layers of the last Init fit what the network reads now (its input vectors,
    // and for each network its own output rule); otherwise what does not fit, as
    // "644 inputs, 40 outputs for 154 values, 3 classes".
    virtual std::string DataMismatch() const;

protected:
    bool StopAsked() const { return (StopHook && StopHook()) || (StopRequestedHook && StopRequestedHook()); }
    void Status(const std::string& text) const {
        if (StatusHook) StatusHook(text);
    }
    // Records text as the refusal and shows it.
    void Refuse(const std::string& text) {
        Refusal = text;
        Status(text);
    }
    // Length of the vectors of Inputs (0 without a set).
    int InputLength() const { return Inputs != nullptr && Inputs->VectorLength > 0 ? Inputs->VectorLength : 0; }
    // Refuses Init when LayerCount or a size in use is outside the limits: status text
    // "Cannot initialize <NetName>: ...", FreeWeights. Returns whether the sizes are valid.
    bool CheckLimits();

    // The input of the last SetInput: Outputs[0], or inside Learn, where SetInput leaves the
    // copy for later, the set's vector itself (then exactly Sizes[0] values long). OutputError
    // reads the input through it.
    const float* InputValues() const { return DeferredInput != nullptr ? DeferredInput : Outputs[0]; }

    // Inside a learning loop (Learn) the updates are not all written at once: the column
    // copies take them in the next forward sweep over them, the rows of layers >= 2 in the
    // next backward sweep over them, and the rows of layer 1 (read by no computation) not at
    // all. Everything is brought up to date when somebody may look: before the hooks of every
    // loop (when a hook is set) and when the loop ends.
    class DeferUpdates {
    public:
        explicit DeferUpdates(CMLP& net) : Net(net) {
            Net.DeferRows = 1;
            Net.PrepareHelper();
            Net.Holding = Net.HoldingPays() ? 1 : 0;
        }
        ~DeferUpdates() {
            Net.SyncRows();
            Net.DeferRows = 0;
            Net.Holding = 0;
            Net.LearningInPlace = 0;
        }
        DeferUpdates(const DeferUpdates&) = delete;
        DeferUpdates& operator=(const DeferUpdates&) = delete;

    private:
        CMLP& Net;
    };
    // Applies every update left pending, copies the column copy of layer 1 back into its rows
    // when they are behind, and the input into Outputs[0] when its copy was left for later.
    void SyncRows();
    // Whether a hook may look at the network between learning loops.
    bool AnyHook() const {
        return StatusHook || TitleHook || TrainingProgressHook || StopHook || StopRequestedHook;
    }

private:
    // Per layer l >= 1: rows of RowStride[l] floats (PadLanes(Sizes[l-1]), padding 0); the
    // column copy has ColumnStride[l] lanes per input k (PadLanes(Sizes[l]), padding 0):
    // ColumnBlock[l][k * ColumnStride[l] + j] == Weights[l][j][k]. A first layer large
    // enough for two threads is kept in two panels instead, one per thread, each a block of
    // its own lines (see ColumnPanel), so that the threads share no cache line, not even one
    // of the pairs a processor fetches together: lanes 0..PanelLane[1]-1 in the first, the
    // rest in the second.
    AlignedFloats RowBlock[MaxLayers];
    AlignedFloats ColumnBlock[MaxLayers];
    int RowStride[MaxLayers] = {};
    int ColumnStride[MaxLayers] = {};
    int PanelLane[MaxLayers] = {};   // 0: one panel
    // Lanes From..From+Stride-1 of the column copy, line k at M + k * Stride.
    struct Panel {
        float* M;
        int Stride;
        int From;
    };
    int ColumnPanels(int l) const { return PanelLane[l] > 0 ? 2 : 1; }
    Panel ColumnPanel(int l, int p);
    // The column copy of layer l: W[k][j] -= e_j * x_k.
    void UpdateColumns(int l, const float* e, const float* x);
    // Fills the column copy of layer l from the rows.
    void RefillColumns(int l);
    unsigned char DeferRows = 0;        // inside Learn: updates wait (see DeferUpdates)
    unsigned char Holding = 0;          // inside Learn: updates are held (see Held)
    unsigned char FirstRowsStale = 0;   // the rows of layer 1 are behind their column copy
    // Per layer l >= 1: e_j = eta * Delta[l][j] of the last update (ColumnStride[l] floats,
    // padding 0) and a copy of the inputs x_k it was made with (RowStride[l] floats, padding
    // 0), kept when they may change before the update lands.
    AlignedFloats Scaled[MaxLayers];
    AlignedFloats PendingInput[MaxLayers];
    // Bit l of Pending: the column copy of layer l still lacks the update (Scaled[l],
    // PendingFrom[l]); the next Forward applies it in the sweep that reads those weights. Bit
    // l of RowsPending (l >= 2): the rows lack it; the next backward sweep over them applies
    // it, m[k][j] -= e_k * x_j, before it reads them.
    unsigned Pending = 0;
    unsigned RowsPending = 0;
    const float* PendingFrom[MaxLayers] = {};   // the inputs of a pending update
    // Inside a learning loop where this processor gains by it (Holding, from HeldUpdates())
    // the sweep of layer 1 that applies the last step's update keeps memory as it was and
    // holds the update (bit l of Held; HeldScaled[l], HeldFrom[l],
    // HeldInput[l] when its inputs had to be copied); the next sweep applies it again, then its
    // own, and stores both: memory is written every other step. A wide layer >= 2 (WideLayer)
    // holds its updates the same way inside Learn, in the column copy and in the rows (bit l
    // of RowsHeld; RowsHeldScaled[l], RowsHeldInput[l]).
    unsigned Held = 0;
    AlignedFloats HeldScaled[MaxLayers];
    AlignedFloats HeldInput[MaxLayers];
    const float* HeldFrom[MaxLayers] = {};
    unsigned RowsHeld = 0;
    AlignedFloats RowsHeldScaled[MaxLayers];
    AlignedFloats RowsHeldInput[MaxLayers];
    // Whether the column copy and the rows of layer l (>= 2) together exceed what the first
    // level cache keeps beside everything else a step reads.
    bool WideLayer(int l) const;
    // The set's vector the last CMLP::SetInput copied (null when it filled zeros or cut it).
    const float* InputSource = nullptr;
    // Inside Learn nothing but the network reads Outputs[0] until the next hook, so SetInput
    // leaves the copy of the vector for SyncRows: DeferredInput (DeferredLength values).
    const float* DeferredInput = nullptr;
    int DeferredLength = 0;
    // Set by CMLP::Learn while it steps through the images of a loop (not while its hooks
    // run): nothing writes the sample set between a step's SetInput and the next step's
    // Forward, so a pending update may read its input there.
    unsigned char LearningInPlace = 0;
    // Set while UpdateWeights runs Backward: the sweep over the rows of layer l (>= 2) also
    // sums A and C of that layer's adaptive step (StepA[l], StepC[l]; bit l of StepSummed).
    unsigned char SumSteps = 0;
    unsigned StepSummed = 0;
    float StepA[MaxLayers] = {};
    float StepC[MaxLayers] = {};
    // InputNorm[l] = sum_k Outputs[l-1][k]^2 as of the last Forward (valid while NormsFresh:
    // SetInput and AllocWeights clear it).
    float InputNorm[MaxLayers] = {};
    unsigned char NormsFresh = 0;
    // Inside Learn: b = sum_k x_k^2 over the first Sizes[0] values of each image's input
    // vector, a figure of that vector alone, summed at its first presentation and kept for the
    // later ones: NormOf[Inputs->SlotIndex(c, s)], where NormKnown is set. Forgotten at the start of
    // every Learn and of every learning loop in which Inputs or its Generation differ from
    // what the figures were summed from.
    std::vector<float> NormOf;
    std::vector<unsigned char> NormKnown;
    const CClassSet<float>* NormSet = nullptr;
    unsigned long long NormGeneration = 0;
    // Forgets the kept figures (allocating their table on first use).
    void ForgetNorms();
    // Forgets them when the input set is not the one they were summed from.
    void CheckNorms();

    // Scratch for the adaptive step: the pairs of quotient and squared error term of the widest
    // layer (padded), side by side.
    AlignedFloats Terms;
    // The second thread of a training that splits layer 1 (see Threads), made by
    // PrepareHelper when the split pays and kept while the network lives; PrepareHelper also
    // lays out the column copy of layer 1 for the Threads of the training to come.
    std::unique_ptr<SweepHelper> Helper;
    // Whether layer 1 is large enough to pay for splitting its forward sweep between two
    // threads, and the lane of its second panel that Threads calls for (0: one panel).
    bool LargeFirstLayer() const;
    int FirstLayerPanels() const;
    // Lane at which the forward sweep of layer 1 is split between the two threads (0: not).
    int SplitLane() const;
    int SplitAt = 0;   // see LastSplit
    // Makes the helper thread when the split will be used and it does not exist yet.
    void PrepareHelper();
    // Whether this training holds its updates (HeldUpdates for the first layer's sweep as one
    // thread runs it: all of its lanes, or its own panel when the layer is split).
    bool HoldingPays() const;
    // Applies every pending update of the column copies (and the held one).
    void ApplyPending();
    // Applies the updates left held and pending in the rows of layer l (>= 2).
    void LandRows(int l);
    // Step of layer l (adaptive or fixed) and Scaled[l] = eta * Delta[l].
    void PrepareStep(int l);
    // Prefetches the input vector of training-order position i.
    void PrefetchInput(const CFaceDB* db, int i) const;
};

// One initial weight as Init draws it, from the thread's generator (two Random15 draws):
//   gauss:  r, then the sign from the parity of a second draw; sign * range * exp(-0.5 sqrt(r / (32767 width)))
//   else:   the sign from the parity of a first draw, then r; r * (sign * range) / 32767
// The weight-noise plot uses it to show the distribution the settings give.
float DrawInitialWeight(bool gauss, float range, float width);
