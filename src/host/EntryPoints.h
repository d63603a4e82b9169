#pragma once
// The suite's unit CPsLista.
/* The module's entry points, as the suite's menu program calls them (C linkage).
   Texts are UTF-16. VLuLoadDll takes counted strings (a 32-bit byte count stored just
   before the first character, as automation strings are laid out); the W variants take
   null-terminated texts. Handles and the cells of the W identity exports are
   pointer-sized: a 32-bit cell would cut an address of a 64-bit process. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t KPsListaWindowHandle;

#define KPSLISTA_EXPORT __attribute__((visibility("default")))

KPSLISTA_EXPORT KPsListaWindowHandle VLuLoadDll(int32_t hostValue, char16_t* protocol,
    char16_t* loginData0, char16_t* server, char16_t* userCode, char16_t* loginData2,
    char16_t* permissions, char16_t* criteria, char16_t* clientVersionAndDate);
KPSLISTA_EXPORT KPsListaWindowHandle VLuLoadDllW(int32_t hostValue, const char16_t* protocol,
    const char16_t* loginData0, const char16_t* server, const char16_t* userCode,
    const char16_t* loginData2, const char16_t* permissions, const char16_t* criteria,
    const char16_t* clientVersionAndDate);
KPSLISTA_EXPORT void VLuUnLoadDll(void);

/* Out-parameters of the counted-string kind: the old string is freed, a new one stored;
   the caller frees it with free() on the address 4 bytes before the text. */
KPSLISTA_EXPORT void getServerGuidNet(char16_t** out);
KPSLISTA_EXPORT void getServerNameNet(char16_t** out);
KPSLISTA_EXPORT void getServerPublicT(char16_t** out);

/* The address of a static text, written into the cell and returned. */
KPSLISTA_EXPORT const char16_t* getServerGuidNetW(const char16_t** cell);
KPSLISTA_EXPORT const char16_t* getServerNameNetW(const char16_t** cell);
KPSLISTA_EXPORT const char16_t* getServerPublicTW(const char16_t** cell);

KPSLISTA_EXPORT void CambiarTamano(int32_t height, int32_t width);
KPSLISTA_EXPORT void CambiarTamanoW(const char16_t* height, const char16_t* width);
KPSLISTA_EXPORT void CambiarAltura(int32_t height);

#ifdef __cplusplus
}
#endif
