// Debug log of the core library. The delivered build has no log: every call is empty and
// returns the fixed result of a build without debugging, but the calls stay in the code.
#pragma once

#include <cstdarg>

#define DEBUG_LEVEL 0

namespace dbg {

void __init();
void setDebugLevel(int level);
void enableContext(int context, bool enabled);
int getDebugLevel();
int _findContext(int context);
bool setDefaultContextEnabled(bool enabled);
bool isContextEnabled(int context);

void show(int context, int level, const char* format, ...);
void show1(int context, const char* format, ...);
void show2(int context, const char* format, ...);
void show3(int context, const char* format, ...);
void print(int context, int level, const char* format, ...);
void print1(int context, const char* format, ...);
void print2(int context, const char* format, ...);
void print3(int context, const char* format, ...);

// Parenthesised so that the C library's assert macro never expands here.
bool (assert)(bool condition, const char* format, ...);

int balanceAdd(int id, const char* name);
int balanceSub(int id);
void balanceDump();

void mark(const char* file, const char* function, int line);
void mark(const char* file, const char* function);
void mark(const char* text, int value);
void chronoStart(int id, const char* text);
void chronoLap(int id, const char* text);
void cerrno(int context, const char* text);

} // namespace dbg

void _debugOpen(bool append);
void _debugClose();
void _debug(int level, const char* format, ...);
void _debug1(const char* format, ...);
void _debug2(const char* format, ...);
void _debug3(const char* format, ...);
void _debugX(int level, const char* format, ...);
void _dprintf(const char* format, ...);
void _vdbg(int context, int level, const char* format, va_list args);
