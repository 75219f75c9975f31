// libFuzzer target: one format's rewriter, chosen by its row's name in
// TGSHIFT_FUZZ_FORMAT; "list" prints every row's. A row is named by its
// extension, and where several share it, each after the first by
// EXTENSION-FORMAT (sub-subviewer, txt-mpl2).
#include "formats/formats.h"
#include "properties/rewrite_properties.h"

#include <cstdio>
#include <cstdlib>

namespace {
const SubtitleFormat *g_format = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *const name = std::getenv("TGSHIFT_FUZZ_FORMAT");
    if (name && name == std::string_view("list")) {
        for (const SubtitleFormat &format : subtitleFormats())
            std::printf("%s\n", rowName(format).c_str());
        std::exit(0);
    }
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (name && rowName(format) == name)
            g_format = &format;
    }
    if (!g_format) {
        std::fprintf(stderr, "set TGSHIFT_FUZZ_FORMAT to a row of the routing table, or to list\n");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string problem = checkRewriteProperties(*g_format, data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "property broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
