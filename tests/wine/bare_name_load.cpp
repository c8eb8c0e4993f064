// Loads a library by its bare name, as a careless program would: the planted-DLL test's control,
// showing that a planted copy in the program's folder does get loaded when the search allows it.
#include <windows.h>

int main(int argc, char** argv) { return argc == 2 && LoadLibraryA(argv[1]) != nullptr ? 0 : 1; }
