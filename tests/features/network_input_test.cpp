// The network input of every image: status texts, lengths and values of every type, the
// database figures taken once and kept, the block input's recomputation, one image's transform
// data for the views, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "case_names.h"
#include "features/block_cosine.h"
#include "features/cosine_band.h"
#include "features/network_input.h"
#include "features/spectral_transforms.h"
#include "test_support.h"

namespace {

// A database built in memory: classes "p0", "p1", ... of samples "s0.pgm", "s1.pgm", ...,
// with pixels from a formula, and the workbench's two float sets.
class InputFixture : public ::testing::Test {
protected:
    // Raw is declared before Db because members are built in declaration order and destroyed in
    // reverse: Db takes Raw's pointer in its constructor and goes away first.
    std::unique_ptr<CClassSet<unsigned char>> Raw = std::make_unique<CClassSet<unsigned char>>();
    std::unique_ptr<CFaceDB> Db = std::make_unique<CFaceDB>(Raw.get());
    CClassSet<float> RawInput, TransformInput;
    // Sets holds the addresses of the two sets above, so tests can tell which one an outcome chose
    // by comparing its ActiveInput with &RawInput or &TransformInput.
    InputSets Sets{&RawInput, &TransformInput};
    InputSettings Settings;
    InputState State;
    std::vector<std::string> Statuses;

    // Builds a database of a x b images with equally many samples in each class. The shape is set
    // before names and vectors are written, because both are indexed by class and sample. A test
    // that needs other pixels overwrites Raw->Vectors after this call.
    void Make(int a, int b, int classes, int samples) {
        Db->Width = Db->FullWidth = a;
        Db->Height = Db->FullHeight = b;
        Db->SampleSize = a * b;
        Db->SetShape(std::vector<int>(static_cast<std::size_t>(classes), samples));
        for (int c = 0; c < classes; ++c) {
            std::snprintf(Db->Classes[c].Name, ClassNameSize, "p%d", c);
            for (int s = 0; s < samples; ++s)
                std::snprintf(Db->Classes[c].Samples[s].Name, SampleNameSize, "s%d.pgm", s);
        }
        // Pixel k of image (c, s) depends on its column and row and on the image: with a = 12, k =
        // 13, c = 1, s = 2 it is 91 + 40 + 26 + 3 = 160. The image's share is 40c + 13s, which
        // differs between all images of the small databases made here, so a mix-up of images shows
        // in the values.
        Raw->AllocateForDatabase(*Db, -1);
        for (int c = 0; c < classes; ++c)
            for (int s = 0; s < samples; ++s)
                for (int k = 0; k < a * b; ++k)
                    Raw->Vectors[c][s][k] = static_cast<unsigned char>((k * 7 + c * 40 + s * 13 + (k / a) * 3) % 256);
        // Forgets inputs and database figures of an earlier database, so the first Compute after
        // Make starts from nothing.
        ClearInputData(Sets, State);
    }

    // Runs one computation as the workbench would after choosing a type. Statuses holds the texts
    // of this call alone, while State, Sets and Settings carry over from call to call; the tests
    // on kept figures and repeated choices depend on that carry-over.
    InputOutcome Compute(int type) {
        Settings.InputType = type;
        Statuses.clear();
        return ComputeNetworkInput(*Db, *Raw, Sets, Settings, State,
                                   [this](const std::string& text) { Statuses.push_back(text); });
    }
    std::string LastStatus() const { return Statuses.empty() ? "" : Statuses.back(); }
    int N() const { return Db->Width * Db->Height; }

