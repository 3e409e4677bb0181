// libFuzzer entry point; the checks themselves are in fuzz_checks.cpp.

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size)
{
    quorvel::fuzz::CheckPieceVerdicts(data, size);
    return 0;
}
