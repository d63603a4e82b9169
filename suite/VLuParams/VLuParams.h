#pragma once
/* The suite's parameter library: one text per process that a suite program leaves for
   the module it starts, and the module takes during its start-up. The menu program
   leaves its launch data here for the length of a module's load call, which tells the
   module that the suite started it. Texts are UTF-16 and null-terminated; calls come
   from the user-interface thread. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VLUPARAMS_EXPORT __attribute__((visibility("default")))

/* The text last set, empty before the first SetParams. The library owns it; it stays
   valid until the next SetParams, so a caller that keeps it copies it first. */
VLUPARAMS_EXPORT const char16_t* GetParams(void);

/* Replaces the text with a copy of params; null means empty. */
VLUPARAMS_EXPORT void SetParams(const char16_t* params);

#ifdef __cplusplus
}
#endif