    // The transforms of image (c, s), straight from the transform functions.
    struct Fourier {
        std::vector<float> Re, Im, Modulus, Argument;
    };
    // Gives expected values that do not pass through ComputeNetworkInput, so its scaling and
    // ordering are checked against the bare transform. The four vectors are sized here because the
    // transform writes N() floats through each pointer.
    Fourier FourierOf(int c, int s) const {
        const std::size_t n = static_cast<std::size_t>(N());
        Fourier f{std::vector<float>(n), std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
        FourierTransform2D(Db->Width, Db->Height, Raw->Vectors[c][s], f.Re.data(), f.Im.data(), f.Modulus.data(),
                           f.Argument.data());
        return f;
    }
    // The compress flag is passed explicitly and not read from Settings, since a test may need the
    // coefficients as they were when the figures were taken and not as the settings now ask.
    std::vector<float> CosineOf(int c, int s, bool compress) const {
        std::vector<float> coefficients(static_cast<std::size_t>(N()));
        CosineTransform2D(Db->Width, Db->Height, Raw->Vectors[c][s], coefficients.data(), compress);
        return coefficients;
    }
    // Tells whether the figures of one transform are held for the current database. It asks about
    // Fourier and cosine separately, because computing one leaves the other untaken.
    bool Taken(InputSource source) const { return TransformDataTaken(source, *Db, State); }
};

// A Length of 0 stands for a set that is still empty, which is what the types without vectors
// leave behind on a fresh database.
struct TypeCase {
    int Type;
    int Length;           // vector length of the chosen set on a 12 x 10 database
    const char* Status;   // last status text
    bool Computed;
};

class InputTypes : public InputFixture, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(InputTypes, FillTheChosenSetAndReportTheResult) {
    const TypeCase c = GetParam();
    Make(12, 10, 2, 3);
    const InputOutcome out = Compute(c.Type);
    // Type 0 alone uses the raw set. The types that are not provided still name the transform set
    // as active, although they put nothing in it.
    EXPECT_EQ(out.ActiveInput, c.Type == 0 ? &RawInput : &TransformInput);
    EXPECT_EQ(out.Computed, c.Computed);
    EXPECT_EQ(LastStatus(), c.Status);
    // The length is read only from a filled set; an empty one counts as 0 to match the table.
    EXPECT_EQ(out.ActiveInput->Empty ? 0 : out.ActiveInput->VectorLength, c.Length);
    // The chosen index is stored even for types 4 to 6, where Computed is false. A refused
    // computation differs: it leaves the earlier index, as the Refusals test checks.
    EXPECT_EQ(State.InputTypeIndex, c.Type);
}

// Lengths follow from the 12 x 10 image. Type 1 holds modulus and argument, 2 x 120 = 240. The
// band 0..8 takes the coefficients whose two indexes add up to at most 8: 1 + 2 + ... + 9 = 45. In
// an 8 x 8 block two of those positions fall outside, which leaves 43, and four blocks give 172.
INSTANTIATE_TEST_SUITE_P(Types, InputTypes,
                         ::testing::Values(TypeCase{0, 120, "Calculating input done", true},
                                           TypeCase{1, 240, "Calculating input done", true},
                                           TypeCase{2, 120, "Calculating input done", true},
                                           TypeCase{3, 120, "Calculating input done", true},
                                           TypeCase{4, 0, "Such input type not realized yet", false},
                                           TypeCase{5, 0, "Such input type not realized yet", false},
                                           TypeCase{6, 0, "Such input type not realized yet", false},
                                           TypeCase{7, 120, "Calculating input done", true},
                                           TypeCase{8, 45, "cosine part sample size = 45", true},
                                           TypeCase{9, 45, "cosine part (normalized) sample size = 45", true},
                                           // 2 x 2 blocks of 8 x 8 (overlapping) with 43 coefficients each
                                           TypeCase{10, 172, "Block size = 43  Sample size = 172  Image size = 120",
                                                    true}),
                         [](const auto& info) { return zarvik_test::ParamName(InputTypeTable()[info.param.Type].Text); });

TEST_F(InputFixture, ShowsOneProgressTextPerImageThenTheScalingText) {
    Make(12, 10, 2, 2);
    Compute(InputFourierSpectrumPhase);
    const std::vector<std::string> expected = {
        "Calculating Fourier input for p0 - s0.pgm...", "Calculating Fourier input for p0 - s1.pgm...",
        "Calculating Fourier input for p1 - s0.pgm...", "Calculating Fourier input for p1 - s1.pgm...",
        "Scaling Fourier (spectrum&phase) input...",    "Calculating input done"};
    // The whole list is compared, so an extra, missing or reordered text fails the test.
    EXPECT_EQ(Statuses, expected);
    Compute(InputCosineTransform);
    EXPECT_EQ(Statuses.front(), "Calculating Cosine input for p0 - s0.pgm...");
    // With four images the progress texts take places 0 to 3, so index 4 is the scaling text.
    EXPECT_EQ(Statuses[4], "Scaling Cosine input...");
    ClearInputData(Sets, State);
    Compute(InputCosineBlockPart);
    EXPECT_EQ(Statuses.front(), "Calculating Cosine Block input for p0 - s0.pgm...");
    Compute(InputRawImage);
    // Raw input shows no text per image, just the scaling text and the closing one.
    EXPECT_EQ(Statuses, (std::vector<std::string>{"Scaling Raw input...", "Calculating input done"}));
    Compute(InputFourierSpectrum);
    EXPECT_EQ(Statuses.size(), 6u);
    EXPECT_EQ(Statuses[4], "Scaling Fourier (spectrum) input...");
    // No transform data are kept: every Fourier type transforms the images again, and says so.
    Compute(InputFourierPhase);
    EXPECT_EQ(Statuses.size(), 6u);
    EXPECT_EQ(Statuses[3], "Calculating Fourier input for p1 - s1.pgm...");
    EXPECT_EQ(Statuses[4], "Scaling Fourier (phase) input...");
}

TEST_F(InputFixture, RawInputIsRescaledOnEveryCallInThePlaceAllocatedOnce) {
    Make(4, 3, 1, 2);
    // The two ends of the pixel range are planted to give results known by hand: (0 - 128) / 2560
    // = -0.05 and (255 - 128) / 2560 = 127 / 2560. No ClearInputData is needed after the edit,
    // because raw input reads the pixels on every call.
    Raw->Vectors[0][0][0] = 0;
    Raw->Vectors[0][1][5] = 255;
    Settings.InputScaleValue = 2560.0f;
    Compute(InputRawImage);
    EXPECT_EQ(RawInput.Vectors[0][0][0], -0.05f);
    EXPECT_EQ(RawInput.Vectors[0][1][5], static_cast<float>(127.0 / 2560.0));
    EXPECT_EQ(State.ActiveInputScale, 2560.0f);
    // The address is kept to show that the second call writes into the same storage, so a reader
    // holding the pointer sees the new values. Halving the scale doubles the value: -128 / 1280 =
    // -0.1.
    const float* vector = RawInput.Vectors[0][0];
    Settings.InputScaleValue = 1280.0f;
    Compute(InputRawImage);
    EXPECT_EQ(RawInput.Vectors[0][0], vector);
    EXPECT_EQ(RawInput.Vectors[0][0][0], -0.1f);
}

TEST_F(InputFixture, FourierTypesScaleEachImagesModulusAndArgument) {
    Make(9, 7, 2, 2);
    Settings.DbScaleFactor = 100.0f;
    Compute(InputFourierSpectrumPhase);
    const int n = N();
    // The mean is a float sum in database order, values ascending, over (images * N).
    float sum = 0.0f;
    // The summing order is part of the expected result: float addition rounds at each step, so
    // another order or a double sum could differ in the last bits and fail the exact comparison
    // below.
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s) {
            const Fourier f = FourierOf(c, s);
            for (int k = 0; k < n; ++k) sum = sum + f.Modulus[k];
        }
    EXPECT_EQ(State.ModulusMean, sum / static_cast<float>(4 * n));
    // The last image is checked, where a wrong class or sample offset would show. Its vector holds
    // n scaled moduli first and n scaled arguments after them.
    const Fourier f = FourierOf(1, 1);
    const float* in = TransformInput.Vectors[1][1];
    for (int k = 0; k < n; ++k) {
        // The modulus is centred on the database mean and divided by 3.5 x 100 = 350; the argument
        // is divided by pi x 100 and not centred. The division is done in double and rounded to
        // float once, which the exact comparison requires.
        ASSERT_EQ(in[k], static_cast<float>((f.Modulus[k] - State.ModulusMean) / (3.5 * 100.0))) << k;
        ASSERT_EQ(in[n + k], static_cast<float>(f.Argument[k] / (M_PI * 100.0))) << k;
    }
}

// Switching types transforms the images again (nothing of the transforms is kept between
// computations) and must give the same vectors and the same database figures every time.
TEST_F(InputFixture, SwitchingBetweenTransformTypesGivesTheSameVectorsAgain) {
    Make(12, 10, 2, 3);
    // One type's vectors, all images joined in database order, with the mean that was in State
    // after its computation.
    struct Held {
        int Type;
        std::vector<float> Values;
        float Mean;
    };
    std::vector<Held> first;
    for (int type : {InputFourierSpectrum, InputFourierPhase, InputFourierSpectrumPhase, InputCosineTransform,
                     InputCosinePart}) {
        ASSERT_TRUE(Compute(type).Computed);
        // The types below InputCosineTransform are scaled with the Fourier mean and those from it
        // on with the cosine mean, so this comparison relies on the order of the type indexes.
        Held h{type, {}, type < InputCosineTransform ? State.ModulusMean : State.CosineMean};
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 3; ++s)
                h.Values.insert(h.Values.end(), TransformInput.Vectors[c][s],
                                TransformInput.Vectors[c][s] + TransformInput.VectorLength);
        first.push_back(h);
    }
    // Six images pass through three Fourier types and two cosine types: 3 x 6 = 18 and 2 x 6 = 12
    // transforms. The counts show that nothing was reused between types.
    EXPECT_EQ(State.FourierTransformsRun, 18);
    EXPECT_EQ(State.CosineTransformsRun, 12);
    // In another order, after the others have run in between.
    for (auto it = first.rbegin(); it != first.rend(); ++it) {
        ASSERT_TRUE(Compute(it->Type).Computed);
        std::vector<float> again;
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 3; ++s)
                again.insert(again.end(), TransformInput.Vectors[c][s],
                             TransformInput.Vectors[c][s] + TransformInput.VectorLength);
        ASSERT_EQ(again.size(), it->Values.size()) << it->Type;
        // The bytes are compared, not the values within a tolerance, so even a change in the last
        // bit of one float fails. The sizes are asserted first because memcmp reads again.size()
        // floats from both vectors.
        EXPECT_EQ(std::memcmp(again.data(), it->Values.data(), sizeof(float) * again.size()), 0) << it->Type;
        EXPECT_EQ(it->Type < InputCosineTransform ? State.ModulusMean : State.CosineMean, it->Mean) << it->Type;
    }
    ClearInputData(Sets, State);   // a new database: its figures are taken afresh
    EXPECT_FALSE(Taken(InputSource::Fourier));
    EXPECT_FALSE(Taken(InputSource::Cosine));
    // The phase input is not centred on the modulus mean, yet computing it takes the Fourier
    // figures. The cosine figures stay untaken until a cosine type asks for them.
    Compute(InputFourierPhase);
    EXPECT_TRUE(Taken(InputSource::Fourier));
    EXPECT_FALSE(Taken(InputSource::Cosine));
}

