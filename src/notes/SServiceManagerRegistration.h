#pragma once
// Registers both document-service interfaces and their data types with the SOAP client
// runtime, once for the life of the process, so that any code of the module can bind a
// client to a service address and call an operation by name.

void registerDocumentServices();
