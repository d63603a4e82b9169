/*
 * Runs both interface registrations under one once_flag: concurrent callers wait, and a throw lets
 * a later call retry.
 */
#include "SServiceManagerRegistration.h"

#include "notes/SHTTPRIOServiceManager.h"
#include "notes/SMTOMServiceManager.h"

#include <mutex>

void registerDocumentServices()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        SHTTPRIOServiceManager::registerInterface();
        SMTOMServiceManager::registerInterface();
    });
}