TEST_F(InputFixture, NotProvidedTypesLeaveTheInputYetTakeMissingFourierFigures) {
    Make(12, 10, 2, 3);
    // A cosine input comes first so that the transform set is filled while the Fourier figures are
    // still missing; the loop can then show both that the set is left alone and that the figures
    // get taken.
    Compute(InputCosineTransform);
    EXPECT_FALSE(Taken(InputSource::Fourier));
    // Address and value are both remembered: the address shows that the set was not allocated
    // again, the value that it was not overwritten.
    const float* vector = TransformInput.Vectors[1][2];
    const float value = vector[17];
    for (int type : {InputFourierReIm, InputFourierRe, InputFourierIm}) {
        const InputOutcome out = Compute(type);
        EXPECT_EQ(LastStatus(), "Such input type not realized yet");
        EXPECT_EQ(out.ActiveInput, &TransformInput);
        EXPECT_EQ(TransformInput.Vectors[1][2], vector);
        EXPECT_EQ(TransformInput.Vectors[1][2][17], value);
        EXPECT_EQ(TransformInput.VectorLength, 120);
    }
    EXPECT_TRUE(Taken(InputSource::Fourier));
    // Three types were chosen for six images, but the count is 6 and not 18: once the figures are
    // held, these types have no vectors to fill and transform nothing.
    EXPECT_EQ(State.FourierTransformsRun, 6);   // run once, by the first of them
    float sum = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 3; ++s) {
            const Fourier f = FourierOf(c, s);
            for (int k = 0; k < N(); ++k) sum = sum + f.Modulus[k];
        }
    EXPECT_EQ(State.ModulusMean, sum / static_cast<float>(6 * N()));
}

