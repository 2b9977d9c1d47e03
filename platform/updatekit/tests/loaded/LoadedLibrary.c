/* A library that a test loads and then replaces through an update package: each build
   reports its own generation. */
int vexa_loaded_generation(void) {
    return VEXA_LOADED_GENERATION;
}
