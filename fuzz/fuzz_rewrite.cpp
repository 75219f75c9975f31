// libFuzzer target: one format's rewriter, chosen by its extension in
// TGSHIFT_FUZZ_FORMAT; "list" prints every extension of the routing table.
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
            std::printf("%s\n", format.extension.data());
        std::exit(0);
    }
    g_format = name ? formatWithExtension(QString::fromLatin1(name)) : nullptr;
    if (!g_format) {
        std::fprintf(stderr, "set TGSHIFT_FUZZ_FORMAT to an extension of the routing table, or to list\n");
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
