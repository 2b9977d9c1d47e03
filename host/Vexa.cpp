// The host program: stands outside the client's own libraries and drives their start-up in
// the fixed order. Until the windows exist it reports what is not built yet.
#include <cstdio>

int main() {
    std::puts("Vexa: the start-up windows are not built yet.");
    return 0;
}