TEST_F(InputFixture, CosineDataKeepTheirCompressionWhenScaleIsToggledLater) {
    Make(12, 10, 2, 2);
    Settings.DbScaleFactor = 10.0f;
    Compute(InputCosineTransform);
    // Coefficient 0 is the one where compression shows most plainly. The check that it exceeds 100
    // makes sure the compressed and uncompressed expectations below cannot be confused.
    const float plain = CosineOf(0, 1, false)[0];   // uncompressed: large DC coefficient
    EXPECT_GT(plain, 100.0f);
    EXPECT_FALSE(State.CosineCompressed);
    EXPECT_EQ(TransformInput.Vectors[0][1][0], static_cast<float>((plain - State.CosineMean) / (400.0 * 10.0)));

    Settings.CtScale = true;   // "Scale" ticked afterwards: divisor 8.5, coefficients still uncompressed
    const float mean = State.CosineMean;
    Compute(InputCosineTransform);
    // The four images are transformed a second time, 4 + 4 = 8, but with the compression that was
    // in force when the figures were taken. Mean and coefficients must match in kind, so the flag
    // in State decides on compression while the current setting decides on the divisor.
    EXPECT_EQ(State.CosineTransformsRun, 8);
    EXPECT_FALSE(State.CosineCompressed);
    EXPECT_EQ(State.CosineMean, mean);
    // The divisor is now 8.5 x 10 = 85 in place of 400 x 10 = 4000, applied to the same
    // coefficient and the same mean.
    EXPECT_EQ(TransformInput.Vectors[0][1][0], static_cast<float>((plain - mean) / (8.5 * 10.0)));
    std::vector<float> shown;
    // The views get the coefficient as State says it was taken, uncompressed, although "Scale" is
    // ticked by now.
    ASSERT_TRUE(ImageTransformData(InputSource::Cosine, *Db, *Raw, State, 0, 1, shown));
    EXPECT_EQ(shown[0], plain);

    ClearInputData(Sets, State);   // taken again with "Scale" ticked: compressed
    Compute(InputCosineTransform);
    EXPECT_TRUE(State.CosineCompressed);
    EXPECT_EQ(TransformInput.Vectors[0][1][0],
              static_cast<float>((LogCompress(plain) - State.CosineMean) / (8.5 * 10.0)));
    ASSERT_TRUE(ImageTransformData(InputSource::Cosine, *Db, *Raw, State, 0, 1, shown));
    EXPECT_EQ(shown[0], LogCompress(plain));
}

TEST_F(InputFixture, CosinePartSelectsTheBandOfEachImagesCoefficients) {
    Make(12, 10, 1, 2);
    // A band of 1..3 leaves out coefficient 0 and takes the next three diagonals, 2 + 3 + 4 = 9
    // positions.
    Settings.BandBegin = 1;
    Settings.BandEnd = 3;
    Compute(InputCosinePart);
    const int n = BandCount(12, 10, 1, 3);
    EXPECT_EQ(LastStatus(), "cosine part sample size = " + std::to_string(n));
    std::vector<float> band(n);
    // The band is cut from this image's own coefficients with the same selection function, which
    // fixes the order of positions as well as their values. The mean subtracted below is State's
    // cosine mean for the whole database.
    SelectBand(CosineOf(0, 1, false).data(), 12, 10, 1, 3, band.data());
    for (int k = 0; k < n; ++k)
        EXPECT_EQ(TransformInput.Vectors[0][1][k],
                  static_cast<float>((band[k] - State.CosineMean) / (400.0 * Settings.DbScaleFactor)));
}

struct TransformDataCase {
    const char* Name;
    InputSource Source;
    int Type;   // the input that needs the data
};

class ImageTransforms : public InputFixture, public ::testing::WithParamInterface<TransformDataCase> {};

// The views' transform data of one image: none before an input has needed them, then the
// transform of exactly that image, for the database's images only, until the next database.
TEST_P(ImageTransforms, AreTheSelectedImagesOnceAnInputNeededThem) {
    const TransformDataCase& tc = GetParam();
    Make(12, 10, 2, 3);
    // The vector starts with five marker values, so a call that returns false can be seen to have
    // left it alone: its size must still be 5.
    std::vector<float> out(5, -7.0f);
    // Neither raw nor block input takes the figures of a whole-image transform, so there is
    // nothing to show for either source after both have run.
    Compute(InputRawImage);
    Compute(InputCosineBlockPart);
    EXPECT_FALSE(ImageTransformData(tc.Source, *Db, *Raw, State, 1, 2, out));
    EXPECT_EQ(out.size(), 5u);

    // InputFourierRe has no vectors and reports Computed as false, yet it takes the Fourier
    // figures, which is all that the views' data need.
    ASSERT_TRUE(Compute(tc.Type).Computed || tc.Type == InputFourierRe);
    ASSERT_TRUE(ImageTransformData(tc.Source, *Db, *Raw, State, 1, 2, out));
    std::vector<float> expected;
    if (tc.Source == InputSource::Fourier) {
        const Fourier f = FourierOf(1, 2);
        // Fourier data come as one vector of four parts in this order: real, imaginary, modulus,
        // argument. For 12 x 10 images that is 4 x 120 = 480 floats; cosine data are 120.
        for (const std::vector<float>* part : {&f.Re, &f.Im, &f.Modulus, &f.Argument})
            expected.insert(expected.end(), part->begin(), part->end());
    } else {
        expected = CosineOf(1, 2, false);
    }
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(std::memcmp(out.data(), expected.data(), sizeof(float) * out.size()), 0);

    // Only images of the database: not the outside image's slot, nothing beyond a class.
    out.assign(5, -7.0f);
    // With two classes of three samples, class 2 and sample 3 are the first indexes past the end,
    // and -1 lies just before the start.
    EXPECT_FALSE(ImageTransformData(tc.Source, *Db, *Raw, State, 2, 0, out));
    EXPECT_FALSE(ImageTransformData(tc.Source, *Db, *Raw, State, 1, 3, out));
    EXPECT_FALSE(ImageTransformData(tc.Source, *Db, *Raw, State, -1, 0, out));
    EXPECT_EQ(out.size(), 5u);
    ClearInputData(Sets, State);
    EXPECT_FALSE(ImageTransformData(tc.Source, *Db, *Raw, State, 1, 2, out));
}

