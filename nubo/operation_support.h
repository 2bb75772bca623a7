// Small helpers every operation of the interface object shares.
#pragma once

#include "nubo/include/QrlNubo.h"

// Nothing may leave the library as an exception: an operation that runs out of memory fails.
template <class Operation>
HRESULT answerWithoutThrowing(Operation&& operation)
{
    try {
        return operation();
    } catch (...) {
        return E_FAIL;
    }
}

inline bool hasText(const char16_t* text) { return text && text[0] != 0; }
