// Compiled only to make the precompiled GoogleTest header that the test programs reuse.
