/* A library without the normalization entry points. */
int SomethingElse(void) { return 1; }
