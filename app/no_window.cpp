// QrlManager built without its window (Windows without Qt for Windows): batch mode only.
#include "app/ui/window_main.h"

#include <cstdio>

int runWindow(int, char**, const std::string&)
{
    std::fputs("QrlManager: this build has no window; to convert: QrlManager FILE OUTPUT_FOLDER [FORMAT] "
               "(see --help)\n",
               stderr);
    return 2;
}
