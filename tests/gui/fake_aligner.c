/* A stand-in for the normalization library's in-memory entry point: every picture has its
   eyes found and becomes a face of its first pixel's grey. A test's hook runs at each call,
   on the import's thread, before the face is made. */
static void (*hook)(int call);
static int calls;

void FakeAlignerSetHook(void (*h)(int)) {
    hook = h;
    __atomic_store_n(&calls, 0, __ATOMIC_SEQ_CST);
}

int FakeAlignerCalls(void) { return __atomic_load_n(&calls, __ATOMIC_SEQ_CST); }

int TrelvaneNormalizeGrey(const unsigned char* pixels, int width, int height, int stride, const float* params,
                          unsigned char* out, int outWidth, int outHeight, float* found) {
    (void)width, (void)height, (void)stride, (void)params, (void)found;
    const int call = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
    if (hook) hook(call);
    for (int i = 0; i < outWidth * outHeight; ++i) out[i] = pixels[0];
    return 0;
}
