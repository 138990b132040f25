#pragma once
// TNormLibrary: the optional face normalization library, loaded by name at start.
//
// The library is looked for by the dynamic loader's own search; the executable carries
// RUNPATH $ORIGIN, so a copy beside the program is found first. When it loads, both entry
// points are looked up and InitParams is called once with the parameter block.
//
// Requires: nothing; a missing library or entry point is not an error.
// Ensures: Loaded() is true only when the library and both entry points were found;
//          the handle is released when the object goes away.

#include <string>
#include <vector>

class TNormLibrary {
public:
    using InitParamsFn = void (*)(float* params);
    using GetNormFaceFn = void (*)(const char* path, int mode);

    static constexpr const char* FileName = "libtrelvane.so";
    static constexpr int ParamCount = 14;

    // The parameter block handed to InitParams; defaults of the normalization.
    float NormParams[ParamCount] = {0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.32f, 0.5f,
                                    0.4f, 0.0f, 40.0f, 100.0f, 100.0f, 30.0f, 30.0f};
    InitParamsFn InitParams = nullptr;
    GetNormFaceFn GetNormFace = nullptr;

    TNormLibrary() = default;
    TNormLibrary(const TNormLibrary&) = delete;
    TNormLibrary& operator=(const TNormLibrary&) = delete;
    ~TNormLibrary();

    // Loads fileName (a bare name goes through the loader's search), looks up both entry
    // points and calls InitParams(NormParams). Returns Loaded().
    bool Load(const char* fileName = FileName);
    bool Loaded() const { return Handle != nullptr && InitParams != nullptr && GetNormFace != nullptr; }
    // The loader's last error text after a failed Load, for diagnostics.
    const std::string& LastError() const { return Error; }
    void Release();

private:
    void* Handle = nullptr;
    std::string Error;
};

// The suffix the library gives its output files for parameter block p (14 floats):
// "HB<p1 %.2f>S<p2 %d>" (or "D<p3 %.2f>" when p0 truncates to 1), "ed<p9>", "sz_<n>" when p10
// and p11 truncate alike (else "sz<p10>_<p11>"), "le<p12>_<p13>", every "." made "_".
// With the defaults: "HB0_00S0ed40sz_100le30_30".
std::string NormSuffix(const float* p);

// The normalized file of a source bitmap: the source path without its last four characters
// (".bmp") + NormSuffix(p) + ".bmp". A path of four characters or fewer has no normalized file
// and gives "".
std::string NormalizedName(const std::string& sourcePath, const float* p);

// True when the normalized file of sourcePath opens for reading.
bool NormalizedExists(const std::string& sourcePath, const float* p);

// Whether a file must be sent to the library: its name holds no "HB0_0" (already an output)
// and its normalized file does not exist yet.
bool NeedsNormalizing(const std::string& sourcePath, const float* p);

// One image of a database tree that still needs normalizing.
struct NormJob {
    std::string ClassName;   // the class directory's name
    std::string FileName;    // the file's name
    std::string Path;        // the full path handed to the library
};

// Every bitmap ("*.bmp", any case) of every class directory of root (directories whose name
// does not begin with "."), in name order, that NeedsNormalizing. Files directly in root are
// not included. An unreadable or missing root gives no jobs.
std::vector<NormJob> DatabaseNormJobs(const std::string& root, const float* p);
