#pragma once
/* The suite's notes-printing library: prints the notes a notes window lists. Texts are
   UTF-16 and null-terminated; calls come from the user-interface thread of a Qt widgets
   program. */

#include <stdint.h>

#ifdef __cplusplus
namespace platform {
class AppServer;
}
extern "C" {
#endif

#define VLUNOTA_EXPORT __attribute__((visibility("default")))

/* Prints the notes the command text selects, in a modal preview over the main window.
   mainWindow: window handle of the application's main window; 0 for none.
   connection: the application server the notes window reads through.
   user, formKey, fieldKey, fieldValue, alias: the keys of the notes window.
   commandText: the statement with which the window lists the notes. */

VLUNOTA_EXPORT void PImprimirNota(uintptr_t mainWindow, platform::AppServer* connection, const char16_t* user,
                                  const char16_t* formKey, const char16_t* fieldKey, const char16_t* fieldValue,
                                  const char16_t* alias, const char16_t* commandText);

#ifdef __cplusplus
}
#endif
