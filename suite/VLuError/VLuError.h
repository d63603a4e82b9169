#pragma once
/* The suite's error-display library: a module hands it every error it did not handle,
   and the library tells the user, in Spanish, what went wrong and of which kind it was.
   Texts are UTF-16 and null-terminated; calls come from the user-interface thread of a
   Qt widgets program. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VLUERROR_EXPORT __attribute__((visibility("default")))

/* What the library needs of the error object. Either text may be null. */
typedef struct VLuErrorInfo {
    const char16_t* className; /* the toolkit's class of the error: "EDatabaseError" */
    const char16_t* message;   /* the error's own message */
    const char16_t* detail;    /* what the user may open below it: a server's own words */
} VLuErrorInfo;

/* Shows the error in a modal error box over the owner window.
   owner:    window handle of the form the error happened in; 0 for none.
   title:    the program's title, the box's caption ("VarseL" when empty or null).
   kind:     'R' out of system resources, 'D' database, 'C' conversion, 'X' any other
             error, 'G' no error object; any other letter is shown as 'X'.
   error:    the error; null with kind 'G'.
   reserved: 0. */
VLUERROR_EXPORT void PGnMostrarError(uintptr_t owner, const char16_t* title, char16_t kind,
                                     const VLuErrorInfo* error, int32_t reserved);

#ifdef __cplusplus
}
#endif