INSTANTIATE_TEST_SUITE_P(Sources, ImageTransforms,
                         ::testing::Values(TransformDataCase{"FourierAfterPhase", InputSource::Fourier, InputFourierPhase},
                                           TransformDataCase{"FourierAfterNotProvided", InputSource::Fourier,
                                                             InputFourierRe},
                                           TransformDataCase{"CosineAfterTransform", InputSource::Cosine,
                                                             InputCosineTransform},
                                           TransformDataCase{"CosineAfterNormalizedPart", InputSource::Cosine,
                                                             InputCosinePartNormalized}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(InputFixture, NormalizedPartMapsEveryPositionOntoItsRange) {
    Make(12, 10, 3, 3);
    Compute(InputCosinePartNormalized);
    // Here q is 45 / 8 = 5 in integer division, so the values run from -0.2 to 0.2. A position's
    // lowest value over the nine images must map to -0.2 and its highest to 0.2.
    const int n = 45, eighth = n / 8;
    // Over the images, each position spans [-1/q, 1/q] with q = floor(n / 8).
    for (int k = 0; k < n; ++k) {
        float lo = 1e9f, hi = -1e9f;
        for (int c = 0; c < 3; ++c)
            for (int s = 0; s < 3; ++s) {
                lo = std::min(lo, TransformInput.Vectors[c][s][k]);
                hi = std::max(hi, TransformInput.Vectors[c][s][k]);
            }
        EXPECT_NEAR(hi, 1.0 / eighth, 1e-5) << k;
        EXPECT_NEAR(lo, -1.0 / eighth, 1e-5) << k;
    }
}

TEST_F(InputFixture, NormalizedPartGivesZeroWhereAPositionNeverVaries) {
    // Every image alike: each position's maximum equals its minimum. (A band of fewer than 8
    // positions, floor(n / 8) = 0, is refused: see Refusals.)
    Make(12, 10, 2, 2);
    // The same grey goes into all four images, so maximum minus minimum is 0 at each position. The
    // state is cleared after the edit so that nothing taken from the earlier pixels remains.
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s) std::memset(Raw->Vectors[c][s], 90, static_cast<std::size_t>(N()));
    ClearInputData(Sets, State);
    Settings.BandEnd = 8;
    Compute(InputCosinePartNormalized);
    for (int k = 0; k < 45; ++k) {
        // Dividing by a range of zero would give NaN here. NaN also fails the comparison with 0,
        // but this check names the cause.
        EXPECT_FALSE(std::isnan(TransformInput.Vectors[1][1][k])) << k;
        EXPECT_EQ(TransformInput.Vectors[1][1][k], 0.0f) << k;
    }
}

TEST_F(InputFixture, BlockPartIsComputedOnceAndAgainWheneverTheSetDoesNotHoldIt) {
    Make(20, 16, 2, 2);
    Compute(InputCosineBlockPart);
    EXPECT_EQ(State.BlockFeaturesRun, 4);   // BlockChanged is false at start: computed anyway
    Compute(InputCosineBlockPart);
    EXPECT_EQ(State.BlockFeaturesRun, 4);   // chosen twice: once
    // A 20 x 16 image takes 3 x 2 blocks of 8 x 8, hence 6 x 43 = 258.
    EXPECT_EQ(LastStatus(), "Block size = 43  Sample size = 258  Image size = 320");

    State.BlockChanged = true;   // an edit touched
    Compute(InputCosineBlockPart);
    EXPECT_EQ(State.BlockFeaturesRun, 8);
    // The computation clears the flag; left set, it would make the next choice of this type run
    // again for nothing.
    EXPECT_FALSE(State.BlockChanged);

    Compute(InputCosinePart);   // another type overwrote the set
    Compute(InputCosineBlockPart);
    EXPECT_EQ(State.BlockFeaturesRun, 12);

    // The set still holds features of 8 x 8 blocks, so the differing setting alone must trigger
    // the run, without help from the flag. Each expected count in this test grows by 4, one run
    // per image.
    Settings.BlockSize = 4;   // settings read without BlockChanged
    Compute(InputCosineBlockPart);
    EXPECT_EQ(State.BlockFeaturesRun, 16);
    EXPECT_EQ(TransformInput.VectorLength, BlockSampleSize(20, 16, 4, 0, 8));

    ClearInputData(Sets, State);   // a new database
    Compute(InputCosineBlockPart);
    EXPECT_EQ(State.BlockFeaturesRun, 20);
}

TEST_F(InputFixture, BlockPartDividesTheFeaturesByItsDivisor) {
    Make(20, 16, 1, 2);
    // The second pass changes CtScale without clearing the state or setting BlockChanged, so it
    // also checks that features held for one setting are not reused for the other. Compression and
    // divisor change together: 4000 for plain features, 85 for compressed ones.
    for (bool scaled : {false, true}) {
        Settings.CtScale = scaled;
        Compute(InputCosineBlockPart);
        const int n = BlockSampleSize(20, 16, 8, 0, 8);
        std::vector<float> features(n);
        BlockCosineFeatures(20, 16, Raw->Vectors[0][1], features.data(), 8, 0, 8, scaled);
        const double divisor = scaled ? 85.0 : 4000.0;
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(TransformInput.Vectors[0][1][k], static_cast<float>(features[k] / divisor)) << k;
    }
}

// The last two fields have defaults so that rows about other refusals can leave them out; their
// wide band keeps those rows from being refused because of the band. StatusStart need only be the
// beginning of the text.
struct RefusalCase {
    const char* Name;
    int Width, Height;
    int Type;
    int BlockSize;
    float InputScale;
    const char* StatusStart;
    int BandBegin = -1000;   // by default a band covering every position
    int BandEnd = 1000;
};

class Refusals : public InputFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, ComputeNothingAndKeepThePreviousInput) {
    const RefusalCase c = GetParam();
    Make(c.Width, c.Height, 2, 2);
    Settings.InputScaleValue = 1000.0f;
    Compute(InputRawImage);   // the previous input
    const float* rawVector = RawInput.Vectors[1][1];
    const float rawValue = rawVector[3];
    // Counters are read after the raw input has run and compared at the end, to show that the
    // refusal came before any transform.
    const long fourier = State.FourierTransformsRun, cosine = State.CosineTransformsRun;

