// Default hooks of the development's processor.
#include "camera/image_processor.h"

int QLSImageProcessor::raw(void*, int, int, int, const __QLSImageProcessOptions&) { return 1; }
int QLSImageProcessor::equ(void*, int, int, int, const __QLSImageProcessOptions&) { return 1; }
int QLSImageProcessor::rgb(void*, int, int, int, const __QLSImageProcessOptions&) { return 0; }
const char* QLSImageProcessor::_classname() { return "QLSImageProcessor"; }
