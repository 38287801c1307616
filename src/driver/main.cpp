#include "driver/run.hpp"

int main(int argc, char* argv[]) { return fontsheet::runFontsheet(argc, argv); }
