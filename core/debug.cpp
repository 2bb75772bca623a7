// The delivered, silent configuration of the debug log (DEBUG_LEVEL 0).
#include "core/debug.h"

namespace dbg {

void __init() {}
void setDebugLevel(int) {}
void enableContext(int, bool) {}
int getDebugLevel() { return -1; }
int _findContext(int) { return -1; }
bool setDefaultContextEnabled(bool) { return false; }
bool isContextEnabled(int) { return false; }

void show(int, int, const char*, ...) {}
void show1(int, const char*, ...) {}
void show2(int, const char*, ...) {}
void show3(int, const char*, ...) {}
void print(int, int, const char*, ...) {}
void print1(int, const char*, ...) {}
void print2(int, const char*, ...) {}
void print3(int, const char*, ...) {}

bool (assert)(bool condition, const char*, ...) { return condition; }

int balanceAdd(int, const char*) { return 0; }
int balanceSub(int) { return 0; }
void balanceDump() {}

void mark(const char*, const char*, int) {}
void mark(const char*, const char*) {}
void mark(const char*, int) {}
void chronoStart(int, const char*) {}
void chronoLap(int, const char*) {}
void cerrno(int, const char*) {}

} // namespace dbg

void _debugOpen(bool) {}
void _debugClose() {}
void _debug(int, const char*, ...) {}
void _debug1(const char*, ...) {}
void _debug2(const char*, ...) {}
void _debug3(const char*, ...) {}
void _debugX(int, const char*, ...) {}
void _dprintf(const char*, ...) {}
void _vdbg(int, int, const char*, va_list) {}
