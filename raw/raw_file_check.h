// Quick test of a file's first bytes: does it look like a raw scan with a descriptor magic?
#pragma once

// True only when the file opens and starts with the raw scan magic, a version from 1 to 14
// and the descriptor magic "DESC" (so version 1 files, which have none, give false).
bool rawIsRawFileSimple(const char* path);
