/*
 * Opens the library, looks up its two entry points and passes it the parameters, undoing
 * everything if a step fails.
 */
#include "app/norm_library.h"

#include <dlfcn.h>

TNormLibrary::~TNormLibrary() { Release(); }

bool TNormLibrary::Load(const char* fileName) {
    Release();
    Handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr) {
        const char* why = dlerror();
        Error = why != nullptr ? why : "";
        return false;
    }
    GetNormFace = reinterpret_cast<GetNormFaceFn>(dlsym(Handle, "GetNormFace"));
    InitParams = reinterpret_cast<InitParamsFn>(dlsym(Handle, "InitParams"));
    if (GetNormFace == nullptr || InitParams == nullptr) {
        // Read before Release, whose dlclose could replace the loader's message.
        const char* why = dlerror();
        Error = why != nullptr ? why : "entry point missing";
        Release();
        return false;
    }
    InitParams(NormParams);
    return true;
}

void TNormLibrary::Release() {
    if (Handle != nullptr) dlclose(Handle);
    // Cleared along with both entry points, which would otherwise point into unloaded code.
    Handle = nullptr;
    InitParams = nullptr;
    GetNormFace = nullptr;
}
