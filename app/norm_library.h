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

#include "facedb/normalization.h"

class TNormLibrary {
public:
    using InitParamsFn = NormLibraryCalls::InitParamsFn;
    using GetNormFaceFn = NormLibraryCalls::GetNormFaceFn;

    static constexpr const char* FileName = "libtrelvane.so";
    static constexpr int ParamCount = NormParamCount;

    // The parameter block handed to InitParams; defaults of the normalization.
    float NormParams[ParamCount] = {DefaultNormParams[0],  DefaultNormParams[1],  DefaultNormParams[2],
                                    DefaultNormParams[3],  DefaultNormParams[4],  DefaultNormParams[5],
                                    DefaultNormParams[6],  DefaultNormParams[7],  DefaultNormParams[8],
                                    DefaultNormParams[9],  DefaultNormParams[10], DefaultNormParams[11],
                                    DefaultNormParams[12], DefaultNormParams[13]};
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
    // The entry points for a normalization run (both null unless Loaded()).
    NormLibraryCalls Calls() const { return {InitParams, GetNormFace}; }

private:
    void* Handle = nullptr;
    std::string Error;
};
