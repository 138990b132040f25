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
