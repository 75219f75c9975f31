// One libFuzzer target; TGSHIFT_FUZZ_TARGET names what it exercises.
#include "properties/rewrite_properties.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
#if TGSHIFT_FUZZ_TARGET == 0
    const std::string problem = checkTimestampProperties(data, size);
#else
    const RewriteFormat formats[] = {RewriteFormat::SubRip, RewriteFormat::SubStation, RewriteFormat::Index,
                                     RewriteFormat::TimedText};
    const std::string problem = checkRewriteProperties(formats[TGSHIFT_FUZZ_TARGET - 1], data, size);
#endif
    if (!problem.empty()) {
        std::fprintf(stderr, "property broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
