// The bare program the start-up figures compare with: a C++ program that prints one line.
#include <iostream>

int main() {
    std::cout << "usage: bare\n";
    return 0;
}
