#include "driver/run.hpp"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

// Windows hands a program its narrow arguments in the system's code page,
// which cannot hold most letters: they are taken from the wide command line
// as UTF-8 instead, the text the program reads them as on every system.
int main(int argc, char* argv[]) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return fontsheet::runFontsheet(argc, argv);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        text.pop_back();  // the terminating NUL
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    std::vector<char*> utf8Arguments;
    for (std::string& argument : arguments) utf8Arguments.push_back(argument.data());
    utf8Arguments.push_back(nullptr);
    return fontsheet::runFontsheet(count, utf8Arguments.data());
}
#else
int main(int argc, char* argv[]) { return fontsheet::runFontsheet(argc, argv); }
#endif