    // The refused settings are applied only now; set earlier, a scale of 0 would already have
    // refused the raw input that serves as the previous one.
    Settings.BlockSize = c.BlockSize;
    Settings.InputScaleValue = c.InputScale;
    Settings.BandBegin = c.BandBegin;
    Settings.BandEnd = c.BandEnd;
    const InputOutcome out = Compute(c.Type);
    EXPECT_FALSE(out.Computed);
    EXPECT_EQ(out.ActiveInput, &RawInput);   // the networks keep reading the previous input
    // rfind with position 0 matches only at the start of the text, so this is a test for a prefix.
    EXPECT_EQ(LastStatus().rfind(c.StatusStart, 0), 0u) << LastStatus();
    // One text means that the refusal came before any progress text was shown.
    EXPECT_EQ(Statuses.size(), 1u);
    EXPECT_EQ(State.InputTypeIndex, InputRawImage);
    // The scale in force stays 1000, the one the kept vectors were made with, and does not follow
    // the refused setting.
    EXPECT_EQ(State.ActiveInputScale, 1000.0f);
    EXPECT_EQ(RawInput.Vectors[1][1], rawVector);
    EXPECT_EQ(RawInput.Vectors[1][1][3], rawValue);
    EXPECT_FALSE(Taken(InputSource::Fourier));
    EXPECT_FALSE(Taken(InputSource::Cosine));
    EXPECT_TRUE(TransformInput.Empty);
    EXPECT_EQ(State.FourierTransformsRun, fourier);
    EXPECT_EQ(State.CosineTransformsRun, cosine);
}

// Sizes lie just past a limit where they can: 129 and 130 against 128, block 33 against 32, block
// 17 against a height of 16. WideNotProvided is refused too, since that type takes Fourier
// figures. With the default band all 128 x 100 = 12800 positions count, more than 10304. Index
// sums reach 6 in a 4 x 4 block, so the band 7..9 is empty there. The band 0..1 has 3 positions,
// and floor(3 / 8) = 0 would leave no range to map onto.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"WideFourier", 130, 10, 1, 8, 1280.0f,
                    "Input not computed: the transforms take images of at most 128 x 128"},
        RefusalCase{"TallCosine", 10, 129, 7, 8, 1280.0f,
                    "Input not computed: the transforms take images of at most 128 x 128"},
        RefusalCase{"WideNotProvided", 130, 10, 5, 8, 1280.0f, "Input not computed: the transforms take"},
        RefusalCase{"BlockZero", 20, 16, 10, 0, 1280.0f, "Input not computed: the block size must lie in 1..32"},
        RefusalCase{"BlockOver32", 40, 40, 10, 33, 1280.0f, "Input not computed: the block size must lie in 1..32"},
        RefusalCase{"BlockOverImage", 20, 16, 10, 17, 1280.0f,
                    "Input not computed: the block size must lie in 1..32 and fit the image, found 17 for 20 x 16"},
        RefusalCase{"TooManyPositions", 128, 100, 9, 8, 1280.0f,
                    "Input not computed: cosine part normalized takes at most 10304 positions, found 12800"},
        RefusalCase{"ZeroInputScale", 12, 10, 0, 8, 0.0f,
                    "Input not computed: the input scale must be a nonzero number"},
        RefusalCase{"UnknownType", 12, 10, 11, 8, 1280.0f, "Input not computed: there is no input type 11"},
        RefusalCase{"NegativeType", 12, 10, -1, 8, 1280.0f, "Input not computed: there is no input type -1"},
        // Bands that would give empty or all-zero vectors.
        RefusalCase{"PartBandBackwards", 12, 10, 8, 8, 1280.0f,
                    "Input not computed: the band begins at 5 after its end 2", 5, 2},
        RefusalCase{"BlockBandBackwards", 20, 16, 10, 8, 1280.0f,
                    "Input not computed: the band begins at 5 after its end 2", 5, 2},
        RefusalCase{"PartBandBeyondTheImage", 12, 10, 8, 8, 1280.0f,
                    "Input not computed: the band 100..200 holds no coefficient of 12 x 10 images", 100, 200},
        RefusalCase{"BlockBandBeyondTheBlock", 20, 16, 10, 4, 1280.0f,
                    "Input not computed: the band 7..9 holds no coefficient of a 4 x 4 block", 7, 9},
        RefusalCase{"NormalizedFewerThanEight", 12, 10, 9, 8, 1280.0f,
                    "Input not computed: cosine part normalized needs at least 8 positions, found 3", 0, 1}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.Name); });

// Make is left out on purpose for this test: the fixture's database is as constructed, with no
// image size. The types tried cover the raw, Fourier, cosine and block inputs, which must all give
// the same refusal.
TEST_F(InputFixture, NothingIsComputedBeforeADatabaseHasAnImageSize) {
    // A bitmap database whose files all failed: SampleSize stays -1.
    for (int type : {InputRawImage, InputFourierSpectrum, InputCosinePart, InputCosineBlockPart}) {
        const InputOutcome out = Compute(type);
        EXPECT_FALSE(out.Computed);
        EXPECT_EQ(LastStatus(), "Input not computed: no database with a known image size is loaded");
        EXPECT_TRUE(RawInput.Empty && TransformInput.Empty);
        EXPECT_FALSE(Taken(InputSource::Fourier) || Taken(InputSource::Cosine));
    }
}

