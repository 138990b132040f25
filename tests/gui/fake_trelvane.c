/* A stand-in for the normalization library: records what the workbench hands it. */
static float received[14];
static int initCalls;
static int normCalls;
static char lastPath[512];
static void (*afterCall)(void);

void InitParams(const float* params) {
    for (int i = 0; i < 14; ++i) received[i] = params[i];
    ++initCalls;
}

int GetNormFace(const char* path, int mode) {
    int i = 0;
    for (; path[i] != 0 && i < 511; ++i) lastPath[i] = path[i];
    lastPath[i] = 0;
    normCalls += mode;
    if (afterCall) afterCall();
    return 0;
}

float FakeReceived(int i) { return i >= 0 && i < 14 ? received[i] : -1.0f; }
int FakeInitCalls(void) { return initCalls; }
int FakeNormCalls(void) { return normCalls; }
const char* FakeLastPath(void) { return lastPath; }
/* Called after every GetNormFace; a test uses it to act between two images. */
void FakeSetAfterCall(void (*hook)(void)) { afterCall = hook; }
