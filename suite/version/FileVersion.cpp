// Linked into each suite library of ours; the library's version script exports it.

extern "C" __attribute__((visibility("default"))) const char* VarselFileVersion();

extern "C" const char* VarselFileVersion()
{
    return KPSLISTA_FILE_VERSION;
}