// The limit of 128 applies to transforms of the whole image. Block features transform one small
// block at a time, so a width of 130 is accepted.
TEST_F(InputFixture, WideImagesStillGetBlockFeatures) {
    Make(130, 10, 1, 1);
    const InputOutcome out = Compute(InputCosineBlockPart);
    EXPECT_TRUE(out.Computed);
    EXPECT_EQ(TransformInput.VectorLength, BlockSampleSize(130, 10, 8, 0, 8));
}

TEST(InputTables, ScaleTextsFactorsAndTypeNames) {
    const char* texts[] = {"6400", "2560", "1280", "640"};
    const float factors[] = {1000.0f, 100.0f, 10.0f, 1.0f};
    for (int s = 0; s < 4; ++s) {
        EXPECT_STREQ(InputScaleTextFor(s), texts[s]);
        EXPECT_EQ(DbScaleFactorFor(s), factors[s]);
    }
    // A type can be given by its exact text or by its index in digits. An index past the table,
    // such as 11, and a text in other letter case give -1.
    EXPECT_EQ(InputTypeFromText("cosine block part"), 10);
    EXPECT_EQ(InputTypeFromText("fourier spectrum & phase"), 1);
    EXPECT_EQ(InputTypeFromText("7"), 7);
    EXPECT_EQ(InputTypeFromText("11"), -1);
    EXPECT_EQ(InputTypeFromText("Cosine part"), -1);
    EXPECT_EQ(InputTypeFromText(""), -1);
}

// Saved networks and scripts hold input types by index: the items keep their texts and places.
TEST(InputTables, ItemsKeepTheirIndexes) {
    const char* const expected[] = {"raw image vector", "fourier spectrum & phase", "fourier spectrum", "fourier phase",
                                    "fourier re & im", "fourier re", "fourier im", "cosine transform",
                                    "cosine part", "cosine part normalized", "cosine block part"};
    // The table may grow at its end without failing this test. The assertion stops the test before
    // the loop could index past a shorter table.
    ASSERT_GE(InputTypeTable().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_STREQ(InputTypeTable()[i].Text, expected[i]) << "index " << i;
        EXPECT_EQ(InputTypeFromText(expected[i]), static_cast<int>(i));
    }
    // The comparison is of addresses: the lookup returns the table's own row and not a copy, and
    // each row must be found under its own Index.
    for (const InputTypeRow& row : InputTypeTable()) EXPECT_EQ(FindInputType(row.Index), &row) << row.Text;
    EXPECT_EQ(FindInputType(-1), nullptr);
    EXPECT_EQ(FindInputType(static_cast<int>(InputTypeTable().size())), nullptr);
}

struct OneImageCase {
    int Type;
    bool CtScale;
};

// The cases come from the table itself, so a new type that reports PerImage() is tested without an
// edit here. Each such type appears twice, without and with CtScale.
std::vector<OneImageCase> PerImageTypes() {
    std::vector<OneImageCase> cases;
    for (const InputTypeRow& row : InputTypeTable())
        if (row.PerImage())
            for (bool ct : {false, true}) cases.push_back({row.Index, ct});
    return cases;
}

class OneImageInput : public InputFixture, public ::testing::WithParamInterface<OneImageCase> {};

// An image from outside the database gets its vector from its pixels alone, through the
// same function as the database's images: bit for bit the vector the database computation
// gave the same pixels.
TEST_P(OneImageInput, IsTheDatabaseVectorBitForBit) {
    Make(12, 10, 2, 3);
    // The settings must stay the same for both computations below, since the single image's vector
    // is built from them too.
    Settings.CtScale = GetParam().CtScale;
    Settings.InputScaleValue = 640.0f;
    Settings.DbScaleFactor = 100.0f;
    Settings.BlockSize = 5;
    Settings.BandEnd = 6;
    const InputOutcome out = Compute(GetParam().Type);
    ASSERT_TRUE(out.Computed) << LastStatus();
    const InputTypeRow& row = *FindInputType(GetParam().Type);
    const int length = out.ActiveInput->VectorLength;
    ASSERT_EQ(row.Length(12, 10, Settings), length);
    std::vector<float> one(static_cast<std::size_t>(length), -7.0f);
    // The scale and the means come from State, as the database computation left them. One image
    // cannot supply a database mean, and a mean of its own would give another vector.
    const InputScaling scaling{State.ActiveInputScale, State.ModulusMean, State.CosineMean};
    // Compression follows State.CosineCompressed and not Settings.CtScale, because the cosine mean
    // in the scaling belongs to coefficients of that kind.
    ASSERT_TRUE(
        ComputeImageInput(row, 12, 10, Raw->Vectors[1][2], Settings, scaling, State.CosineCompressed, one.data()));
    EXPECT_EQ(std::memcmp(one.data(), out.ActiveInput->Vectors[1][2], sizeof(float) * one.size()), 0);
    // Another image's vector differs: the comparison is not of constant vectors.
    EXPECT_NE(std::memcmp(one.data(), out.ActiveInput->Vectors[0][1], sizeof(float) * one.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, OneImageInput, ::testing::ValuesIn(PerImageTypes()),
                         [](const auto& info) {
                             // The suffix keeps the names apart, as GoogleTest requires unique
                             // names within a suite and each type is listed twice.
                             return zarvik_test::ParamName(InputTypeTable()[info.param.Type].Text) +
                                    (info.param.CtScale ? "_ct_scale" : "");
                         });

// A type normalised over the database, or one without vectors, has no vector for one image.
TEST(InputTables, NoOneImageVectorWhereTheDatabaseDecides) {
    const std::vector<unsigned char> pixels(120, 77);
    for (int type : {int(InputCosinePartNormalized), int(InputFourierRe), int(InputFourierReIm)}) {
        // The buffer is 240 long, enough for the longest whole-image input of 12 x 10 pixels. All
        // 240 markers must survive, so a refused call writes nothing.
        std::vector<float> out(240, -7.0f);
        EXPECT_FALSE(ComputeImageInput(*FindInputType(type), 12, 10, pixels.data(), InputSettings{}, InputScaling{},
                                       false, out.data()))
            << type;
        EXPECT_EQ(std::count(out.begin(), out.end(), -7.0f), 240);
    }
}

// The real ORL database, opened as the window opens it.
class OrlInputs : public InputFixture {
protected:
    // Loads the database at a scale shift (0 is full size, 1 is half) and takes the matching
    // factor and input scale from the tables. Image type and shift are set before loading. The
    // function returns void because the ASSERT macros need that. It may be called twice in one
    // test; clearing at the end drops what belonged to the earlier size.
    void Open(int scale) {
        Db->ImageType = KindOrlFaces;
        Db->ScaleShift = scale;
        Db->LoadDatabase(zarvik_test::OrlDir());
        ASSERT_EQ(Db->ImageCount, 400);
        Settings.DbScaleFactor = DbScaleFactorFor(scale);
        ASSERT_EQ(std::sscanf(InputScaleTextFor(scale), "%f", &Settings.InputScaleValue), 1);
        ClearInputData(Sets, State);
    }
};

TEST_F(OrlInputs, HalfScaleRawInput) {
    ZARVIK_REQUIRE_ORL();
    Open(1);
    EXPECT_STREQ(InputScaleTextFor(1), "2560");
    EXPECT_EQ(Settings.DbScaleFactor, 100.0f);
    // The pixel is set to 0 so that its expected value, -128 / 2560 = -0.05, does not depend on
    // the picture.
    Raw->Vectors[3][4][17] = 0;   // a black pixel
    Compute(InputRawImage);
    EXPECT_EQ(RawInput.VectorLength, 46 * 56);
    EXPECT_EQ(RawInput.Vectors[3][4][17], -0.05f);
    // This is the last pixel of the last image: class 39, sample 9, index 46 x 56 - 1 = 2575.
    const unsigned char p = Raw->Vectors[39][9][2575];
    EXPECT_EQ(RawInput.Vectors[39][9][2575], static_cast<float>((p - 128.0) / 2560.0));
}

TEST_F(OrlInputs, BlockPartAtFullAndHalfScale) {
    ZARVIK_REQUIRE_ORL();
    Open(0);
    Compute(InputCosineBlockPart);
    // A full-size image of 92 x 112 takes 12 x 14 = 168 blocks, and 168 x 43 = 7224. At half size,
    // 46 x 56, it is 6 x 7 = 42 blocks and 1806 values.
    EXPECT_EQ(TransformInput.VectorLength, 7224);
    EXPECT_EQ(LastStatus(), "Block size = 43  Sample size = 7224  Image size = 10304");
    Compute(InputCosinePart);
    EXPECT_EQ(LastStatus(), "cosine part sample size = 45");
    EXPECT_EQ(TransformInput.VectorLength, 45);

    Open(1);
    Compute(InputCosineBlockPart);
    EXPECT_EQ(TransformInput.VectorLength, 1806);
    EXPECT_EQ(LastStatus(), "Block size = 43  Sample size = 1806  Image size = 2576");
}

TEST_F(OrlInputs, FourierSpectrumThenPhaseAtHalfScale) {
    ZARVIK_REQUIRE_ORL();
    Open(1);
    Compute(InputFourierSpectrum);
    EXPECT_EQ(State.FourierTransformsRun, 400);
    Compute(InputFourierPhase);
    // The phase input transforms all 400 images again, although the spectrum input has just done
    // so.
    EXPECT_EQ(State.FourierTransformsRun, 800);
    // Phases lie in (-pi/2, pi/2): the input in (-1/200, 1/200).
    for (int k = 0; k < 2576; ++k) ASSERT_LE(std::fabs(TransformInput.Vectors[5][5][k]), 0.005f) << k;
    Compute(InputFourierRe);
    EXPECT_EQ(LastStatus(), "Such input type not realized yet");
    // The length is still that of the phase input, because a type that is not provided leaves the
    // set as it was.
    EXPECT_EQ(TransformInput.VectorLength, 2576);
}

TEST(InputsCommand, PrintsTheBlockStatusAndLength) {
    ZARVIK_REQUIRE_ORL();
    if (!std::filesystem::exists(ZARVIK_CLI_PATH)) GTEST_SKIP() << "zarvik-cli not built";
    // On the command line the scale is written as a ratio, so "1" is full size and gives 7224,
    // while "1/2" below gives 2576. That differs from Open, where 1 means half size.
    auto r =
        zarvik_test::RunCli({"inputs", "--db", zarvik_test::OrlDir(), "--scale", "1", "--input", "cosine block part"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "Block size = 43  Sample size = 7224  Image size = 10304\nlength 7224\n");
    r = zarvik_test::RunCli({"inputs", "--db", zarvik_test::OrlDir(), "--scale", "1/2", "--input", "0", "--json"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("\"status\":\"Calculating input done\""), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\"length\":2576"), std::string::npos) << r.Out;
    // Raw input takes no Fourier figures, so the mean is reported as null and not as a number that
    // could be mistaken for a result.
    EXPECT_NE(r.Out.find("\"modulus_mean\":null"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\"first_values\":["), std::string::npos) << r.Out;
    r = zarvik_test::RunCli({"inputs", "--db", zarvik_test::OrlDir(), "--input", "no such type"});
    // An unknown input type ends the program with exit code 2, apart from the 0 of a computed
    // input.
    EXPECT_EQ(r.ExitCode, 2);
}

}   // namespace
